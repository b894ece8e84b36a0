#pragma once

#include "fileformat/EventSidecar.h"
#include "record/MeasurementRecord.h"
#include "record/SampleRecord.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirava::monitoring {

/// The StO2 of a sample in percent when it can be used: not missing, finite and on the scale
/// (0 to 100 %); otherwise nothing.
std::optional<double> usableSto2Percent(const SampleRecord& s);

/// Samples in the 30 s that a baseline averages, at the record's sampling interval (at least 1).
int baselineWindowSamples(int intervalMs);

/// The baseline ending at sample `last` (included): the mean StO2 in percent of the usable samples
/// among the `window` samples up to it (fewer at the record's start). Nothing when none is usable.
std::optional<double> baselineEndingAt(std::span<const SampleRecord> samples, int last, int window);

/// The change from baseline in percent of the baseline, (value - baseline) / baseline x 100.
std::optional<double> relativeChange(std::optional<double> valuePercent, std::optional<double> baselinePercent);

/// The limits of one channel, StO2 in percent. All off by default.
struct ChannelLimits {
    bool lowOn = false;
    double lowPercent = 50.0;      ///< alarm below this StO2
    bool relativeOn = false;
    double relativePercent = 20.0; ///< alarm on a fall of this much from the baseline (relative)
    bool highOn = false;
    double highPercent = 95.0;     ///< alarm above this StO2

    friend bool operator==(const ChannelLimits&, const ChannelLimits&) = default;
};

/// The alarm settings of both channels.
struct AlarmSettings {
    static constexpr int kMaxDelaySeconds = 30;
    std::array<ChannelLimits, kMaxChannels> channel{};
    int delaySeconds = 5; ///< 0..30: how long a value stays beyond (or back inside) before it counts

    bool anyOn() const;
    /// Values limited to their ranges (percentages 0..100, the delay 0..30).
    AlarmSettings limited() const;

    friend bool operator==(const AlarmSettings&, const AlarmSettings&) = default;
};

/// Tells when a value has stayed beyond a limit for the delay (a crossing begins, dated from the
/// first sample beyond) and when it has stayed back inside for the delay (the crossing ends, dated
/// from the first sample back inside). A sample that cannot be judged (missing, or the limit has
/// no reference) starts the waiting over and leaves the state as it is.
class LimitDetector {
public:
    enum class Change { None, Began, Ended };

    LimitDetector() = default;
    explicit LimitDetector(double delaySeconds) : m_delay(delaySeconds) {}

    /// beyond: the sample at time t lies beyond the limit; nothing: it cannot be judged.
    Change feed(double t, int sample, std::optional<bool> beyond);
    /// Ends a crossing at once (its limit went away), dated t.
    Change end(double t, int sample);
    void reset();

    bool crossed() const { return m_crossed; }
    double onsetSeconds() const { return m_onsetT; }
    int onsetSample() const { return m_onsetSample; }
    double endSeconds() const { return m_endT; }
    int endSample() const { return m_endSample; }

private:
    double m_delay = 5.0;
    bool m_crossed = false;
    bool m_waiting = false;
    double m_waitT = 0.0;
    int m_waitSample = 0;
    double m_onsetT = 0.0;
    int m_onsetSample = 0;
    double m_endT = 0.0;
    int m_endSample = 0;
};

/// One stretch of the trace below a limit: from where it went below (the crossing, or the first
/// usable sample after a break) to where it came back (the crossing) or the trace broke (the last
/// usable sample before a missing one or a lost moment). Open while the trace is still below.
struct BelowSpan {
    double onsetSeconds = 0.0;
    double endSeconds = 0.0;
    double percentMinutes = 0.0; ///< the area of this stretch
    bool open = true;
    double seconds() const { return endSeconds - onsetSeconds; }
};

