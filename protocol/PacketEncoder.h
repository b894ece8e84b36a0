#pragma once

#include "record/DateTime.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mirava {

/// The sensor's side of the data protocol: builds packets and frames them as a sensor sends them.
/// Used by the simulated sensor, the tests and the benchmarks.

/// Raw fields of a data packet as they travel (before scaling).
struct RawDataPacket {
    std::uint8_t counter = 0;
    std::uint16_t battRaw = 0; ///< V / 0.00352
    std::uint16_t flags = 0;
    float OXHb = 0.0f, DXHb = 0.0f, StO2 = 0.0f;
    std::array<std::int16_t, 3> acc{}; ///< counts of the acceleration range
    std::array<std::int16_t, 3> gyr{}; ///< counts of the angular-rate range
};

/// Fields of a stored-mode header.
struct StoredHeader {
    std::uint16_t rateIndex = 0;
    float thicknessMm = 0.0f;
    std::uint32_t storedCount = 0;
    std::uint16_t accRangeIndex = 0;
    std::uint16_t gyrRangeIndex = 0;
    DateTimeParts start; ///< year 2000..2099; sent to the second
};

using DataPacketBytes = std::array<std::uint8_t, 29>;
using CheckPacketBytes = std::array<std::uint8_t, 7>;

DataPacketBytes encodeDataPacket(const RawDataPacket& p);
DataPacketBytes encodeStoredHeader(const StoredHeader& h);
CheckPacketBytes encodeCheckPacket(std::uint8_t counter, std::uint16_t battRaw, std::uint16_t raw20,
                                   std::uint16_t raw30);

/// Appends '{', the packet with 0x7B, 0x7C and 0x7D escaped as 0x7C + (byte XOR 0x20), and '}'.
void appendFramed(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> packet);

/// Two BCD digits of a value 0..99.
constexpr std::uint8_t toBcd(int v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

} // namespace mirava
