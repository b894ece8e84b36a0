/*
 * Checks StO2 sample by sample against a low, a relative and a high limit and keeps the resulting
 * alarm episodes, the time and area below the low limit, and the rows and totals for the sidecar.
 * Monitor passes each sample to its ChannelMonitor, which feeds the area trace and the limit
 * detectors; their changes open and close episodes. Live samples are fed as they arrive, while a
 * change to the past replays the whole record through the same path. For both to agree, baseline
 * marks must stay sorted by sample and take effect after their own sample.
 */
#include "monitoring/Monitor.h"

#include "fileformat/WrittenValues.h"

#include "record/MissingSample.h"

#include "record/IndexTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirava::monitoring {

namespace {

constexpr double kBaselineSeconds = 30.0;
// Times are sums of sample intervals: a delay reached "exactly" must count despite rounding.
constexpr double kTimeSlack = 1e-9;

// The channel count is tested first, so a channel the record does not have is never looked up in
// sampleCount.
bool hasSamples(const MeasurementRecord& record, int ch) {
    return ch < record.channelCount && record.sampleCount[static_cast<std::size_t>(ch)] > 0;
}

const char* kindName(LimitKind kind) {
    switch (kind) {
    case LimitKind::Low: return "low";
    case LimitKind::Relative: return "relative";
    case LimitKind::High: return "high";
    }
    return "low";
}

} // namespace

// Gives percent from the stored fraction, so 0.645 reads as 64.5. Exactly 0 and 100 count as
// usable; a missing, non-finite or out-of-range value gives nothing, which the callers treat as
// unknown, not as zero.
std::optional<double> usableSto2Percent(const SampleRecord& s) {
    if (isMissingSample(s)) return std::nullopt;
    // As the measurement file holds it, so a finished record and its reopened file agree.
    const double v = static_cast<double>(written::sto2(s.StO2)) * 100.0;
    if (!std::isfinite(v) || v < 0.0 || v > 100.0) return std::nullopt;
    return v;
}

int baselineWindowSamples(int intervalMs) {
    // 500 ms gives 60 samples. An interval longer than 30 s would give 0 and is raised to one
    // sample; an interval of 0 or less is taken as 1 ms.
    return std::max(1, static_cast<int>(kBaselineSeconds * 1000.0 / std::max(1, intervalMs)));
}

// Averages the usable samples among the window's last ones, the sample at `last` included.
// Unusable samples shrink the average's base and are not replaced by older ones, and near the
// start the window is cut short: last 9 with a window of 60 averages samples 0 to 9.
std::optional<double> baselineEndingAt(std::span<const SampleRecord> samples, int last, int window) {
    if (last < 0 || samples.empty()) return std::nullopt;
    last = std::min(last, static_cast<int>(samples.size()) - 1);
    const int first = std::max(0, last - window + 1);
    double sum = 0.0;
    int n = 0;
    for (int i = first; i <= last; ++i)
        if (const auto v = usableSto2Percent(samples[static_cast<std::size_t>(i)])) {
            sum += *v;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return sum / n;
}

// The change is in percent of the baseline, not in points: 60 against a baseline of 80 gives -25.
// A baseline of 0 gives nothing, as it cannot be divided by.
std::optional<double> relativeChange(std::optional<double> valuePercent, std::optional<double> baselinePercent) {
    if (!valuePercent || !baselinePercent || *baselinePercent <= 0.0) return std::nullopt;
    return (*valuePercent - *baselinePercent) / *baselinePercent * 100.0;
}

bool AlarmSettings::anyOn() const {
    return std::any_of(channel.begin(), channel.end(),
                       [](const ChannelLimits& c) { return c.lowOn || c.relativeOn || c.highOn; });
}

AlarmSettings AlarmSettings::limited() const {
    AlarmSettings s = *this;
    // std::clamp would let a NaN through, so non-finite limits are turned into 0 first.
    const auto percent = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0; };
    for (ChannelLimits& c : s.channel) {
        c.lowPercent = percent(c.lowPercent);
        c.relativePercent = percent(c.relativePercent);
        c.highPercent = percent(c.highPercent);
    }
    s.delaySeconds = std::clamp(s.delaySeconds, 0, kMaxDelaySeconds);
    return s;
}

