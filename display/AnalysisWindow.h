#pragma once

#include "analysis/SegmentAnalysis.h"
#include "display/AnalysisReport.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mirava {

class MeasurementRecord;
class Prompts;
namespace monitoring {
class Monitor;
}

/// "解析": the figures of each segment of the record in a sortable table, the occlusion test
/// between two chosen marks, copying and saving the table as tab-separated text and saving the
/// one-page report. Non-modal; it shows what the analysis computes from the record and changes
/// nothing in it. Choosing a row highlights its segment in the graph.
class AnalysisWindow : public QDialog {
    Q_OBJECT
public:
    /// The record, the prompts and the data folder belong to the main window and outlive this.
    AnalysisWindow(const MeasurementRecord& record, Prompts& prompts, const QString& dataFolder,
                   QWidget* parent = nullptr);

    /// Shows samples [first, end) in the graph; called with -1, -1 for none.
    std::function<void(int first, int end)> highlight;
    /// Whether the record can be analysed now (not being filled, not sensor check mode); without
    /// it the table stays empty.
    std::function<bool()> available;
    /// Name of the file the record came from or went to, for the report.
    std::function<QString()> fileName;
    /// The record's own files: the table and the report are never saved over one of them or its
    /// events file (recordfiles::replaced).
    std::function<QStringList()> recordFiles;
    /// The program's version, for the report.
    QString programVersion;
    /// Watching of the record (baselines, alarm episodes) for the report; may be unset.
    std::function<const monitoring::Monitor*()> monitor;
    /// Choices handed to the analysis (the low StO2 limit, names of the user's marks).
    analysis::AnalysisOptions options;

    /// Computes the figures of the record as it is now and fills the table and the mark lists.
    /// What "レポート保存" puts on the page: the figures shown, the occlusion test and the chosen
    /// segment with its channel.
    AnalysisReport::Content reportContent() const;
    void refresh();
    /// The figures in the table, in the analysis' order.
    const std::vector<analysis::SegmentFigures>& segments() const { return m_segments; }
    /// The occlusion figures last computed, if any.
    const std::optional<analysis::OcclusionFigures>& occlusion() const { return m_occlusion; }

    /// The table as tab-separated text in the order shown (the header first).
    QString tableText() const;
    /// Copies tableText() to the clipboard.
    void copyTable();
    /// Asks for a file and saves tableText() (with the occlusion figures below when computed).
    bool saveTable();
    /// Asks for a file and saves the report.
    bool saveReport();
    /// Computes the occlusion test from the two chosen marks of the chosen channel.
    void computeOcclusion();

private:
    void fillMarks();
    void rowChosen();
    QString askFileName(const QString& title, const QString& filter, const QString& suffix, const QString& nameEnding);
    /// True when the figures stand for the record as it is; otherwise computes them again first
    /// and says false.
    bool current();

    const MeasurementRecord& m_record;
    Prompts& m_prompts;
    const QString& m_dataFolder;
    std::vector<analysis::SegmentFigures> m_segments;
    std::optional<analysis::OcclusionFigures> m_occlusion;
    std::uint64_t m_generation = 0; ///< the record's generation the figures stand for
    int m_length = -1;              ///< its length then; -1 when nothing was computed
    int m_highlighted = 0; ///< segment number highlighted, 0 for none
    int m_highlightedChannel = -1; ///< its channel

    QTableWidget* m_table = nullptr;
    QComboBox* m_channelBox = nullptr;
    QComboBox* m_inflationBox = nullptr;
    QComboBox* m_releaseBox = nullptr;
    QLabel* m_occlusionLabel = nullptr;
    QLineEdit* m_notes = nullptr;
};

} // namespace mirava
