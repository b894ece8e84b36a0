#include "app/SnirfExportCommand.h"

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

int runSnirfExport(const QString& in, const QString& out) {
    // Writing over the input (also through a link or another hard link) would replace the
    // measurement with its export.
    const std::string inName = filenames::encode(in).toStdString();
    const std::string outName = filenames::encode(out).toStdString();
    if (SafeFileOutput::sameFile(inName, outName)) {
        say(out + QStringLiteral(": 入力の測定データのファイルと同じファイルです。別の出力ファイルを指定して下さい"));
        return kSnirfExportUsage;
    }
    QFile file;
    const int fd = ::open(inName.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = fd < 0 ? QString::fromLocal8Bit(std::strerror(openError)) : file.errorString();
        if (fd >= 0) ::close(fd);
        say(in + QStringLiteral(": ファイルを開けません（") + why + QStringLiteral("）"));
        return kSnirfExportNoInput;
    }
    // The record is large (its buffers hold 576,000 samples per channel); it lives on the heap.
    auto record = std::make_unique<MeasurementRecord>();
    const auto result = MeasurementFileReader::read(*record, [&file](char* buf, std::size_t n) {
        return static_cast<std::ptrdiff_t>(file.read(buf, static_cast<qint64>(n)));
    });
    file.close();
    if (result == MeasurementFileReader::Result::FormatError) {
        say(in + QStringLiteral(": データフォーマットが違います！！"));
        return kSnirfExportFormatError;
    }
    if (result == MeasurementFileReader::Result::NotRead || record->recordLength == 0) {
        say(in + QStringLiteral(": 測定データがありません"));
        return kSnirfExportNoInput;
    }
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
