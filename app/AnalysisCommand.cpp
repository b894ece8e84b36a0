#include "app/AnalysisCommand.h"

#include "analysis/SegmentAnalysis.h"
#include "app/SnirfExportCommand.h"
#include "app/Version.h"
#include "display/AnalysisReport.h"
#include "fileformat/SafeFileOutput.h"
#include "record/MeasurementRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace mirava {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "mirava: %s\n", text.toUtf8().constData());
}

int segments(const QByteArray& in) {
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    const std::string tsv = analysis::segmentsTsv(analysis::segmentFigures(*record));
    if (std::fwrite(tsv.data(), 1, tsv.size(), stdout) != tsv.size() || std::fflush(stdout) != 0) {
        say(QStringLiteral("標準出力に書き込めませんでした"));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

int report(const QByteArray& in, const QByteArray& out) {
    if (const int exit = refuseInputAsOutput(in, out); exit != kSnirfExportOk) return exit;
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    // Fonts and the PDF writer need a GUI application; it shows nothing, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "mirava";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    AnalysisReport::Content content;
    content.fileName = QFileInfo(QFile::decodeName(in)).fileName();
    content.programVersion = programVersion();
    content.segments = analysis::segmentFigures(*record);
    // Written under exactly the bytes given, as the report is saved from the window.
    const QByteArray pdf = AnalysisReport::pdf(*record, content);
    SafeFileOutput file(out.toStdString());
    if (pdf.isEmpty() || !file.open() || !file.write({pdf.constData(), static_cast<std::size_t>(pdf.size())}) ||
        !file.commit()) {
        const int error = file.error();
        say(QFile::decodeName(out) + QStringLiteral(": ファイルに書き込めませんでした（") +
            (error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString()) + QStringLiteral("）"));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

} // namespace

int analysisCommandFromArguments(int argc, char* argv[]) {
    if (argc < 2) return -1;
    if (std::strcmp(argv[1], "--segments") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: mirava --segments IN.csv\n");
            return kSnirfExportUsage;
        }
        return segments(QByteArray(argv[2]));
    }
    if (std::strcmp(argv[1], "--report") == 0) {
        if (argc != 4) {
            std::fprintf(stderr, "usage: mirava --report IN.csv OUT.pdf\n");
            return kSnirfExportUsage;
        }
        return report(QByteArray(argv[2]), QByteArray(argv[3]));
    }
    return -1;
}

} // namespace mirava
