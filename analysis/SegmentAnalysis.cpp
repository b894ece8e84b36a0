#include "analysis/SegmentAnalysis.h"

#include "fileformat/WrittenValues.h"
#include "monitoring/Monitor.h"
#include "record/LinkLoss.h"

#include "record/IndexTables.h"
#include "record/MissingSample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

namespace mirava::analysis {

namespace {

/// The short layout of the measurement file carries only the total: OXHb and DXHb load as 0 beside
/// a total that is not, which no sensor sends.
bool noParts(const SampleRecord& s) { return s.OXHb == 0.0f && s.DXHb == 0.0f && s.TOHb != 0.0f; }

double value(const SampleRecord& s, int q) {
    switch (q) {
    case kStO2: return static_cast<double>(s.StO2) * 100.0;
    case kHbO: return s.OXHb;
    case kHbR: return s.DXHb;
    default: return s.TOHb;
    }
}

bool has(const SampleRecord& s, int q) { return !((q == kHbO || q == kHbR) && noParts(s)); }

/// Least-squares slope of y over x, kept by running means so that long records lose no precision.
struct Regression {
    long n = 0;
    double mx = 0.0, my = 0.0, cxy = 0.0, vx = 0.0;
    void add(double x, double y) {
        ++n;
        const double dx = x - mx;
        mx += dx / static_cast<double>(n);
        my += (y - my) / static_cast<double>(n);
        cxy += dx * (y - my);
        vx += dx * (x - mx);
    }
    /// Adds the points of another regression (the pairwise update of running means and sums).
    void merge(const Regression& o) {
        if (o.n == 0) return;
        if (n == 0) {
            *this = o;
            return;
        }
        const double na = static_cast<double>(n), nb = static_cast<double>(o.n), total = na + nb;
        const double dx = o.mx - mx, dy = o.my - my;
        cxy += o.cxy + dx * dy * na * nb / total;
        vx += o.vx + dx * dx * na * nb / total;
        mx += dx * nb / total;
        my += dy * nb / total;
        n += o.n;
    }
    std::optional<double> slope() const {
        if (n < 2 || !(vx > 0.0)) return std::nullopt;
        return cxy / vx;
    }
};

/// Plain sums about the first point, without a division per point (a long span's pass is bound by
/// them); turned into a Regression to be merged and read.
struct ShiftedSums {
    long n = 0;
    double x0 = 0.0, y0 = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    void add(double x, double y) {
        if (n == 0) {
            x0 = x;
            y0 = y;
        }
        ++n;
        const double dx = x - x0, dy = y - y0;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        sxy += dx * dy;
    }
    Regression regression() const {
        Regression r;
        if (n == 0) return r;
        const double count = static_cast<double>(n);
        r.n = n;
        r.mx = x0 + sx / count;
        r.my = y0 + sy / count;
        r.vx = sxx - sx * sx / count;
        r.cxy = sxy - sx * sy / count;
        return r;
    }
};

struct Mean {
    double sum = 0.0;
    long n = 0;
    void add(double v) { sum += v; ++n; }
    std::optional<double> get() const { return n > 0 ? std::optional<double>(sum / static_cast<double>(n)) : std::nullopt; }
};

double intervalSeconds(const MeasurementRecord& r) { return r.intervalMs() / 1000.0; }

std::string cleanName(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

} // namespace

SampleFault analysisSampleFault(const SampleRecord& s) {
    if ((s.flags & flag::kMeasureError) != 0) return SampleFault::Error;
    if (isEmptyBlock(s)) return SampleFault::Gap;
    if (!std::isfinite(s.StO2) || s.StO2 < 0.0f || s.StO2 > 1.0f || !std::isfinite(s.OXHb) ||
        !std::isfinite(s.DXHb) || !std::isfinite(s.TOHb))
        return SampleFault::OffScale;
    return SampleFault::None;
}

const char* quantityName(int q) {
    static constexpr const char* names[] = {"StO2", "HbO", "HbR", "HbT"};
    return names[std::clamp(q, 0, kQuantityCount - 1)];
}

const char* quantityUnit(int q) { return q == kStO2 ? "%" : "mM"; }

std::vector<std::int32_t> unwrappedSequence(const MeasurementRecord& record, int ch) {
    // The record's own numbering: with the arrival clock's help for a measurement, so a long
    // silence lasts as long here as in the saved file.
    return record.sequenceNumbers(ch);
}

std::vector<Mark> channelMarks(const MeasurementRecord& record, int ch, const AnalysisOptions& options) {
    const int n = record.sampleCount[static_cast<std::size_t>(ch)];
    std::vector<std::pair<int, std::string>> all;
    auto collect = [&](const EventList& list, const char* kind, bool labelled) {
        for (std::size_t j = 0; j < list.size() && list[j] >= 0; ++j) {
            if (list[j] >= n) continue;
            std::string name;
            if (labelled && j < options.userEventLabels.size()) name = cleanName(options.userEventLabels[j]);
            // A named event carries its label in the record.
            if (labelled && name.empty())
                for (const EventNote& note : record.userEventNotes)
                    if (note.index == list[j]) name = cleanName(note.label);
            if (name.empty()) name = std::string(kind) + "#" + std::to_string(j + 1);
            all.emplace_back(list[j], std::move(name));
        }
    };
    collect(record.userEvents, "S1", true);
    collect(record.sensorEvents[static_cast<std::size_t>(ch)], "S2", false);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Mark> marks;
    for (auto& [index, name] : all) {
        if (!marks.empty() && marks.back().index == index) {
            if (marks.back().name != name) marks.back().name += "/" + name;
        } else {
            marks.push_back({index, std::move(name)});
        }
    }
    return marks;
}

namespace {

/// What one pass over a span of samples collects; spans in time order merge into the figures of
/// their union, so every sample is read once for its segment and the whole record.
struct Accumulator {
    int samples = 0, valid = 0, gaps = 0, errors = 0, offScale = 0;
    std::array<double, kQuantityCount> sum{}, lo{}, hi{}, last{};
    std::array<long, kQuantityCount> n{};
    Regression slope; // StO2 against minutes from the channel's first sample
    monitoring::BelowLimitArea below; // of this span: the pieces of trace ending at its samples

