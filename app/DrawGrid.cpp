/*
 * Paints a table with fixed header rows and reports clicks, leaving the cells' contents to the
 * onDrawCell callback. Painting and hit testing both go through cellRect() and wholeRowShown(), so
 * a click lands only on a cell that is also drawn. The setters store a value and call update(),
 * which queues the repaint. The body scrolls by whole rows, when the top row is changed.
 */
#include "app/DrawGrid.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirava {

namespace {
constexpr int kLine = 1;
}

DrawGrid::DrawGrid(int columns, int rows, QWidget* parent)
    : QWidget(parent), m_colWidths(static_cast<std::size_t>(columns), 64), m_rows(rows) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void DrawGrid::setColumnWidth(int col, int width) {
    m_colWidths[static_cast<std::size_t>(col)] = width;
    update();
}

void DrawGrid::setRowHeight(int height) {
    m_rowHeight = height;
    update();
}

void DrawGrid::setSelection(int col, int row) {
    // A header row or a cell outside the grid leaves the old selection in place.
    if (row < m_fixedRows || row >= m_rows || col < 0 || col >= columnCount()) return;
    m_col = col;
    m_row = row;
    update();
}

void DrawGrid::setTopRow(int row) {
    // An unchanged row returns before the signal, so a handler of topLeftChanged that sets the
    // same row again does not loop.
    if (row < m_fixedRows || row >= m_rows || row == m_topRow) return;
    m_topRow = row;
    update();
    emit topLeftChanged();
}

QRect DrawGrid::cellRect(int col, int row) const {
    int x = kLine;
    for (int c = 0; c < col; ++c)
        x += m_colWidths[static_cast<std::size_t>(c)] + kLine;
    int shown;
    if (row < m_fixedRows) {
        shown = row;
    } else {
        if (row < m_topRow) return {};
        shown = m_fixedRows + row - m_topRow;
    }
    // Each row takes its height plus one grid line. With height 30, one header row and top row 5,
    // row 7 is shown in place 1 + 7 - 5 = 3, so y = 1 + 3 * 31 = 94.
    const int y = kLine + shown * (m_rowHeight + kLine);
    return {x, y, m_colWidths[static_cast<std::size_t>(col)], m_rowHeight};
}

void DrawGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only whole rows are drawn: a row cut by the bottom edge read as half a row of nothing.
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int row = 0; row < m_rows; ++row) {
        for (int col = 0; col < columnCount(); ++col) {
            const QRect r = cellRect(col, row);
            // Rows scrolled away have an empty rectangle and drop out here, as do those cut by the
            // bottom edge.
            if (!wholeRowShown(r)) continue;
            const bool selected = row == m_row;
            const QColor fill = row < m_fixedRows ? palette().color(QPalette::Button)
                                : selected        ? palette().color(QPalette::Highlight)
                                                  : Qt::white;
            painter.fillRect(r, fill);
            painter.setPen(QColor(0xC0, 0xC0, 0xC0));
            painter.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + 1);
            painter.drawLine(r.left(), r.bottom() + 1, r.right() + 1, r.bottom() + 1);
            if (onDrawCell) {
                // The callback may change pen, font or clipping; restoring keeps that out of the
                // next cell.
                painter.save();
                painter.setClipRect(r);
                onDrawCell(painter, col, row, r, selected);
                painter.restore();
            }
        }
    }
}

bool DrawGrid::wholeRowShown(const QRect& cell) const {
    // The row's lower grid line lies inside the frame.
    return !cell.isEmpty() && cell.bottom() + 1 < height();
}

void DrawGrid::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    for (int row = m_fixedRows; row < m_rows; ++row) {
        for (int col = 0; col < columnCount(); ++col) {
            if (wholeRowShown(cellRect(col, row)) && cellRect(col, row).contains(p)) {
                // Selected before the signal, so a handler already reads the new cell from col()
                // and row().
                setSelection(col, row);
                emit cellClicked(col, row);
                return;
            }
        }
    }
}

} // namespace mirava
