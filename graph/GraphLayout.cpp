/*
 * Turns a record, the display options and a view into a GraphScene of lines, texts and polylines
 * in pixels. layoutScrollingView runs the whole path: geometry, frame and scale labels, time
 * lines, traces, events and the selected sample. The helpers append to the scene and share the
 * GraphGeometry computed at the start; text sizes come from m_metrics. Time lines must come before
 * events, because they leave the spans of their labels in the scene and the event labels are
 * placed around them.
 */
#include "graph/GraphLayout.h"

#include "graph/MovingAverage.h"
#include "graph/PanelText.h"
#include "graph/TimeGrid.h"
#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace mirava {

namespace {

constexpr int kAveCount = 6;
constexpr int kAmpCount = 5;
constexpr int kDataCount = 3;
constexpr int kSensorCount = 3;
constexpr int kSensorNone = 0;
constexpr int kSensorAcc = 1;
constexpr int kLabelInset = 5;
constexpr int kTracePen = 2;

// The result is cut at 31 characters, which is ample for the scale numbers formatted here.
std::string format(const char* fmt, auto... args) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Sensor check mode hides the motion plot whatever sensor is chosen. The geometry is built from
// this answer, so the later steps only ask g.motion.
bool motionShown(const MeasurementRecord& r, const GraphOptions& o) {
    return !r.sensorCheck && GraphOptions::limitIndex(o.sensorIndex, kSensorCount) != kSensorNone;
}

// Full range of the motion plot: 2..16 G or 125..2000 deg/s.
int motionRange(const MeasurementRecord& r, int sensorIndex) {
    // The clamp keeps an out-of-range index in a record from reading past the table.
    if (sensorIndex == kSensorAcc)
        return kAccRangeG[static_cast<std::size_t>(std::clamp(r.accRangeIndex, 0, kAccRangeCount - 1))];
    // Every sensor index but 1 ends here, also 0; layoutScrollingView calls the motion methods
    // only with g.motion set, when the index is 1 or 2.
    return kGyrRangeDps[static_cast<std::size_t>(std::clamp(r.gyrRangeIndex, 0, kGyrRangeCount - 1))];
}

// One trace of n points at samples 0 .. n - 1 of the view, broken where a point is missing
// (pointAt(i) gives its y, or nothing): each run of present points is a polyline of its own. A run
// of one point beside a missing one (missingBefore: the point before the view's first) is drawn as
// a dot, so a lone valid sample stays visible. Whether a point is present depends only on the
// samples up to it, so a view that gained samples draws the same pixels where it overlaps the old.
template <class PointAt>
void addBrokenTrace(GraphScene& out, const GraphGeometry& g, Rgb colour, int n, bool missingBefore,
                    PointAt pointAt) {
    bool open = false;
    bool runAfterGap = false;
    bool previousMissing = missingBefore;
    int runLength = 0;
    // Ends the current run, if there is one. With samples 0, 2, 4 and 5 present and 1 and 3
    // missing, samples 0 and 2 become dots and 4 to 5 a line.
    const auto closeRun = [&](bool gapAfter) {
        if (open && runLength == 1 && (runAfterGap || gapAfter)) {
            // Taken as a copy, since appending can move the storage of the points. Doubling the
            // point gives the polyline a second vertex at the same place, which makes the dot.
            const ScenePoint p = out.points.back();
            out.point(p.x, p.y);
        }
        open = false;
    };
    for (int i = 0; i < n; ++i) {
        // Called exactly once for each sample, in rising order. The averaging in addTraces counts
        // on this, because it moves its window one step per call.
        const std::optional<int> y = pointAt(i);
        if (!y) {
            closeRun(true);
            previousMissing = true;
            continue;
        }
        if (!open) {
            out.beginPolyline(colour, kTracePen);
            open = true;
            // Remembered from the start of the run, because previousMissing is already false again
            // when the run is closed.
            runAfterGap = previousMissing;
            runLength = 0;
        }
        out.point(g.sampleX(i), *y);
        ++runLength;
        previousMissing = false;
    }
    // No gap is reported at the end of the view: the sample that follows is not looked at, so a
    // last lone point becomes a dot only when a gap came before it.
    closeRun(false);
}

} // namespace

