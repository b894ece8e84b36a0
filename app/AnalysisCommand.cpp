/*
 * Runs two batch commands on a measurement file: one prints the segment table, the other writes a
 * PDF report. Both read the record first, hand back the reader's exit code if that fails, and
 * compute the segment figures with options derived from the alarm limits. Messages go to standard
 * error, which leaves standard output to the table.
 */
#include "app/AnalysisCommand.h"

#include "analysis/SegmentAnalysis.h"
#include "app/SnirfExportCommand.h"
#include "app/Version.h"
#include "display/AnalysisReport.h"
#include "monitoring/WatchingExport.h"
#include "fileformat/SafeFileOutput.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace mirava {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "mirava: %s\n", text.toUtf8().constData());
}

} // namespace

// A low limit that is off becomes an empty optional, not 0, so it stays distinct from a limit set
// to 0 %. The loop ends at the smaller of the alarm channel count and kMaxChannels.
analysis::AnalysisOptions batchAnalysisOptions(const monitoring::AlarmSettings& alarms) {
    analysis::AnalysisOptions options;
    for (std::size_t ch = 0; ch < alarms.channel.size() && ch < kMaxChannels; ++ch)
        options.channelLowSto2Limit[ch] =
            alarms.channel[ch].lowOn ? std::optional<double>(alarms.channel[ch].lowPercent) : std::nullopt;
    return options;
}

int runSegments(const QByteArray& in, const BatchChoices& choices) {
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    const std::string tsv = analysis::segmentsTsv(analysis::segmentFigures(*record, batchAnalysisOptions(choices.alarms)));
    // The flush is checked as well because fwrite() may merely fill the stdio buffer; a full disk
    // can then show up first at fflush().
    if (std::fwrite(tsv.data(), 1, tsv.size(), stdout) != tsv.size() || std::fflush(stdout) != 0) {
        say(QCoreApplication::translate("BatchCommand", "標準出力に書き込めませんでした"));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

int runReport(const QByteArray& in, const QByteArray& out, const BatchChoices& choices) {
    // Comes before the input is read or the output opened, so a refused pair of names leaves both
    // files untouched.
    if (const int exit = refuseInputAsOutput(in, out); exit != kSnirfExportOk) return exit;
    auto record = std::make_unique<MeasurementRecord>();
    std::vector<SidecarRow> watched;
    if (const int exit = readMeasurementFileForBatch(in, *record, &watched); exit != kSnirfExportOk) return exit;
    auto monitor = std::make_unique<monitoring::Monitor>();
    monitoring::restoreBaselines(*monitor, watched, *record);
    monitor->setSettings(choices.alarms, *record);
    AnalysisReport::Content content;
    content.fileName = QFileInfo(QFile::decodeName(in)).fileName();
    content.programVersion = programVersion();
    content.notes = choices.notes;
    content.options = batchAnalysisOptions(choices.alarms);
    // Just a pointer is stored, so the monitor has to stay alive until pdf() has returned.
    content.monitor = monitor.get();
    content.segments = analysis::segmentFigures(*record, content.options);
    // Written under exactly the bytes given, as the report is saved from the window.
    const QByteArray pdf = AnalysisReport::pdf(*record, content);
    SafeFileOutput file(out.toStdString());
    // The tests run left to right: an empty PDF ends here before the output is opened, and
    // commit() is reached after a complete write.
    if (pdf.isEmpty() || !file.open() || !file.write({pdf.constData(), static_cast<std::size_t>(pdf.size())}) ||
        !file.commit()) {
        // With no system error to report, the reason in the message is left empty, since
        // strerror(0) would read like success.
        const int error = file.error();
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルに書き込めませんでした（%2）")
                .arg(QFile::decodeName(out), error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString()));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

} // namespace mirava
