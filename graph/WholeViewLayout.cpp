#include "graph/WholeViewLayout.h"

#include "graph/TimeGrid.h"
#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <vector>
#include <array>
#include <climits>
#include <limits>

namespace mirava {

namespace {

constexpr int kTracePen = 2;
// The haemoglobin quantity of each DataComboBox index.
constexpr std::array<TraceQuantity, 3> kHbQuantities{TraceQuantity::OXHb, TraceQuantity::DXHb,
                                                     TraceQuantity::TOHb};

// One trace of samples 0 .. count - 1 of a channel's quantity, each pixel column reduced to its
// first, top, bottom and last point (repeats dropped). Every scale falls as the value rises, so
// the column's top is the pixel of its highest value and its bottom that of its lowest. Missing
// samples break the trace: a column of missing samples only draws nothing, a column whose first
// (last) sample is missing is not joined to the column before (after) it, and a run of one point
// beside a break is drawn as a dot.
template <class ToY>
void addTrace(GraphScene& out, Rgb colour, const MeasurementRecord& record, int ch, TraceQuantity q,
              int count, int x0, const ColumnMap& columns, WholeViewSummary& summary, ToY toY) {
    bool open = false;
    bool broken = false; // the open run follows a break
    int previous = 0;
    const auto close = [&](bool breakAfter) {
        if (open && out.items.back().count == 1 && (broken || breakAfter)) {
            const ScenePoint p = out.points.back();
            out.point(p.x, p.y);
        }
        open = false;
    };
    const auto add = [&](int x, int y) {
        if (y == previous) return;
        if (!open) {
            out.beginPolyline(colour, kTracePen);
            open = true;
        }
        out.point(x, y);
        previous = y;
    };
    bool breakBefore = false;
    for (const ColumnValues& c : summary.columns(record, ch, q, count, columns)) {
        if (c.range.empty()) {
            close(true);
            breakBefore = true;
            continue;
        }
        if (c.firstMissing) {
            close(true);
            breakBefore = true;
        }
        if (!open) broken = breakBefore;
        breakBefore = false;
        const int x = x0 + c.offset;
        // A column starts at its own first point even when the column before ended at that height.
        previous = INT_MIN;
        if (!c.firstMissing) add(x, toY(c.first));
        add(x, toY(c.range.high));
        add(x, toY(c.range.low));
        if (!c.lastMissing) add(x, toY(c.last));
        if (c.lastMissing) {
            close(true);
            breakBefore = true;
        }
    }
    close(false);
}

} // namespace

std::uint32_t WholeViewLayout::timeSpan(int wholeViewLength, int plotWidth, int intervalMs) {
    const std::int64_t samples = wholeViewLength > plotWidth ? wholeViewLength : plotWidth;
    // Whole seconds rounded up, so the last sample still lies inside the frame.
    return static_cast<std::uint32_t>((samples * intervalMs + 999) / 1000);
}

int WholeViewLayout::sampleOffset(std::int64_t i, int plotWidth, int intervalMs, std::uint32_t span) {
    return static_cast<int>(i * plotWidth * intervalMs / (1000 * static_cast<std::int64_t>(span)));
}

void WholeViewLayout::layoutData(const MeasurementRecord& record, const ViewState& view, const GraphOptions& options,
                                 int width, int height, WholeViewSummary& summary, GraphScene& out) const {
    out.clear();
    const GraphGeometry g = m_layout.geometry(record, options, width, height);
    m_layout.addUpperGrid(g, true, out);
    m_layout.addUpperLabels(record, options, g, out);
    if (g.motion) m_layout.addMotionFrame(record, options, g, out);
    out.timeLabel = timegrid::timeLabelText(record, view.liveTick);
    if (record.recordLength == 0) return;

    const int ms = record.intervalMs();
    const int length = view.wholeViewLength;
    const std::uint32_t span = timeSpan(length, g.plotWidth, ms);
    // A plot too narrow to span a second has nothing to map onto.
    if (span == 0) return;

    const std::uint32_t step = CalcTimeGrid(span, view.visibleCount);
    for (std::int64_t t = step;; t += step) {
        const int x = g.x0 + static_cast<int>(t * g.plotWidth / span);
        if (x >= g.x1) break;
        m_layout.addTimeLine(record, options, g, x, t, true, out);
    }

    const ColumnMap columns{static_cast<std::int64_t>(g.plotWidth) * ms, 1000 * static_cast<std::int64_t>(span)};
    const double c = GraphGeometry::hbScale(GraphOptions::limitIndex(options.ampIndex, 5));
    const TraceQuantity hb = kHbQuantities[static_cast<std::size_t>(GraphOptions::limitIndex(options.dataIndex, 3))];
    auto trace = [&](int ch, TraceQuantity q, Rgb colour, auto toY) {
        const int n = std::min(length, record.sampleCount[static_cast<std::size_t>(ch)]);
        if (n > 0) addTrace(out, colour, record, ch, q, n, g.x0, columns, summary, toY);
    };
    for (int ch = 0; ch < std::min(record.channelCount, kMaxChannels); ++ch) {
        const auto cc = static_cast<std::size_t>(ch);
        if (record.sensorCheck) {
            const bool bright = ch == record.emphasised;
            const auto rawY = [&g](float v) { return g.rawY(static_cast<int>(v)); };
            for (auto [q, c0] : {std::pair{TraceQuantity::Raw20, colour::kRed}, {TraceQuantity::Raw30, colour::kBlue}})
                trace(ch, q, bright ? c0 : BrightDown(c0), rawY);
            continue;
        }
        trace(ch, TraceQuantity::StO2, options.sto2Colour[cc], [&g](float v) { return g.sto2Y(v); });
        trace(ch, hb, options.hbColour[cc], [&g, c](float v) { return g.hbY(v, c); });
    }

    if (g.motion) {
        const int sensor = GraphOptions::limitIndex(options.sensorIndex, 3);
        const bool acc = sensor == 1;
        const double range =
            acc ? kAccRangeG[static_cast<std::size_t>(std::clamp(record.accRangeIndex, 0, 3))]
                : kGyrRangeDps[static_cast<std::size_t>(std::clamp(record.gyrRangeIndex, 0, 4))];
        const int ch = std::clamp(record.emphasised, 0, kMaxChannels - 1);
        using Q = TraceQuantity;
        const std::array<std::pair<TraceQuantity, Rgb>, 3> axes = {std::pair{acc ? Q::AccX : Q::GyrX, colour::kRed},
                                                                   std::pair{acc ? Q::AccY : Q::GyrY, colour::kBlue},
                                                                   std::pair{acc ? Q::AccZ : Q::GyrZ, colour::kGreen}};
        for (auto [q, col] : axes)
            trace(ch, q, col, [&g, range](float v) { return g.motionY(v, range); });
    }
}

void WholeViewLayout::addMarks(const MeasurementRecord& record, const ViewState& view, const GraphOptions& options,
                               int width, int height, GraphScene& out) const {
    if (record.sensorCheck || record.recordLength == 0) return;
    const GraphGeometry g = m_layout.geometry(record, options, width, height);
    const int ms = record.intervalMs();
    const std::uint32_t span = timeSpan(view.wholeViewLength, g.plotWidth, ms);
    if (span == 0) return;
    auto xOf = [&](std::int64_t i) { return g.x0 + sampleOffset(i, g.plotWidth, ms, span); };
    const auto& sensorEvents =
        record.sensorEvents[static_cast<std::size_t>(std::clamp(record.emphasised, 0, kMaxChannels - 1))];
    // Every mark's lines, then every label: up to two thousand marks would otherwise interleave
    // lines with labels that a line of the next mark may cross. Marks of one kind have one colour,
    // so a kind's marks on one pixel column of the box make one line and one letter: each is laid
    // out once (a letter drawn over itself would only thicken its smoothed edges).
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(std::max(width, 0)));
    const auto firstOnItsColumn = [&taken](int x, std::uint8_t kind) {
        if (x < 0 || x >= static_cast<int>(taken.size())) return true;
        std::uint8_t& t = taken[static_cast<std::size_t>(x)];
        const bool first = (t & kind) == 0;
        t |= kind;
        return first;
    };
    // With labels: the columns that hold marks, so that a label stops before the next mark.
    const bool named = !record.userEventNotes.empty();
    std::vector<int> columns;
    for (const bool labels : {false, true}) {
        std::fill(taken.begin(), taken.end(), std::uint8_t{0});
        for (const EventList* list : {&record.userEvents, &sensorEvents}) {
            const bool user = list == &record.userEvents;
            const GraphLayout::Mark mark = user ? GraphLayout::Mark::User : GraphLayout::Mark::Sensor;
            for (std::int32_t e : *list) {
                if (e == -1) break;
                const int x = xOf(e);
                if (!firstOnItsColumn(x, user ? 1 : 2)) continue;
                if (!labels) {
                    m_layout.addEventMarkLines(g, x, out, mark);
                    if (named) columns.push_back(x);
                    continue;
                }
                const EventNote* note = named && user ? findEventNote(record.userEventNotes, e) : nullptr;
                if (!note || note->label.empty()) {
                    m_layout.addEventMarkLabel(g, x, out, {}, 1 << 30, mark);
                    continue;
                }
                const auto next = std::upper_bound(columns.begin(), columns.end(), x);
                m_layout.addEventMarkLabel(g, x, out, note->label,
                                           next == columns.end() ? 1 << 30 : *next - m_layout.eventHalfWidth() - 2);
            }
        }
        if (!labels) std::sort(columns.begin(), columns.end());
    }
}

} // namespace mirava