// An index of -1 becomes 0, and 7 with a count of 5 becomes 4. The count must be at least 1, or
// the clamp has no valid range.
int GraphOptions::limitIndex(int index, int count) {
    return std::clamp(index, 0, count - 1);
}

GraphGeometry GraphLayout::geometry(const MeasurementRecord& record, const GraphOptions& options, int width,
                                    int height) const {
    // The text height goes into the vertical margins because titles, time labels and event letters
    // stand in them.
    return GraphGeometry(width, height, m_metrics.height(), motionShown(record, options));
}

void GraphLayout::layoutScrollingView(const MeasurementRecord& record, const GraphOptions& options,
                                      const GraphView& view, int width, int height, GraphScene& out) const {
    out.clear();
    const GraphGeometry g = geometry(record, options, width, height);
    out.visibleCount = g.visibleCount;
    // A live view that was scrolled back is laid out like a stored record, from the scroll bar's
    // position.
    const bool following = view.live && !view.liveScrollBack;
    const int start = GraphGeometry::viewStart(following, record.recordLength, g.visibleCount,
                                               view.scrollBarVisible, view.scrollBarPosition);
    out.viewStart = start;

    addUpperGrid(g, false, out);
    addUpperLabels(record, options, g, out);
    if (g.motion) addMotionFrame(record, options, g, out);
    // The items so far do not depend on where the view starts; time lines, traces and events come
    // after this count.
    out.frameItems = out.items.size();

    // Set before the return below, so that an empty record has its time label too.
    out.timeLabel = timegrid::timeLabelText(record, view.live ? view.liveTick : 0.0);
    if (record.recordLength == 0) return;

    const int step = timegrid::gridStepSamples(record.rateIndex);
    // While following, the time lines carry no texts. No label spans arise then, and the event
    // letters keep their place below the plot.
    const bool labelled = !following;
    // Sample number and x advance together, at 2 pixels per sample: a step of 50 samples is 100
    // pixels. The loop stops before x1, where the frame already has its line.
    for (int n = timegrid::firstGridSample(start, step), x = g.sampleX(n - start); x < g.x1;
         n += step, x += GraphGeometry::kPixelsPerSample * step)
        addTimeLine(record, options, g, x, timegrid::elapsedSecondsAt(record.rateIndex, n), labelled, out);

    addTraces(record, options, g, start, out);
    if (g.motion) addMotionTraces(record, options, g, start, out);
    // Sensor check mode shows neither events nor a selection.
    if (record.sensorCheck) return;
    addEvents(record, g, start, out);

    const int sel = view.selectedSample;
    if (!view.live && sel != -1) {
        const int d = sel - start;
        // A selection exactly at the view start is not marked: the line would sit on the frame.
        if (d > 0 && d < g.visibleCount) out.line(g.sampleX(d), g.y0, g.sampleX(d), g.y1, colour::kLime);
    }
}

void GraphLayout::addUpperGrid(const GraphGeometry& g, bool midDark, GraphScene& out) const {
    for (int k = 0; k <= 4; ++k) {
        const bool dark = k == 0 || k == 4 || (midDark && k == 2);
        out.line(g.x0, g.gridY(k), g.x1, g.gridY(k), dark ? colour::kDarkGrey : colour::kSilver);
    }
    out.line(g.x0, g.y0, g.x0, g.y1, colour::kDarkGrey);
    out.line(g.x1, g.y0, g.x1, g.y1, colour::kDarkGrey);
}

// Must match the titles that addUpperLabels draws, including the 10 pixels between "20mm" and
// "30mm": addTimeLine uses this width to keep clock times off them.
int GraphLayout::leftTitleWidth(const MeasurementRecord& record) const {
    if (record.sensorCheck) return m_metrics.width("20mm") + 10 + m_metrics.width("30mm");
    return m_metrics.width("STO2[%]");
}

// Sensor check mode has no title on the right, so clock times may come closer to that edge.
int GraphLayout::rightTitleWidth(const MeasurementRecord& record, const GraphOptions& options) const {
    return record.sensorCheck ? 0 : m_metrics.width(options.hbTitle);
}

