#pragma once

#include "record/MeasurementRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirava::analysis {

/// Why a sample gives no value to the figures.
enum class SampleFault {
    None,
    Gap,      ///< the empty block of a measurement file (every value 0): no sample was taken there
    Error,    ///< the sensor marked the haemoglobin values invalid (measurement-error bit)
    OffScale, ///< a value no sensor gives: StO2 outside 0..100 %, or a value that is not a number
};

/// The analysis' rule for a sample without valid values. Kept in one place so that it can follow
/// the program's shared rule for missing samples.
SampleFault analysisSampleFault(const SampleRecord& s);
inline bool isMissingForAnalysis(const SampleRecord& s) { return analysisSampleFault(s) != SampleFault::None; }

/// The quantities of each segment, in the order of the tables.
enum Quantity { kStO2 = 0, kHbO, kHbR, kHbT, kQuantityCount };
/// Column names of the quantities ("StO2", "HbO", "HbR", "HbT") and their units ("%", "mM").
const char* quantityName(int q);
const char* quantityUnit(int q);

/// The analysis' choices.
struct AnalysisOptions {
    /// Low StO2 limit in %: with it each segment gets the time and area below it.
    std::optional<double> lowSto2Limit;
    /// A channel's own low limit (the alarm limit watching uses), taking the place of lowSto2Limit.
    std::array<std::optional<double>, kMaxChannels> channelLowSto2Limit{};
    std::optional<double> lowLimitOf(int ch) const {
        const auto& own = channelLowSto2Limit[static_cast<std::size_t>(ch)];
        return own ? own : lowSto2Limit;
    }
    /// Names of user event marks, by position in the user event list (a missing or empty name
    /// keeps "S1#n").
    std::vector<std::string> userEventLabels;
    /// Length of the windows at a segment's start and end whose means give the change, in seconds.
    double edgeSeconds = 10.0;
};

/// An event mark of a channel as a segment boundary: sample index and name ("S1#2", "S2#1", a
/// label; several marks on one sample joined by "/").
struct Mark {
    int index = 0;
    std::string name;
};

/// Figures of one quantity over one segment; empty where the segment has no valid value.
struct QuantityFigures {
    std::optional<double> mean, min, max;
    std::optional<double> end;    ///< the segment's last valid value
    std::optional<double> change; ///< mean of the last edge window minus mean of the first
};

/// Figures of one channel over one segment. Times in seconds from the channel's first sample.
struct SegmentFigures {
    int channel = 0;
    int number = 0;      ///< 0: the whole record, then 1, 2, ... in time order
    std::string from;    ///< "START" or the mark that opens it
    std::string to;      ///< the mark that closes it or "END"
    int firstIndex = 0;  ///< first sample index
    int endIndex = 0;    ///< one past the last sample index
    double start = 0.0;
    double end = 0.0;
    double duration() const { return end - start; }
    int samples = 0;     ///< samples stored in the segment (its moments: a lost one is an empty block)
    int valid = 0;       ///< samples with valid values
    int gaps = 0;        ///< empty blocks plus sequence numbers with no sample
    int errors = 0;      ///< samples with the measurement-error bit
    int offScale = 0;
    std::array<QuantityFigures, kQuantityCount> q;
    std::optional<double> sto2Slope;   ///< %/min, least squares over the valid samples
    /// Time (s) and area (%·min) below the low limit when it is set: watching's definition
    /// (monitoring::BelowLimitArea), so the summary line, the events file and SNIRF give the same.
    std::optional<double> timeBelow;
    std::optional<double> areaBelow;
    /// The link's loss over the segment's lines (to the record's end for the last segment and
    /// the whole record): lines holding a sample of the channel, and the lines without one.
    std::int64_t linesExpected = 0;
    std::int64_t linesReceived = 0;
    double receivedPercent() const {
        return linesExpected > 0 ? 100.0 * static_cast<double>(linesReceived) / static_cast<double>(linesExpected) : 100.0;
    }
    double lostSeconds = 0.0;
};

/// Sequence numbers of a channel unwrapped from its counters, as finishing for saving numbers
/// them: equal to the stored ones of a finished or loaded record, and right for a record that is
/// still being filled too. The record is not changed.
std::vector<std::int32_t> unwrappedSequence(const MeasurementRecord& record, int ch);

/// The event marks of a channel (user marks and its own sensor marks) in sample order, one per
/// sample; marks beyond the channel's samples are left out.
std::vector<Mark> channelMarks(const MeasurementRecord& record, int ch, const AnalysisOptions& options = {});

/// Every channel's whole record (number 0) and, when the channel has marks, its segments between
/// consecutive marks (number 1 upward). A record in sensor check mode or without samples gives none.
std::vector<SegmentFigures> segmentFigures(const MeasurementRecord& record, const AnalysisOptions& options = {});

/// The windows of the occlusion test, in seconds.
struct OcclusionOptions {
    double baselineSeconds = 60.0;     ///< before inflation
    double desaturationSeconds = 60.0; ///< the first part of the occlusion
    double reperfusionSeconds = 10.0;  ///< after release
    double recoverySeconds = 180.0;    ///< after release: peak, recovery times, hyperaemic area
};

/// The occlusion test (vascular occlusion, reactive hyperaemia) of one channel between the cuff's
/// inflation and release. StO2 in %, slopes in %/min, times in seconds from release unless named
/// otherwise. Empty means not reached or not measurable, never a guess.
struct OcclusionFigures {
    int channel = 0;
    double inflation = 0.0;                     ///< s from the channel's first sample
    double release = 0.0;
    std::optional<double> baseline;             ///< mean over the baseline window before inflation
    std::optional<double> desaturationSlope;    ///< over the first desaturationSeconds of the occlusion
    std::optional<double> desaturationSlopeWhole; ///< over the whole occlusion
    std::optional<double> minimum;              ///< lowest StO2 during the occlusion
    std::optional<double> minimumTime;          ///< s from inflation
    std::optional<double> reperfusionSlope;     ///< over the first reperfusionSeconds after release
    std::optional<double> peak;                 ///< highest StO2 in the recovery window
    std::optional<double> timeToPeak;
    std::optional<double> timeToHalfRecovery;   ///< first reaching minimum + (baseline - minimum) / 2
    std::optional<double> timeToBaseline;       ///< first reaching the baseline
    std::optional<double> hyperaemicArea;       ///< %·s above the baseline in the recovery window
};

/// The occlusion test of channel ch with inflation at sample `inflation` and release at sample
/// `release`; empty when the channel does not hold both or release does not come after inflation.
std::optional<OcclusionFigures> occlusionFigures(const MeasurementRecord& record, int ch, int inflation, int release,
                                                 const OcclusionOptions& options = {});

/// The segment table as tab-separated text (a header line, then one line per segment; an empty
/// field where a figure is missing; a point as the decimal separator). Lines end with "\n".
std::string segmentsTsv(const std::vector<SegmentFigures>& segments);
/// The occlusion figures as tab-separated name/value lines under a header line.
std::string occlusionTsv(const OcclusionFigures& figures);

} // namespace mirava::analysis
