#pragma once

#include "fileformat/SnirfWriter.h"

#include <functional>

#include "prompts/Prompts.h"
#include "record/MeasurementRecord.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mirava {

/// "エクスポート" of the file menu: writes the record in the window (a finished measurement, a readout
/// or an opened file) as a SNIRF file chosen through the save dialog. The record is only read; its
/// saved flag does not change (the export is not the program's own file).
class SnirfExporter {
public:
    /// The record, the prompts and the data folder belong to the main window and outlive the exporter.
    SnirfExporter(const MeasurementRecord& record, Prompts& prompts, const QString& dataFolder);

    /// True when there is something to export: a record with samples that is not being filled and
    /// not a sensor check.
    static bool canExport(const MeasurementRecord& record, bool measuring);

    /// Asks for a file name (".snirf" added when none is typed; an existing file only after
    /// "上書きしますか？") and writes the record. True when a file was written; the user is told of
    /// a failure.
    bool E1Click();
    /// The base name the save dialog suggests (the suffix is added); none when not set or empty.
    std::function<QString()> suggestedName;
    /// Further metaDataTags for the file (what watching the patient found), asked at each export.
    std::function<SnirfWriter::Tags()> extraTags;

    /// The files that hold the record in the window (the file it was read from, the file it was
    /// saved to): an export never writes over one of them or the events file beside one, also not
    /// through a link (recordfiles::replaced).
    void setRecordFiles(std::function<QStringList()> files) { m_recordFiles = std::move(files); }

    /// The name, without its folder, of the file last written.
    const QString& lastFileName() const { return m_lastFileName; }

private:
    const MeasurementRecord& m_record;
    Prompts& m_prompts;
    const QString& m_dataFolder;
    QString m_lastFileName;
    std::function<QStringList()> m_recordFiles;
};

} // namespace mirava
