#pragma once

#include <cstdint>
#include <vector>

namespace mirava {

class MeasurementRecord;

/// What a channel's link lost, counted in the lines of the measurement file (one per sampling
/// interval from the record's start to its newest sample of either channel). A line holds a sample
/// when the channel has one there that is not an empty block; a sample with the measurement-error
/// bit was received and counts as received. One definition for the live figure, the analysis, the
/// report, the events file and the SNIRF export.
struct LossFigures {
    std::int64_t expected = 0;   ///< lines in the span
    std::int64_t received = 0;   ///< lines of the span holding a sample of the channel
    std::int64_t longestGap = 0; ///< the longest run of lines without one, within the span
    std::int64_t lost() const { return expected - received; }
    /// received / expected; 1 for an empty span.
    double receivedShare() const {
        return expected > 0 ? static_cast<double>(received) / static_cast<double>(expected) : 1.0;
    }
};

/// A run of lines without a sample of the channel.
struct LostStretch {
    std::int64_t first = 0;  ///< its first line
    std::int64_t length = 0; ///< lines
};

/// Whether channel ch's latest values are current while a measurement runs: it has a sample, and
/// the link watch (a tick a second) has not counted more than two seconds of silence beyond the
/// sampling interval since its latest packet. A channel the watch declared lost is silent for more
/// than ten; its first packet back makes its values current at once. One rule for the panels'
/// digits ("--" when not current) and the event door's STATUS (link=silent or lost, values "-").
bool latestValuesCurrent(const MeasurementRecord& rec, int ch);

/// The lines of the record's measurement file (the largest sequence number of any channel + 1).
std::int64_t recordLines(const MeasurementRecord& rec);

/// The loss figures of channel ch over lines [from, to) (to < 0: to the record's end).
LossFigures lossFigures(const MeasurementRecord& rec, int ch, std::int64_t from = 0, std::int64_t to = -1);

/// The same, given the channel's sequenceNumbers() and the record's lines (for many spans of one
/// channel: each costs only its own samples where the numbers rise).
LossFigures lossFigures(const MeasurementRecord& rec, int ch, const std::vector<std::int32_t>& numbers,
                        std::int64_t lines, std::int64_t from, std::int64_t to);

/// The lost stretches of channel ch of at least minLines lines, in order.
std::vector<LostStretch> lostStretches(const MeasurementRecord& rec, int ch, std::int64_t minLines);

/// The shortest stretch worth naming as a loss: the lines of one second (one line at intervals of
/// a second and more).
std::int64_t linesOfOneSecond(int intervalMs);

/// Lines expected and received of a channel over the whole record, as the intake counts them while
/// samples arrive (no longest gap): equal to those of lossFigures(rec, ch) at every moment, without
/// going over the samples. For a record that is not time-indexed, lossFigures itself.
LossFigures liveLoss(const MeasurementRecord& rec, int ch);

} // namespace mirava
