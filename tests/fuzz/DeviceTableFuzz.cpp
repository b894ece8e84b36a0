// Advertising reports, scan starts and ends, and hide/show clicks in the order the bytes give them.
// After every step the table keeps its invariants, a report lands where it promises, and every cell
// of the monitor grid shows exactly what its entry holds.
#include "protocol/DeviceTable.h"
#include "protocol/MonitorGrid.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

using namespace mirava;

namespace {

// Turns the fuzzer's raw bytes into choices. Running out is no error: a single byte then reads as
// 0 and a longer piece comes back shorter or empty, so a step cut off by the end of the input
// still runs to its checks.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The subtraction cannot wrap, because m_pos never passes m_size. The span points into the
    // fuzzer's buffer and copies nothing.
    std::span<const std::uint8_t> bytes(std::size_t n) {
        n = std::min(n, m_size - m_pos);
        const auto s = std::span<const std::uint8_t>(m_data + m_pos, n);
        m_pos += n;
        return s;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Searches by key, since a sensor's index can shift when another one is inserted or falls off.
// Gives -1 when the key is absent.
int indexOfKey(const DeviceTable& t, std::int32_t key) {
    for (int i = 0; i < t.usedCount(); ++i)
        if (t.entry(i).key == key) return i;
    return -1;
}

// Compares the table copied before a report with the table after it; `written` is what addReport
// returned, an entry index or a negative value for a report not stored.
void checkReport(const DeviceTable& before, const DeviceTable& after, const std::string& name,
                 std::span<const std::uint8_t> manufacturer, int written) {
    const auto number = deviceNumberOf(name);
    if (!number) {
        // A name that yields no device number must be turned away with exactly -1 and change no
        // entry.
        if (written != -1 || after.entries() != before.entries()) __builtin_trap();
        return;
    }
    const std::int32_t key = deviceKey(*number);
    const int old = indexOfKey(before, key);
    if (written < 0) {
        // Refused only when ten sensors with smaller keys fill the table.
        if (before.usedCount() != kDeviceTableSize || before.entry(kDeviceTableSize - 1).key >= key ||
            after.entries() != before.entries())
            __builtin_trap();
        return;
    }
    const ADV_DATA_TYPE& e = after.entry(written);
    if (e.id != name || e.key != key || !e.rf) __builtin_trap();
    if (old >= 0) {
        // The same sensor again: same place, hidden as it was, nothing else moves.
        if (written != old || e.hf != before.entry(old).hf || after.usedCount() != before.usedCount())
            __builtin_trap();
    } else {
        // A new sensor starts visible. The count grows by one until the table is full; after that
        // it stays, because the newcomer pushes another entry out.
        if (e.hf || after.usedCount() != std::min(before.usedCount() + 1, kDeviceTableSize)) __builtin_trap();
    }
    // Every other sensor of before is still there, unchanged, unless it was the greatest and fell off.
    for (int i = 0; i < before.usedCount(); ++i) {
        const ADV_DATA_TYPE& b = before.entry(i);
        if (b.key == key) continue;
        const int j = indexOfKey(after, b.key);
        if (j < 0) {
            // An entry may vanish only if a new key came into a full table and the entry held the
            // last slot.
            if (old >= 0 || before.usedCount() != kDeviceTableSize || i != kDeviceTableSize - 1) __builtin_trap();
        } else if (!(after.entry(j) == b)) {
            __builtin_trap();
        }
    }
    // Parses the same bytes a second time as the reference: vf must say whether they parsed, and
    // the stored readings must equal the parsed ones.
    const auto m = parseManufacturerData(manufacturer);
    if (e.vf != m.has_value()) __builtin_trap();
    if (m) {
        if (e.meas != m->meas || e.rate != m->rate || e.vbat != m->vbat || e.sto2 != m->sto2 ||
            e.tohb != m->tohb || e.count != m->count)
            __builtin_trap();
        if (m->rate < 0 || m->rate > 7 || m->vbat < 0.0f || m->vbat >= 3.6f || m->sto2 < 0 || m->sto2 > 255 ||
            m->tohb < 0 || m->tohb > 255)
            __builtin_trap();
    } else if (e.meas) {
        // A report without usable data must not leave the sensor marked as measuring from an
        // earlier report.
        __builtin_trap();
    }
}

std::string printed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Works out the expected text and fill of one cell from its entry. Column 0 is checked ahead of vf
// because the device number is shown even when the readings are not valid.
void checkSensorCell(const ADV_DATA_TYPE& e, int column, const MonitorCell& c) {
    if (!c.drawn) __builtin_trap();
    if (column == 0) {
        if (c.text != deviceNumberOf(e.id).value_or("")) __builtin_trap();
        return;
    }
    if (!e.vf) {
        if (c.text != (column <= 3 ? "---" : "") || c.fill) __builtin_trap();
        return;
    }
    // Bit 7 of sto2 marks the reading as invalid. Column 4 then shows an error text instead of a
    // number, and column 5 stays blank.
    const bool invalid = (e.sto2 & 0x80) != 0;
    switch (column) {
    case 1:
        if (c.text != (e.meas ? "測定中" : "待機中") || c.fill.has_value() != e.meas) __builtin_trap();
        break;
    case 2: {
        if (c.text != printed("%3.1f", static_cast<double>(e.vbat)) || !c.fill) __builtin_trap();
        // Both limits are strict: a voltage exactly at kBatteryLowV is no longer red.
        const std::uint32_t expected =
            e.vbat < kBatteryLowV ? kMonitorRed : (e.vbat < kBatteryFairV ? kMonitorYellow : kMonitorLime);
        if (*c.fill != expected) __builtin_trap();
        break;
    }
    case 3:
        if (c.text != ((!e.meas && e.count == 0) ? std::string("なし") : std::to_string(e.count))) __builtin_trap();
        break;
    case 4:
        if (!e.meas) {
            if (!c.text.empty()) __builtin_trap();
        } else if (invalid) {
            // The digit after NG must name a bit that is set: with sto2 = 0x82, bit 1 is set, so
            // "NG2" passes and "NG1" traps. "ERR" is accepted for any invalid value.
            if (!(c.text == "ERR" || (c.text.size() == 3 && c.text.starts_with("NG") && c.text[2] >= '1' &&
                                       c.text[2] <= '4' && (e.sto2 & (1 << (c.text[2] - '1'))))))
                __builtin_trap();
        } else if (c.text != std::to_string(e.sto2)) {
            __builtin_trap();
        }
        break;
    case 5: {
        if (!e.meas || invalid) {
            if (!c.text.empty()) __builtin_trap();
            break;
        }
        // Hundredths of a mM with exactly two decimals; the digits read back give the byte.
        const auto dot = c.text.find('.');
        // The point and two decimals make three characters. A tohb of 7 shows as "0.07", whose
        // digits "007" read back as 7.
        if (dot == std::string::npos || c.text.size() - dot != 3) __builtin_trap();
        const std::string digits = c.text.substr(0, dot) + c.text.substr(dot + 1);
        if (std::stoi(digits) != e.tohb) __builtin_trap();
        break;
    }
    default:
        break;
    }
}

// Asks for cells one step outside the grid on every side as well, where nothing may be drawn; the
// last two rows count as outside too.
void checkGrid(const DeviceTable& t) {
    for (int row = -1; row <= kMonitorRowCount; ++row) {
        for (int column = -1; column <= kMonitorColumnCount; ++column) {
            const MonitorCell c = monitorCell(t, column, row);
            const bool inGrid = row >= 0 && row < kMonitorRowCount - 2 && column >= 0 && column < kMonitorColumnCount;
            if (c.drawn != inGrid) __builtin_trap();
            if (!inGrid || row == 0) continue;
            const int i = t.entryOfRow(row);
            if (i < 0) {
                if (!(c == MonitorCell{})) __builtin_trap();
                continue;
            }
            // A row never shows a hidden or nameless entry, nor the table's last slot.
            if (i >= kDeviceTableSize - 1 || t.entry(i).hf || t.entry(i).id.empty()) __builtin_trap();
            checkSensorCell(t.entry(i), column, c);
        }
    }
    // Counts the sensors open to connection: named, heard and not hidden. One whose readings are
    // not valid still counts, since only a valid report of measuring excludes it.
    std::size_t offered = 0;
    for (const auto& e : t.entries())
        if (!e.id.empty() && e.rf && !e.hf && !(e.vf && e.meas)) ++offered;
    const auto list = t.connectionList();
    if (list.size() != offered) __builtin_trap();
    for (const auto& line : list)
        if (!line.starts_with("   ")) __builtin_trap();
}

} // namespace

// The low three bits of each step's first byte pick the action: 0 to 4 a report, 5 to 7 the
// others, so reports are the most frequent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    DeviceTable table;
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const DeviceTable before = table;
        switch (op & 7) {
        case 5:
            table.clearHeard();
            break;
        case 6:
            table.purge();
            for (const auto& e : table.entries())
                if (!e.id.empty() && !e.rf && !e.hf) __builtin_trap();
            break;
        case 7: {
            // Bit 7 is used up by showAll, so the row comes from bits 3 to 6: 0x1f gives 3 before
            // the remainder. The remainder also allows a row just past the grid.
            const int row = (op >> 3) % (kMonitorRowCount + 1);
            if (op & 0x80) {
                table.showAll();
                break;
            }
            // Looked up before the click, because hiding the entry takes it off its row.
            const int shown = table.entryOfRow(row);
            const HideOutcome outcome = hideSelectedRow(table, row);
            if (row == kMonitorParkRow) {
                if (outcome != HideOutcome::Ignored || table.entries() != before.entries()) __builtin_trap();
            } else if (shown < 0) {
                if (outcome != HideOutcome::NoSensor || table.entries() != before.entries()) __builtin_trap();
            } else if (outcome != HideOutcome::Hidden || !table.entry(shown).hf) {
                __builtin_trap();
            }
            break;
        }
        default: {
            // A name of up to 31 bytes, with the sensor prefix unless bit 3 says otherwise.
            std::string name = (op & 8) ? "" : kNamePrefix;
            const auto nameBytes = in.bytes(in.byte() & 31);
            name.append(nameBytes.begin(), nameBytes.end());
            const auto manufacturer = in.bytes(in.byte() & 15);
            const int written = table.addReport(name, manufacturer);
            checkReport(before, table, name, manufacturer, written);
            break;
        }
        }
        if (!table.isConsistent()) __builtin_trap();
        checkGrid(table);
    }
    return 0;
}
