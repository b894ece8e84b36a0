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

/// One time point of one channel. Plain, small and trivially copyable: the sample buffers hold
/// 576,000 of them per channel and appending is one copy.
struct SampleRecord {
    /// Real mode: PC clock at decoding. Readout: start time + index x interval. Not set when loaded
    /// from a file.
    DateTime time = 0.0;
    /// Counter unwrapped over the channel, 0 for its first sample (computed before saving).
    std::int32_t seq = 0;
    float batt = 0.0f;                          ///< battery voltage, V
    float AccX = 0.0f, AccY = 0.0f, AccZ = 0.0f; ///< acceleration, G
    float GyrX = 0.0f, GyrY = 0.0f, GyrZ = 0.0f; ///< angular rate, deg/s
    float OXHb = 0.0f, DXHb = 0.0f, TOHb = 0.0f; ///< haemoglobin, mM; TOHb = OXHb + DXHb
    float StO2 = 0.0f;                           ///< saturation as a fraction (0.75 = 75 %)
    std::uint16_t flags = 0;                     ///< sensor status bits, see namespace flag
    std::uint16_t Raw20 = 0;                     ///< sensor check mode only: raw detector value
    std::uint16_t Raw30 = 0;                     ///< sensor check mode only: raw detector value
    std::uint8_t counter = 0;                    ///< packet counter, 255 wraps to 0
};

static_assert(std::is_trivially_copyable_v<SampleRecord>);
static_assert(sizeof(SampleRecord) <= 64);

} // namespace mirava