// Reports a crossing only after the value has stayed on the other side for the whole delay, and
// dates it back to the first sample there. With a delay of 10 s, a value below from t = 20 on
// gives Began at t = 30 with onset 20. Coming back has to last as long and is dated the same way.
// With a delay of 0 the change comes in the same call.
LimitDetector::Change LimitDetector::feed(double t, int sample, std::optional<bool> beyond) {
    // An unknown value restarts the wait but leaves the state as it is: a crossing already
    // reported goes on through missing samples.
    if (!beyond) {
        m_waiting = false;
        return Change::None;
    }
    // What would move the state: going beyond while inside, coming back while crossed.
    const bool moving = m_crossed ? !*beyond : *beyond;
    // One sample on the present side cancels the wait, so short excursions do not add up to the
    // delay.
    if (!moving) {
        m_waiting = false;
        return Change::None;
    }
    // Only the first sample of a move sets the wait's start; later ones are measured against it.
    if (!m_waiting) {
        m_waiting = true;
        m_waitT = t;
        m_waitSample = sample;
    }
    if (t - m_waitT + kTimeSlack < m_delay) return Change::None;
    m_waiting = false;
    m_crossed = !m_crossed;
    if (m_crossed) {
        m_onsetT = m_waitT;
        m_onsetSample = m_waitSample;
        return Change::Began;
    }
    m_endT = m_waitT;
    m_endSample = m_waitSample;
    return Change::Ended;
}

// Ends a crossing at once, without the delay, for when the limit itself goes away. A wait still
// running is dropped, and nothing is reported if no crossing had begun.
LimitDetector::Change LimitDetector::end(double t, int sample) {
    m_waiting = false;
    if (!m_crossed) return Change::None;
    m_crossed = false;
    m_endT = t;
    m_endSample = sample;
    return Change::Ended;
}

void LimitDetector::reset() {
    *this = LimitDetector(m_delay);
}

void BelowLimitArea::reset() {
    m_havePrevious = false;
    m_previousT = m_previousV = 0.0;
    m_seconds = m_percentMinutes = 0.0;
    m_inSpan = false;
    m_spans.clear();
}

// m_inSpan is set only after a span has been pushed, so back() is valid past this check.
void BelowLimitArea::closeSpan(double endT) {
    if (!m_inSpan) return;
    m_inSpan = false;
    BelowSpan& s = m_spans.back();
    s.endSeconds = endT;
    s.open = false;
}

void BelowLimitArea::breakTrace() {
    // The stretch below ends at the last usable sample: nothing is known after it.
    if (m_havePrevious) closeSpan(m_previousT);
    // The next usable sample then starts a new trace, and no line is drawn across the gap.
    m_havePrevious = false;
}

