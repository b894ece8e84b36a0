#pragma once

#include "protocol/DeviceTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace mirava {

/// The device monitor grid: what each cell shows, computed from the device table. Row 0 is the
/// header; rows 1..4 show sensors; the last two rows are never drawn, and the last row is where the
/// selection is parked so that no visible row looks selected.

inline constexpr int kMonitorColumnCount = 6;
inline constexpr std::array<int, kMonitorColumnCount> kMonitorColumnWidths = {123, 100, 100, 100, 100, 100};
inline constexpr int kMonitorRowCount = 7;
inline constexpr int kMonitorRowHeight = 30; ///< pixels
inline constexpr int kMonitorWidth = 630;    ///< pixels; shows all columns
inline constexpr int kMonitorHeight = 158;   ///< pixels; shows rows 0..4
/// The grid never scrolls: its top row is always this one.
inline constexpr int kMonitorTopRow = 1;
/// The row the selection is parked on.
inline constexpr int kMonitorParkRow = kMonitorRowCount - 1;

/// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kMonitorBlack = 0x000000;
inline constexpr std::uint32_t kMonitorRed = 0xFF0000;
inline constexpr std::uint32_t kMonitorYellow = 0xFFFF00;
inline constexpr std::uint32_t kMonitorLime = 0x00FF00;
inline constexpr std::uint32_t kMonitorFuchsia = 0xFF00FF;

/// Battery voltages in V at which the battery cell turns from red to yellow and from yellow to lime.
inline constexpr double kBatteryLowV = 2.5;
inline constexpr double kBatteryFairV = 2.6;

/// The content of one cell.
struct MonitorCell {
    bool drawn = true; ///< false: the cell is left alone entirely
    std::string text;  ///< UTF-8; empty draws no text
    std::uint32_t textColour = kMonitorBlack;
    std::optional<std::uint32_t> fill; ///< filled background; none keeps the grid's own
    int pointSize = 10;
    bool bold = false;
    friend bool operator==(const MonitorCell&, const MonitorCell&) = default;
};

/// The cell at column 0..5, row 0..kMonitorRowCount-1.
MonitorCell monitorCell(const DeviceTable& table, int column, int row);

/// Top-left corner of a text of the given size centred in a cell, each half rounded towards zero.
struct TextOrigin {
    int x = 0;
    int y = 0;
    friend bool operator==(const TextOrigin&, const TextOrigin&) = default;
};
TextOrigin centredTextOrigin(int left, int top, int width, int height, int textWidth, int textHeight);

/// What "非表示" did.
enum class HideOutcome {
    Ignored,  ///< the selection was parked: nothing changes, not even the selection
    Hidden,   ///< the row's sensor is hidden: repaint, then park the selection
    NoSensor, ///< the row shows no sensor: move the selection to column 0, then park it
};

/// "非表示" with the given row selected.
HideOutcome hideSelectedRow(DeviceTable& table, int selectedRow);

} // namespace mirava
