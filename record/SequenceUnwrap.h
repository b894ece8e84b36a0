#pragma once

#include "record/SampleRecord.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mirava {

/// Turns the 8-bit packet counters of one channel, in the order the samples were stored, into
/// sequence numbers: the counter unwrapped over the whole channel, 0 for its first sample.
///
/// Without arrival times (a stored-mode readout, whose times are computed, or a record loaded from
/// a file) the rule is the counters' alone: each step is (counter − previous counter) mod 256, so a
/// repeated counter gives the same number twice and a lost packet leaves a hole.
///
/// With arrival times (real mode: each sample's time is the PC clock when it arrived) the clock
/// decides what the counter cannot tell: how many whole turns a long silence lost, and whether a
/// step of 129..255 is an out-of-order packet (a step back) rather than a long gap. The channel's
/// arrival offset o = arrival − sequence × interval is tracked as the lowest offset seen (arrival
/// latency is never negative), allowed to creep by kDriftRate of the elapsed time either way so that
/// sensor and PC clock drift never matter. A step takes the candidate d + 256k (k ≥ 0), or d − 256
/// for d > 128, whose offset is nearest that reference, and only when it lies within the tolerance
/// W = toleranceMs(interval) of it: a sample is never placed later than its arrival allows by more
/// than W. The reference falls faster than the drift only once, by at most W (a first sample that
/// arrived late), so no run of counters without time passing can walk it down. Otherwise the clock is not plausible there and the counters win (step d), with two
/// bounds: a clock that went backwards by more than W is taken as stepped (the reference follows
/// it); a step that would place the sample more than a turn later than its arrival allows is cut
/// to what the clock allows (at least 0), so input whose counters run without time passing cannot
/// grow the file. When the counters keep winning with a steady offset (the PC clock was set
/// forward, or back during a silence), the reference moves to it after kRebaseMs of such arrivals.
///
/// Consecutive counters are consecutive samples, whenever they arrive: packets the program could
/// not read for a while (a busy window, a loaded computer) reach it together afterwards, each
/// counter one more than the last, none lost. So whole turns are added to a step only for time
/// that passed between two arrivals with nothing between them ((d + 256k) intervals within the
/// arrival gap and the tolerance), and a step of 1 is never cut. The first packet after a stall
/// looks like the first after a silence of whole turns; the steps after it tell them apart: while
/// the counters go on step by step after a step with added turns, that step is provisional, and
/// when one of them would be placed more than W after its arrival the turns were the lateness of
/// a backlog: the unwrapper goes back to before that step and numbers it and the samples since by
/// the counters (renumbered() tells which numbers changed). So every number depends only on the
/// samples up to it and the ones that came on that same run.
///
/// A repeated counter (step 0) keeps the number of the sample before it in every mode. Short
/// ordinary gaps get exactly the counters' numbering. No step exceeds maxStep(interval) and no
/// number exceeds kMaxSequence.
class SequenceUnwrapper {
public:
    /// A sample whose number changed when a provisional step was taken back.
    struct Renumbered {
        std::int32_t from; ///< the number it had
        std::int32_t to;   ///< the number it has now
    };
    /// Samples kept after a step with added turns while the counters go on step by step: at most
    /// this many are numbered again when the step is taken back.
    static constexpr int kMaxProvisional = 8192;

    /// The most a sequence number can be: what the counters alone can reach in a full buffer.
    static constexpr std::int32_t kMaxSequence = 255 * (576'000 - 1);
    /// Clock drift the reference follows without being told (sensor crystal against PC clock).
    static constexpr double kDriftRate = 100e-6;
    /// The longest silence the clock may measure: a longer one is not believed.
    static constexpr std::int64_t kMaxSilenceMs = 24LL * 3600 * 1000;
    /// Arrival time over which a steady offset makes the reference move up to it.
    static constexpr std::int64_t kRebaseMs = 10'000;

    /// The tolerance of the clock at a sampling interval: max(2 s, 3 intervals), never more than a
    /// quarter of a counter turn.
    static std::int64_t toleranceMs(int intervalMs);
    /// The largest step between two samples: 255, or the longest silence the clock may measure.
    static std::int64_t maxStep(int intervalMs);

    /// `useClock`: the arrival times passed to next() are real arrival times on the PC clock.
    SequenceUnwrapper(int intervalMs, bool useClock);

    /// The sequence number of the next stored sample of the channel.
    std::int32_t next(std::uint8_t counter, std::int64_t arrivalMs);
    /// The samples before the one next() just numbered whose numbers that call changed, in the order
    /// they were given (the last entries of the samples given so far); empty on nearly every call.
    std::span<const Renumbered> renumbered() const { return {m_renumbered.data(), m_renumberedCount}; }

private:
    /// How a step was decided.
    enum class Step { Counters, Turns, Other };
    /// Everything a step changes, so that a provisional step can be taken back.
    struct State {
        bool first = true;
        std::int32_t seq = 0;
        std::uint8_t counter = 0;
        std::int64_t prevArrival = 0;
        double reference = 0.0;  ///< arrival offset of sequence number 0, ms
        double dropBudget = 0.0; ///< how far the reference may still fall faster than the drift
        // Samples placed by the counters away from the reference, one after another.
        bool apart = false;
        std::int64_t apartSince = 0;
        double apartMin = 0.0;
        double apartMax = 0.0;
    };
    struct Given {
        std::uint8_t counter;
        std::int64_t arrivalMs;
        std::int32_t number;
    };

    std::int32_t decide(std::uint8_t counter, std::int64_t arrivalMs, bool turnsAllowed, Step& how);
    std::int32_t counterStep(std::int64_t step);
    void rebase(double offset);
    void takeBack();

    std::int64_t m_interval;
    std::int64_t m_tolerance;
    bool m_useClock;
    double m_maxStep;
    State m_s;
    // The provisional step: the state before it and every sample given since, itself first.
    bool m_provisional = false;
    State m_before;
    std::vector<Given> m_given;
    std::vector<Renumbered> m_renumbered;
    std::size_t m_renumberedCount = 0;
};

/// Sequence numbers of a channel's samples, in buffer order. `useClock` as for SequenceUnwrapper.
std::vector<std::int32_t> unwrapSequenceNumbers(std::span<const SampleRecord> samples, int intervalMs, bool useClock);

} // namespace mirava
