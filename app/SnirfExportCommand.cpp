#include "app/SnirfExportCommand.h"

#include "fileformat/EventSidecar.h"
#include "fileformat/MeasurementFileReader.h"
#include "fileformat/SafeFileOutput.h"
#include "fileformat/SnirfWriter.h"
#include "files/FileNames.h"
#include "record/MeasurementRecord.h"

#include <QFile>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace mirava {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "mirava: %s\n", text.toUtf8().constData());
}

} // namespace

int readMeasurementFileForBatch(const QString& in, MeasurementRecord& record) {
    const std::string inName = filenames::encode(in).toStdString();
    QFile file;
    const int fd = ::open(inName.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = fd < 0 ? QString::fromLocal8Bit(std::strerror(openError)) : file.errorString();
        if (fd >= 0) ::close(fd);
        say(in + QStringLiteral(": ファイルを開けません（") + why + QStringLiteral("）"));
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
    const std::string sidecarPath = sidecar::pathFor(inName);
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
    // Writing over the input (also through a link or another hard link) would replace the
    // measurement with its export.
    const std::string inName = filenames::encode(in).toStdString();
    const std::string outName = filenames::encode(out).toStdString();
    if (SafeFileOutput::sameFile(inName, outName)) {
        say(out + QStringLiteral(": 入力の測定データのファイルと同じファイルです。別の出力ファイルを指定して下さい"));
        return kSnirfExportUsage;
    }
    // The record is large (its buffers hold 576,000 samples per channel); it lives on the heap.
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    std::string why;
    if (!SnirfWriter::write(*record, outName, &why)) {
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
    return runSnirfExport(filenames::remember(QByteArray(argv[2])), filenames::remember(QByteArray(argv[3])));
}

} // namespace mirava