// Draws a straight line from the previous usable sample to this one and adds the part below the
// limit. The first sample after a break only sets the starting point, so a single usable sample
// between two breaks adds neither time nor area.
void BelowLimitArea::feed(double t, std::optional<double> valuePercent, double limitPercent) {
    if (!valuePercent) {
        breakTrace();
        return;
    }
    if (m_havePrevious) {
        const double dt = t - m_previousT;
        const double d1 = limitPercent - m_previousV; // depth below the limit, negative above it
        const double d2 = limitPercent - *valuePercent;
        double below = 0.0, area = 0.0; // seconds, percent x seconds
        if (d1 >= 0.0 && d2 >= 0.0) {
            // Two samples exactly on the limit count as not below. If just one is on it, the whole
            // step counts.
            if (d1 > 0.0 || d2 > 0.0) {
                below = dt;
                area = (d1 + d2) / 2.0 * dt;
            }
        } else if (d1 > 0.0) { // leaves: below from the start to the crossing
            // d2 is negative here, so the divisor is larger than d1 and cannot be zero. The part
            // below is a triangle, hence half the depth times its time.
            below = dt * d1 / (d1 - d2);
            area = d1 / 2.0 * below;
        } else if (d2 > 0.0) { // enters: below from the crossing to the end
            // With a limit of 60, 62 at t = 10 and 58 at t = 12 give depths -2 and 2: below for 2
            // * 2 / 4 = 1 s, an area of 1 percent-second, and a span that starts at t = 11.
            below = dt * d2 / (d2 - d1);
            area = d2 / 2.0 * below;
        }
        if (below > 0.0) {
            if (!m_inSpan) {
                // Below from the previous sample on, or from the crossing before this one.
                m_spans.push_back(BelowSpan{d1 > 0.0 ? m_previousT : t - below, t, 0.0, true});
                m_inSpan = true;
            }
            BelowSpan& s = m_spans.back();
            s.endSeconds = d2 > 0.0 ? t : m_previousT + below;
            // Areas are summed in percent-minutes: depths of 2 and 4 over 2 s make 6
            // percent-seconds, which is 0.1.
            s.percentMinutes += area / 60.0;
            // Back on or above the limit, so the span closes at the crossing and not at this
            // sample.
            if (d2 <= 0.0) closeSpan(s.endSeconds);
        }
        m_seconds += below;
        m_percentMinutes += area / 60.0;
    }
    m_havePrevious = true;
    m_previousT = t;
    m_previousV = *valuePercent;
}

// Forgets the baseline along with the results. Whoever replays a record must apply its baseline
// marks again, as Monitor::runOver() does.
void ChannelMonitor::reset(const ChannelLimits& limits, int delaySeconds, int intervalMs) {
    m_limits = limits;
    m_interval = intervalMs / 1000.0;
    for (LimitDetector& d : m_detectors)
        d = LimitDetector(delaySeconds);
    m_baseline.reset();
    m_episodes.clear();
    // Episodes are few; room for them is made here, not while samples arrive.
    m_episodes.reserve(64);
    m_belowLow.reset();
    m_lastT = 0.0;
    // -1 means nothing has been fed yet, so sampleStored() begins at sample 0 and feed() does not
    // compare counters.
    m_lastSample = -1;
    m_lastCounter = 0;
}

std::optional<double> ChannelMonitor::threshold(LimitKind kind) const {
    switch (kind) {
    case LimitKind::Low:
        if (m_limits.lowOn) return m_limits.lowPercent;
        break;
    case LimitKind::Relative:
        // The limit is a drop relative to the baseline: a baseline of 80 and 20 percent give a
        // threshold of 64. Without a baseline there is no threshold, and feed() passes the
        // detector an unknown.
        if (m_limits.relativeOn && m_baseline) return *m_baseline * (1.0 - m_limits.relativePercent / 100.0);
        break;
    case LimitKind::High:
        if (m_limits.highOn) return m_limits.highPercent;
        break;
    }
    return std::nullopt;
}

bool ChannelMonitor::apply(LimitKind kind, LimitDetector::Change change) {
    const LimitDetector& d = detector(kind);
    if (change == LimitDetector::Change::Began) {
        Episode e;
        e.kind = kind;
        e.onsetSeconds = d.onsetSeconds();
        e.onsetSample = d.onsetSample();
        // Kept with the episode, so a baseline set later moves the threshold but not this figure.
        e.limitPercent = threshold(kind).value_or(0.0);
        m_episodes.push_back(e);
        return true;
    }
    if (change == LimitDetector::Change::Ended) {
        // A detector alternates between Began and Ended, so a kind has at most one open episode.
        // Searching from the back finds it behind newer episodes of other kinds.
        for (auto it = m_episodes.rbegin(); it != m_episodes.rend(); ++it)
            if (it->kind == kind && it->open) {
                it->open = false;
                it->endSeconds = d.endSeconds();
                it->endSample = d.endSample();
                break;
            }
        return true;
    }
    return false;
}

