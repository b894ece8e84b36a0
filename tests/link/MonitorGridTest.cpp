/*
 * Checks what the monitor grid shows for a given sensor table, as cell values and without any
 * painting. Tables are filled with made-up adverts, and monitorCell turns a column and row into
 * text, colours and font, which are compared as whole MonitorCell values. Row 0 is the header and
 * rows 1 to 4 show the sensors that are not hidden, in ascending key order, so hiding one moves
 * the later ones up. The last tests cover the arithmetic for centring text and the grid's
 * dimensions.
 */
#include "protocol/MonitorGrid.h"
#include "Adverts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::test;

namespace {

constexpr std::optional<std::uint32_t> kNoFill;

// Fields not set here keep MonitorCell's defaults, so each comparison also demands default text
// colour, size and weight from the grid.
MonitorCell plain(const std::string& text, std::optional<std::uint32_t> fill = kNoFill) {
    MonitorCell c;
    c.text = text;
    c.fill = fill;
    return c;
}

MonitorCell big(const std::string& text, std::uint32_t colour) {
    MonitorCell c;
    c.text = text;
    c.textColour = colour;
    c.pointSize = 14;
    c.bold = true;
    return c;
}

/// A table holding one sensor with the given manufacturer data (none when empty).
DeviceTable oneSensor(const std::vector<std::uint8_t>& data) {
    DeviceTable t;
    // Key 123456 is written as number 000123-456 and, being the only entry, appears in row 1.
    t.addReport(name(123456), data);
    return t;
}

// cells needs one element for each of the kMonitorColumnCount columns, as it is indexed without a
// range check. Note that monitorCell takes the column before the row.
void expectRow(const DeviceTable& t, int row, const std::vector<MonitorCell>& cells,
               const std::string& what) {
    for (int col = 0; col < kMonitorColumnCount; ++col)
        EXPECT_EQ(monitorCell(t, col, row), cells[static_cast<std::size_t>(col)])
            << what << ", column " << col << ": \"" << monitorCell(t, col, row).text << '"';
}

} // namespace

TEST(MonitorGrid, HeaderRowAndRowsNeverDrawn) {
    const DeviceTable t = oneSensor(advert(false, 0, 800, 0, 0, 0));
    expectRow(t, 0,
              {plain("機器番号"), plain("状態"), plain("電池電圧[V]"), plain("蓄積データ"), plain("StO2[%]"),
               plain("TOHb[mM]")},
              "header");
    // Rows past the fourth are not drawn at all, unlike row 2 below, whose cells are drawn but
    // blank.
    for (int row : {5, 6})
        for (int col = 0; col < kMonitorColumnCount; ++col)
            EXPECT_FALSE(monitorCell(t, col, row).drawn) << row << ',' << col;
    // A row without a sensor is drawn empty.
    expectRow(t, 2, {plain(""), plain(""), plain(""), plain(""), plain(""), plain("")}, "empty row");
}

TEST(MonitorGrid, SensorRowsByState) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::vector<MonitorCell> cells; // columns 1..5
    };
    // The idle cases send 70 and 45 as well, yet both columns stay blank because only a measuring
    // sensor shows them. A count of 0 also depends on the state: idle gives a word, measuring
    // gives the digit 0.
    const Case cases[] = {
        {"no manufacturer data", {}, {plain("---"), plain("---"), plain("---"), plain(""), plain("")}},
        {"idle, nothing stored, low battery",
         advert(false, 2, 683, 70, 45, 0),
         {plain("待機中"), plain("2.4", kMonitorRed), plain("なし"), plain(""), plain("")}},
        {"idle with stored data",
         advert(false, 2, 800, 70, 45, 1200),
         {plain("待機中"), plain("2.8", kMonitorLime), plain("1200"), plain(""), plain("")}},
        {"measuring",
         advert(true, 1, 725, 70, 45, 0),
         {plain("測定中", kMonitorRed), plain("2.5", kMonitorYellow), plain("0"), big("70", kMonitorFuchsia),
          big(".45", kMonitorLime)}},
        {"measuring, invalid StO2",
         advert(true, 1, 800, 0x81, 45, 77),
         {plain("測定中", kMonitorRed), plain("2.8", kMonitorLime), plain("77"), plain("NG1", kMonitorYellow),
          plain("")}},
    };
    for (const auto& c : cases) {
        const DeviceTable t = oneSensor(c.data);
        std::vector<MonitorCell> row{plain("000123-456")};
        row.insert(row.end(), c.cells.begin(), c.cells.end());
        expectRow(t, 1, row, c.what);
    }
}

TEST(MonitorGrid, BatteryColourThresholds) {
    struct Case {
        int reading; // V = reading / 1024 x 3.6
        const char* text;
        std::uint32_t fill;
    };
    // The colour follows the unrounded voltage, not the text: 711 and 712 both read 2.5 but are
    // red and yellow, and 739 and 740 both read 2.6 but are yellow and lime.
    const Case cases[] = {
        {0, "0.0", kMonitorRed},      {711, "2.5", kMonitorRed},    // 2.4996 V
        {712, "2.5", kMonitorYellow}, {739, "2.6", kMonitorYellow}, // 2.5031 V, 2.5980 V
        {740, "2.6", kMonitorLime},   {1023, "3.6", kMonitorLime},  // 2.6016 V, 3.5965 V
    };
    for (const auto& c : cases)
        EXPECT_EQ(monitorCell(oneSensor(advert(false, 0, c.reading, 0, 0, 0)), 2, 1), plain(c.text, c.fill))
            << c.reading;
}