    Accumulator() {
        lo.fill(std::numeric_limits<double>::infinity());
        hi.fill(-std::numeric_limits<double>::infinity());
    }

    /// Samples [first, end) of the channel; holes in the numbering up to the sample at `end` (the
    /// next span's first, when there is one) count as gaps of this span, the time they stand for.
    /// `seq` holds the record's sequence numbers of the channel. Time and area below the limit
    /// are watching's (BelowLimitArea): the piece of trace from the sample before `first` to it
    /// belongs to this span; `whole` takes every piece of the channel, in order.
    void add(std::span<const SampleRecord> samples, const std::int32_t* seq, int first, int end, double iv,
             const std::optional<double>& limit, monitoring::BelowLimitArea& whole) {
        const auto step = [&](int i) {
            return seq[static_cast<std::size_t>(i)] - seq[static_cast<std::size_t>(i) - 1];
        };
        if (end < static_cast<int>(samples.size()) && end > 0 && step(end) > 1) gaps += step(end) - 1;
        ShiftedSums sums;
        const double minutesPerSeq = iv / 60.0;
        const auto feedBelow = [&](monitoring::BelowLimitArea& a, int i) {
            if (i > 0 && step(i) > 1) a.breakTrace();
            a.feed(seq[static_cast<std::size_t>(i)] * iv,
                   monitoring::usableSto2Percent(samples[static_cast<std::size_t>(i)]), *limit);
        };
        if (limit && first > 0) feedBelow(below, first - 1);
        for (int i = first; i < end; ++i) {
            if (limit) {
                feedBelow(below, i);
                feedBelow(whole, i);
            }
            const SampleRecord s = written::optical(samples[static_cast<std::size_t>(i)]);
            ++this->samples;
            if (i > first) {
                const int d = step(i);
                if (d > 1) gaps += d - 1;
            }
            switch (analysisSampleFault(s)) {
            case SampleFault::Gap: ++gaps; continue;
            case SampleFault::Error: ++errors; continue;
            case SampleFault::OffScale: ++offScale; continue;
            case SampleFault::None: break;
            }
            ++valid;
            const bool parts = !noParts(s);
            for (int q = 0; q < kQuantityCount; ++q) {
                if (!parts && (q == kHbO || q == kHbR)) continue;
                const double v = value(s, q);
                const auto k = static_cast<std::size_t>(q);
                sum[k] += v;
                ++n[k];
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
                last[k] = v;
            }
            const double sto2 = value(s, kStO2);
            sums.add(seq[static_cast<std::size_t>(i)] * minutesPerSeq, sto2);
        }
        slope.merge(sums.regression());
    }

