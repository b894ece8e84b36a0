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

void MeasurementFileOpener::setMayReplace(std::function<bool()> ask) {
    m_mayReplace = std::move(ask);
}

void MeasurementFileOpener::O1Click() {
    const QString name = m_prompts.openFileName(m_dataFolder, QStringLiteral("csvファイル (*.csv)"));
    if (name.isEmpty()) return;
    if (m_mayReplace && !m_mayReplace()) return;

    WaitCursor busy;
    if (m_processEvents) m_processEvents();
    const auto result =
        MeasurementFileReader::readFile(m_record, QFile::encodeName(name).toStdString(), m_processEvents);
    busy.restore();

    if (!result || *result == MeasurementFileReader::Result::NotRead) return;
    if (*result == MeasurementFileReader::Result::FormatError)
        m_prompts.information(QStringLiteral("データフォーマットが違います！！"));
    if (m_recordLoaded) m_recordLoaded();
}

} // namespace mirava
