/*
 * Runs the analysis on the record and presents its figures as a sortable table, an occlusion test
 * line and saved TSV or PDF files. refresh() computes the segment figures and stamps them with the
 * record's generation and length; current() compares those stamps before the occlusion test or the
 * report uses the figures. A chosen row leads back to its figures through an index kept in its
 * first cell, whatever the sort order, and sets the highlight shared by the graph and the report.
 * Both ways of saving get their path from askFileName() and write through AnalysisReport::write().
 */
#include "display/AnalysisWindow.h"

#include "display/AnalysisReport.h"
#include "files/RecordFiles.h"
#include "prompts/Prompts.h"
#include "record/MeasurementRecord.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mirava {

namespace {

// Roles from Qt::UserRole upward are left to the application, so these values sit beside the
// displayed text without changing it.
constexpr int kNumberRole = Qt::UserRole;
constexpr int kSegmentRole = Qt::UserRole + 1; ///< on column 0: index into the figures

/// A cell that sorts by its number (an empty cell, a missing figure, sorts first).
class NumberItem : public QTableWidgetItem {
public:
    // The number is parsed once from the text and kept under its own role. Text that does not
    // parse gets an invalid QVariant rather than 0, so a missing figure stays distinct from a real
    // zero.
    explicit NumberItem(const QString& text) : QTableWidgetItem(text) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        setData(kNumberRole, ok ? QVariant(v) : QVariant());
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Compares values, not characters: as text "10.0" would come before "9.5", here 9.5 comes
    // first. Two missing figures compare as equal (false both ways), which keeps the ordering
    // consistent for the sort.
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(kNumberRole), b = other.data(kNumberRole);
        if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
        return a.toDouble() < b.toDouble();
    }
};

/// Columns of the table that hold text rather than numbers: CH, FROM, TO.
bool textColumn(int column) { return column == 0 || column == 2 || column == 3; }

} // namespace

// Builds the widgets and connects them but computes nothing; the table and lists stay empty until
// refresh() runs. The data folder is held by reference, so a later change of folder is seen by the
// next save.
AnalysisWindow::AnalysisWindow(const MeasurementRecord& record, Prompts& prompts, const QString& dataFolder,
                               QWidget* parent)
    : QDialog(parent), m_record(record), m_prompts(prompts), m_dataFolder(dataFolder) {
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QCoreApplication::translate("AnalysisWindow", "解析"));
    // Non-modal, so the graph stays usable while the window is open. The record can therefore
    // change under the figures, which is why current() exists.
    setModal(false);
    resize(900, 480);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("SegmentTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { rowChosen(); });

    auto* copy = new QPushButton(QCoreApplication::translate("AnalysisWindow", "コピー"), this);
    copy->setObjectName(QStringLiteral("CopyButton"));
    auto* saveTsv = new QPushButton(QCoreApplication::translate("AnalysisWindow", "TSV保存"), this);
    saveTsv->setObjectName(QStringLiteral("SaveTsvButton"));
    auto* report = new QPushButton(QCoreApplication::translate("AnalysisWindow", "レポート保存"), this);
    report->setObjectName(QStringLiteral("ReportButton"));
    connect(copy, &QPushButton::clicked, this, [this] { copyTable(); });
    connect(saveTsv, &QPushButton::clicked, this, [this] { saveTable(); });
    connect(report, &QPushButton::clicked, this, [this] { saveReport(); });

    m_channelBox = new QComboBox(this);
    m_channelBox->setObjectName(QStringLiteral("OcclusionChannelBox"));
    m_inflationBox = new QComboBox(this);
    m_inflationBox->setObjectName(QStringLiteral("InflationBox"));
    m_releaseBox = new QComboBox(this);
    m_releaseBox->setObjectName(QStringLiteral("ReleaseBox"));
    auto* compute = new QPushButton(QCoreApplication::translate("AnalysisWindow", "阻血テスト計算"), this);
    compute->setObjectName(QStringLiteral("OcclusionButton"));
    // This signal also fires when code changes the index, so refresh() blocks it while it rebuilds
    // the channel list.
    connect(m_channelBox, &QComboBox::currentIndexChanged, this, [this] { fillMarks(); });
    connect(compute, &QPushButton::clicked, this, [this] { computeOcclusion(); });
    m_occlusionLabel = new QLabel(this);
    m_occlusionLabel->setObjectName(QStringLiteral("OcclusionLabel"));
    m_occlusionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The two row layouts are created without a parent; addLayout() below hands them to the
    // window's main layout, which then owns them.
    auto* occlusionRow = new QHBoxLayout;
    occlusionRow->addWidget(new QLabel(QCoreApplication::translate("AnalysisWindow", "阻血テスト:"), this));
    occlusionRow->addWidget(m_channelBox);
    occlusionRow->addWidget(new QLabel(QCoreApplication::translate("AnalysisWindow", "加圧"), this));
    occlusionRow->addWidget(m_inflationBox, 1);
    occlusionRow->addWidget(new QLabel(QCoreApplication::translate("AnalysisWindow", "解放"), this));
    occlusionRow->addWidget(m_releaseBox, 1);
    occlusionRow->addWidget(compute);
    // What the report prints at the top of each page.
    m_notes = new QLineEdit(this);
    m_notes->setObjectName(QStringLiteral("ReportNotes"));
    m_notes->setMaxLength(AnalysisReport::kMaxNotes);
    m_notes->setPlaceholderText(QCoreApplication::translate("AnalysisWindow", "被験者・患者ID、測定者、メモ"));
    m_notes->setClearButtonEnabled(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QCoreApplication::translate("AnalysisWindow", "レポートのメモ:"), this));
    buttons->addWidget(m_notes, 1);
    buttons->addWidget(copy);
    buttons->addWidget(saveTsv);
    buttons->addWidget(report);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(occlusionRow);
    layout->addWidget(m_occlusionLabel);
    layout->addLayout(buttons);
}

