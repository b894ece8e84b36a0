#pragma once

#include "record/DateTime.h"

#include <cstdint>
#include <type_traits>

namespace mirava {

/// Sensor status bits of the flags word, as the sensor sends them.
namespace flag {
inline constexpr std::uint16_t kSensorEvent = 0x8000; ///< cleared before a sample is stored
inline constexpr std::uint16_t kMeasureError = 0x0040; ///< haemoglobin values are not valid
inline constexpr std::uint16_t kNG4 = 0x0008;
inline constexpr std::uint16_t kNG3 = 0x0004;
inline constexpr std::uint16_t kNG2 = 0x0002;
inline constexpr std::uint16_t kNG1 = 0x0001;
} // namespace flag

/// One time point of one channel. Plain, small and trivial: the sample buffers hold 576,000 of them
/// per channel, are allocated without being touched, and appending is one copy. Value-initialise
/// (`SampleRecord s{}`) where a zeroed sample is wanted.
struct SampleRecord {
    /// Real mode: PC clock at decoding. Readout: start time + index x interval. Not set when loaded
    /// from a file.
    DateTime time;
    /// Counter unwrapped over the channel, 0 for its first sample (computed before saving).
    std::int32_t seq;
    float batt;                          ///< battery voltage, V
    float AccX, AccY, AccZ; ///< acceleration, G
    float GyrX, GyrY, GyrZ; ///< angular rate, deg/s
    float OXHb, DXHb, TOHb; ///< haemoglobin, mM; TOHb = OXHb + DXHb
    float StO2;                           ///< saturation as a fraction (0.75 = 75 %)
    std::uint16_t flags;                         ///< sensor status bits, see namespace flag
    std::uint16_t Raw20;                         ///< sensor check mode only: raw detector value
    std::uint16_t Raw30;                         ///< sensor check mode only: raw detector value
    std::uint8_t counter;                        ///< packet counter, 255 wraps to 0
};

static_assert(std::is_trivial_v<SampleRecord>);
static_assert(sizeof(SampleRecord) <= 64);

} // namespace mirava
