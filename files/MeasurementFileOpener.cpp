#include "files/MeasurementFileOpener.h"

#include "files/MeasurementFileReader.h"
#include "files/WaitCursor.h"

#include <QCoreApplication>
#include <QFile>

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

void MeasurementFileOpener::O1Click(const QString& fileName) {
    const QString name = fileName.isEmpty()
                             ? m_prompts.openFileName(m_dataFolder, QStringLiteral("csvファイル (*.csv)"))
                             : fileName;
    if (name.isEmpty()) return;

    WaitCursor busy;
    if (m_processEvents) m_processEvents();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto result = MeasurementFileReader::read(
        m_record,
        [&file](char* buf, std::size_t n) {
            return static_cast<std::ptrdiff_t>(file.read(buf, static_cast<qint64>(n)));
        },
        m_processEvents);
    file.close();
    busy.restore();

    if (result == MeasurementFileReader::Result::NotRead) return;
    if (result == MeasurementFileReader::Result::FormatError)
        m_prompts.information(QStringLiteral("データフォーマットが違います！！"));
    if (m_recordLoaded) m_recordLoaded();
}

} // namespace mirava
