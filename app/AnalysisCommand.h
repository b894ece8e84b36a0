#pragma once

#include <QByteArray>

namespace mirava {

/// `mirava --segments IN.csv` (the segment table as tab-separated text on standard output) and
/// `mirava --report IN.csv OUT.pdf` (the one-page report), without a window. They read the file
/// with the reader's rules and end with the batch conversion's exit codes (SnirfExportExit). Names
/// are the bytes given. Their messages are in the language of the translation installed; the report
/// needs a QGuiApplication (the batch commands make one on the offscreen platform).
int runSegments(const QByteArray& in);
int runReport(const QByteArray& in, const QByteArray& out);

} // namespace mirava
