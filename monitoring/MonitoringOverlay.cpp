/*
 * Turns what a Monitor has found into horizontal lines of a GraphScene, for the scrolling view and
 * for the whole-record view. Both entry points read the monitor's baseline marks or episodes by
 * sample index, convert them to pixels and leave monitor and record untouched. The scrolling view
 * clips through a shared helper and also reorders the scene's items, so it has to run once the
 * frame and traces are in. The whole-record view maps samples by time scale and only appends.
 */
#include "monitoring/MonitoringOverlay.h"

#include "graph/WholeViewLayout.h"

#include <algorithm>
#include <climits>

namespace mirava::monitoring {

namespace {

/// A horizontal line over samples a..b (clipped to the view), or nothing when none of it shows.
void span(const GraphGeometry& g, int start, int a, int b, int y, Rgb c, int pen, GraphScene& out) {
    const int last = start + g.visibleCount - 1;
    // Has to be taken before a is clamped: only a line that started left of the view is shifted by
    // half the pen.
    const bool cut = a < start;
    a = std::max(a, start);
    b = std::min(b, last);
    if (a > b) return;
    // A wide pen's square cap would reach past the left frame.
    const int xa = g.sampleX(a - start) + (cut ? pen / 2 : 0);
    // A band of one sample still shows a little.
    const int xb = a == b ? xa + 1 : g.sampleX(b - start);
    out.line(xa, y, xb, y, c, pen);
}

} // namespace

void addMonitoringOverlay(const Monitor& monitor, const MeasurementRecord& record, const GraphGeometry& g,
                          int start, const std::array<Rgb, 2>& sto2Colours, GraphScene& out) {
    if (record.sensorCheck || record.recordLength == 0 || g.visibleCount <= 0) return;
    const int last = start + g.visibleCount - 1;
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const auto& marks = monitor.baselineMarks(ch);
        const Rgb colour = sto2Colours[static_cast<std::size_t>(ch)];
        for (std::size_t m = 0; m < marks.size(); ++m) {
            // A clearing mark draws nothing itself, but as the next mark it still ends the line
            // before it.
            if (!marks[m].percent) continue;
            const int from = std::max(marks[m].sample, start);
            const int to = m + 1 < marks.size() ? marks[m + 1].sample : INT_MAX;
            const int y = g.sto2Y(*marks[m].percent / 100.0);
            // Starting on a multiple of 8 samples ties the dashes to the record, not to the view.
            // With start 10 and a mark at 3, from is 10 and d starts at 8, so the first dash is
            // cut to 10..12 and the next is 16..20.
            for (int d = from - from % (2 * kDashSamples); d <= last && d < to; d += 2 * kDashSamples) {
                const int a = std::max(d, from), b = std::min({d + kDashSamples, to, last});
                if (a < b) span(g, start, a, b, y, colour, 1, out);
            }
        }
    }
    // The bands under everything but the frame: appended, then turned in after the frame's items.
    const std::size_t before = out.items.size();
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const ChannelMonitor& c = monitor.channel(ch);
        for (const Episode& e : c.episodes())
            span(g, start, e.onsetSample, e.open ? c.lastSample() : e.endSample, bandY(g, ch), kAlarmColour,
                 kBandPen, out);
    }
    const auto at = static_cast<std::ptrdiff_t>(std::min(out.frameItems, before));
    // With 5 frame items, 20 items before and 2 bands, the bands move to indexes 5 and 6 and the
    // old items 5..19 follow in unchanged order, the dashes among them.
    std::rotate(out.items.begin() + at, out.items.begin() + static_cast<std::ptrdiff_t>(before), out.items.end());
}

void addWholeViewBands(const Monitor& monitor, const MeasurementRecord& record, const GraphGeometry& g,
                       int length, GraphScene& out) {
    if (record.sensorCheck || record.recordLength == 0 || length <= 0 || g.plotWidth <= 0) return;
    const int ms = record.intervalMs();
    // This local hides the span() helper, so the bands below are clipped here and drawn directly.
    const std::uint32_t span = WholeViewLayout::timeSpan(length, g.plotWidth, ms);
    if (span == 0) return;
    const auto xOf = [&](int i) { return g.x0 + WholeViewLayout::sampleOffset(i, g.plotWidth, ms, span); };
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const ChannelMonitor& c = monitor.channel(ch);
        for (const Episode& e : c.episodes()) {
            const int a = std::max(e.onsetSample, 0);
            // An open episode reaches to the newest sample fed, so its band grows as samples
            // arrive.
            const int b = std::min(e.open ? c.lastSample() : e.endSample, length - 1);
            if (a > b) continue;
            // A wide pen's square cap would reach past the frame.
            const int xa = std::max(xOf(a), g.x0 + kBandPen / 2);
            // The widening to one pixel comes first and the right inset last, so the inset wins
            // near the frame.
            const int xb = std::min(std::max(xOf(b), xa + 1), g.x1 - kBandPen / 2);
            if (xb < xa) continue;
            out.line(xa, bandY(g, ch), xb, bandY(g, ch), kAlarmColour, kBandPen);
        }
    }
}

} // namespace mirava::monitoring
