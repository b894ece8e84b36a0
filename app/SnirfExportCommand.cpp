#include "app/SnirfExportCommand.h"

#include "monitoring/WatchingExport.h"

#include "fileformat/EventSidecar.h"
#include "fileformat/MeasurementFileReader.h"
#include "fileformat/SnirfWriter.h"
#include "files/MeasurementFileOpener.h"
#include "files/RecordFiles.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "mirava: %s\n", text.toUtf8().constData());
}

// A window's message on one line.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

int readMeasurementFileForBatch(const QByteArray& in, MeasurementRecord& record, std::vector<SidecarRow>* otherRows) {
    const QString shown = QFile::decodeName(in);
    // As the window opens a file: without waiting (a FIFO would wait for a writer for ever), then
    // only a plain file is read.
    const int fd = ::open(in.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルを開けません（%2）")
                .arg(shown, QString::fromLocal8Bit(std::strerror(error))));
        return kSnirfExportNoInput;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        say(shown + QStringLiteral(": ") +
            QCoreApplication::translate("MeasurementFileOpener", "通常のファイルではないため開けません。\n").trimmed());
        return kSnirfExportNoInput;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int readError = 0;
    const auto result = MeasurementFileReader::readDescriptor(record, fd, readError);
    ::close(fd);
    if (readError != 0) {
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルを開けません（%2）")
                .arg(shown, QString::fromLocal8Bit(std::strerror(readError))));
        return kSnirfExportNoInput;
    }
    if (result == MeasurementFileReader::Result::FormatError) {
        say(QCoreApplication::translate("BatchCommand", "%1: データフォーマットが違います！！").arg(shown));
        return kSnirfExportFormatError;
    }
    if (result == MeasurementFileReader::Result::NotRead || record.recordLength == 0) {
        say(QCoreApplication::translate("BatchCommand", "%1: 測定データがありません").arg(shown));
        return kSnirfExportNoInput;
    }
    // The events file beside it, read as the window reads it: the rows that fit are taken, the
    // others told.
    const std::string sidecarPath = sidecar::pathFor(in.toStdString());
    sidecar::Reading labels = sidecar::read(sidecarPath, record);
    const QString sidecarShown = QFile::decodeName(sidecarPath.c_str());
    if (labels.status == sidecar::Reading::Status::Invalid) {
        say(oneLine(MeasurementFileOpener::sidecarRefusal(labels, sidecarShown)));
        return kSnirfExportOk;
    }
    const int restored = sidecar::apply(labels, record);
    if (const QString told = MeasurementFileOpener::sidecarNotice(labels, restored, sidecarShown); !told.isEmpty())
        say(oneLine(told));
    if (otherRows) *otherRows = std::move(labels.otherRows);
    return kSnirfExportOk;
}

int refuseInputAsOutput(const QByteArray& in, const QByteArray& out) {
    // Writing over the input or its events file (also through a link or another hard link) would
    // replace the measurement with what was made of it.
    if (!recordfiles::replaced(out, {in})) return kSnirfExportOk;
    say(QFile::decodeName(out) + QStringLiteral(": ") + recordfiles::refusal());
    return kSnirfExportUsage;
}

int runSnirfExport(const QByteArray& in, const QByteArray& out, const monitoring::AlarmSettings& alarms) {
    if (const int exit = refuseInputAsOutput(in, out); exit != kSnirfExportOk) return exit;
    // The record is large (its buffers hold 576,000 samples per channel); it lives on the heap.
    auto record = std::make_unique<MeasurementRecord>();
    std::vector<SidecarRow> watched;
    if (const int exit = readMeasurementFileForBatch(in, *record, &watched); exit != kSnirfExportOk) return exit;
    auto monitor = std::make_unique<monitoring::Monitor>();
    monitoring::restoreBaselines(*monitor, watched, *record);
    monitor->setSettings(alarms, *record);
    std::string why;
    if (!SnirfWriter::write(*record, out.toStdString(), &why, {}, monitoring::exportTags(*monitor, *record))) {
        say(QCoreApplication::translate("BatchCommand", "%1: ファイルに書き込めませんでした（%2）")
                .arg(QFile::decodeName(out), QString::fromStdString(why)));
        return kSnirfExportCannotWrite;
    }
    return kSnirfExportOk;
}

} // namespace mirava
