#pragma once

#include "prompts/Prompts.h"
#include "fileformat/EventSidecar.h"
#include "record/MeasurementRecord.h"

#include <QString>

#include <functional>
#include <vector>

namespace mirava {

/// Saves the measurement record as a measurement file through the save dialog. The file is written
/// beside its final name and takes that name only once it is complete and on disk, so an existing file
/// is never lost to a failed save.
class MeasurementFileWriter {
public:
    /// The record, the prompts and the data folder belong to the main window and outlive the writer;
    /// the folder is read at each save.
    MeasurementFileWriter(MeasurementRecord& record, Prompts& prompts, const QString& dataFolder);

    /// Runs between the blocks of a file being written. By default the window repaints and timers run,
    /// while clicks and keys wait until the file is written, so nothing can change the record under the
    /// writer.
    void setProcessEvents(std::function<void()> hook);

    /// Asks for a file name and writes the record: true when a file was written (the saved flag is then
    /// set), false when there was nothing to save, the dialog was cancelled or the file could not be
    /// created or written (the user was told; the saved flag stays clear).
    bool Save();
    /// Rows for the events file written beside each measurement file ("NAME_events.tsv"). The
    /// writer starts with one source, the record's event labels; other parts of the program add
    /// theirs (episodes), and the rows of all go into the one file.
    using SidecarSource = std::function<std::vector<SidecarRow>(const MeasurementRecord&)>;
    void addSidecarSource(SidecarSource source) { m_sidecarSources.push_back(std::move(source)); }
    /// Figures of the whole record for the events file's data dictionary (NAME_events.json).
    using TotalsSource = std::function<std::vector<sidecar::Total>(const MeasurementRecord&)>;
    void addTotalsSource(TotalsSource source) { m_totalsSources.push_back(std::move(source)); }

    /// The base name the save dialog suggests (".csv" is added); none when not set or empty.
    std::function<QString()> suggestedName;
    /// Told the full path of each file written.
    std::function<void(const QString& path)> saved;

    /// The name, without its folder, of the file last chosen for writing.
    const QString& lastFileName() const { return m_lastFileName; }
    /// The file the record in the window was last saved to, or empty when the record has been
    /// replaced since (or was never saved).
    QString fileOfRecord() const { return m_record.generation == m_savedGeneration ? m_savedFile : QString(); }

private:
    QString chooseFileName();

    MeasurementRecord& m_record;
    Prompts& m_prompts;
    const QString& m_dataFolder;
    std::function<void()> m_processEvents;
    QString m_lastFileName;
    std::vector<SidecarSource> m_sidecarSources{&sidecar::labelRows, &sidecar::linkLossRows};
    std::vector<TotalsSource> m_totalsSources;
    QString m_savedFile;
    std::uint64_t m_savedGeneration = 0;
};

} // namespace mirava
