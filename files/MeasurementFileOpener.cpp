#include "files/MeasurementFileOpener.h"

#include "fileformat/EventSidecar.h"

#include "fileformat/MeasurementFileReader.h"
#include "files/FileNames.h"
#include "prompts/BusyCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

MeasurementFileOpener::MeasurementFileOpener(MeasurementRecord& record, Prompts& prompts,
                                             const QString& dataFolder)
    : m_record(record), m_prompts(prompts), m_dataFolder(dataFolder),
      m_processEvents([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }) {}

void MeasurementFileOpener::setProcessEvents(std::function<void()> hook) {
    m_processEvents = std::move(hook);
}

void MeasurementFileOpener::setRecordLoaded(std::function<void()> handler) {
    m_recordLoaded = std::move(handler);
}

void MeasurementFileOpener::setRecordCleared(std::function<void()> handler) {
    m_recordCleared = std::move(handler);
}

void MeasurementFileOpener::setMayReplace(std::function<bool()> ask) {
    m_mayReplace = std::move(ask);
}

void MeasurementFileOpener::O1Click(const QString& fileName) {
    const QString name =
        fileName.isEmpty()
            ? m_prompts.openFileName(
                  m_dataFolder, QCoreApplication::translate("MeasurementFileOpener", "csvファイル (*.csv)"))
            : fileName;
    if (name.isEmpty()) return;

    // Only a plain file is read: opening a FIFO would wait for a writer for ever, and a device or a
    // folder holds no measurement. Opened without waiting, checked, then read normally.
    const QString shown = QDir::toNativeSeparators(name);
    const int fd = ::open(filenames::encode(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (error == ENOENT) return; // gone since it was chosen: nothing to read
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileOpener", "ファイルを読み込めません。\n%1\n(%2)")
                .arg(shown, QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileOpener", "通常のファイルではないため開けません。\n") +
            shown);
        return;
    }
    // Empty: nothing to read at its start (a file of /proc reports size 0 and may hold data or fail
    // to read; those go on to the reader).
    char first = 0;
    if (st.st_size == 0 && ::pread(fd, &first, 1, 0) == 0) {
        ::close(fd);
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileOpener", "このファイルには測定データがありません。\n") +
            shown);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // The file is read aside first: the record in the window, which may hold unsaved data, is
    // replaced only by a file that was read, and only after the user agreed. A file that cannot be
    // read costs nothing and asks nothing. The buffers of the record read aside take the window
    // record's place without a copy.
    BusyCursor busy;
    if (m_processEvents) m_processEvents();
    int readError = 0;
    auto read = std::make_unique<MeasurementRecord>();
    const auto result = MeasurementFileReader::readDescriptor(*read, fd, readError, m_processEvents);
    ::close(fd);
    busy.restore();

    if (readError != 0) {
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileOpener", "ファイルを読み込めません。\n%1\n(%2)")
                .arg(shown, QString::fromLocal8Bit(std::strerror(readError))));
        return;
    }
    if (result == MeasurementFileReader::Result::NotRead) return;
    if (result == MeasurementFileReader::Result::FormatError) {
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileOpener", "データフォーマットが違います！！"));
        return;
    }
    if (m_mayReplace && !m_mayReplace()) return;

    // What a file does not hold stays as the window record had it, as when the file was read into
    // it: the saved flag (as the question left it), the devices chosen in the connection dialog, the
    // link conditions, the readout state.
    read->saved = m_record.saved;
    read->readout = m_record.readout;
    read->storedCount = m_record.storedCount;
    read->link = m_record.link;
    read->channelDeviceNumber = m_record.channelDeviceNumber;
    m_record.swapContents(*read);
    m_readFile = QFileInfo(name).absoluteFilePath();
    m_readGeneration = m_record.generation;
    if (m_recordCleared) m_recordCleared();
    read.reset();
    m_fileName = name;
    m_otherSidecarRows.clear();
    if (result == MeasurementFileReader::Result::Loaded && m_record.recordLength > 0) readSidecar(name);
    if (m_recordLoaded) m_recordLoaded();
}

