/*
 * Paints single monitor cells into an off-screen image and judges the result by its pixels. The
 * cell under test is the right half of a white strip, so paint that strays to the left shows up as
 * a pixel that is no longer white. Text is looked for by its exact colour, which keeps the checks
 * independent of the font's glyph shapes.
 */
#include "link/MonitorCellPainter.h"
#include "GuiApp.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace mirava;
using namespace mirava::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

class MonitorCellPainterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }

    /// Paints the cell into the second cell of a white strip of two 100 x 30 cells.
    QImage paint(const MonitorCell& cell) {
        QImage image(200, 30, QImage::Format_ARGB32);
        image.fill(kWhite);
        QPainter p(&image);
        p.setBrush(Qt::white);
        paintMonitorCell(p, QRect(100, 0, 100, 30), cell);
        EXPECT_EQ(p.brush().color(), QColor(Qt::white)); // the grid's brush survives the cell
        // Ends painting before the image is handed out, so that no painter is still active on it.
        p.end();
        return image;
    }

    // Counts exact matches only; edge pixels blended by antialiasing are left out.
    static int pixelsOf(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
};

MonitorCell cell(const char* text, std::uint32_t colour, std::optional<std::uint32_t> fill, int size = 10,
                 bool bold = false) {
    MonitorCell c;
    c.text = text;
    c.textColour = colour;
    c.fill = fill;
    c.pointSize = size;
    c.bold = bold;
    return c;
}

} // namespace

TEST_F(MonitorCellPainterTest, FilledCellKeepsToItsRectangle) {
    const QImage image = paint(cell("2.4", kMonitorBlack, kMonitorRed));
    // The cell covers x 100 to 199 and y 0 to 29, so the two red samples lie one pixel inside
    // opposite corners and x 99 is the neighbour's last column.
    EXPECT_EQ(image.pixel(101, 1), 0xFFFF0000);
    EXPECT_EQ(image.pixel(198, 28), 0xFFFF0000);
    EXPECT_EQ(image.pixel(99, 15), kWhite);
    EXPECT_GT(pixelsOf(image, 0xFF000000), 0); // black text on the red
}

TEST_F(MonitorCellPainterTest, BigTextIsCentredWithoutFill) {
    const QImage image = paint(cell("70", kMonitorFuchsia, std::nullopt, 14, true));
    EXPECT_EQ(image.pixel(101, 1), kWhite);
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == 0xFFFF00FF) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // right is still -1 if no pixel matched, and the position checks below would then mean
    // nothing.
    ASSERT_GE(right, 0) << "no fuchsia text";
    EXPECT_GT(left, 100);
    EXPECT_LT(right, 200);
    // Centred: the ink's middle lies near the cell's middle.
    EXPECT_NEAR((left + right) / 2.0, 150.0, 4.0);
}

TEST_F(MonitorCellPainterTest, CellsNotDrawnAndEmptyCellsLeaveTheImage) {
    // Has both text and fill, so painting either one would lower the count of white pixels.
    MonitorCell hidden = cell("x", kMonitorBlack, kMonitorRed);
    hidden.drawn = false;
    EXPECT_EQ(pixelsOf(paint(hidden), kWhite), 200 * 30);
    EXPECT_EQ(pixelsOf(paint(cell("", kMonitorBlack, std::nullopt)), kWhite), 200 * 30);
}
