#include "app/AnalysisCommand.h"

#include "analysis/SegmentAnalysis.h"
#include "app/SnirfExportCommand.h"
#include "app/Version.h"
#include "display/AnalysisReport.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace mirava {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "mirava: %s\n", text.toUtf8().constData());
}

} // namespace

int runSegments(const QString& in) {
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    const std::string tsv = analysis::segmentsTsv(analysis::segmentFigures(*record));
    if (std::fwrite(tsv.data(), 1, tsv.size(), stdout) != tsv.size() || std::fflush(stdout) != 0) {
        say(QCoreApplication::translate("BatchCommand", "標準出力に書き込めませんでした"));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

int runReport(const QString& in, const QString& out) {
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    AnalysisReport::Content content;
    content.fileName = QFileInfo(in).fileName();
    content.programVersion = programVersion();
    content.segments = analysis::segmentFigures(*record);
    QString why;
    if (!AnalysisReport::write(out, AnalysisReport::pdf(*record, content), &why)) {
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルに書き込めませんでした（%2）").arg(out, why));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

} // namespace mirava
