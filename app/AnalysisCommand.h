#pragma once

#include "analysis/SegmentAnalysis.h"
#include "monitoring/Monitor.h"

#include <QByteArray>
#include <QString>

namespace mirava {

/// What a batch command takes besides its files.
struct BatchChoices {
    /// The alarm limits watching applies to the record: the settings file's, or those given.
    monitoring::AlarmSettings alarms;
    /// Notes for the report's pages.
    QString notes;
};

/// `mirava --segments IN.csv` (the segment table as tab-separated text on standard output) and
/// `mirava --report IN.csv OUT.pdf` (the report), without a window. Each channel's low limit gives
/// the time and area below it; the report shows what watching finds with the limits. They read the file
/// with the reader's rules and end with the batch conversion's exit codes (SnirfExportExit). Names
/// are the bytes given. Their messages are in the language of the translation installed; the report
/// needs a QGuiApplication (the batch commands make one on the offscreen platform).
int runSegments(const QByteArray& in, const BatchChoices& choices = {});
int runReport(const QByteArray& in, const QByteArray& out, const BatchChoices& choices = {});

/// The analysis' options of a batch command: each channel's low alarm limit when it is on.
analysis::AnalysisOptions batchAnalysisOptions(const monitoring::AlarmSettings& alarms);

} // namespace mirava
