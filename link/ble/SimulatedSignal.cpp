/*
 * Works out a simulated sensor's readings from the seed and a time in milliseconds alone, keeping
 * nothing between calls. at() layers sine waves, a pulse shape and noise into one sample. The
 * randomness comes from hash(), either as noise through uniform() and smoothNoise() or as the
 * start and length of movements and events. Times can be asked for in any order, but a changed
 * stream number, noise index or constant changes what an existing seed produces.
 */
#include "link/ble/SimulatedSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirava {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::int64_t kEventWindowMs = 120'000;
constexpr std::int64_t kMoveWindowMs = 20'000;

// Noise streams: each quantity draws from its own so that they are independent.
enum Stream : std::uint64_t { kSto2Drift = 1, kHbDrift, kNoise, kMoveStart, kMoveLength, kEvent, kPhase };

// Each step can be undone, so two different inputs never give the same output.
std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 ms in windows of
// 20,000 ms belongs to window -1, not 0. sensorEventAt() meets such times when its interval begins
// before 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A pulse wave: a quick systolic rise and a slower fall, 0..1.
double pulseShape(double phase) {
    const double p = phase - std::floor(phase);
    return p < 0.15 ? p / 0.15 : std::exp(-(p - 0.15) * 4.0);
}

} // namespace

std::uint64_t SimulatedSignal::hash(std::uint64_t a, std::uint64_t b) const {
    return splitMix(splitMix(m_seed ^ (a * 0x100000001B3ull)) ^ b);
}

double SimulatedSignal::uniform(std::uint64_t stream, std::int64_t i) const {
    // The top 53 bits fit a double exactly; times 2^-52 they run from 0 to just under 2, and less
    // 1 from -1 to just under 1.
    return static_cast<double>(hash(stream, static_cast<std::uint64_t>(i)) >> 11) * 0x1.0p-52 - 1.0;
}

double SimulatedSignal::smoothNoise(std::uint64_t stream, std::int64_t tMs, std::int64_t periodMs) const {
    const std::int64_t k = floorDiv(tMs, periodMs);
    const double f = static_cast<double>(tMs - k * periodMs) / static_cast<double>(periodMs);
    // This weight is flat at both ends, so the noise passes through each lattice point without a
    // kink.
    const double s = f * f * (3.0 - 2.0 * f);
    return uniform(stream, k) * (1.0 - s) + uniform(stream, k + 1) * s;
}

bool SimulatedSignal::movingAt(std::int64_t tMs) const {
    const std::int64_t w = floorDiv(tMs, kMoveWindowMs);
    for (std::int64_t k = w - 1; k <= w; ++k) {
        if (hash(kMoveStart, static_cast<std::uint64_t>(k)) % 100 >= 15) continue; // 15 % of windows
        const std::int64_t start = k * kMoveWindowMs + static_cast<std::int64_t>(hash(kPhase, k) % 15'000);
        // Starting at most 14,999 ms into its window and lasting at most 3,499 ms, a movement is
        // over by 18,498 ms.
        const std::int64_t length = 1500 + static_cast<std::int64_t>(hash(kMoveLength, k) % 2000);
        if (tMs >= start && tMs < start + length) return true;
    }
    return false;
}

bool SimulatedSignal::sensorEventAt(std::int64_t tMs, int intervalMs) const {
    // Leaving this end out keeps neighbouring samples from sharing an event: at 500 ms intervals,
    // an event at 1000 ms belongs to the sample at 1000 ms and not to the one at 1500 ms.
    const std::int64_t from = tMs - std::max(intervalMs, 1); // exclusive
    for (std::int64_t k = floorDiv(from + 1, kEventWindowMs); k <= floorDiv(tMs, kEventWindowMs); ++k) {
        const std::int64_t e =
            k * kEventWindowMs + static_cast<std::int64_t>(hash(kEvent, k) % kEventWindowMs);
        if (e > from && e <= tMs) return true;
    }
    return false;
}

SignalSample SimulatedSignal::at(std::int64_t tMs) const {
    const double t = static_cast<double>(tMs) / 1000.0; // s
    const double phase = static_cast<double>(hash(kPhase, 0) % 1000) / 1000.0;
    const bool moving = movingAt(tMs);

    // StO2: a slow swing of a few minutes plus a drift, measured smoothed, so no beat ripple.
    double sto2 = 0.70 + 0.05 * std::sin(kTwoPi * (t / 240.0 + phase)) +
                  0.04 * smoothNoise(kSto2Drift, tMs, 45'000) + 0.002 * uniform(kNoise, tMs * 4);
    sto2 = std::clamp(sto2, 0.55, 0.88);

    // Total haemoglobin drifts a little; the pulse (about 72 /min) and breathing (15 /min) show
    // mostly in the oxygenated part.
    const double tohb = 0.45 + 0.03 * smoothNoise(kHbDrift, tMs, 60'000);
    const double pulse = pulseShape(t * 1.2 + phase) - 0.4;
    const double breath = std::sin(kTwoPi * (t / 4.0 + phase));
    // StO2 is fixed before the ripple and the movement artefact are added, so neither shows in it.
    // Breathing enters the two haemoglobin values with opposite signs.
    double ox = sto2 * tohb + 0.004 * pulse + 0.003 * breath;
    double dx = (1.0 - sto2) * tohb + 0.001 * pulse - 0.002 * breath;
    ox += 0.0008 * uniform(kNoise, tMs * 4 + 1);
    dx += 0.0008 * uniform(kNoise, tMs * 4 + 2);

    SignalSample s;
    double moveAmp = 0.0;
    if (moving) {
        moveAmp = 1.0;
        // Movement presses blood around under the optode: both haemoglobin values jump about.
        const double artefact = 0.02 * std::sin(kTwoPi * t * 1.7);
        ox += artefact;
        dx += 0.5 * artefact;
    }
    for (int i = 0; i < 3; ++i) {
        const double wobble = moveAmp * 0.4 * std::sin(kTwoPi * (t * (1.5 + 0.4 * i) + 0.3 * i));
        s.accG[static_cast<std::size_t>(i)] =
            static_cast<float>((i == 2 ? 1.0 : 0.0) + wobble + 0.01 * uniform(kNoise, tMs * 8 + i));
        s.gyrDps[static_cast<std::size_t>(i)] =
            static_cast<float>(moveAmp * 60.0 * std::sin(kTwoPi * (t * (1.1 + 0.3 * i) + 0.2 * i)) +
                               0.5 * uniform(kNoise, tMs * 8 + 3 + i));
    }
    s.StO2 = static_cast<float>(sto2);
    s.OXHb = static_cast<float>(std::max(ox, 0.0));
    s.DXHb = static_cast<float>(std::max(dx, 0.0));
    // The pulse term runs from -0.4 to 0.6, which keeps the count between 29,620 and 30,540, well
    // inside 16 bits.
    s.raw20 = static_cast<std::uint16_t>(
        std::lround(30'000.0 + 800.0 * pulse + 60.0 * uniform(kNoise, tMs * 8 + 6)));
    s.raw30 = static_cast<std::uint16_t>(
        std::lround(18'000.0 + 500.0 * pulse + 40.0 * uniform(kNoise, tMs * 8 + 7)));
    return s;
}

} // namespace mirava
