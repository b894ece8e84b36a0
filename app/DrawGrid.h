#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace mirava {

/// A grid whose cells are drawn by its owner: fixed header rows on top, whole-row selection, no
/// scroll bars. The rows below the header start at the top row, so the owner scrolls it by
/// setting the top row.
class DrawGrid : public QWidget {
    Q_OBJECT
public:
    DrawGrid(int columns, int rows, QWidget* parent = nullptr);

    int columnCount() const { return static_cast<int>(m_colWidths.size()); }
    int rowCount() const { return m_rows; }
    int fixedRows() const { return m_fixedRows; }
    void setColumnWidth(int col, int width);
    int columnWidth(int col) const { return m_colWidths[static_cast<std::size_t>(col)]; }
    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }

    int col() const { return m_col; }
    int row() const { return m_row; }
    /// Selects a cell (the whole row is highlighted); rows in the header are not selectable.
    void setSelection(int col, int row);
    int topRow() const { return m_topRow; }
    /// First row shown below the header; sends topLeftChanged when it changes.
    void setTopRow(int row);

    /// Draws one cell into rect; the cell's background is already filled (highlight when its row
    /// is selected).
    std::function<void(QPainter&, int col, int row, const QRect& rect, bool selected)> onDrawCell;

signals:
    void topLeftChanged();
    /// The user selected a cell with the mouse.
    void cellClicked(int col, int row);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    /// True when the cell's row is drawn: wholly inside the grid.
    bool wholeRowShown(const QRect& cell) const;
    /// The rectangle of a shown cell, or an empty one when the row is scrolled away.
    QRect cellRect(int col, int row) const;

    std::vector<int> m_colWidths;
    int m_rows;
    int m_fixedRows = 1;
    int m_rowHeight = 30;
    int m_col = 0;
    int m_row = 1;
    int m_topRow = 1;
};

} // namespace mirava