// Replaces all results at once: figures, stamps, occlusion test, highlight, table and mark lists.
// The old occlusion result and highlight are dropped because their sample indexes and segment
// numbers may not fit the new figures.
void AnalysisWindow::refresh() {
    m_segments = !available || available() ? analysis::segmentFigures(m_record, options)
                                           : std::vector<analysis::SegmentFigures>{};
    m_generation = m_record.generation;
    // With no segments the length is stored as -1, which matches no real record length, so
    // current() tries the analysis again at the next request.
    m_length = m_segments.empty() ? -1 : m_record.recordLength;
    m_occlusion.reset();
    m_occlusionLabel->clear();
    m_highlighted = 0;
    m_highlightedChannel = -1;
    if (highlight) highlight(-1, -1);

    const QStringList lines = QString::fromStdString(analysis::segmentsTsv(m_segments)).split(QLatin1Char('\n'));
    const QStringList header = lines.value(0).split(QLatin1Char('\t'));
    // Sorting must be off while cells are set. With it on, setting a cell in the sort column could
    // move its row at once, and the remaining cells of that segment would land in another row.
    m_table->setSortingEnabled(false);
    m_table->clearContents();
    m_table->setColumnCount(static_cast<int>(header.size()));
    m_table->setHorizontalHeaderLabels(header);
    m_table->setRowCount(static_cast<int>(m_segments.size()));
    for (int row = 0; row < static_cast<int>(m_segments.size()); ++row) {
        const QStringList cells = lines.value(row + 1).split(QLatin1Char('\t'));
        for (int column = 0; column < header.size(); ++column) {
            QTableWidgetItem* item = textColumn(column) ? new QTableWidgetItem(cells.value(column))
                                                        : new NumberItem(cells.value(column));
            // The index into m_segments travels with the item when the table is sorted, so
            // rowChosen() can find the figures although the row number no longer matches.
            if (column == 0) item->setData(kSegmentRole, row);
            m_table->setItem(row, column, item);
        }
    }
    m_table->setSortingEnabled(true);
    m_table->resizeColumnsToContents();

    // Keeps the chosen channel across a refresh where it still exists: index 1 becomes 0 when the
    // new record has one channel. An empty list gives the range 0 to 0, and selecting 0 there has
    // no effect. Signals are blocked so that fillMarks() runs once, at the end, and not for each
    // step of the rebuild.
    const int keep = m_channelBox->currentIndex();
    m_channelBox->blockSignals(true);
    m_channelBox->clear();
    for (int ch = 0; ch < std::min(m_record.channelCount, kMaxChannels); ++ch)
        m_channelBox->addItem(QStringLiteral("CH%1").arg(ch + 1));
    m_channelBox->setCurrentIndex(std::clamp(keep, 0, std::max(0, m_channelBox->count() - 1)));
    m_channelBox->blockSignals(false);
    fillMarks();
}

