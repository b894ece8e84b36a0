#pragma once

#include <array>
#include <cstdint>

namespace mirava {

/// Sampling interval in ms per rate index 0..5.
inline constexpr std::array<int, 6> kIntervalMs = {50, 100, 200, 500, 1000, 5000};
/// Samples per second per rate index 0..5.
inline constexpr std::array<double, 6> kSamplesPerSecond = {20, 10, 5, 2, 1, 0.2};
/// Accelerometer full scale in G per acceleration range index 0..3.
inline constexpr std::array<int, 4> kAccRangeG = {2, 4, 8, 16};
/// Gyroscope full scale in deg/s per angular-rate range index 0..4.
inline constexpr std::array<int, 5> kGyrRangeDps = {125, 250, 500, 1000, 2000};

inline constexpr int kRateCount = static_cast<int>(kIntervalMs.size());
inline constexpr int kAccRangeCount = static_cast<int>(kAccRangeG.size());
inline constexpr int kGyrRangeCount = static_cast<int>(kGyrRangeDps.size());

constexpr bool validRateIndex(int i) { return i >= 0 && i < kRateCount; }
constexpr bool validAccRangeIndex(int i) { return i >= 0 && i < kAccRangeCount; }
constexpr bool validGyrRangeIndex(int i) { return i >= 0 && i < kGyrRangeCount; }

/// Sampling interval in ms of a rate index; an index outside the table reads as its nearest end,
/// so arithmetic on a damaged value never leaves the table.
constexpr int intervalMs(int rateIndex) {
    return kIntervalMs[static_cast<std::size_t>(rateIndex < 0 ? 0 : rateIndex >= kRateCount ? kRateCount - 1
                                                                                             : rateIndex)];
}

} // namespace mirava