void GraphLayout::addUpperLabels(const MeasurementRecord& record, const GraphOptions& options,
                                 const GraphGeometry& g, GraphScene& out) const {
    const int th = m_metrics.height();
    const int titleY = g.y0 - th - 1;
    // Each number stands just above its grid line. With y0 = 20, upperHeight = 200 and a text
    // height of 12, the first starts at 57 and ends one free row above the line at 70.
    const std::array<int, 3> ys = {g.y0 + g.upperHeight / 4 - th - 1, g.y0 + g.upperHeight / 2 - th - 1,
                                   g.y1 - g.upperHeight / 4 - th - 1};
    auto right = [&](int y, std::string t) {
        const int x = g.x1 - m_metrics.width(t) - kLabelInset;
        out.text(x, y, colour::kSilver, std::move(t));
    };
    auto left = [&](const char* l1, const char* l2, const char* l3) {
        out.text(g.x0 + kLabelInset, ys[0], colour::kSilver, l1);
        out.text(g.x0 + kLabelInset, ys[1], colour::kSilver, l2);
        out.text(g.x0 + kLabelInset, ys[2], colour::kSilver, l3);
    };
    if (record.sensorCheck) {
        out.text(g.x0, titleY, colour::kRed, "20mm");
        out.text(g.x0 + m_metrics.width("20mm") + 10, titleY, colour::kBlue, "30mm");
        // Quarter steps of the raw scale, whose top is 60000 as in GraphGeometry::rawY.
        left("45000", "30000", "15000");
        return;
    }
    const int amp = GraphOptions::limitIndex(options.ampIndex, kAmpCount);
    const double c = GraphGeometry::hbScale(amp);
    // The factor c runs 4, 2, 1, 0.5, 0.25 over the five indices. The first three give labels such
    // as 0.8 and 0.4; the last gives 0.050 and 0.025, which one decimal could not show.
    const int decimals = amp <= 2 ? 1 : 3;
    out.text(g.x1 - m_metrics.width(options.hbTitle), titleY, options.hbTitleColour, options.hbTitle);
    // The haemoglobin scale runs from 0.3c at the top to -0.1c at the bottom, so the three inner
    // grid lines stand for 0.2c, 0.1c and 0. A change to GraphGeometry::hbY must be followed here.
    right(ys[0], format("%*.*f", decimals + 2, decimals, 0.2 * c));
    right(ys[1], format("%*.*f", decimals + 2, decimals, 0.1 * c));
    right(ys[2], "0.0");
    out.text(g.x0, titleY, options.sto2TitleColour, "STO2[%]");
    left("75", "50", "25");
}

void GraphLayout::addMotionFrame(const MeasurementRecord& record, const GraphOptions& options,
                                 const GraphGeometry& g, GraphScene& out) const {
    for (int k = 0; k <= 4; ++k)
        out.line(g.x0, g.motionGridY(k), g.x1, g.motionGridY(k),
                 k % 2 == 0 ? colour::kDarkGrey : colour::kSilver);
    out.line(g.x0, g.y2, g.x0, g.y3, colour::kDarkGrey);
    out.line(g.x1, g.y2, g.x1, g.y3, colour::kDarkGrey);

    const int sensor = GraphOptions::limitIndex(options.sensorIndex, kSensorCount);
    // The lines a quarter from the top and bottom stand for plus and minus half the range, as zero
    // lies in the middle. For 125 the integer half is 62, and 62 * 2 differs from 125, so the
    // label becomes "+62.5".
    const int half = motionRange(record, sensor) / 2;
    // 125 deg/s is the one range whose half is not whole.
    const bool fractional = sensor != kSensorAcc && half * 2 != motionRange(record, sensor);
    const std::string plus = fractional ? format("+%d.5", half) : format("+%d", half);
    const std::string minus = fractional ? format("-%d.5", half) : format("-%d", half);
    const int th = m_metrics.height();
    out.text(g.x1 - m_metrics.width(plus) - kLabelInset, g.y2 + g.motionHeight / 4 - th - 1, colour::kSilver,
             plus);
    out.text(g.x1 - m_metrics.width(minus) - kLabelInset, g.y3 - g.motionHeight / 4 - th - 1, colour::kSilver,
             minus);

    // The axis letters, in the colours of their traces, and the unit share the row just below the
    // motion plot.
    const int ly = g.y3 + 1;
    int x = g.x0;
    for (auto [t, c] : {std::pair{"[X]", colour::kRed}, {"[Y]", colour::kBlue}, {"[Z]", colour::kGreen}}) {
        out.text(x, ly, c, t);
        x += m_metrics.width(t);
    }
    const char* unit = sensor == kSensorAcc ? "[G]" : "[deg/s]";
    out.text(g.x1 - m_metrics.width(unit), ly, colour::kSilver, unit);
}

