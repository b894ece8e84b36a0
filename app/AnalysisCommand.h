#pragma once

#include <QString>

namespace mirava {

/// `mirava --segments IN.csv` (the segment table as tab-separated text on standard output) and
/// `mirava --report IN.csv OUT.pdf` (the one-page report), without a window. They read the file
/// with the reader's rules and end with the batch conversion's exit codes (SnirfExportExit). Their
/// messages are in the language of the translation installed; the report needs a QGuiApplication
/// (the batch commands make one on the offscreen platform).
int runSegments(const QString& in);
int runReport(const QString& in, const QString& out);

} // namespace mirava