/// The one definition of time and area below a limit, used by watching and by the analysis: pure
/// geometry over the usable samples in time order. Between two neighbouring usable samples the
/// trace is a straight line; the part of it below the limit counts (a trapezoid, cut by linear
/// interpolation where the line crosses the limit). A missing sample or a lost moment breaks the
/// trace, so nothing is bridged across. A sample exactly at the limit is not below it.
class BelowLimitArea {
public:
    BelowLimitArea() { m_spans.reserve(64); }
    /// Forgets everything (keeps the room made for spans).
    void reset();
    /// A usable value (percent) at time t, or nothing for a missing sample.
    void feed(double t, std::optional<double> valuePercent, double limitPercent);
    /// Samples were lost before the next one: the trace is not drawn across.
    void breakTrace();

    double seconds() const { return m_seconds; }
    /// Area between the limit and the trace where it lies below, in percentage points x minutes.
    double percentMinutes() const { return m_percentMinutes; }
    /// The stretches below the limit in time order; the last is open while the trace is below.
    /// Their seconds and areas add up to seconds() and percentMinutes().
    const std::vector<BelowSpan>& spans() const { return m_spans; }

private:
    void closeSpan(double endT);

    bool m_havePrevious = false;
    double m_previousT = 0.0;
    double m_previousV = 0.0;
    double m_seconds = 0.0;
    double m_percentMinutes = 0.0;
    bool m_inSpan = false;
    std::vector<BelowSpan> m_spans;
};

enum class LimitKind { Low, Relative, High };
inline constexpr std::array<LimitKind, 3> kLimitKinds{LimitKind::Low, LimitKind::Relative, LimitKind::High};

/// One alarm episode of a channel: from the first sample beyond the limit to the first sample back
/// inside (open while the crossing lasts).
struct Episode {
    LimitKind kind = LimitKind::Low;
    double onsetSeconds = 0.0;
    int onsetSample = 0;
    bool open = true;
    double endSeconds = 0.0;
    int endSample = 0;
    double limitPercent = 0.0; ///< the threshold in StO2 percent when it began
};

/// A baseline set (a value) or cleared (nothing) at a sample.
struct BaselineMark {
    int sample = 0;
    std::optional<double> percent;
};

/// What watching one channel has found so far. Fed one stored sample at a time, in order.
class ChannelMonitor {
public:
    void reset(const ChannelLimits& limits, int delaySeconds, int intervalMs);
    /// The baseline from now on (nothing clears it). A relative crossing without a baseline ends.
    /// Returns true when the alarm state changed.
    bool setBaseline(std::optional<double> percent, int sample);
    /// Sample `sample` (its index in the channel) at time t; gapBefore: samples were lost just
    /// before it. Returns true when the alarm state (an episode began or ended) changed.
    bool feed(int sample, double t, const SampleRecord& s, bool gapBefore);

    std::optional<double> baseline() const { return m_baseline; }
    const ChannelLimits& limits() const { return m_limits; }
    /// Whether a limit of this kind is crossed now.
    bool crossed(LimitKind kind) const { return detector(kind).crossed(); }
    bool anyCrossed() const;
    /// The most urgent limit crossed now (low, then relative, then high).
    std::optional<LimitKind> firstCrossed() const;
    const std::vector<Episode>& episodes() const { return m_episodes; }
    const BelowLimitArea& belowLow() const { return m_belowLow; }
    /// Time of the last sample fed, and its index; -1 before any.
    double lastSeconds() const { return m_lastT; }
    int lastSample() const { return m_lastSample; }

private:
    const LimitDetector& detector(LimitKind kind) const { return m_detectors[static_cast<std::size_t>(kind)]; }
    LimitDetector& detector(LimitKind kind) { return m_detectors[static_cast<std::size_t>(kind)]; }
    std::optional<double> threshold(LimitKind kind) const;
    bool apply(LimitKind kind, LimitDetector::Change change);

    ChannelLimits m_limits;
    double m_interval = 0.05;
    std::array<LimitDetector, 3> m_detectors{};
    std::optional<double> m_baseline;
    std::vector<Episode> m_episodes;
    BelowLimitArea m_belowLow;
    double m_lastT = 0.0;
    int m_lastSample = -1;
    std::uint8_t m_lastCounter = 0;
};

/// Watching both channels of the record: live, one stored sample at a time as decoding stores them,
/// or over a whole record at once (an opened file, a finished readout). Baselines are kept as marks
/// at sample indexes, so a run over the record applies each where it was set. A sample's time is
/// its index x the sampling interval.
class Monitor {
public:
    Monitor();

