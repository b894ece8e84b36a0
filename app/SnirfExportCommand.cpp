#include "app/SnirfExportCommand.h"

#include "fileformat/EventSidecar.h"
#include "fileformat/MeasurementFileReader.h"
#include "fileformat/SafeFileOutput.h"
#include "fileformat/SnirfWriter.h"
#include "files/FileNames.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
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
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルを開けません（%2）").arg(in, why));
        return kSnirfExportNoInput;
    }
    const auto result = MeasurementFileReader::read(record, [&file](char* buf, std::size_t n) {
        return static_cast<std::ptrdiff_t>(file.read(buf, static_cast<qint64>(n)));
    });
    file.close();
    if (result == MeasurementFileReader::Result::FormatError) {
        say(QCoreApplication::translate("BatchCommand", "%1: データフォーマットが違います！！").arg(in));
        return kSnirfExportFormatError;
    }
    if (result == MeasurementFileReader::Result::NotRead || record.recordLength == 0) {
        say(QCoreApplication::translate("BatchCommand", "%1: 測定データがありません").arg(in));
        return kSnirfExportNoInput;
    }
    // The events' labels beside the file, when it has them and they fit its events.
    const std::string sidecarPath = sidecar::pathFor(inName);
    sidecar::Reading labels = sidecar::read(sidecarPath, record);
    if (labels.status == sidecar::Reading::Status::Valid)
        for (EventNote& n : labels.notes)
            addEventNote(record, std::move(n));
    else if (labels.status == sidecar::Reading::Status::Invalid)
        say(QCoreApplication::translate("BatchCommand",
                                        "%1: 測定ファイルのイベントと合わないため、イベント名を使いません（%2行目）")
                .arg(QFile::decodeName(sidecarPath.c_str()))
                .arg(labels.line));
    return kSnirfExportOk;
}

int runSnirfExport(const QString& in, const QString& out) {
    // Writing over the input (also through a link or another hard link) would replace the
    // measurement with its export.
    const std::string inName = filenames::encode(in).toStdString();
    const std::string outName = filenames::encode(out).toStdString();
    if (SafeFileOutput::sameFile(inName, outName)) {
        say(QCoreApplication::translate(
                "BatchCommand", "%1: 入力の測定データのファイルと同じファイルです。別の出力ファイルを指定して下さい")
                .arg(out));
        return kSnirfExportUsage;
    }
    // The record is large (its buffers hold 576,000 samples per channel); it lives on the heap.
    auto record = std::make_unique<MeasurementRecord>();
    if (const int exit = readMeasurementFileForBatch(in, *record); exit != kSnirfExportOk) return exit;
    std::string why;
    if (!SnirfWriter::write(*record, outName, &why)) {
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルに書き込めませんでした（%2）")
                .arg(out, QString::fromStdString(why)));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

} // namespace mirava
