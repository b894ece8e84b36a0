#include "app/SnirfExportCommand.h"

#include "fileformat/EventSidecar.h"
#include "fileformat/MeasurementFileReader.h"
#include "fileformat/SnirfWriter.h"
#include "record/MeasurementRecord.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace mirava {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "mirava: %s\n", text.toUtf8().constData());
}

} // namespace

int readMeasurementFileForBatch(const QString& in, MeasurementRecord& record) {
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) {
        say(in + QStringLiteral(": ファイルを開けません（") + file.errorString() + QStringLiteral("）"));
        return kSnirfExportNoInput;
    }
    const auto result = MeasurementFileReader::read(record, [&file](char* buf, std::size_t n) {
        return static_cast<std::ptrdiff_t>(file.read(buf, static_cast<qint64>(n)));
    });
    file.close();
    if (result == MeasurementFileReader::Result::FormatError) {
        say(in + QStringLiteral(": データフォーマットが違います！！"));
        return kSnirfExportFormatError;
    }
    if (result == MeasurementFileReader::Result::NotRead || record.recordLength == 0) {
        say(in + QStringLiteral(": 測定データがありません"));
        return kSnirfExportNoInput;
    }
    // The events' labels beside the file, when it has them and they fit its events.
    const std::string sidecarPath = sidecar::pathFor(QFile::encodeName(in).toStdString());
    sidecar::Reading labels = sidecar::read(sidecarPath, record);
    if (labels.status == sidecar::Reading::Status::Valid)
        for (EventNote& n : labels.notes)
            addEventNote(record, std::move(n));
    else if (labels.status == sidecar::Reading::Status::Invalid)
        say(QFile::decodeName(sidecarPath.c_str()) +
            QStringLiteral(": 測定ファイルのイベントと合わないため、イベント名を使いません（%1行目）").arg(labels.line));
    return kSnirfExportOk;
}

int runSnirfExport(const QString& in, const QString& out) {
    // The record is large (its buffers hold 576,000 samples per channel); it lives on the heap.
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    std::string why;
    if (!SnirfWriter::write(*record, QFile::encodeName(out).toStdString(), &why)) {
        say(out + QStringLiteral(": ファイルに書き込めませんでした（") + QString::fromStdString(why) +
            QStringLiteral("）"));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

int snirfExportFromArguments(int argc, char* argv[]) {
    if (argc < 2 || std::strcmp(argv[1], "--export-snirf") != 0) return -1;
    if (argc != 4) {
        std::fprintf(stderr, "usage: mirava --export-snirf IN.csv OUT.snirf\n");
        return kSnirfExportUsage;
    }
    return runSnirfExport(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
}

} // namespace mirava