    /// Adds the figures of a span that follows this one.
    void merge(const Accumulator& o) {
        samples += o.samples;
        valid += o.valid;
        gaps += o.gaps;
        errors += o.errors;
        offScale += o.offScale;
        for (std::size_t k = 0; k < kQuantityCount; ++k) {
            sum[k] += o.sum[k];
            n[k] += o.n[k];
            lo[k] = std::min(lo[k], o.lo[k]);
            hi[k] = std::max(hi[k], o.hi[k]);
            if (o.n[k] > 0) last[k] = o.last[k];
        }
        slope.merge(o.slope);
    }
};

/// Mean of quantity q over the valid samples of [first, end) whose time lies in the window, found
/// by walking in from the nearer end (times never fall along a channel).
std::optional<double> windowMean(std::span<const SampleRecord> samples, const std::int32_t* seq,
                                 double iv, int first, int end, bool fromStart, double limit, bool keepLimit, int q) {
    Mean m;
    for (int k = 0; k < end - first; ++k) {
        const int i = fromStart ? first + k : end - 1 - k;
        const double t = seq[static_cast<std::size_t>(i)] * iv;
        if (fromStart ? t >= limit : (keepLimit ? t < limit : t <= limit)) break;
        const SampleRecord s = written::optical(samples[static_cast<std::size_t>(i)]);
        if (isMissingForAnalysis(s) || !has(s, q)) continue;
        m.add(value(s, q));
    }
    return m.get();
}

SegmentFigures figuresOf(const Accumulator& acc, const monitoring::BelowLimitArea& below, const MeasurementRecord& record, int ch,
                         const std::int32_t* seq, int first, int end, double endTime, const AnalysisOptions& options) {
    const auto samples = record.samples(ch);
    const double iv = intervalSeconds(record);
    SegmentFigures f;
    f.channel = ch;
    f.firstIndex = first;
    f.endIndex = end;
    f.start = seq[static_cast<std::size_t>(first)] * iv;
    f.end = endTime;
    f.samples = acc.samples;
    f.valid = acc.valid;
    f.gaps = acc.gaps;
    f.errors = acc.errors;
    f.offScale = acc.offScale;
    const double edge = options.edgeSeconds;
    const bool edges = f.duration() >= 2.0 * edge;
    // A segment runs up to the mark that closes it, which belongs to the next segment; the last one
    // runs up to and including its last sample.
    const bool lastSegment = end >= static_cast<int>(samples.size());
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        if (acc.n[k] == 0) continue;
        QuantityFigures& out = f.q[k];
        out.mean = acc.sum[k] / static_cast<double>(acc.n[k]);
        out.min = acc.lo[k];
        out.max = acc.hi[k];
        out.end = acc.last[k];
        if (!edges) continue;
        const auto head = windowMean(samples, seq, iv, first, end, true, f.start + edge, false, q);
        // The tail walks in from the end: it stops at the first sample before the window.
        const auto tail = windowMean(samples, seq, iv, first, end, false, f.end - edge, !lastSegment, q);
        if (head && tail) out.change = *tail - *head;
    }
    f.sto2Slope = acc.slope.slope();
    if (options.lowLimitOf(ch) && f.valid > 0) {
        f.timeBelow = below.seconds();
        f.areaBelow = below.percentMinutes();
    }
    return f;
}

} // namespace

std::vector<SegmentFigures> segmentFigures(const MeasurementRecord& record, const AnalysisOptions& options) {
    std::vector<SegmentFigures> out;
    if (record.sensorCheck) return out;
    const double iv = intervalSeconds(record);
    for (int ch = 0; ch < std::min(record.channelCount, kMaxChannels); ++ch) {
        const int n = record.sampleCount[static_cast<std::size_t>(ch)];
        if (n <= 0) continue;
        const auto samples = record.samples(ch);
        // The record's numbering (with the arrival clock's help for a measurement), as the file has it.
        const std::vector<std::int32_t> numbers = record.sequenceNumbers(ch);
        const std::int32_t* const seq = numbers.data();

        // Without marks the whole record is the one segment.
        const std::vector<Mark> marks = channelMarks(record, ch, options);
        std::vector<int> bounds{0};
        for (const Mark& m : marks)
            if (m.index > 0) bounds.push_back(m.index);
        bounds.push_back(n);
        auto nameAt = [&marks](int index, const char* none) {
            for (const Mark& m : marks)
                if (m.index == index) return m.name;
            return std::string(none);
        };
        // One pass over the samples, span by span, numbering them on the way.
        std::vector<Accumulator> spans(bounds.size() - 1);
        Accumulator whole;
        monitoring::BelowLimitArea wholeBelow;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            spans[k].add(samples, seq, bounds[k], bounds[k + 1], iv, options.lowLimitOf(ch), wholeBelow);
            whole.merge(spans[k]);
        }
        const double lastTime = seq[n - 1] * iv;
        // The link's loss over lines [seq[a], seq[b]), the last segment to the record's end.
        const std::int64_t lines = recordLines(record);
        const auto loss = [&](SegmentFigures& f, int a, int b) {
            const LossFigures l = lossFigures(record, ch, numbers, lines, seq[static_cast<std::size_t>(a)],
                                              b < n ? seq[static_cast<std::size_t>(b)] : lines);
            f.linesExpected = l.expected;
            f.linesReceived = l.received;
            f.lostSeconds = static_cast<double>(l.lost()) * iv;
        };
        std::vector<SegmentFigures> segments;
        for (std::size_t k = 0; !marks.empty() && k < spans.size(); ++k) {
            const int a = bounds[k], b = bounds[k + 1];
            const double endTime = b < n ? seq[static_cast<std::size_t>(b)] * iv : lastTime;
            SegmentFigures f = figuresOf(spans[k], spans[k].below, record, ch, seq, a, b, endTime, options);
            f.number = static_cast<int>(k) + 1;
            f.from = nameAt(a, "START");
            f.to = b < n ? nameAt(b, "END") : "END";
            loss(f, a, b);
            segments.push_back(std::move(f));
        }
        SegmentFigures all = figuresOf(whole, wholeBelow, record, ch, seq, 0, n, lastTime, options);
        all.from = "START";
        all.to = "END";
        loss(all, 0, n);
        out.push_back(std::move(all));
        for (auto& f : segments)
            out.push_back(std::move(f));
    }
    return out;
}