// Fills both lists with the marks of the chosen channel. Each entry shows name and time but
// carries the mark's sample index as its data, which is what computeOcclusion() passes on.
void AnalysisWindow::fillMarks() {
    m_inflationBox->clear();
    m_releaseBox->clear();
    const int ch = m_channelBox->currentIndex();
    if (ch < 0 || ch >= m_record.channelCount || m_segments.empty()) return;
    const auto seq = analysis::unwrappedSequence(m_record, ch);
    for (const analysis::Mark& m : analysis::channelMarks(m_record, ch, options)) {
        // The time comes from the unwrapped sequence number, not from the sample's position:
        // sequence 150 at an interval of 100 ms reads 15.0 s.
        const double t = seq[static_cast<std::size_t>(m.index)] * m_record.intervalMs() / 1000.0;
        const QString text = QStringLiteral("%1 (%2 s)").arg(QString::fromStdString(m.name)).arg(t, 0, 'f', 1);
        m_inflationBox->addItem(text, m.index);
        m_releaseBox->addItem(text, m.index);
    }
    // The usual order: inflation at one mark, release at the next.
    if (m_releaseBox->count() > 1) m_releaseBox->setCurrentIndex(1);
}

// False means the figures were just computed again, so the callers stop there: the marks or the
// row the user had chosen belonged to the earlier state and must be chosen anew. A change of
// length counts as well as a new generation, because a record being filled grows.
bool AnalysisWindow::current() {
    if (m_generation == m_record.generation && m_length == m_record.recordLength && (!available || available()))
        return true;
    // The record was replaced or is being filled since the figures were computed.
    refresh();
    return false;
}

void AnalysisWindow::computeOcclusion() {
    if (!current()) return;
    const int ch = m_channelBox->currentIndex();
    // Cleared before the attempt, so that a failed test leaves no earlier result for the report or
    // the TSV file.
    m_occlusion.reset();
    // With an empty mark list the current index is -1 and the analysis is not called; that case
    // ends in the same message as a pair the analysis rejects.
    if (m_inflationBox->currentIndex() >= 0 && m_releaseBox->currentIndex() >= 0)
        m_occlusion = analysis::occlusionFigures(m_record, ch, m_inflationBox->currentData().toInt(),
                                                 m_releaseBox->currentData().toInt());
    if (!m_occlusion) {
        m_occlusionLabel->setText(QCoreApplication::translate("AnalysisWindow", "解放は加圧より後の印を選んで下さい。"));
        return;
    }
    const analysis::OcclusionFigures& o = *m_occlusion;
    const QString notReached = QCoreApplication::translate("AnalysisWindow", "未到達");
    auto v = [](const std::optional<double>& x, int decimals) {
        return x ? QString::number(*x, 'f', decimals) : QStringLiteral("—");
    };
    // A level that exists but was not reached reads "未到達"; one that cannot be set reads "—".
    const bool fell = o.baseline && o.minimum && *o.baseline > *o.minimum;
    auto reached = [&](const std::optional<double>& x, bool measurable) {
        return x || !measurable ? v(x, 1) : notReached;
    };
    // The first arg() call fills %1 to %9 in one pass and leaves %10, a two-digit marker of its
    // own, for the second call.
    m_occlusionLabel->setText(
        QCoreApplication::translate("AnalysisWindow", "ベースライン %1 %　脱酸素化 %2 %/min（全体 %3）　最小 %4 %　再灌流 %5 %/min　ピーク %6 %（%7 s）　"
           "半回復 %8 s　ベースライン回復 %9 s　充血面積 %10 %·s")
            .arg(v(o.baseline, 2), v(o.desaturationSlope, 3), v(o.desaturationSlopeWhole, 3), v(o.minimum, 2),
                 v(o.reperfusionSlope, 3), v(o.peak, 2), v(o.timeToPeak, 1), reached(o.timeToHalfRecovery, fell),
                 reached(o.timeToBaseline, o.baseline.has_value()))
            .arg(v(o.hyperaemicArea, 1)));
}

void AnalysisWindow::rowChosen() {
    // After the record is replaced, the stored sample indexes would highlight unrelated samples,
    // so the choice is ignored until the figures are computed again.
    if (m_generation != m_record.generation) return;
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    int index = -1;
    // Whole rows are selected, so the selection holds one item per column; only the one in column
    // 0 carries the segment index. Without a selection the index stays -1 and the highlight is
    // removed.
    for (QTableWidgetItem* item : chosen)
        if (item->column() == 0) index = item->data(kSegmentRole).toInt();
    if (index < 0 || index >= static_cast<int>(m_segments.size())) {
        m_highlighted = 0;
        m_highlightedChannel = -1;
        if (highlight) highlight(-1, -1);
        return;
    }
    const analysis::SegmentFigures& s = m_segments[static_cast<std::size_t>(index)];
    // Number and channel are kept together, because the report draws the numbered segments of one
    // channel at a time.
    m_highlighted = s.number;
    m_highlightedChannel = s.channel;
    if (highlight) highlight(s.firstIndex, s.endIndex);
}