TEST(MonitorGrid, StO2AndTOHbOfAMeasuringSensor) {
    struct Case {
        int sto2;
        int tohb;
        MonitorCell sto2Cell;
        MonitorCell tohbCell;
    };
    // From 0x80 up the StO2 byte gives a message instead of a value and blanks TOHb whatever was
    // sent; 127 is still shown as a number. TOHb arrives in hundredths, so 5 becomes .05 with its
    // zero kept.
    const Case cases[] = {
        {0x81, 45, plain("NG1", kMonitorYellow), plain("")},
        {0x82, 45, plain("NG2", kMonitorYellow), plain("")},
        {0x85, 45, plain("NG3", kMonitorYellow), plain("")},
        {0x8F, 45, plain("NG4", kMonitorYellow), plain("")},
        {0x80, 45, plain("ERR", kMonitorYellow), plain("")},
        {0, 0, big("0", kMonitorFuchsia), big(".00", kMonitorLime)},
        {127, 5, big("127", kMonitorFuchsia), big(".05", kMonitorLime)},
        {64, 99, big("64", kMonitorFuchsia), big(".99", kMonitorLime)},
        // From 1 mM on the whole part is written, or 150 would read as 0.150 mM.
        {64, 150, big("64", kMonitorFuchsia), big("1.50", kMonitorLime)},
        {64, 255, big("64", kMonitorFuchsia), big("2.55", kMonitorLime)},
    };
    for (const auto& c : cases) {
        const DeviceTable t = oneSensor(advert(true, 0, 800, c.sto2, c.tohb, 10));
        EXPECT_EQ(monitorCell(t, 4, 1), c.sto2Cell) << c.sto2;
        EXPECT_EQ(monitorCell(t, 5, 1), c.tohbCell) << c.sto2 << ' ' << c.tohb;
    }
}

TEST(MonitorGrid, RowsFollowTheTableAndSkipHiddenSensors) {
    DeviceTable t;
    // Reported out of order and one more than fits: 1999 to 4000 fill the four rows and 5000 waits
    // out of view.
    for (int k : {5000, 2001, 1999, 3000, 4000})
        t.addReport(name(k), {});
    const char* shown[] = {"000001-999", "000002-001", "000003-000", "000004-000"};
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(monitorCell(t, 0, row).text, shown[row - 1]);

    EXPECT_EQ(hideSelectedRow(t, 2), HideOutcome::Hidden);
    EXPECT_EQ(monitorCell(t, 0, 2).text, "000003-000");
    EXPECT_EQ(monitorCell(t, 0, 4).text, "000005-000"); // the fifth sensor comes into view

    // The parked selection hides nothing.
    EXPECT_EQ(hideSelectedRow(t, kMonitorParkRow), HideOutcome::Ignored);
    EXPECT_EQ(monitorCell(t, 0, 1).text, "000001-999");
    EXPECT_FALSE(t.entry(0).hf);

    EXPECT_EQ(hideSelectedRow(t, 1), HideOutcome::Hidden);
    // With 2001 and 1999 hidden, only 3000, 4000 and 5000 are left for rows 1 to 3, so row 4 has
    // no sensor to hide.
    EXPECT_EQ(hideSelectedRow(t, 4), HideOutcome::NoSensor);
    EXPECT_EQ(monitorCell(t, 0, 4).text, "");

    t.showAll();
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(monitorCell(t, 0, row).text, shown[row - 1]);
}

TEST(MonitorGrid, TextIsCentredWithHalvesTowardsZero) {
    struct Case {
        int left, top, width, height, textWidth, textHeight;
        TextOrigin origin;
    };
    // The origin is left + (width - textWidth) / 2, and likewise downwards: 10 + 59 / 2 = 39 and
    // 20 + 15 / 2 = 27. Integer division cuts towards zero, so text too big for the cell gives -10
    // and -1, where rounding down would give -11 and -2.
    const Case cases[] = {
        {10, 20, 100, 30, 41, 15, {39, 27}},
        {123, 30, 100, 30, 100, 30, {123, 30}},
        {0, 0, 100, 30, 121, 33, {-10, -1}}, // wider than the cell: -21 / 2 is -10
    };
    for (const auto& c : cases)
        EXPECT_EQ(centredTextOrigin(c.left, c.top, c.width, c.height, c.textWidth, c.textHeight), c.origin);
}

TEST(MonitorGrid, GeometryShowsRowsZeroToFour) {
    int width = 0;
    for (int w : kMonitorColumnWidths)
        width += w;
    EXPECT_LE(width, kMonitorWidth);
    // Five full rows, the header and four sensors, have to fit, while a sixth must not; this
    // matches monitorCell, which draws nothing from row 5 on.
    EXPECT_GE(kMonitorHeight, 5 * kMonitorRowHeight);
    EXPECT_LT(kMonitorHeight, 6 * kMonitorRowHeight);
}
