#pragma once

#include "protocol/DeviceTable.h"
#include "record/MeasurementRecord.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mirava::test {

/// Manufacturer data as a sensor advertises it, company identifier first.
inline std::vector<std::uint8_t> advert(bool meas, int rate, int battery, int sto2, int tohb,
                                        std::uint32_t count, std::uint16_t unusedBits = 0) {
    const auto w = static_cast<std::uint16_t>((meas ? 0x8000 : 0) | (rate << 12) | unusedBits | battery);
    return {0x59,
            0x00,
            static_cast<std::uint8_t>(w & 0xFF),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(sto2),
            static_cast<std::uint8_t>(tohb),
            static_cast<std::uint8_t>(count),
            static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(count >> 16),
            static_cast<std::uint8_t>(count >> 24)};
}

/// A device number whose key is k (0 <= k < 10^9): "AAAAAA-BBB".
inline std::string number(int k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d-%03d", k / 1000, k % 1000);
    return buf;
}

/// The advertised name of the sensor whose key is k.
inline std::string name(int k) {
    return std::string(kNamePrefix) + number(k);
}

} // namespace mirava::test