// Reads the widget rather than m_segments, so the text follows the user's sort order. A cell
// without an item becomes an empty field and the columns stay aligned.
QString AnalysisWindow::tableText() const {
    QString text;
    const int columns = m_table->columnCount();
    for (int c = 0; c < columns; ++c)
        text += (c ? QStringLiteral("\t") : QString()) + m_table->horizontalHeaderItem(c)->text();
    text += QLatin1Char('\n');
    for (int r = 0; r < m_table->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            text += (c ? QStringLiteral("\t") : QString()) + (m_table->item(r, c) ? m_table->item(r, c)->text() : QString());
        text += QLatin1Char('\n');
    }
    return text;
}

void AnalysisWindow::copyTable() {
    QApplication::clipboard()->setText(tableText());
}

// Returns the path to write, or an empty string when the user cancels or picks one of the record's
// own files. Declining to overwrite opens the file dialog again.
QString AnalysisWindow::askFileName(const QString& title, const QString& filter, const QString& suffix,
                                    const QString& nameEnding) {
    // Suggested: the record's own name with what the file holds ("run_analysis.tsv").
    const QString base = fileName ? QFileInfo(fileName()).completeBaseName() : QString();
    const QString suggested = (base.isEmpty() ? QStringLiteral("mirava") : base) + nameEnding + QLatin1Char('.') + suffix;
    for (;;) {
        QString name = m_prompts.chooseSaveFile({title, m_dataFolder, suggested, filter});
        if (name.isEmpty()) return {};
        // The suffix is completed before the two checks below, so they test the path that will
        // really be written. "run.txt" becomes "run.txt.tsv", while "run.TSV" stays as it is.
        if (QFileInfo(name).suffix().toLower() != suffix) name += QLatin1Char('.') + suffix;
        if (recordFiles && recordfiles::replaced(name, recordFiles())) {
            m_prompts.information(recordfiles::refusal() + QLatin1Char('\n') + QDir::toNativeSeparators(name));
            return {};
        }
        if (!QFileInfo::exists(name) || m_prompts.confirm(QCoreApplication::translate("AnalysisWindow", "上書きしますか？"))) return name;
    }
}

bool AnalysisWindow::saveTable() {
    const QString name = askFileName(QCoreApplication::translate("AnalysisWindow", "解析結果をTSVで保存"),
                                     QCoreApplication::translate("AnalysisWindow", "TSVファイル (*.tsv)"), QStringLiteral("tsv"),
                                     QStringLiteral("_analysis"));
    if (name.isEmpty()) return false;
    QString text = tableText();
    // tableText() ends with a line break, so the extra one leaves an empty line between the table
    // and the occlusion figures.
    if (m_occlusion) text += QLatin1Char('\n') + QString::fromStdString(analysis::occlusionTsv(*m_occlusion));
    QString why;
    if (!AnalysisReport::write(name, text.toUtf8(), &why)) {
        m_prompts.information(QCoreApplication::translate("AnalysisWindow", "ファイルに書き込めませんでした。\n") + QDir::toNativeSeparators(name) +
                              (why.isEmpty() ? QString() : QStringLiteral("\n(%1)").arg(why)));
        return false;
    }
    return true;
}

AnalysisReport::Content AnalysisWindow::reportContent() const {
    AnalysisReport::Content content;
    content.fileName = fileName ? QFileInfo(fileName()).fileName() : QString();
    content.programVersion = programVersion;
    content.segments = m_segments;
    content.occlusion = m_occlusion;
    content.highlightedSegment = m_highlighted;
    content.highlightedChannel = m_highlightedChannel;
    content.options = options;
    content.monitor = monitor ? monitor() : nullptr;
    // simplified() trims the notes and turns each run of white space into one blank, so notes of
    // blanks alone count as empty.
    content.notes = m_notes->text().simplified();
    return content;
}

bool AnalysisWindow::saveReport() {
    // The pages draw the record itself beside the stored figures, so both must stand for the same
    // data. When they did not, the window now shows new figures and nothing is saved; the user
    // starts the save again.
    if (!current() || m_segments.empty()) return false;
    const QString name = askFileName(QCoreApplication::translate("AnalysisWindow", "解析レポートを保存"),
                                     QCoreApplication::translate("AnalysisWindow", "PDFファイル (*.pdf)"), QStringLiteral("pdf"),
                                     QStringLiteral("_report"));
    if (name.isEmpty()) return false;
    const AnalysisReport::Content content = reportContent();
    QString why;
    if (!AnalysisReport::write(name, AnalysisReport::pdf(m_record, content), &why)) {
        m_prompts.information(QCoreApplication::translate("AnalysisWindow", "ファイルに書き込めませんでした。\n") + QDir::toNativeSeparators(name) +
                              (why.isEmpty() ? QString() : QStringLiteral("\n(%1)").arg(why)));
        return false;
    }
    return true;
}

} // namespace mirava
