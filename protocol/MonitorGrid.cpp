/*
 * Turns the device table into the text, colours and font of single monitor cells, and a selected
 * row into a hide request. monitorCell handles the borders and the heading row, asks the table
 * which entry a row shows and leaves the rest to sensorCell. Cells are computed afresh on each
 * call, so hiding a sensor moves the later ones up without any bookkeeping here.
 */
#include "protocol/MonitorGrid.h"

#include "record/Translatable.h"

#include <cstdio>

namespace mirava {

namespace {

// The order must match the column numbers in sensorCell.
constexpr std::array<const char*, kMonitorColumnCount> kHeaders = {
    MIRAVA_TR_NOOP("MonitorGrid", "機器番号"),
    MIRAVA_TR_NOOP("MonitorGrid", "状態"),
    MIRAVA_TR_NOOP("MonitorGrid", "電池電圧[V]"),
    MIRAVA_TR_NOOP("MonitorGrid", "蓄積データ"),
    "StO2[%]",
    "TOHb[mM]"};

constexpr const char* kNoData = "---";

std::string formatted(const char* format, auto... values) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

std::uint32_t batteryFill(float vbat) {
    // The limits themselves belong to the better band: a voltage equal to kBatteryLowV is not red.
    if (vbat < kBatteryLowV) return kMonitorRed;
    if (vbat < kBatteryFairV) return kMonitorYellow;
    return kMonitorLime;
}

// Bit 7 marks an invalid measurement; the highest failed check is named.
std::string failedCheck(std::int32_t sto2) {
    // 0x85 has bits 2 and 0 set and gives "NG3"; 0x80 has no check bit set and gives "ERR".
    for (int bit = 3; bit >= 0; --bit)
        if (sto2 & (1 << bit)) return "NG" + std::to_string(bit + 1);
    return "ERR";
}

bool invalidSto2(std::int32_t sto2) {
    return (sto2 & 0x80) != 0;
}

MonitorCell sensorCell(const ADV_DATA_TYPE& e, int column) {
    MonitorCell c;
    if (column == 0) {
        c.text = std::string(deviceNumberOf(e.id).value_or(std::string_view{}));
        return c;
    }
    // The device number comes from the name and is shown regardless; without manufacturer data
    // columns 1 to 3 get dashes and the last two no text.
    if (!e.vf) {
        if (column <= 3) c.text = kNoData;
        return c;
    }
    switch (column) {
    case 1:
        c.text = e.meas ? MIRAVA_TR_NOOP("MonitorGrid", "測定中") : MIRAVA_TR_NOOP("MonitorGrid", "待機中");
        if (e.meas) c.fill = kMonitorRed;
        break;
    case 2:
        c.text = formatted("%3.1f", static_cast<double>(e.vbat));
        c.fill = batteryFill(e.vbat);
        break;
    case 3:
        // A count of zero is worded only while the sensor is idle; during a measurement it is
        // written as 0.
        c.text = (!e.meas && e.count == 0) ? MIRAVA_TR_NOOP("MonitorGrid", "なし") : formatted("%d", e.count);
        break;
    case 4:
        if (!e.meas) break;
        if (invalidSto2(e.sto2)) {
            c.text = failedCheck(e.sto2);
            c.fill = kMonitorYellow;
        } else {
            c.text = formatted("%d", e.sto2);
            c.textColour = kMonitorFuchsia;
            c.pointSize = 14;
            c.bold = true;
        }
        break;
    case 5:
        // An invalid StO2 byte blanks this column too, and column 4 names the failed check.
        if (!e.meas || invalidSto2(e.sto2)) break;
        // Hundredths of a mM: ".45" below 1 mM; from 1 mM on the whole millimoles are written too,
        // else 150 would read ".150".
        c.text = e.tohb < 100 ? formatted(".%.2d", e.tohb) : formatted("%d.%.2d", e.tohb / 100, e.tohb % 100);
        c.textColour = kMonitorLime;
        c.pointSize = 14;
        c.bold = true;
        break;
    default:
        break;
    }
    return c;
}

} // namespace

MonitorCell monitorCell(const DeviceTable& table, int column, int row) {
    MonitorCell c;
    if (row >= kMonitorRowCount - 2 || row < 0 || column < 0 || column >= kMonitorColumnCount) {
        c.drawn = false;
        return c;
    }
    if (row == 0) {
        c.text = kHeaders[static_cast<std::size_t>(column)];
        return c;
    }
    const int i = table.entryOfRow(row);
    // A row without a sensor keeps the default cell, unlike the rows above that are marked as not
    // drawn.
    if (i < 0) return c;
    return sensorCell(table.entry(i), column);
}

TextOrigin centredTextOrigin(int left, int top, int width, int height, int textWidth, int textHeight) {
    // Text larger than its cell gets a negative offset and overhangs both sides: width 20 with
    // text 30 starts 5 left of the cell.
    return {left + (width - textWidth) / 2, top + (height - textHeight) / 2};
}

HideOutcome hideSelectedRow(DeviceTable& table, int selectedRow) {
    // The parked selection is tested first, so it is told apart from a row that merely shows no
    // sensor.
    if (selectedRow == kMonitorParkRow) return HideOutcome::Ignored;
    return table.hideRow(selectedRow) ? HideOutcome::Hidden : HideOutcome::NoSensor;
}

} // namespace mirava