void GraphLayout::addTimeLine(const MeasurementRecord& record, const GraphOptions& options,
                              const GraphGeometry& g, int x, std::int64_t seconds, bool labelled,
                              GraphScene& out) const {
    out.line(x, g.y0, x, g.y1, colour::kSilver);
    if (g.motion) out.line(x, g.y2, x, g.y3, colour::kSilver);
    if (!labelled) return;
    std::string elapsed = timegrid::elapsedText(seconds);
    const int w = m_metrics.width(elapsed);
    const int h = w / 2;
    // The centred text must lie strictly between the frames, or the line gets neither elapsed nor
    // clock time. With x0 = 20 and a text 40 wide, x = 40 stays bare and x = 41 is labelled.
    if (!(h < x - g.x0 && h < g.x1 - x)) return;
    // Kept for addEventMarkLabel, which moves event letters and names away from these spans.
    out.timeLabelSpans.emplace_back(x - h, x - h + w);
    out.text(x - h, g.y1 + 1, colour::kSilver, std::move(elapsed));
    const auto ch = static_cast<std::size_t>(record.emphasised);
    std::string clock = timegrid::clockText(addMilliseconds(record.startTime[ch], seconds * 1000));
    // The clock time shares its row with the titles, so it needs room for half its width beyond
    // them on both sides. Near the edges a line can have an elapsed time alone.
    const int h2 = m_metrics.width(clock) / 2;
    if (leftTitleWidth(record) + h2 < x - g.x0 && rightTitleWidth(record, options) + h2 < g.x1 - x)
        out.text(x - h2, g.y0 - m_metrics.height() - 1, colour::kSilver, std::move(clock));
}

void GraphLayout::addEventMark(const GraphGeometry& g, int x, GraphScene& out, Mark mark) const {
    addEventMarkLines(g, x, out, mark);
    // The empty name ends the labelling after the letter; 1 << 30 stands for no next mark.
    addEventMarkLabel(g, x, out, {}, 1 << 30, mark);
}

void GraphLayout::addEventMarkLines(const GraphGeometry& g, int x, GraphScene& out, Mark mark) const {
    out.line(x, g.y0, x, g.y1, markColour(mark));
    if (g.motion) out.line(x, g.y2, x, g.y3, markColour(mark));
}

void GraphLayout::addEventMarkLabel(const GraphGeometry& g, int x, GraphScene& out, std::string_view name,
                                    int roomRight, Mark mark) const {
    // Below the plot, centred on its line, beside the time labels; where it would run into one, just
    // inside the plot, to the right of its line (centred there, the line would strike it through).
    // Three pixels apart at least: an "E" and a time closer than that read as one.
    constexpr int kGap = 3;
    const int half = mark == Mark::Sensor ? m_sensorHalfWidth : m_eventHalfWidth;
    const int left = x - half;
    const int right = left + 2 * half + 1;
    // With half = 4 and x = 100 the letter takes 96 to 105. A time label starting at 108 still
    // clashes, one starting at 109 does not.
    const bool clash = std::any_of(out.timeLabelSpans.begin(), out.timeLabelSpans.end(), [&](const auto& span) {
        return left <= span.second + kGap && span.first <= right + kGap;
    });
    const int y = clash ? g.y1 - m_metrics.height() - 1 : g.y1 + 1;
    const int eLeft = clash ? x + 2 : left;
    out.text(eLeft, y, markColour(mark), markLetter(mark));
    if (name.empty()) return;
    // The label goes right of its "E", never into the next mark or past the plot. Below the plot it
    // stops before the next time label; where it does not fit there whole, it stands just inside
    // the plot (no labels there) beside the mark's line.
    const int from = clash ? eLeft + m_metrics.width(markLetter(mark)) + 1 : right + 1;
    // A label keeps clear of the right frame even when no other mark follows.
    const int to = std::min(roomRight, g.x1 - 1);
    int labelY = y;
    // Only time labels that end at or after the start of the name limit it; two pixels stay free
    // before the nearest one.
    int below = to;
    if (!clash)
        for (const auto& span : out.timeLabelSpans)
            if (span.second >= from) below = std::min(below, span.first - 2);
    int room = clash ? to : below;
    // With from = 110 and a time label starting at 150, 38 pixels are left below the plot. A name
    // 50 wide moves inside the plot, where only the next mark and the frame limit it.
    if (!clash && m_metrics.width(name) > below - from) {
        labelY = g.y1 - m_metrics.height() - 1;
        room = to;
    }
    std::string text = shortened(name, room - from);
    if (text.empty()) return;
    const int w = m_metrics.width(text);
    // The rectangle covers the text as drawn, but the full name is stored with it, so a shortened
    // label can still be resolved.
    out.eventLabels.push_back({from, labelY, from + w, labelY + m_metrics.height(), std::string(name)});
    out.text(from, labelY, colour::kTeal, std::move(text));
}

