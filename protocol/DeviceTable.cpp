/*
 * Keeps a small sorted table of advertising sensors and answers questions about it for the
 * connection dialog and the monitor rows. A report passes through deviceNumberOf and deviceKey to
 * find its place, and parseManufacturerData fills in the readings. A scan is bracketed by
 * clearHeard, which resets the heard flags, and purge, which drops entries that are neither heard
 * nor hidden. Lookups stop early at a free entry or a greater key, so every change must keep the
 * used entries packed and ascending.
 */
#include "protocol/DeviceTable.h"

#include "record/MeasurementRecord.h"

#include <algorithm>
#include <charconv>

namespace mirava {

namespace {

std::uint32_t littleEndian(std::span<const std::uint8_t> b) {
    std::uint32_t v = 0;
    // Runs from the last byte down, so the first ends up lowest: 34 12 gives 0x1234. At most four
    // bytes fit the result.
    for (std::size_t i = b.size(); i-- > 0;)
        v = (v << 8) | b[i];
    return v;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The dialog's sorted list compares without regard to case; equal texts keep a fixed order.
bool listOrder(const std::string& a, const std::string& b) {
    const auto cmp = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
    if (cmp) return true;
    const auto rev = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
    // Neither text precedes the other when they differ only in case; the plain comparison then
    // decides, so "AB" comes before "ab" on every run.
    return !rev && a < b;
}

} // namespace

std::optional<ManufacturerData> parseManufacturerData(std::span<const std::uint8_t> data) {
    if (data.size() < kManufacturerDataLength) return std::nullopt;
    const auto w = static_cast<std::uint16_t>(littleEndian(data.subspan(2, 2)));
    ManufacturerData m;
    // A status word of 0x9300 means measuring, rate 1 and battery reading 768, which is 2.7 V.
    m.meas = (w & 0x8000) != 0;
    m.rate = (w >> 12) & 0x7;
    m.vbat = static_cast<float>((w & 0x3FF) / 1024.0 * 3.6);
    m.sto2 = data[4];
    m.tohb = data[5];
    m.count = static_cast<std::int32_t>(littleEndian(data.subspan(6, 4)));
    return m;
}

std::optional<std::string_view> deviceNumberOf(std::string_view name) {
    const std::string_view prefix = kNamePrefix;
    if (!name.starts_with(prefix)) return std::nullopt;
    return name.substr(prefix.size());
}

std::int32_t deviceKey(std::string_view deviceNumber) {
    std::string text(deviceNumber.substr(0, 6));
    // The separator is skipped: "123456-789" becomes "123456789". Nine characters at most keep the
    // number within 32 bits.
    if (deviceNumber.size() > 7) text += deviceNumber.substr(7, 3);
    std::string_view digits = text;
    // from_chars takes a minus but no plus; a plus sign is still a signed decimal number.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        // Without this test "+-5" would be read as -5, since from_chars accepts the minus left
        // behind.
        if (digits.starts_with('-')) return kFreeKey;
    }
    std::int32_t key = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), key);
    // The end check rejects text that only starts with a number, such as "12a"; empty text already
    // fails through ec.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return kFreeKey;
    return key;
}

int DeviceTable::usedCount() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const ADV_DATA_TYPE& e) { return !e.id.empty(); }));
}

void DeviceTable::clear() {
    m_entries.fill(ADV_DATA_TYPE{});
}

void DeviceTable::clearHeard() {
    for (auto& e : m_entries)
        e.rf = false;
}

int DeviceTable::addReport(std::string_view name, std::span<const std::uint8_t> manufacturerData) {
    const auto number = deviceNumberOf(name);
    if (!number) return -1;
    const std::int32_t key = deviceKey(*number);
    // Finds the sensor's own entry, the first greater key or the first free entry. With keys 10,
    // 20 and 30, a report for 15 stops at index 1, and 20 and 30 move down one place.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [key](const ADV_DATA_TYPE& e) { return e.key >= key || e.id.empty(); });
    if (it == m_entries.end()) return -1;
    ADV_DATA_TYPE& e = *it;
    if (e.key != key) {
        // The entry that falls off the end is the one with the greatest key.
        std::move_backward(it, m_entries.end() - 1, m_entries.end());
        // A new sensor starts from nothing, not from the copy of the entry that moved down.
        e = ADV_DATA_TYPE{};
    }
    e.id = name;
    e.key = key;
    e.rf = true;
    if (const auto m = parseManufacturerData(manufacturerData)) {
        e.vf = true;
        e.meas = m->meas;
        e.rate = m->rate;
        e.vbat = m->vbat;
        e.sto2 = m->sto2;
        e.tohb = m->tohb;
        e.count = m->count;
    } else {
        // The other readings keep their old values here, so readers must test vf before using
        // them.
        e.vf = false;
        e.meas = false;
    }
    return static_cast<int>(it - m_entries.begin());
}

void DeviceTable::purge() {
    // The partition has to be stable, because the kept entries must stay in ascending key order;
    // the rest are then reset to free ones.
    const auto end = std::stable_partition(m_entries.begin(), m_entries.end(), [](const ADV_DATA_TYPE& e) {
        return !e.id.empty() && (e.rf || e.hf);
    });
    std::fill(end, m_entries.end(), ADV_DATA_TYPE{});
}

std::vector<std::string> DeviceTable::connectionList() const {
    std::vector<std::string> lines;
    for (const auto& e : m_entries) {
        // A sensor without manufacturer data is still offered, as its measuring state is unknown.
        if (e.id.empty() || !e.rf || e.hf || (e.vf && e.meas)) continue;
        lines.push_back("   " + std::string(deviceNumberOf(e.id).value_or(std::string_view{})));
    }
    std::sort(lines.begin(), lines.end(), listOrder);
    return lines;
}

bool DeviceTable::CheckFarmVersion(std::string_view deviceNumber) const {
    const std::int32_t key = deviceKey(deviceNumber);
    if (key == kFreeKey) return false;
    for (const auto& e : m_entries) {
        // Keys ascend, so the first greater one proves that the sensor is absent.
        if (e.id.empty() || e.key > key) break;
        if (e.key == key) return e.vf;
    }
    return false;
}

int DeviceTable::entryOfRow(int row) const {
    int shown = 0;
    for (int i = 0; i < kDeviceTableSize - 1; ++i) {
        const auto& e = entry(i);
        if (e.id.empty()) break;
        // Hidden entries are not counted: with entry 0 hidden, row 1 is entry 1. Row 0 and
        // negative rows never match, as the count starts at 1.
        if (!e.hf && ++shown == row) return i;
    }
    return -1;
}

bool DeviceTable::hideRow(int row) {
    const int i = entryOfRow(row);
    if (i < 0) return false;
    m_entries[static_cast<std::size_t>(i)].hf = true;
    return true;
}

void DeviceTable::showAll() {
    for (auto& e : m_entries)
        e.hf = false;
}

bool DeviceTable::isConsistent() const {
    const int used = usedCount();
    for (int i = 0; i < kDeviceTableSize; ++i) {
        const auto& e = entry(i);
        if (i < used) {
            // A gap shows up as an empty id below the used count, and equal neighbouring keys fail
            // as well.
            if (e.id.empty() || (i > 0 && entry(i - 1).key >= e.key)) return false;
        } else if (e != ADV_DATA_TYPE{}) {
            return false;
        }
    }
    return true;
}

} // namespace mirava
