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
      m_maxStep(static_cast<double>(maxStep(intervalMs))) {
    if (m_useClock) {
        m_given.reserve(kMaxProvisional);
        m_renumbered.resize(kMaxProvisional);
    }
}

std::int32_t SequenceUnwrapper::counterStep(std::int64_t step) {
    m_s.seq = static_cast<std::int32_t>(std::clamp<std::int64_t>(m_s.seq + step, 0, kMaxSequence));
    return m_s.seq;
}

std::int32_t SequenceUnwrapper::next(std::uint8_t counter, std::int64_t arrivalMs) {
    m_renumberedCount = 0;
    if (!m_useClock) {
        Step how{};
        return decide(counter, arrivalMs, true, how);
    }
    const State before = m_s;
    Step how{};
    const std::int32_t number = decide(counter, arrivalMs, true, how);
    if (m_provisional && how == Step::Counters && m_given.size() < static_cast<std::size_t>(kMaxProvisional)) {
        m_given.push_back({counter, arrivalMs, number});
        // Placed more than the tolerance after its arrival, reckoned from before the step: the
        // turns that step added were lateness, not time.
        const double offset = static_cast<double>(arrivalMs) - static_cast<double>(number) * static_cast<double>(m_interval);
        if (offset < m_before.reference - static_cast<double>(m_tolerance)) {
            takeBack();
            return m_s.seq;
        }
        return number;
    }
    m_provisional = false;
    m_given.clear();
    if (how == Step::Turns) {
        m_provisional = true;
        m_before = before;
        m_given.push_back({counter, arrivalMs, number});
    }
    return number;
}

void SequenceUnwrapper::takeBack() {
    m_s = m_before;
    m_provisional = false;
    // The first sample takes the counters' step; the ones after it came as a run of counters' steps
    // and stay so.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < m_given.size(); ++i) {
        Step how{};
        const std::int32_t number = decide(m_given[i].counter, m_given[i].arrivalMs, false, how);
        if (i + 1 < m_given.size()) m_renumbered[changed++] = {m_given[i].number, number};
    }
    m_renumberedCount = changed;
    m_given.clear();
}

std::int32_t SequenceUnwrapper::decide(std::uint8_t counter, std::int64_t arrivalMs, bool turnsAllowed, Step& how) {
    how = Step::Other;
    const auto d = static_cast<std::uint8_t>(counter - m_s.counter);
    m_s.counter = counter;
    if (m_s.first) {
        m_s.first = false;
        m_s.prevArrival = arrivalMs;
        m_s.reference = static_cast<double>(arrivalMs);
        m_s.dropBudget = static_cast<double>(m_tolerance);
        return m_s.seq = 0;
    }
    const std::int64_t dt = arrivalMs - m_s.prevArrival;
    m_s.prevArrival = arrivalMs;
    if (!m_useClock || d == 0) {
        how = Step::Counters;
        return counterStep(d);
    }

    const double interval = static_cast<double>(m_interval);
    const double tolerance = static_cast<double>(m_tolerance);
    const double drift = kDriftRate * static_cast<double>(std::max<std::int64_t>(dt, 0));
    m_s.reference += drift; // the reference may creep up; the offsets seen pull it down again
    const double t = static_cast<double>(arrivalMs);
    // Steps from the present number that the clock gives, measured from the reference.
    const double e = (t - m_s.reference) / interval - m_s.seq;
    // The next counter is the next packet: whole turns only for time that passed since the arrival
    // before, no more steps than the gap between the two arrivals holds (within the tolerance). A
    // packet that skipped counters may take turns for any time the numbering has not used yet.
    const double stepsInGap = d == 1 ? (static_cast<double>(dt) + tolerance) / interval : m_maxStep;

    // The candidates: d plus the whole turns nearest the clock's step, or one step back.
    double bestStep = 0.0;
    double bestError = std::numeric_limits<double>::infinity();
    auto consider = [&](double step) {
        if (m_s.seq + step < 0 || m_s.seq + step > kMaxSequence || step > m_maxStep) return;
        if (step > d && (!turnsAllowed || step > stepsInGap)) return;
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
    if (plainError <= tolerance && m_s.seq + d <= kMaxSequence) {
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
        how = bestStep == d && d <= 128 ? Step::Counters : bestStep > d ? Step::Turns : Step::Other;
        m_s.seq += static_cast<std::int32_t>(bestStep);
        m_s.apart = false;
        // The lowest offset is the best estimate of the sensor's own time; it falls by the drift,
        // and once (a late first sample) by up to the tolerance.
        const double offset = t - m_s.seq * interval;
        double fall = m_s.reference - offset;
        if (fall > 0.0) {
            const double beyondDrift = std::min(std::max(0.0, fall - 2.0 * drift), m_s.dropBudget);
            m_s.dropBudget -= beyondDrift;
            fall = std::min(fall, 2.0 * drift + beyondDrift);
            m_s.reference -= fall;
        }
        return m_s.seq;
    }

    // The clock is not plausible here: the counters win, within bounds.
    const double counterOffset = t - (m_s.seq + static_cast<double>(d)) * interval;
    if (static_cast<double>(dt) < -tolerance) {
        // The PC clock went backwards: it was set. Measure from where it stands now.
        counterStep(d);
        rebase(t - m_s.seq * interval);
        return m_s.seq;
    }
    if (d > 1 && counterOffset < m_s.reference - tolerance - kTurn * interval) {
        // The counters jumped more than a turn ahead of the time that passed (a counter that
        // restarted, or garbage): the sample goes where the clock puts it, never back. A step of 1
        // is the next packet, however late the ones before it came.
        const double step = std::clamp(std::floor(e + 0.5), 0.0, static_cast<double>(d));
        m_s.apart = false;
        return counterStep(static_cast<std::int64_t>(step));
    }
    // Arrived later than the counters place it (a backlog the sensor sends late, or the PC clock
    // stepped forward), or a little earlier (a counter that restarted, the clock stepped back during
    // a silence). A steady offset over a while means the clock was set: measure from there on.
    if (d <= 128) how = Step::Counters;
    counterStep(d);
    const double offset = t - m_s.seq * interval;
    if (!m_s.apart) {
        m_s.apart = true;
        m_s.apartSince = arrivalMs;
        m_s.apartMin = m_s.apartMax = offset;
    } else {
        m_s.apartMin = std::min(m_s.apartMin, offset);
        m_s.apartMax = std::max(m_s.apartMax, offset);
        if (arrivalMs - m_s.apartSince >= kRebaseMs && m_s.apartMax - m_s.apartMin <= tolerance) rebase(m_s.apartMin);
    }
    return m_s.seq;
}

void SequenceUnwrapper::rebase(double offset) {
    m_s.reference = offset;
    m_s.dropBudget = static_cast<double>(m_tolerance);
    m_s.apart = false;
}

std::vector<std::int32_t> unwrapSequenceNumbers(std::span<const SampleRecord> samples, int intervalMs, bool useClock) {
    std::vector<std::int32_t> seq(samples.size());
    SequenceUnwrapper u(intervalMs, useClock);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        seq[i] = u.next(samples[i].counter, useClock ? toMilliseconds(samples[i].time) : 0);
        const auto changed = u.renumbered();
        for (std::size_t k = 0; k < changed.size(); ++k) seq[i - changed.size() + k] = changed[k].to;
    }
    return seq;
}

} // namespace mirava