// Removes whole characters from the end until the rest and an ellipsis fit. The result is empty
// when not even one character fits with it, so callers must expect an empty string.
std::string GraphLayout::shortened(std::string_view text, int width) const {
    if (width <= 0) return {};
    if (m_metrics.width(text) <= width) return std::string(text);
    constexpr std::string_view kEllipsis = "\u2026";
    std::size_t end = text.size();
    // The text is UTF-8, where bytes of the form 10xxxxxx continue a character. For the bytes 61
    // C3 A9, end goes from 3 past A9 to 1, so the two-byte character is dropped whole.
    while (end > 0) {
        // Back to the start of the last character.
        do
            --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
        std::string cut(text.substr(0, end));
        cut += kEllipsis;
        // With end at 0 only the ellipsis would be left, which is not returned.
        if (end > 0 && m_metrics.width(cut) <= width) return cut;
    }
    return {};
}

void GraphLayout::addTraces(const MeasurementRecord& record, const GraphOptions& options,
                            const GraphGeometry& g, int start, GraphScene& out) const {
    // The window is odd, 1 to 11 samples for the indices 0 to 5; index 0 leaves each value
    // unaveraged.
    const int window = 2 * GraphOptions::limitIndex(options.aveIndex, kAveCount) + 1;
    const double c = GraphGeometry::hbScale(GraphOptions::limitIndex(options.ampIndex, kAmpCount));
    const auto hbField = PanelText::hbField(GraphOptions::limitIndex(options.dataIndex, kDataCount));
    for (int ch = 0; ch < std::min(record.channelCount, kMaxChannels); ++ch) {
        const auto samples = record.samples(ch);
        // A channel may hold fewer samples than fit the view, or end before its start; then n is
        // not positive and the channel is skipped.
        const int n = std::min(g.visibleCount, static_cast<int>(samples.size()) - start);
        if (n <= 0) continue;
        const auto cc = static_cast<std::size_t>(ch);
        if (record.sensorCheck) {
            // Raw readings of all channels are drawn without averaging or gaps; channels other
            // than the emphasised one get the dark partner colours.
            const bool bright = ch == record.emphasised;
            for (auto [field, c0] :
                 {std::pair{&SampleRecord::Raw20, colour::kRed}, {&SampleRecord::Raw30, colour::kBlue}}) {
                out.beginPolyline(bright ? c0 : BrightDown(c0), kTracePen);
                for (int i = 0; i < n; ++i)
                    out.point(g.sampleX(i), g.rawY(samples[static_cast<std::size_t>(start + i)].*field));
            }
            continue;
        }
        // Averaged values: a point whose window holds no valid sample is missing.
        const auto averaged = [&](float SampleRecord::*field, Rgb colour, auto toY) {
            MovingAverage a(samples, field, window);
            // Looks at the average one sample before the view only to learn whether a gap precedes
            // it; the first point then sets the window anew at start.
            const bool missingBefore = start > 0 && (a.start(start - 1), !a.present());
            bool first = true;
            addBrokenTrace(out, g, colour, n, missingBefore, [&](int) -> std::optional<int> {
                // The first call places the window at the view's first sample, and each later one
                // moves it on by one. The index argument is unused, which works because
                // addBrokenTrace asks in order without skipping.
                const double v = first ? a.start(start) : a.next();
                first = false;
                if (!a.present()) return std::nullopt;
                return toY(v);
            });
        };
        averaged(&SampleRecord::StO2, options.sto2Colour[cc], [&g](double v) { return g.sto2Y(v); });
        averaged(hbField, options.hbColour[cc], [&g, c](double v) { return g.hbY(v, c); });
    }
}