    const AlarmSettings& settings() const { return m_settings; }
    /// New settings: the channels are watched again from the record's first sample.
    void setSettings(const AlarmSettings& settings, const MeasurementRecord& record);

    /// A new record starts filling: no baselines, nothing found.
    void start(const MeasurementRecord& record);
    /// The sample just stored on channel ch (the channel's last). Returns true when an alarm began
    /// or ended. Allocates nothing but when an episode begins.
    bool sampleStored(const MeasurementRecord& record, int ch);
    /// Watches the whole record afresh, with the baselines marked so far.
    void runOver(const MeasurementRecord& record);
    /// Forgets every baseline mark and runs over the record (a record was opened).
    void recordReplaced(const MeasurementRecord& record);
    /// Takes these baseline marks (per channel, any order; a later one at the same sample wins) in
    /// place of those it had and runs over the record: a record opened with the baselines its
    /// events file kept.
    void restoreBaselines(const MeasurementRecord& record, std::array<std::vector<BaselineMark>, kMaxChannels> marks);

    /// Sets each channel's baseline to the mean of the 30 s ending at sample `at` (a channel with no
    /// usable sample there keeps what it had). During a measurement `at` is the channel's last
    /// sample; otherwise the record is watched again from its start. Returns the channels set.
    int setBaselines(const MeasurementRecord& record, int at, bool live);
    /// Clears both channels' baselines from sample `at` on.
    void clearBaselines(const MeasurementRecord& record, int at, bool live);
    /// The baseline of channel ch in force at sample `sample` (the last mark at or before it).
    std::optional<double> baselineAt(int ch, int sample) const;
    const std::vector<BaselineMark>& baselineMarks(int ch) const { return m_marks[static_cast<std::size_t>(ch)]; }

    const ChannelMonitor& channel(int ch) const { return m_channels[static_cast<std::size_t>(ch)]; }
    double intervalSeconds() const { return m_interval; }

private:
    void resetChannels(const MeasurementRecord& record);

    AlarmSettings m_settings;
    double m_interval = 0.05;
    std::array<ChannelMonitor, kMaxChannels> m_channels;
    std::array<std::vector<BaselineMark>, kMaxChannels> m_marks;
    std::uint64_t m_generation = 0; ///< the record generation the channels were fed from
};

/// One row for the events sidecar (BIDS events columns).
struct SidecarRow {
    double onset = 0.0;    ///< seconds from the record's first sample
    double duration = 0.0; ///< seconds
    std::string trialType; ///< "baseline_ch1", "alarm_low_ch2", "below_low_ch1", ...
    std::string value;     ///< a number in the row's unit (see monitoringSidecarRows)
    int sample = 0;        ///< sample index in the channel
    std::string source = "monitor";
    int channel = 0;       ///< the channel whose samples `sample` counts
};

/// What watching the record leaves in the events sidecar, in order of onset:
/// - "baseline_chN": a baseline set (value: StO2 %) or cleared (value "n/a"), duration 0;
/// - "alarm_low_chN", "alarm_relative_chN", "alarm_high_chN": an alarm episode from the first sample
///   beyond the limit to the first back inside (an episode still open ends at the last sample);
///   value: the limit's threshold in StO2 %;
/// - "below_low_chN", for a channel with a low limit: one row per stretch below it (BelowSpan), its
///   onset and duration in seconds, value the stretch's area in %·min. The totals are not rows
///   (see monitoringTotals).
std::vector<SidecarRow> monitoringSidecarRows(const Monitor& monitor, const MeasurementRecord& record);

/// Per channel with a low limit: the limit, the time below it (s, 3 decimals) and the area below it
/// (%·min, 3 decimals), the same figures the summary line, SNIRF and the analysis give.
std::vector<::mirava::sidecar::Total> monitoringTotals(const Monitor& monitor, const MeasurementRecord& record);

/// "12.3" (the shortest form of a figure, at most `decimals` decimals, point as separator).
std::string decimalText(double v, int decimals);

} // namespace mirava::monitoring