// A new baseline changes no episode here: the relative limit is judged against it from the next
// sample on. Only removing the baseline can end a crossing, and then the result is true.
bool ChannelMonitor::setBaseline(std::optional<double> percent, int sample) {
    m_baseline = percent;
    if (percent) return false;
    // The relative limit has no reference any more: its crossing ends where the baseline went.
    return apply(LimitKind::Relative, detector(LimitKind::Relative).end(m_lastT, std::max(0, sample)));
}

bool ChannelMonitor::feed(int sample, double t, const SampleRecord& s, bool gapBefore) {
    // The difference is taken modulo 256, so 255 followed by 0 is one step and no gap, while 10
    // followed by 13 is a gap. A gap breaks only the area trace; the detectors go on.
    if (gapBefore || (m_lastSample >= 0 && static_cast<std::uint8_t>(s.counter - m_lastCounter) > 1))
        m_belowLow.breakTrace();
    m_lastT = t;
    m_lastSample = sample;
    m_lastCounter = s.counter;
    const std::optional<double> v = usableSto2Percent(s);
    if (m_limits.lowOn) m_belowLow.feed(t, v, m_limits.lowPercent);
    bool changed = false;
    for (LimitKind kind : kLimitKinds) {
        const std::optional<double> limit = threshold(kind);
        std::optional<bool> beyond;
        // Both comparisons are strict, so a value exactly on its limit is inside.
        if (v && limit) beyond = kind == LimitKind::High ? *v > *limit : *v < *limit;
        // |= evaluates its right side even when changed is already true. A short-circuiting ||
        // would leave the later detectors without this sample.
        changed |= apply(kind, detector(kind).feed(t, sample, beyond));
    }
    return changed;
}

bool ChannelMonitor::anyCrossed() const {
    return firstCrossed().has_value();
}

// When several limits are crossed at once, the order of kLimitKinds decides which is returned.
std::optional<LimitKind> ChannelMonitor::firstCrossed() const {
    for (LimitKind kind : kLimitKinds)
        if (crossed(kind)) return kind;
    return std::nullopt;
}

Monitor::Monitor() {
    for (auto& m : m_marks)
        m.reserve(16);
}

// Leaves the baseline marks alone; callers that start afresh clear them themselves.
void Monitor::resetChannels(const MeasurementRecord& record) {
    m_interval = record.intervalMs() / 1000.0;
    for (std::size_t ch = 0; ch < m_channels.size(); ++ch)
        m_channels[ch].reset(m_settings.channel[ch], m_settings.delaySeconds, record.intervalMs());
}

void Monitor::setSettings(const AlarmSettings& settings, const MeasurementRecord& record) {
    m_settings = settings.limited();
    // New limits apply to the whole record, so earlier episodes are worked out again. The baseline
    // marks are kept.
    runOver(record);
}

// Feeds no samples; sampleStored() does so from sample 0 on. Taking over the generation keeps its
// first call from replaying the record.
void Monitor::start(const MeasurementRecord& record) {
    for (auto& m : m_marks)
        m.clear();
    resetChannels(record);
    m_generation = record.generation;
}

bool Monitor::sampleStored(const MeasurementRecord& record, int ch) {
    const int count = record.sampleCount[static_cast<std::size_t>(ch)];
    if (count <= 0 || record.sensorCheck) return false;
    if (record.generation != m_generation) {
        // Samples behind the newest changed (a packet out of order, a backlog numbered again):
        // watching goes over the record again, as it will over the saved file.
        runOver(record);
        return true;
    }
    // With 41 as the last sample seen and a count of 45, samples 42 to 44 are fed. `ch` must be a
    // channel of the record, as it is not checked here.
    ChannelMonitor& c = m_channels[static_cast<std::size_t>(ch)];
    const auto samples = record.samples(ch);
    bool changed = false;
    // Every moment since the last one seen, the empty blocks of a loss included.
    for (int i = std::max(0, c.lastSample() + 1); i < count; ++i)
        changed |= c.feed(i, i * m_interval, samples[static_cast<std::size_t>(i)], false);
    return changed;
}

