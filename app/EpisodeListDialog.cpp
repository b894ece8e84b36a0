/*
 * Shows alarm episodes as rows of text in a read-only table, with a note below it when there are
 * none. headers() fixes the columns and rowTexts() turns one episode into cells in the same order,
 * so the two must be changed together. setLines() can be called again and again while the dialog
 * is open: it reuses the table's items and touches only what differs.
 */
#include "app/EpisodeListDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace mirava {

namespace {

QString listText(const char* text) {
    // The context here must be the one named in the QT_TRANSLATE_NOOP marks around the literals,
    // or the translations are not found.
    return QCoreApplication::translate("EpisodeListDialog", text);
}

} // namespace

EpisodeListDialog::EpisodeListDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EpisodeListDialog"));
    setWindowTitle(listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "アラーム一覧")));
    auto* column = new QVBoxLayout(this);
    m_table = new QTableWidget(0, static_cast<int>(headers().size()), this);
    m_table->setObjectName(QStringLiteral("EpisodeTable"));
    m_table->setHorizontalHeaderLabels(headers());
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    column->addWidget(m_table, 1);
    m_empty = new QLabel(listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "この記録に警報はありません")), this);
    m_empty->setObjectName(QStringLiteral("EpisodeListEmpty"));
    column->addWidget(m_empty);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(640, 320);
}

QStringList EpisodeListDialog::headers() {
    return {listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "CH")),
            listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "限界")),
            listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "開始")),
            listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "終了")),
            listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "長さ [s]")),
            listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "最低 StO2 [%]")),
            listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "閾値 [%]"))};
}

QStringList EpisodeListDialog::rowTexts(const monitoring::EpisodeLine& l) {
    const monitoring::EpisodeTexts t = monitoring::episodeTexts(l);
    // Channels count from 0 inside and from 1 on screen: channel 0 is shown as "(1)".
    return {QStringLiteral("(%1)").arg(l.channel + 1),
            QCoreApplication::translate("EpisodeList", monitoring::limitKindCaption(l.kind)),
            QString::fromStdString(t.start),
            l.open ? listText(QT_TRANSLATE_NOOP("EpisodeListDialog", "継続中")) : QString::fromStdString(t.end),
            QString::fromStdString(t.length), QString::fromStdString(t.lowest), QString::fromStdString(t.threshold)};
}

void EpisodeListDialog::setLines(const std::vector<monitoring::EpisodeLine>& lines) {
    // Surplus rows are removed with their items; the remaining rows keep theirs.
    m_table->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const QStringList cells = rowTexts(lines[static_cast<std::size_t>(row)]);
        for (int col = 0; col < cells.size(); ++col) {
            QTableWidgetItem* item = m_table->item(row, col);
            // A row just added has no items yet. The table owns each one once it is set.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(col < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
                m_table->setItem(row, col, item);
            }
            // Equal texts are left alone, so a refresh with the same lines causes no item changes
            // and no needless column resizing.
            if (item->text() != cells[col]) item->setText(cells[col]);
        }
    }
    m_empty->setVisible(lines.empty());
}

} // namespace mirava
