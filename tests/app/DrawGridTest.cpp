/*
 * Paints a grid of 6 columns and 7 rows into an image and clicks it with a simulated mouse, to pin
 * down which cells are drawn and which are selected. The fixture gives each test a fresh grid; the
 * test installs onDrawCell, grab() forces a paint, and the handler records the cells it was called
 * for. The handlers capture test locals by reference and the grid outlives them, so nothing may
 * paint it once a test body has ended.
 */
#include "app/DrawGrid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <set>

namespace mirava {
namespace {

class DrawGridTest : public ::testing::Test {
protected:
    DrawGrid grid{6, 7};
    DrawGridTest() {
        grid.setColumnWidth(0, 123);
        for (int c = 1; c < 6; ++c)
            grid.setColumnWidth(c, 100);
        grid.setRowHeight(30);
        grid.resize(630, 158);
    }
};

TEST_F(DrawGridTest, DrawsTheHeaderAndTheRowsFromTheTopRowThatFit) {
    std::set<int> rows;
    std::map<int, QRect> firstColumn;
    grid.onDrawCell = [&](QPainter& p, int col, int row, const QRect& r, bool) {
        rows.insert(row);
        if (col == 0) firstColumn[row] = r;
        p.fillRect(r, row == 0 ? Qt::yellow : Qt::white);
    };
    const QImage image = grid.grab().toImage();
    // Row 5 would only peek in below row 4: it is not drawn, the grid stays white there.
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(firstColumn[0], QRect(1, 1, 123, 30));
    // A row takes 31 pixels, 30 of cell and 1 of line: row 1 starts at 1 + 31 = 32, row 4 at 125,
    // and row 5 would start at 156 of 158.
    EXPECT_EQ(firstColumn[1], QRect(1, 32, 123, 30));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(10, 156), QColor(Qt::white)) << "no half row at the bottom";

    QSignalSpy moved(&grid, &DrawGrid::topLeftChanged);
    grid.setTopRow(2);
    EXPECT_EQ(moved.count(), 1);
    rows.clear();
    grid.grab();
    EXPECT_EQ(rows, (std::set<int>{0, 2, 3, 4, 5}));
    grid.setTopRow(2);
    EXPECT_EQ(moved.count(), 1) << "no change, no event";
}

TEST_F(DrawGridTest, ClickSelectsTheWholeRowButNotTheHeader) {
    std::set<std::pair<int, int>> selectedCells;
    grid.onDrawCell = [&](QPainter&, int col, int row, const QRect&, bool selected) {
        if (selected) selectedCells.insert({col, row});
    };
    // Starts on the last row, so the click has to move the selection.
    grid.setSelection(0, 6);
    QSignalSpy clicked(&grid, &DrawGrid::cellClicked);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(200, 70)); // column 1, row 2
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 1);
    grid.grab();
    EXPECT_EQ(selectedCells.size(), 6u);
    EXPECT_TRUE(selectedCells.count({5, 2}));

    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(200, 10)); // header
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(grid.row(), 2);
}

} // namespace
} // namespace mirava