void Monitor::runOver(const MeasurementRecord& record) {
    resetChannels(record);
    m_generation = record.generation;
    if (record.sensorCheck) return;
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        ChannelMonitor& c = m_channels[static_cast<std::size_t>(ch)];
        const auto& marks = m_marks[static_cast<std::size_t>(ch)];
        const auto samples = record.samples(ch);
        std::size_t next = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const int index = static_cast<int>(i);
            // The sample is fed before the marks at its index, as happens live, where a baseline
            // is set on a sample already watched. A mark at sample 50 therefore counts from sample
            // 51 on.
            c.feed(index, index * m_interval, samples[i], false);
            for (; next < marks.size() && marks[next].sample <= index; ++next)
                c.setBaseline(marks[next].percent, index);
        }
    }
}

// The old marks refer to samples of the previous record, so they go before the replay.
void Monitor::recordReplaced(const MeasurementRecord& record) {
    for (auto& m : m_marks)
        m.clear();
    runOver(record);
}

void Monitor::restoreBaselines(const MeasurementRecord& record,
                               std::array<std::vector<BaselineMark>, kMaxChannels> marks) {
    for (auto& m : marks)
        std::stable_sort(m.begin(), m.end(), [](const BaselineMark& a, const BaselineMark& b) { return a.sample < b.sample; });
    // runOver() and baselineAt() walk the marks in order, which is why they are sorted first.
    // Marks at the same sample keep the order they came in, and the last one wins.
    m_marks = std::move(marks);
    runOver(record);
}

int Monitor::setBaselines(const MeasurementRecord& record, int at, bool live) {
    const int window = baselineWindowSamples(record.intervalMs());
    int set = 0;
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        if (!hasSamples(record, ch)) continue;
        const int count = record.sampleCount[static_cast<std::size_t>(ch)];
        // Live, the baseline ends at the newest sample and `at` is ignored; otherwise `at` is
        // limited to the samples there are.
        const int end = live ? count - 1 : std::clamp(at, 0, count - 1);
        const std::optional<double> b = baselineEndingAt(record.samples(ch), end, window);
        // Without a usable sample in the window, the channel keeps its earlier baseline and is not
        // counted in the result.
        if (!b) continue;
        auto& marks = m_marks[static_cast<std::size_t>(ch)];
        // Kept in sample order; a later mark at the same sample wins.
        const auto pos = std::upper_bound(marks.begin(), marks.end(), end,
                                          [](int s, const BaselineMark& m) { return s < m.sample; });
        marks.insert(pos, BaselineMark{end, b});
        // Needs no replay, as no later sample exists. The channel must already have been fed
        // sample `end`, or a later replay would judge it by the old baseline and could differ.
        if (live) m_channels[static_cast<std::size_t>(ch)].setBaseline(b, end);
        ++set;
    }
    // A mark in the past changes the relative limit for the samples after it, so the record is
    // gone over once all channels have their marks.
    if (!live && set > 0) runOver(record);
    return set;
}

void Monitor::clearBaselines(const MeasurementRecord& record, int at, bool live) {
    bool any = false;
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        if (!hasSamples(record, ch)) continue;
        const int count = record.sampleCount[static_cast<std::size_t>(ch)];
        const int end = live ? count - 1 : std::clamp(at, 0, count - 1);
        // Without a baseline in force at this point there is nothing to clear, and no mark is
        // added.
        if (!baselineAt(ch, end)) continue;
        auto& marks = m_marks[static_cast<std::size_t>(ch)];
        const auto pos = std::upper_bound(marks.begin(), marks.end(), end,
                                          [](int s, const BaselineMark& m) { return s < m.sample; });
        // Clearing adds an empty mark and does not delete the earlier one, so the stretch before
        // it keeps its baseline and its episodes.
        marks.insert(pos, BaselineMark{end, std::nullopt});
        if (live) m_channels[static_cast<std::size_t>(ch)].setBaseline(std::nullopt, end);
        any = true;
    }
    if (!live && any) runOver(record);
}

