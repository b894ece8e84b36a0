#include "files/MeasurementFileWriter.h"

#include "fileformat/EventSidecar.h"

#include "fileformat/MeasurementFileEncoder.h"
#include "fileformat/SafeFileOutput.h"
#include "files/FileNames.h"
#include "prompts/BusyCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace mirava {

namespace {
// Made when asked for, so that it is in the language chosen at start.
QString csvFilter() {
    return QCoreApplication::translate("MeasurementFileWriter", "csvファイル (*.csv)");
}
} // namespace

MeasurementFileWriter::MeasurementFileWriter(MeasurementRecord& record, Prompts& prompts,
                                             const QString& dataFolder)
    : m_record(record), m_prompts(prompts), m_dataFolder(dataFolder),
      m_processEvents([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }) {}

void MeasurementFileWriter::setProcessEvents(std::function<void()> hook) {
    m_processEvents = std::move(hook);
}

QString MeasurementFileWriter::chooseFileName() {
    for (;;) {
        const QString base = suggestedName ? suggestedName() : QString();
        QString name = m_prompts.chooseSaveFile(
            {QCoreApplication::translate("MeasurementFileWriter", "測定データを保存"), m_dataFolder,
             base.isEmpty() ? QString() : base + QStringLiteral(".csv"), csvFilter()});
        if (name.isEmpty()) return name;
        if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".csv");
        // The old file stays until the new one is complete: answering OK deletes nothing yet.
        if (!QFileInfo::exists(name) ||
            m_prompts.confirmDiscard(QCoreApplication::translate("MeasurementFileWriter", "上書きしますか？")))
            return name;
    }
}

bool MeasurementFileWriter::Save() {
    if (m_record.saved || m_record.recordLength == 0) return false;
    const QString name = chooseFileName();
    if (name.isEmpty()) return false;
    m_lastFileName = QFileInfo(name).fileName();

    BusyCursor busy;
    // A temporary file in the same folder, renamed over the chosen name after it reached the disk.
    SafeFileOutput file(filenames::encode(name).toStdString());
    if (!file.open()) {
        busy.restore();
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileWriter", "ファイルが作成出来ません！！"));
        return false;
    }
    m_record.finishForSaving();
    // The text is formatted on every core; each thread writes what it formatted at its place.
    const bool written = MeasurementFileEncoder::encodeAt(
        m_record, [&file](std::uint64_t at, std::string_view block) { return file.writeAt(at, block); },
        m_processEvents, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // A full disk or a removed drive: the partial file is dropped and replaces nothing.
    if (!written || !file.commit()) {
        busy.restore();
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileWriter", "ファイルに書き込めませんでした。\n") +
            QDir::toNativeSeparators(name));
        return false;
    }
    // The rows of the events file beside it: a file without rows removes one left from before, so
    // no stale labels stay beside the new file.
    std::vector<SidecarRow> rows;
    for (const SidecarSource& source : m_sidecarSources) {
        std::vector<SidecarRow> more = source(m_record);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    std::vector<sidecar::Total> totals;
    for (const TotalsSource& source : m_totalsSources) {
        std::vector<sidecar::Total> more = source(m_record);
        totals.insert(totals.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    const std::string sidecarPath = sidecar::pathFor(filenames::encode(name).toStdString());
    int sidecarError = 0;
    // The events file and its data dictionary: either failing counts as the events file failing.
    const bool labelsWritten = sidecar::write(sidecarPath, rows, totals, m_record.eventColumns, &sidecarError);
    if (!labelsWritten && sidecarError == ENAMETOOLONG) {
        // The measurement file is on disk; only its events file's longer name does not fit the
        // folder. The record counts as saved; the user learns where the labels are not.
        busy.restore();
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileWriter",
                                        "測定データを保存しましたが、名前が長すぎるため、イベント名のファイルをその横に書き込めませんでした。\n%1")
                .arg(QDir::toNativeSeparators(QFile::decodeName(sidecarPath.c_str()))));
    } else if (!labelsWritten) {
        // The labels are not on disk: the record stays unsaved so that they are not lost unasked.
        busy.restore();
        m_prompts.information(
            QCoreApplication::translate("MeasurementFileWriter", "イベント名のファイルに書き込めませんでした。\n") +
            QDir::toNativeSeparators(QFile::decodeName(sidecarPath.c_str())));
        return false;
    }
    m_record.saved = true;
    m_savedFile = name;
    m_savedGeneration = m_record.generation;
    if (saved) saved(name);
    return true;
}

} // namespace mirava