std::optional<OcclusionFigures> occlusionFigures(const MeasurementRecord& record, int ch, int inflation, int release,
                                                 const OcclusionOptions& options) {
    if (ch < 0 || ch >= std::min(record.channelCount, kMaxChannels) || record.sensorCheck) return std::nullopt;
    const int n = record.sampleCount[static_cast<std::size_t>(ch)];
    if (inflation < 0 || release <= inflation || release >= n) return std::nullopt;
    const auto samples = record.samples(ch);
    const std::vector<std::int32_t> seq = record.sequenceNumbers(ch);
    const double iv = intervalSeconds(record);
    auto t = [&](int i) { return seq[static_cast<std::size_t>(i)] * iv; };
    // A release that does not come after the inflation in time (numbers that fall in a damaged file): no test.
    if (!(t(release) > t(inflation))) return std::nullopt;
    auto sto2 = [&](int i) -> std::optional<double> {
        const SampleRecord s = written::optical(samples[static_cast<std::size_t>(i)]);
        if (isMissingForAnalysis(s)) return std::nullopt;
        return value(s, kStO2);
    };

    OcclusionFigures f;
    f.channel = ch;
    f.inflation = t(inflation);
    f.release = t(release);

    Mean base;
    for (int i = inflation - 1; i >= 0 && t(i) >= f.inflation - options.baselineSeconds; --i)
        if (const auto v = sto2(i)) base.add(*v);
    f.baseline = base.get();

    Regression first, whole;
    for (int i = inflation; i <= release; ++i) {
        const auto v = sto2(i);
        if (!v) continue;
        const double minutes = (t(i) - f.inflation) / 60.0;
        if (i < release) {
            whole.add(minutes, *v);
            if (t(i) < f.inflation + options.desaturationSeconds) first.add(minutes, *v);
        }
        if (!f.minimum || *v < *f.minimum) {
            f.minimum = *v;
            f.minimumTime = t(i) - f.inflation;
        }
    }
    f.desaturationSlope = first.slope();
    f.desaturationSlopeWhole = whole.slope();

    Regression reperfusion;
    const bool halfDefined = f.baseline && f.minimum && *f.baseline > *f.minimum;
    const double half = halfDefined ? *f.minimum + (*f.baseline - *f.minimum) / 2.0 : 0.0;
    double area = 0.0;
    for (int i = release; i < n && t(i) <= f.release + options.recoverySeconds; ++i) {
        const auto v = sto2(i);
        if (!v) continue;
        const double since = t(i) - f.release;
        if (since <= options.reperfusionSeconds) reperfusion.add(since / 60.0, *v);
        if (!f.peak || *v > *f.peak) {
            f.peak = *v;
            f.timeToPeak = since;
        }
        if (halfDefined && !f.timeToHalfRecovery && *v >= half) f.timeToHalfRecovery = since;
        if (f.baseline) {
            if (!f.timeToBaseline && *v >= *f.baseline) f.timeToBaseline = since;
            area += std::max(0.0, *v - *f.baseline) * iv;
        }
    }
    f.reperfusionSlope = reperfusion.slope();
    if (f.baseline && f.peak) f.hyperaemicArea = area;
    // A figure that is not a finite number was not measurable: it is empty, never shown as inf or nan.
    for (std::optional<double>* v : {&f.baseline, &f.desaturationSlope, &f.desaturationSlopeWhole, &f.minimum,
                                     &f.minimumTime, &f.reperfusionSlope, &f.peak, &f.timeToPeak,
                                     &f.timeToHalfRecovery, &f.timeToBaseline, &f.hyperaemicArea})
        if (*v && !std::isfinite(**v)) v->reset();
    return f;
}