void GraphLayout::addMotionTraces(const MeasurementRecord& record, const GraphOptions& options,
                                  const GraphGeometry& g, int start, GraphScene& out) const {
    const int sensor = GraphOptions::limitIndex(options.sensorIndex, kSensorCount);
    const double range = motionRange(record, sensor);
    // Motion is drawn for the emphasised channel alone, and its values are not averaged.
    const auto samples = record.samples(std::clamp(record.emphasised, 0, kMaxChannels - 1));
    const int n = std::min(g.visibleCount, static_cast<int>(samples.size()) - start);
    if (n <= 0) return;
    const bool acc = sensor == kSensorAcc;
    const std::array<std::pair<float SampleRecord::*, Rgb>, 3> axes = {
        std::pair{acc ? &SampleRecord::AccX : &SampleRecord::GyrX, colour::kRed},
        std::pair{acc ? &SampleRecord::AccY : &SampleRecord::GyrY, colour::kBlue},
        std::pair{acc ? &SampleRecord::AccZ : &SampleRecord::GyrZ, colour::kGreen}};
    // The early return above guarantees that start lies inside the samples, so start - 1 can be
    // read when start is above 0. Missing motion is judged per sample, so the three axes break at
    // the same places.
    const bool missingBefore = start > 0 && isMissingMotion(samples[static_cast<std::size_t>(start - 1)]);
    for (auto [field, c] : axes)
        addBrokenTrace(out, g, c, n, missingBefore, [&, field = field](int i) -> std::optional<int> {
            const SampleRecord& s = samples[static_cast<std::size_t>(start + i)];
            if (isMissingMotion(s)) return std::nullopt;
            return g.motionY(s.*field, range);
        });
}

void GraphLayout::addEvents(const MeasurementRecord& record, const GraphGeometry& g, int start,
                            GraphScene& out) const {
    const auto& sensor =
        record.sensorEvents[static_cast<std::size_t>(std::clamp(record.emphasised, 0, kMaxChannels - 1))];
    // Without notes no label can arise, and the positions of the marks need not be collected.
    const bool named = !record.userEventNotes.empty();
    // With labels, where every mark stands, so that a label stops before the next mark.
    std::vector<int> marks;
    if (named)
        for (const EventList* list : {&record.userEvents, &sensor})
            for (std::int32_t e : *list) {
                if (e == -1) break;
                // Computed in 64 bits, so that the difference cannot overflow int.
                const std::int64_t d = std::int64_t{e} - start;
                if (d >= 0 && d <= g.visibleCount - 1) marks.push_back(g.sampleX(static_cast<int>(d)));
            }
    // The user's and the sensor's marks were appended list by list; the binary search below needs
    // them in one rising order.
    std::sort(marks.begin(), marks.end());
    for (const EventList* list : {&record.userEvents, &sensor}) {
        for (std::int32_t e : *list) {
            // A list ends at its first -1 or at its full length.
            if (e == -1) break;
            const std::int64_t d = std::int64_t{e} - start;
            if (d < 0) continue;
            // Stopping here rather than skipping relies on the events of a list being in rising
            // order.
            if (d > g.visibleCount - 1) break;
            const int x = g.sampleX(static_cast<int>(d));
            const EventNote* note = named && list == &record.userEvents ? findEventNote(record.userEventNotes, e) : nullptr;
            // Sensor events, and user events without a label text, get only line and letter.
            if (!note || note->label.empty()) {
                addEventMark(g, x, out, list == &record.userEvents ? Mark::User : Mark::Sensor);
                continue;
            }
            // Finds the first mark strictly to the right, so another mark at the same x does not
            // take away the label's room. With the next mark at 200 and a half width of 4, the
            // label must end by 194, before that mark's letter at 196.
            const auto next = std::upper_bound(marks.begin(), marks.end(), x);
            addEventMarkLines(g, x, out);
            addEventMarkLabel(g, x, out, note->label,
                              next == marks.end() ? 1 << 30 : *next - m_eventHalfWidth - 2);
        }
    }
}

} // namespace mirava