QString MeasurementFileOpener::sidecarRefusal(const sidecar::Reading& labels, const QString& shown) {
    if (labels.status != sidecar::Reading::Status::Invalid) return {};
    switch (labels.fault) {
    case sidecar::Reading::Fault::NotPlain:
        return QCoreApplication::translate("MeasurementFileOpener",
                                           "イベント名のファイルが通常のファイルではないため、使いません。\n%1")
            .arg(shown);
    case sidecar::Reading::Fault::TooLarge:
        return QCoreApplication::translate("MeasurementFileOpener",
                                           "イベント名のファイルが大きすぎるため（%2 バイトまで）、使いません。\n%1")
            .arg(shown)
            .arg(static_cast<qulonglong>(sidecar::kMaxBytes));
    case sidecar::Reading::Fault::Unread:
        return QCoreApplication::translate("MeasurementFileOpener", "ファイルを読み込めません。\n%1\n(%2)")
            .arg(shown, QString::fromLocal8Bit(std::strerror(labels.error)));
    case sidecar::Reading::Fault::None:
    case sidecar::Reading::Fault::Content:
        break;
    }
    return QCoreApplication::translate("MeasurementFileOpener",
                                       "イベント名のファイルとして読めないため（見出しが違う、行が多すぎるなど）、使いません。\n%1\n(%2行目)")
        .arg(shown)
        .arg(labels.line);
}

QString MeasurementFileOpener::sidecarNotice(const sidecar::Reading& reading, int restored, const QString& shown) {
    if (reading.status != sidecar::Reading::Status::Valid || (reading.skipped.empty() && restored == 0)) return {};
    const auto why = [](sidecar::RowFault fault) -> QString {
        switch (fault) {
        case sidecar::RowFault::Fields:
            return QCoreApplication::translate("MeasurementFileOpener", "見出しより列が多い");
        case sidecar::RowFault::Text:
            return QCoreApplication::translate("MeasurementFileOpener", "文字として読めない欄がある");
        case sidecar::RowFault::Onset:
            return QCoreApplication::translate("MeasurementFileOpener", "onset が 0 以上の数でない");
        case sidecar::RowFault::Duration:
            return QCoreApplication::translate("MeasurementFileOpener", "duration が 0 以上の数でない");
        case sidecar::RowFault::Sample:
            return QCoreApplication::translate("MeasurementFileOpener", "sample が 0 以上の整数でない");
        case sidecar::RowFault::Disagree:
            return QCoreApplication::translate("MeasurementFileOpener", "onset と sample が合わない");
        case sidecar::RowFault::Source:
            return QCoreApplication::translate("MeasurementFileOpener", "source が名前でない");
        case sidecar::RowFault::NoMark:
            return QCoreApplication::translate("MeasurementFileOpener", "その行に測定データがない");
        case sidecar::RowFault::Duplicate:
            return QCoreApplication::translate("MeasurementFileOpener", "同じイベントの2行目");
        case sidecar::RowFault::Label:
            return QCoreApplication::translate("MeasurementFileOpener", "イベント名に使えない");
        case sidecar::RowFault::Arrival:
            return QCoreApplication::translate("MeasurementFileOpener", "arrival_time が使えない");
        }
        return {};
    };
    QStringList parts;
    if (!reading.skipped.empty()) {
        constexpr std::size_t kShown = 10;
        QStringList lines;
        for (std::size_t k = 0; k < reading.skipped.size() && k < kShown; ++k)
            lines << QCoreApplication::translate("MeasurementFileOpener", "%1行目（%2）")
                         .arg(reading.skipped[k].line)
                         .arg(why(reading.skipped[k].fault));
        if (reading.skipped.size() > kShown)
            lines << QCoreApplication::translate("MeasurementFileOpener", "ほか %1 行")
                         .arg(static_cast<qulonglong>(reading.skipped.size() - kShown));
        parts << QCoreApplication::translate("MeasurementFileOpener",
                                             "イベント名のファイルの次の %1 行は合わないため読み飛ばし、ほかの行を使いました。\n%2")
                     .arg(static_cast<qulonglong>(reading.skipped.size()))
                     .arg(lines.join(QStringLiteral("\n")));
    }
    if (restored > 0)
        parts << QCoreApplication::translate("MeasurementFileOpener",
                                             "測定ファイルにないイベント %1 件を、イベント名のファイルから戻しました。")
                     .arg(restored);
    return parts.join(QStringLiteral("\n")) + QStringLiteral("\n") + shown;
}

void MeasurementFileOpener::readSidecar(const QString& name) {
    // The events file beside the file (under the bytes of its name, whatever they are): its rows
    // that fit are taken, the others told; a file refused whole is told once and left alone.
    const std::string path = sidecar::pathFor(filenames::encode(name).toStdString());
    sidecar::Reading labels = sidecar::read(path, m_record);
    const QString shown = QDir::toNativeSeparators(QFile::decodeName(path.c_str()));
    if (labels.status == sidecar::Reading::Status::Invalid) {
        m_prompts.information(sidecarRefusal(labels, shown));
        return;
    }
    const int restored = sidecar::apply(labels, m_record);
    m_otherSidecarRows = std::move(labels.otherRows);
    if (const QString told = sidecarNotice(labels, restored, shown); !told.isEmpty()) m_prompts.information(told);
}

} // namespace mirava