namespace {

void put(std::string& out, double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void field(std::string& out, const std::optional<double>& v, int decimals) {
    out += '\t';
    if (v && std::isfinite(*v)) put(out, *v, decimals);
}

int decimalsOf(int q) { return q == kStO2 ? 3 : 5; }

} // namespace

std::string segmentsTsv(const std::vector<SegmentFigures>& segments) {
    std::string out = "CH\tSEGMENT\tFROM\tTO\tSTART[s]\tEND[s]\tDURATION[s]\tSAMPLES\tVALID\tGAPS\tERRORS\tOFFSCALE";
    for (int q = 0; q < kQuantityCount; ++q)
        for (const char* what : {"MEAN", "MIN", "MAX", "END", "CHANGE"})
            out += std::string("\t") + quantityName(q) + "_" + what + "[" + quantityUnit(q) + "]";
    out += "\tStO2_SLOPE[%/min]\tBELOW_TIME[s]\tBELOW_AREA[%min]\tRECEIVED[%]\tLOST[s]\n";
    for (const SegmentFigures& f : segments) {
        out += "CH" + std::to_string(f.channel + 1) + "\t" + std::to_string(f.number) + "\t" + cleanName(f.from) +
               "\t" + cleanName(f.to);
        field(out, f.start, 3);
        field(out, f.end, 3);
        field(out, f.duration(), 3);
        for (int count : {f.samples, f.valid, f.gaps, f.errors, f.offScale}) out += "\t" + std::to_string(count);
        for (int q = 0; q < kQuantityCount; ++q) {
            const QuantityFigures& x = f.q[static_cast<std::size_t>(q)];
            for (const auto& v : {x.mean, x.min, x.max, x.end, x.change}) field(out, v, decimalsOf(q));
        }
        field(out, f.sto2Slope, 4);
        field(out, f.timeBelow, 3);
        field(out, f.areaBelow, 3);
        field(out, f.receivedPercent(), 2);
        field(out, f.lostSeconds, 3);
        out += '\n';
    }
    return out;
}

std::string occlusionTsv(const OcclusionFigures& f) {
    std::string out = "CH\tFIGURE\tVALUE\n";
    const std::string ch = "CH" + std::to_string(f.channel + 1);
    auto line = [&](const char* name, const std::optional<double>& v, int decimals) {
        out += ch + "\t" + name;
        field(out, v, decimals);
        out += '\n';
    };
    line("INFLATION[s]", f.inflation, 3);
    line("RELEASE[s]", f.release, 3);
    line("BASELINE[%]", f.baseline, 3);
    line("DESATURATION_SLOPE[%/min]", f.desaturationSlope, 4);
    line("DESATURATION_SLOPE_WHOLE[%/min]", f.desaturationSlopeWhole, 4);
    line("MINIMUM[%]", f.minimum, 3);
    line("MINIMUM_AFTER_INFLATION[s]", f.minimumTime, 3);
    line("REPERFUSION_SLOPE[%/min]", f.reperfusionSlope, 4);
    line("PEAK[%]", f.peak, 3);
    line("TIME_TO_PEAK[s]", f.timeToPeak, 3);
    line("TIME_TO_HALF_RECOVERY[s]", f.timeToHalfRecovery, 3);
    line("TIME_TO_BASELINE[s]", f.timeToBaseline, 3);
    line("HYPERAEMIC_AREA[%s]", f.hyperaemicArea, 2);
    return out;
}

} // namespace mirava::analysis
