#include "analysis/SegmentAnalysis.h"

#include "record/IndexTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace mirava::analysis {

namespace {

// The empty block a measurement file loads where a channel had no sample: every value 0.
bool emptyBlock(const SampleRecord& s) {
    return s.batt == 0.0f && s.OXHb == 0.0f && s.DXHb == 0.0f && s.TOHb == 0.0f && s.StO2 == 0.0f &&
           s.AccX == 0.0f && s.AccY == 0.0f && s.AccZ == 0.0f && s.GyrX == 0.0f && s.GyrY == 0.0f &&
           s.GyrZ == 0.0f && s.flags == 0;
}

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
    std::optional<double> slope() const {
        if (n < 2 || !(vx > 0.0)) return std::nullopt;
        return cxy / vx;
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
    if (emptyBlock(s)) return SampleFault::Gap;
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
    const auto samples = record.samples(ch);
    std::vector<std::int32_t> seq(samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n)
        seq[n] = n == 0 ? 0 : seq[n - 1] + static_cast<std::uint8_t>(samples[n].counter - samples[n - 1].counter);
    return seq;
}

std::vector<Mark> channelMarks(const MeasurementRecord& record, int ch, const AnalysisOptions& options) {
    const int n = record.sampleCount[static_cast<std::size_t>(ch)];
    std::vector<std::pair<int, std::string>> all;
    auto collect = [&](const EventList& list, const char* kind, bool labelled) {
        for (std::size_t j = 0; j < list.size() && list[j] >= 0; ++j) {
            if (list[j] >= n) continue;
            std::string name;
            if (labelled && j < options.userEventLabels.size()) name = cleanName(options.userEventLabels[j]);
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

SegmentFigures spanFigures(const MeasurementRecord& record, int ch, const std::vector<std::int32_t>& seq, int first,
                           int endIndex, double endTime, const AnalysisOptions& options) {
    const auto samples = record.samples(ch);
    const double iv = intervalSeconds(record);
    SegmentFigures f;
    f.channel = ch;
    f.firstIndex = first;
    f.endIndex = endIndex;
    f.start = seq[static_cast<std::size_t>(first)] * iv;
    f.end = endTime;
    const double edge = options.edgeSeconds;
    const bool edges = f.duration() >= 2.0 * edge;
    // A segment runs up to the mark that closes it, which belongs to the next segment; the last one
    // runs up to and including its last sample.
    const bool lastSegment = endIndex >= record.sampleCount[static_cast<std::size_t>(ch)];

    std::array<Mean, kQuantityCount> mean, head, tail;
    std::array<double, kQuantityCount> lo, hi, last;
    lo.fill(std::numeric_limits<double>::infinity());
    hi.fill(-std::numeric_limits<double>::infinity());
    last.fill(0.0);
    Regression slope;
    double below = 0.0, area = 0.0;

    for (int i = first; i < endIndex; ++i) {
        const SampleRecord& s = samples[static_cast<std::size_t>(i)];
        ++f.samples;
        if (i > first) {
            const int holes = seq[static_cast<std::size_t>(i)] - seq[static_cast<std::size_t>(i) - 1] - 1;
            if (holes > 0) f.gaps += holes;
        }
        switch (analysisSampleFault(s)) {
        case SampleFault::Gap: ++f.gaps; continue;
        case SampleFault::Error: ++f.errors; continue;
        case SampleFault::OffScale: ++f.offScale; continue;
        case SampleFault::None: break;
        }
        ++f.valid;
        const double t = seq[static_cast<std::size_t>(i)] * iv;
        for (int q = 0; q < kQuantityCount; ++q) {
            if (!has(s, q)) continue;
            const double v = value(s, q);
            const auto k = static_cast<std::size_t>(q);
            mean[k].add(v);
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
            last[k] = v;
            if (t < f.start + edge) head[k].add(v);
            if (lastSegment ? t > f.end - edge : t >= f.end - edge) tail[k].add(v);
        }
        const double sto2 = value(s, kStO2);
        slope.add((t - f.start) / 60.0, sto2);
        if (options.lowSto2Limit && sto2 < *options.lowSto2Limit) {
            below += iv;
            area += (*options.lowSto2Limit - sto2) * iv;
        }
    }
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        QuantityFigures& out = f.q[k];
        out.mean = mean[k].get();
        if (!out.mean) continue;
        out.min = lo[k];
        out.max = hi[k];
        out.end = last[k];
        if (edges && head[k].n > 0 && tail[k].n > 0) out.change = *tail[k].get() - *head[k].get();
    }
    f.sto2Slope = slope.slope();
    if (options.lowSto2Limit && f.valid > 0) {
        f.timeBelow = below;
        f.areaBelow = area;
    }
    return f;
}

std::vector<SegmentFigures> segmentFigures(const MeasurementRecord& record, const AnalysisOptions& options) {
    std::vector<SegmentFigures> out;
    if (record.sensorCheck) return out;
    const double iv = intervalSeconds(record);
    for (int ch = 0; ch < std::min(record.channelCount, kMaxChannels); ++ch) {
        const int n = record.sampleCount[static_cast<std::size_t>(ch)];
        if (n <= 0) continue;
        const std::vector<std::int32_t> seq = unwrappedSequence(record, ch);
        const double lastTime = seq.back() * iv;
        SegmentFigures whole = spanFigures(record, ch, seq, 0, n, lastTime, options);
        whole.from = "START";
        whole.to = "END";
        out.push_back(std::move(whole));

        // Without marks the whole record is the one segment.
        const std::vector<Mark> marks = channelMarks(record, ch, options);
        if (marks.empty()) continue;
        std::vector<int> bounds{0};
        for (const Mark& m : marks)
            if (m.index > 0) bounds.push_back(m.index);
        bounds.push_back(n);
        auto nameAt = [&marks](int index, const char* none) {
            for (const Mark& m : marks)
                if (m.index == index) return m.name;
            return std::string(none);
        };
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const int a = bounds[k], b = bounds[k + 1];
            const double endTime = b < n ? seq[static_cast<std::size_t>(b)] * iv : lastTime;
            SegmentFigures f = spanFigures(record, ch, seq, a, b, endTime, options);
            f.number = static_cast<int>(k) + 1;
            f.from = nameAt(a, "START");
            f.to = b < n ? nameAt(b, "END") : "END";
            out.push_back(std::move(f));
        }
    }
    return out;
}

std::optional<OcclusionFigures> occlusionFigures(const MeasurementRecord& record, int ch, int inflation, int release,
                                                 const OcclusionOptions& options) {
    if (ch < 0 || ch >= std::min(record.channelCount, kMaxChannels) || record.sensorCheck) return std::nullopt;
    const int n = record.sampleCount[static_cast<std::size_t>(ch)];
    if (inflation < 0 || release <= inflation || release >= n) return std::nullopt;
    const auto samples = record.samples(ch);
    const std::vector<std::int32_t> seq = unwrappedSequence(record, ch);
    const double iv = intervalSeconds(record);
    auto t = [&](int i) { return seq[static_cast<std::size_t>(i)] * iv; };
    auto sto2 = [&](int i) -> std::optional<double> {
        const SampleRecord& s = samples[static_cast<std::size_t>(i)];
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
    out += "\tStO2_SLOPE[%/min]\tBELOW_TIME[s]\tBELOW_AREA[%s]\n";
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
        field(out, f.areaBelow, 2);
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
