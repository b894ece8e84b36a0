#pragma once

#include "fileformat/EventSidecar.h"
#include "prompts/Prompts.h"
#include "record/MeasurementRecord.h"

#include <QString>

#include <functional>
#include <vector>

namespace mirava {

/// The "開く(&O)" menu item: opens a measurement file and replaces the record with it.
class MeasurementFileOpener {
public:
    /// The record, the prompts and the data folder belong to the main window and outlive the opener.
    MeasurementFileOpener(MeasurementRecord& record, Prompts& prompts, const QString& dataFolder);

    /// Runs while a file is read, once per block; by default the window repaints and timers run while
    /// clicks and keys wait.
    void setProcessEvents(std::function<void()> hook);

    /// Runs after a file has replaced the record, also when it held no data or failed the format (the
    /// record is then empty): the main window refreshes its labels, scroll bar, buttons and panels and
    /// repaints. Not run when nothing was read.
    void setRecordLoaded(std::function<void()> handler);

    /// Runs once the reader has started to replace the record (its generation moved), before any
    /// event is processed during the reading: the display leaves live scroll-back and the whole
    /// view, so the repaints while the file is read show the scrolling view.
    void setRecordCleared(std::function<void()> handler);

    /// Asked once a file was chosen, before anything is read: false keeps the record as it is (the
    /// user keeps unsaved data). Without one, the record is replaced.
    void setMayReplace(std::function<bool()> ask);

    /// Handler of "開く(&O)". With a file name (one given on the command line or dropped on the
    /// window) the open dialog is not shown and that file is opened by the same rules.
    void O1Click(const QString& fileName = {});
    /// The file last read into the record (for the report), empty before the first.
    const QString& fileName() const { return m_fileName; }

    /// Rows of the last opened file's events file that are not event labels (other sources'
    /// episodes), for whoever shows them; empty when there were none or the file was refused.
    const std::vector<SidecarRow>& otherSidecarRows() const { return m_otherSidecarRows; }

private:
    void readSidecar(const QString& name);
    MeasurementRecord& m_record;
    Prompts& m_prompts;
    const QString& m_dataFolder;
    QString m_fileName;
    std::function<void()> m_processEvents;
    std::function<void()> m_recordLoaded;
    std::vector<SidecarRow> m_otherSidecarRows;
    std::function<void()> m_recordCleared;
    std::function<bool()> m_mayReplace;
};

} // namespace mirava
