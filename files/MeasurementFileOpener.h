#pragma once

#include "fileformat/EventSidecar.h"
#include "prompts/Prompts.h"
#include "record/MeasurementRecord.h"

#include <QString>

#include <functional>
#include <vector>

namespace mirava {

/// The "開く(&O)" menu item: opens a measurement file and replaces the record with it once it was read.
class MeasurementFileOpener {
public:
    /// The record, the prompts and the data folder belong to the main window and outlive the opener.
    MeasurementFileOpener(MeasurementRecord& record, Prompts& prompts, const QString& dataFolder);

    /// Runs while a file is read, once per block; by default the window repaints and timers run while
    /// clicks and keys wait.
    void setProcessEvents(std::function<void()> hook);

    /// Runs after a file has replaced the record: the main window refreshes its labels, scroll bar,
    /// buttons and panels and repaints. Not run when nothing replaced the record.
    void setRecordLoaded(std::function<void()> handler);

    /// Runs the moment a file has replaced the record, before anything else: the display leaves live
    /// scroll-back and the whole view.
    void setRecordCleared(std::function<void()> handler);

    /// Asked once the chosen file was read (aside, the record untouched): false keeps the record as
    /// it is (the user keeps unsaved data). Without one, the record is replaced. A file that cannot
    /// be read, holds nothing or fails the format is told and never asks: the record stays.
    void setMayReplace(std::function<bool()> ask);

    /// Handler of "開く(&O)". With a file name (one given on the command line or dropped on the
    /// window) the open dialog is not shown and that file is opened by the same rules.
    void O1Click(const QString& fileName = {});
    /// The file last read into the record (for the report), empty before the first.
    const QString& fileName() const { return m_fileName; }

    /// Rows of the last opened file's events file that are not user marks (watching's baselines and
    /// episodes, the link's losses), for whoever shows them; empty when there were none or the
    /// file was refused.
    const std::vector<SidecarRow>& otherSidecarRows() const { return m_otherSidecarRows; }

    /// The file the record in the window was read from, or empty when the record has been replaced
    /// since (or came from no file).
    QString fileOfRecord() const { return m_record.generation == m_readGeneration ? m_readFile : QString(); }

    /// What the user is told of an events file that was refused (`shown`: its name as shown): a
    /// file that is not a plain one, one too large, one that could not be read, or the first line
    /// that does not fit the measurement file's events. Empty when it was not refused.
    static QString sidecarRefusal(const sidecar::Reading& reading, const QString& shown);
    /// What the user is told of an events file that was taken: the rows skipped (each line with
    /// why, the first ten) and the number of marks `restored` from it that the measurement file
    /// lacked. Empty when there is nothing to tell.
    static QString sidecarNotice(const sidecar::Reading& reading, int restored, const QString& shown);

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
    QString m_readFile;
    std::uint64_t m_readGeneration = 0;
};

} // namespace mirava
