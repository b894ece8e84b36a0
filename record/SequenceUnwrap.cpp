#include "record/SequenceUnwrap.h"

#include "record/DateTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kTurn = 256.0;
}

namespace mirava {

std::int64_t SequenceUnwrapper::toleranceMs(int intervalMs) {
    const std::int64_t interval = std::max(1, intervalMs);
    return std::min<std::int64_t>(std::max<std::int64_t>(2000, 3 * interval), 64 * interval);
}

std::int64_t SequenceUnwrapper::maxStep(int intervalMs) {
    return std::max<std::int64_t>(255, kMaxSilenceMs / std::max(1, intervalMs));
}

SequenceUnwrapper::SequenceUnwrapper(int intervalMs, bool useClock)
    : m_interval(std::max(1, intervalMs)), m_tolerance(toleranceMs(intervalMs)), m_useClock(useClock),
      m_maxStep(static_cast<double>(maxStep(intervalMs))) {}

std::int32_t SequenceUnwrapper::counterStep(std::int64_t step) {
    m_seq = static_cast<std::int32_t>(std::clamp<std::int64_t>(m_seq + step, 0, kMaxSequence));
    return m_seq;
}

std::int32_t SequenceUnwrapper::next(std::uint8_t counter, std::int64_t arrivalMs) {
    const auto d = static_cast<std::uint8_t>(counter - m_counter);
    m_counter = counter;
    if (m_first) {
        m_first = false;
        m_prevArrival = arrivalMs;
        m_reference = static_cast<double>(arrivalMs);
        m_dropBudget = static_cast<double>(m_tolerance);
        return m_seq = 0;
    }
    const std::int64_t dt = arrivalMs - m_prevArrival;
    m_prevArrival = arrivalMs;
    if (!m_useClock || d == 0) return counterStep(d);

    const double interval = static_cast<double>(m_interval);
    const double tolerance = static_cast<double>(m_tolerance);
    const double drift = kDriftRate * static_cast<double>(std::max<std::int64_t>(dt, 0));
    m_reference += drift; // the reference may creep up; the offsets seen pull it down again
    const double t = static_cast<double>(arrivalMs);
    // Steps from the present number that the clock gives, measured from the reference.
    const double e = (t - m_reference) / interval - m_seq;

    // The candidates: d plus the whole turns nearest the clock's step, or one step back.
    double bestStep = 0.0;
    double bestError = std::numeric_limits<double>::infinity();
    auto consider = [&](double step) {
        if (m_seq + step < 0 || m_seq + step > kMaxSequence || step > m_maxStep) return;
        const double error = std::fabs(e - step) * interval;
        if (error < bestError) {
            bestError = error;
            bestStep = step;
        }
    };
    // Nearly every step is the counters' own step at about the time the clock gives. The tolerance
    // is at most a quarter turn, so any other candidate is at least three quarters of a turn off:
    // the counters' step is the best one, and the search below would find the same.
    const double plainError = std::fabs(e - d) * interval;
    if (plainError <= tolerance && m_seq + d <= kMaxSequence) {
        bestStep = d;
        bestError = plainError;
    } else {
        const double turns = std::floor((e - d) / kTurn + 0.5);
        if (std::isfinite(turns)) {
            // Beyond the longest step the candidates are refused anyway; the clamp keeps k countable.
            const auto nearest = static_cast<std::int64_t>(std::clamp(turns, 0.0, m_maxStep / kTurn + 1.0));
            for (std::int64_t k = std::max<std::int64_t>(0, nearest - 1); k <= nearest + 1; ++k)
                consider(d + kTurn * static_cast<double>(k));
        }
        if (d > 128) consider(static_cast<double>(d) - 256.0);
    }

    if (bestError <= tolerance) {
        m_seq += static_cast<std::int32_t>(bestStep);
        m_apart = false;
        // The lowest offset is the best estimate of the sensor's own time; it falls by the drift,
        // and once (a late first sample) by up to the tolerance.
        const double offset = t - m_seq * interval;
        double fall = m_reference - offset;
        if (fall > 0.0) {
            const double beyondDrift = std::min(std::max(0.0, fall - 2.0 * drift), m_dropBudget);
            m_dropBudget -= beyondDrift;
            fall = std::min(fall, 2.0 * drift + beyondDrift);
            m_reference -= fall;
        }
        return m_seq;
    }

    // The clock is not plausible here: the counters win, within bounds.
    const double counterOffset = t - (m_seq + static_cast<double>(d)) * interval;
    if (static_cast<double>(dt) < -tolerance) {
        // The PC clock went backwards: it was set. Measure from where it stands now.
        counterStep(d);
        rebase(t - m_seq * interval);
        return m_seq;
    }
    if (counterOffset < m_reference - tolerance - kTurn * interval) {
        // The counters ran more than a turn ahead of the time that passed (a counter that
        // restarted, or garbage): the sample goes where the clock puts it, never back.
        const double step = std::clamp(std::floor(e + 0.5), 0.0, static_cast<double>(d));
        m_apart = false;
        return counterStep(static_cast<std::int64_t>(step));
    }
    // Arrived later than the counters place it (a backlog the sensor sends late, or the PC clock
    // stepped forward), or a little earlier (a counter that restarted, the clock stepped back during
    // a silence). A steady offset over a while means the clock was set: measure from there on.
    counterStep(d);
    const double offset = t - m_seq * interval;
    if (!m_apart) {
        m_apart = true;
        m_apartSince = arrivalMs;
        m_apartMin = m_apartMax = offset;
    } else {
        m_apartMin = std::min(m_apartMin, offset);
        m_apartMax = std::max(m_apartMax, offset);
        if (arrivalMs - m_apartSince >= kRebaseMs && m_apartMax - m_apartMin <= tolerance) rebase(m_apartMin);
    }
    return m_seq;
}

void SequenceUnwrapper::rebase(double offset) {
    m_reference = offset;
    m_dropBudget = static_cast<double>(m_tolerance);
    m_apart = false;
}

std::vector<std::int32_t> unwrapSequenceNumbers(std::span<const SampleRecord> samples, int intervalMs, bool useClock) {
    std::vector<std::int32_t> seq(samples.size());
    SequenceUnwrapper u(intervalMs, useClock);
    for (std::size_t i = 0; i < samples.size(); ++i)
        seq[i] = u.next(samples[i].counter, useClock ? toMilliseconds(samples[i].time) : 0);
    return seq;
}

} // namespace mirava
