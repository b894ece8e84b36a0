#pragma once

#include <array>
#include <cstdint>

namespace mirava {

/// What a simulated sensor measures at one instant.
struct SignalSample {
    float OXHb = 0.0f;             ///< mM
    float DXHb = 0.0f;             ///< mM
    float StO2 = 0.0f;             ///< fraction, 0.55 .. 0.88
    std::array<float, 3> accG{};   ///< G, z carries gravity
    std::array<float, 3> gyrDps{}; ///< deg/s
    std::uint16_t raw20 = 0;       ///< detector counts at 20 mm (sensor check mode)
    std::uint16_t raw30 = 0;       ///< detector counts at 30 mm (sensor check mode)
};

/// A plausible tissue-oximetry signal: StO2 drifting slowly between about 60 and 80 %, OXHb and DXHb
/// with pulse and breathing ripple, motion noise with occasional movements that also disturb the
/// haemoglobin values, and now and then a sensor event. It is a pure function of its seed and the
/// time, so a stored recording can be read out long after it was "taken" without keeping its
/// samples, and two runs with the same seed give the same bytes.
class SimulatedSignal {
public:
    explicit SimulatedSignal(std::uint64_t seed = 1) : m_seed(seed) {}

    /// The signal tMs milliseconds after the start of a recording (tMs >= 0).
    SignalSample at(std::int64_t tMs) const;
    /// True when a sensor event falls into (tMs - intervalMs, tMs]: about one event every two
    /// minutes, so each event marks exactly one sample whatever the sampling interval.
    bool sensorEventAt(std::int64_t tMs, int intervalMs) const;
    /// True while a movement is under way at tMs.
    bool movingAt(std::int64_t tMs) const;

private:
    std::uint64_t hash(std::uint64_t a, std::uint64_t b) const;
    /// Uniform in [-1, 1].
    double uniform(std::uint64_t stream, std::int64_t i) const;
    /// Smooth noise in [-1, 1] with lattice points periodMs apart.
    double smoothNoise(std::uint64_t stream, std::int64_t tMs, std::int64_t periodMs) const;

    std::uint64_t m_seed;
};

} // namespace mirava
