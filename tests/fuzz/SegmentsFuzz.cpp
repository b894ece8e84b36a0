// Arbitrary bytes as a measurement file; every record the reader loads goes through the segment
// analysis and the occlusion test as the analysis window and --segments take it. Whatever the file
// holds: every figure is a finite number or empty; each channel's segments follow one another in
// sample order from its first sample to its last and add up to the whole record; the table has one
// line per segment, each with the header's number of fields; the occlusion test between any two of
// a channel's marks gives finite figures in its windows or nothing.
// Input: one byte of options, the user event labels (separated by 0x01, ended by 0x00), the file.
#include "analysis/SegmentAnalysis.h"
#include "fileformat/MeasurementFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace mirava;
using namespace mirava::analysis;

namespace {

bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

bool finite(const SegmentFigures& f) {
    if (!std::isfinite(f.start) || !std::isfinite(f.end) || !std::isfinite(f.lostSeconds) ||
        !std::isfinite(f.receivedPercent()))
        return false;
    for (const QuantityFigures& q : f.q)
        for (const auto& v : {q.mean, q.min, q.max, q.end, q.change})
            if (!finite(v)) return false;
    return finite(f.sto2Slope) && finite(f.timeBelow) && finite(f.areaBelow);
}

bool sound(const SegmentFigures& f) {
    if (f.firstIndex < 0 || f.endIndex <= f.firstIndex || f.samples != f.endIndex - f.firstIndex) return false;
    if (f.valid < 0 || f.errors < 0 || f.offScale < 0 || f.gaps < 0 || f.valid + f.errors + f.offScale > f.samples)
        return false;
    if (f.end < f.start || f.linesReceived < 0 || f.linesReceived > f.linesExpected) return false;
    const auto& s = f.q[kStO2];
    if (s.min && s.max && (*s.min > *s.max || (s.mean && (*s.mean < *s.min - 1e-6 || *s.mean > *s.max + 1e-6))))
        return false;
    return (f.valid == 0) == !s.mean;
}

bool finite(const OcclusionFigures& o) {
    if (!std::isfinite(o.inflation) || !std::isfinite(o.release) || o.release <= o.inflation) return false;
    for (const auto& v : {o.baseline, o.desaturationSlope, o.desaturationSlopeWhole, o.minimum, o.minimumTime,
                          o.reperfusionSlope, o.peak, o.timeToPeak, o.timeToHalfRecovery, o.timeToBaseline,
                          o.hyperaemicArea})
        if (!finite(v)) return false;
    return true;
}

std::size_t count(std::string_view text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static MeasurementRecord r;
    const std::uint8_t opts = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    AnalysisOptions options;
    if (const std::size_t end = rest.find('\0'); end != std::string_view::npos) {
        std::string_view labels = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        while (!labels.empty()) {
            const std::size_t cut = std::min(labels.find('\x01'), labels.size());
            options.userEventLabels.emplace_back(labels.substr(0, cut));
            labels.remove_prefix(std::min(cut + 1, labels.size()));
        }
    }
    if (opts & 1) options.lowSto2Limit = (opts >> 1 & 7) * 15.0;
    if (opts & 0x10) options.channelLowSto2Limit[1] = 55.5;
    options.edgeSeconds = (opts & 0x20) ? 0.5 : 10.0;

    if (MeasurementFileReader::read(r, LineReader::fromMemory(rest)) != MeasurementFileReader::Result::Loaded) return 0;

    const std::vector<SegmentFigures> segments = segmentFigures(r, options);
    // Per channel: the whole record, then its segments in order over the same samples.
    std::size_t k = 0;
    for (int ch = 0; ch < r.channelCount; ++ch) {
        const int n = r.sampleCount[static_cast<std::size_t>(ch)];
        if (n == 0) continue;
        if (k >= segments.size()) __builtin_trap();
        const SegmentFigures& whole = segments[k++];
        if (whole.channel != ch || whole.number != 0 || whole.firstIndex != 0 || whole.endIndex != n ||
            !sound(whole) || !finite(whole))
            __builtin_trap();
        int next = 0, samples = 0, valid = 0, number = 1;
        double time = whole.start;
        for (; k < segments.size() && segments[k].channel == ch; ++k, ++number) {
            const SegmentFigures& f = segments[k];
            if (f.number != number || f.firstIndex != next || f.start < time || !sound(f) || !finite(f))
                __builtin_trap();
            next = f.endIndex;
            time = f.end;
            samples += f.samples;
            valid += f.valid;
        }
        if (number > 1 && (next != n || samples != whole.samples || valid != whole.valid || time != whole.end))
            __builtin_trap();
        // The occlusion test between consecutive marks and between the first and the last.
        const std::vector<Mark> marks = channelMarks(r, ch, options);
        for (std::size_t m = 0; m < marks.size(); ++m) {
            const int a = marks[m].index;
            for (const int b : {m + 1 < marks.size() ? marks[m + 1].index : n - 1, marks.back().index}) {
                const auto o = occlusionFigures(r, ch, a, b);
                if (o && (o->channel != ch || !finite(*o))) __builtin_trap();
                if (o && count(occlusionTsv(*o), '\n') < 2) __builtin_trap();
            }
        }
    }
    if (k != segments.size()) __builtin_trap();

    const std::string table = segmentsTsv(segments);
    const std::size_t header = table.find('\n');
    if (header == std::string::npos || count(table, '\n') != segments.size() + 1 || table.back() != '\n')
        __builtin_trap();
    const std::size_t fields = count(std::string_view(table).substr(0, header), '\t');
    for (std::size_t at = header + 1; at < table.size();) {
        const std::size_t end = table.find('\n', at);
        if (count(std::string_view(table).substr(at, end - at), '\t') != fields) __builtin_trap();
        at = end + 1;
    }
    return 0;
}
