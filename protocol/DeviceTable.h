#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirava {

/// Entries of the device table.
inline constexpr int kDeviceTableSize = 10;
/// Key of a free entry, and of every device number whose key characters are not an integer.
inline constexpr std::int32_t kFreeKey = std::numeric_limits<std::int32_t>::max();
/// Bytes of manufacturer data the layout needs; shorter data counts as none.
inline constexpr std::size_t kManufacturerDataLength = 10;

/// What the table knows of one advertising sensor. The fields from meas on are meaningful only
/// when vf is set.
struct ADV_DATA_TYPE {
    bool rf = false;             ///< heard during the current scan
    bool vf = false;             ///< the last report carried manufacturer data
    bool hf = false;             ///< the user hid the sensor's monitor row
    std::string id;              ///< advertised name ("Lx270-" + device number); empty = free entry
    std::int32_t key = kFreeKey; ///< sort key, see deviceKey
    bool meas = false;           ///< the sensor is measuring
    std::int32_t rate = 0;       ///< rate index the sensor advertises, 0..7
    float vbat = 0.0f;           ///< battery voltage in V
    std::int32_t count = 0;      ///< stored data the sensor reports (unsigned 32-bit on air)
    std::int32_t sto2 = 0;       ///< StO2 byte: bit 7 clear: percent 0..127; set: bits 3..0 = NG4..NG1
    std::int32_t tohb = 0;       ///< TOHb in 0.01 mM, 0..255
    friend bool operator==(const ADV_DATA_TYPE&, const ADV_DATA_TYPE&) = default;
};

/// The fields of a sensor's manufacturer-specific advertising data.
struct ManufacturerData {
    bool meas = false;
    std::int32_t rate = 0;
    float vbat = 0.0f;
    std::int32_t sto2 = 0;
    std::int32_t tohb = 0;
    std::int32_t count = 0;
};

/// Reads manufacturer data given as the bytes after the field type (company identifier first):
/// bytes 2-3 status word (bit 15 measuring, bits 14-12 rate, bits 9-0 battery reading b with
/// vbat = b / 1024 x 3.6 V), byte 4 StO2, byte 5 TOHb, bytes 6-9 count; little-endian. Nothing
/// when fewer than ten bytes arrived: a truncated report cannot be told from a garbled one.
std::optional<ManufacturerData> parseManufacturerData(std::span<const std::uint8_t> data);

/// The device number of an advertised name ("Lx270-" + device number), or nothing when the name
/// is not a sensor's.
std::optional<std::string_view> deviceNumberOf(std::string_view name);

/// The sort key of a device number: its characters 1..6 followed by 8..10 (1-based; character 7 is
/// the separator) read as a signed decimal number. kFreeKey when that text is not an integer.
std::int32_t deviceKey(std::string_view deviceNumber);

/// The sensors heard by advertising scans, at most ten. Invariants: used entries come first,
/// without gaps, in strictly ascending key; a free entry equals ADV_DATA_TYPE{}.
class DeviceTable {
public:
    const std::array<ADV_DATA_TYPE, kDeviceTableSize>& entries() const { return m_entries; }
    const ADV_DATA_TYPE& entry(int i) const { return m_entries[static_cast<std::size_t>(i)]; }
    /// Number of used entries, 0..10.
    int usedCount() const;

    /// Frees all entries (program start).
    void clear();
    /// Start of a scan: no sensor has been heard in it yet.
    void clearHeard();
    /// One advertising report. Ignored (returns -1) unless the name is a sensor's, and when the
    /// table is full of sensors with smaller keys; a new sensor with a smaller key pushes out the
    /// entry with the greatest. Returns the index of the entry written.
    int addReport(std::string_view name, std::span<const std::uint8_t> manufacturerData);
    /// End of a scan: drops every entry not heard in it unless the user hid it.
    void purge();
    /// The lines the connection dialog offers after a connection scan: "   " + device number for
    /// every sensor heard in the scan, not hidden and not measuring, sorted as the dialog's sorted
    /// list sorts them.
    std::vector<std::string> connectionList() const;
    /// Whether the sensor of a device number speaks the command forms with the auto-off field: the
    /// vf of its entry. False for an invalid device number or a sensor not in the table.
    bool CheckFarmVersion(std::string_view deviceNumber) const;

    /// The entry shown in monitor row `row` (1-based among the rows that show sensors): the row-th
    /// not hidden entry among entries 0..8; the tenth entry is never shown. -1 for none.
    int entryOfRow(int row) const;
    /// Hides the sensor of a monitor row; false when the row shows none.
    bool hideRow(int row);
    /// Shows every hidden sensor again.
    void showAll();

    /// Whether the invariants hold; for tests and assertions.
    bool isConsistent() const;

private:
    std::array<ADV_DATA_TYPE, kDeviceTableSize> m_entries{};
};

} // namespace mirava
