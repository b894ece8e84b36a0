/*
 * Carries one export from the file question to the final message. E1Click refuses a record that
 * cannot be exported, asks for a name until one is accepted or the dialog is cancelled, then hands
 * record and name to SnirfWriter::write. The record is held by reference, so each click exports
 * its current content. The callbacks for suggested name, tags and record files are optional and
 * are asked anew when needed.
 */
#include "files/SnirfExporter.h"

#include "fileformat/SnirfWriter.h"
#include "files/FileNames.h"
#include "files/RecordFiles.h"
#include "prompts/BusyCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirava {

SnirfExporter::SnirfExporter(const MeasurementRecord& record, Prompts& prompts, const QString& dataFolder)
    : m_record(record), m_prompts(prompts), m_dataFolder(dataFolder) {}

bool SnirfExporter::canExport(const MeasurementRecord& record, bool measuring) {
    return !measuring && !record.readout && !record.sensorCheck && record.channelCount > 0 &&
           record.recordLength > 0;
}

bool SnirfExporter::E1Click() {
    // The record conditions of canExport again; whether a measurement is running is known only to
    // the caller of canExport.
    if (m_record.readout || m_record.sensorCheck || m_record.channelCount <= 0 || m_record.recordLength <= 0)
        return false;
    QString name;
    for (;;) {
        const QString base = suggestedName ? suggestedName() : QString();
        name = m_prompts.chooseSaveFile({QCoreApplication::translate("SnirfExporter", "SNIRF形式でエクスポート"),
                                         m_dataFolder, base.isEmpty() ? QString() : base + QStringLiteral(".snirf"),
                                         QCoreApplication::translate("SnirfExporter", "SNIRFファイル (*.snirf)")});
        if (name.isEmpty()) return false;
        // Done before the checks below, so that they see the name really written. A name typed
        // with another suffix, such as "a.dat", keeps it.
        if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".snirf");
        // The measurement file itself or its events file (or a link to either) would be lost to the
        // export.
        if (m_recordFiles && recordfiles::replaced(name, m_recordFiles())) {
            m_prompts.information(recordfiles::refusal() + QLatin1Char('\n') + QDir::toNativeSeparators(name));
            return false;
        }
        // The old file stays until the new one is complete.
        if (!QFileInfo::exists(name) ||
            m_prompts.confirmDiscard(QCoreApplication::translate("SnirfExporter", "上書きしますか？")))
            break;
    }

    BusyCursor busy;
    // The window repaints between blocks; clicks and keys wait, so nothing changes the record meanwhile.
    const bool written = SnirfWriter::write(
        m_record, filenames::encode(name).toStdString(), nullptr,
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
        extraTags ? extraTags() : SnirfWriter::Tags{});
    // Ends the busy state before a message waits for the user.
    busy.restore();
    if (!written) {
        m_prompts.information(
            QCoreApplication::translate("SnirfExporter", "ファイルに書き込めませんでした。\n") +
            QDir::toNativeSeparators(name));
        return false;
    }
    // Set only after success; a failed export keeps the earlier name.
    m_lastFileName = QFileInfo(name).fileName();
    m_prompts.information(QCoreApplication::translate("SnirfExporter", "%1へ出力").arg(m_lastFileName));
    return true;
}

} // namespace mirava