// The last mark at or before the sample counts. With 70 set at sample 100 and cleared at 200,
// sample 150 gives 70 and sample 250 nothing.
std::optional<double> Monitor::baselineAt(int ch, int sample) const {
    std::optional<double> b;
    for (const BaselineMark& m : m_marks[static_cast<std::size_t>(ch)]) {
        if (m.sample > sample) break;
        b = m.percent;
    }
    return b;
}

std::string decimalText(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    // Zeros are trimmed only behind a decimal point: 12.50 becomes 12.5 and 60.00 becomes 60, but
    // 100 printed without decimals stays 100.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.001 with two decimals is
    // "-0.00", trimmed to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::vector<SidecarRow> monitoringSidecarRows(const Monitor& monitor, const MeasurementRecord& record) {
    std::vector<SidecarRow> rows;
    const double interval = monitor.intervalSeconds();
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const std::string suffix = "_ch" + std::to_string(ch + 1);
        const ChannelMonitor& c = monitor.channel(ch);
        for (const BaselineMark& m : monitor.baselineMarks(ch))
            rows.push_back({m.sample * interval, 0.0, "baseline" + suffix,
                            m.percent ? decimalText(*m.percent, 2) : std::string("n/a"), m.sample, "monitor", ch});
        for (const Episode& e : c.episodes()) {
            // An episode still open runs to the last sample watched, so its duration grows until
            // it ends.
            const double end = e.open ? c.lastSeconds() : e.endSeconds;
            rows.push_back({e.onsetSeconds, std::max(0.0, end - e.onsetSeconds),
                            std::string("alarm_") + kindName(e.kind) + suffix, decimalText(e.limitPercent, 2),
                            e.onsetSample, "monitor", ch});
        }
        // At 0.5 s intervals an onset of 11.2 s is 22.4 intervals and goes to sample 23. The small
        // amount subtracted keeps an onset that lies on a sample from being rounded up to the next
        // one.
        if (c.limits().lowOn)
            for (const BelowSpan& b : c.belowLow().spans()) {
                // The row's sample is the first at or after its onset (the crossing lies between two).
                const int sample = static_cast<int>(std::ceil(b.onsetSeconds / interval - 1e-6));
                rows.push_back({b.onsetSeconds, b.seconds(), "below_low" + suffix, decimalText(b.percentMinutes, 3),
                                sample, "monitor", ch});
            }
    }
    // Rows at the same onset keep the order they were added in: by channel, then baseline, alarm
    // and below_low.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SidecarRow& a, const SidecarRow& b) { return a.onset < b.onset; });
    return rows;
}

std::vector<::mirava::sidecar::Total> monitoringTotals(const Monitor& monitor, const MeasurementRecord& record) {
    std::vector<::mirava::sidecar::Total> totals;
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const ChannelMonitor& c = monitor.channel(ch);
        // The area trace is fed only while the low limit is on. Without it the channel gets no
        // totals, since zeros would read as a measured result.
        if (!c.limits().lowOn) continue;
        const std::string n = "CH" + std::to_string(ch + 1);
        totals.push_back({"LowLimitStO2Percent" + n, decimalText(c.limits().lowPercent, 2),
                          "Low StO2 limit of channel " + std::to_string(ch + 1) + " in percent"});
        totals.push_back({"TimeBelowLowLimitSeconds" + n, decimalText(c.belowLow().seconds(), 3),
                          "Total time with StO2 below the low limit, seconds (the sum of the below_low_ch" +
                              std::to_string(ch + 1) + " rows' durations)"});
        totals.push_back({"AreaBelowLowLimitPercentMinutes" + n, decimalText(c.belowLow().percentMinutes(), 3),
                          "Total area between the low limit and StO2 where it lies below, percentage points x minutes"});
    }
    return totals;
}

} // namespace mirava::monitoring
