/*
 * Fits the first wholeViewLength samples of the record into one plot width and appends the result
 * to a GraphScene. The layout runs from back to front: frame and labels, then time lines, traces,
 * motion curves and finally event marks. Time lines, traces and marks are all placed with the one
 * time span computed at the start, so they line up. Each trace goes through a short-lived reducer
 * that turns a pixel column into at most four points, however many samples fall in it.
 */
#include "display/WholeViewLayout.h"

#include "display/PanelText.h"
#include "display/TimeGrid.h"
#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <algorithm>

namespace mirava {

namespace {

constexpr int kTracePen = 2;

// Collects one trace, reducing the samples of each pixel column to first, lowest, highest, last.
class ColumnReducer {
public:
    ColumnReducer(GraphScene& out, Rgb colour) : m_out(out) { out.beginPolyline(colour, kTracePen); }
    // The last column has no successor to push it out, so it is written here; a reducer must
    // therefore end before the next polyline begins.
    ~ColumnReducer() { flush(); }
    ColumnReducer(const ColumnReducer&) = delete;
    ColumnReducer& operator=(const ColumnReducer&) = delete;

    // Expects x in non-decreasing order: only the current column is held, and a change of x writes
    // it out.
    void add(int x, int y) {
        if (m_open && x == m_x) {
            m_low = std::min(m_low, y);
            m_high = std::max(m_high, y);
            m_last = y;
            return;
        }
        flush();
        m_open = true;
        m_x = x;
        m_first = m_low = m_high = m_last = y;
    }

private:
    // Points equal to the one just written are dropped: y values 50, 50, 60 give 50 and 60, and a
    // flat column gives a single point.
    void flush() {
        if (!m_open) return;
        int previous = m_first;
        m_out.point(m_x, m_first);
        for (int y : {m_low, m_high, m_last})
            if (y != previous) {
                m_out.point(m_x, y);
                previous = y;
            }
        m_open = false;
    }

    GraphScene& m_out;
    bool m_open = false;
    int m_x = 0, m_first = 0, m_low = 0, m_high = 0, m_last = 0;
};

} // namespace

// Whole seconds across the plot, rounded down. A record shorter than the plot is wide counts as
// one sample per pixel: 500 samples at 100 ms on 800 pixels give 80 s, so the traces fill only the
// left part.
std::uint32_t WholeViewLayout::timeSpan(int wholeViewLength, int plotWidth, int intervalMs) {
    const std::int64_t samples = wholeViewLength > plotWidth ? wholeViewLength : plotWidth;
    return static_cast<std::uint32_t>(samples * intervalMs / 1000);
}

// The span must not be zero. With 800 pixels, 100 ms and 300 s, sample 1500 lands at 400; the
// 64-bit index keeps the product from overflowing on long records.
int WholeViewLayout::sampleOffset(std::int64_t i, int plotWidth, int intervalMs, std::uint32_t span) {
    return static_cast<int>(i * plotWidth * intervalMs / (1000 * static_cast<std::int64_t>(span)));
}

void WholeViewLayout::layout(const MeasurementRecord& record, const GraphOptions& options, int width,
                             int height, GraphScene& out) const {
    out.clear();
    const GraphGeometry g = m_layout.geometry(record, options, width, height);
    m_layout.addUpperGrid(g, true, out);
    m_layout.addUpperLabels(record, options, g, out);
    if (g.motion) m_layout.addMotionFrame(record, options, g, out);
    out.timeLabel = timegrid::timeLabelText(record);
    if (record.recordLength == 0) return;

    const int ms = record.intervalMs();
    const int length = record.display.wholeViewLength;
    const std::uint32_t span = timeSpan(length, g.plotWidth, ms);
    // A plot too narrow to span a second has nothing to map onto.
    if (span == 0) return;
    auto xOf = [&](std::int64_t i) { return g.x0 + sampleOffset(i, g.plotWidth, ms, span); };

    const std::uint32_t step = CalcTimeGrid(span, record.display.visibleCount);
    // Starts one step in, so the left edge gets no line; reaching the right edge is the only way
    // out.
    for (std::int64_t t = step;; t += step) {
        const int x = g.x0 + static_cast<int>(t * g.plotWidth / span);
        if (x >= g.x1) break;
        m_layout.addTimeLine(record, options, g, x, t, true, out);
    }

    const double c = GraphGeometry::hbScale(GraphOptions::limitIndex(options.ampIndex, 5));
    const auto hbField = PanelText::hbField(GraphOptions::limitIndex(options.dataIndex, 3));
    for (int ch = 0; ch < std::min(record.channelCount, kMaxChannels); ++ch) {
        const auto samples = record.samples(ch);
        // Channels may hold fewer samples than the frozen length, so each is cut to its own count.
        const int n = std::min(length, static_cast<int>(samples.size()));
        if (n <= 0) continue;
        const auto cc = static_cast<std::size_t>(ch);
        if (record.sensorCheck) {
            const bool bright = ch == record.emphasised;
            for (auto [field, c0] :
                 {std::pair{&SampleRecord::Raw20, colour::kRed}, {&SampleRecord::Raw30, colour::kBlue}}) {
                ColumnReducer trace(out, bright ? c0 : BrightDown(c0));
                for (int i = 0; i < n; ++i)
                    trace.add(xOf(i), g.rawY(samples[static_cast<std::size_t>(i)].*field));
            }
            continue;
        }
        {
            // The enclosing block ends this trace before the haemoglobin polyline is begun.
            ColumnReducer trace(out, options.sto2Colour[cc]);
            for (int i = 0; i < n; ++i)
                trace.add(xOf(i), g.sto2Y(samples[static_cast<std::size_t>(i)].StO2));
        }
        ColumnReducer trace(out, options.hbColour[cc]);
        for (int i = 0; i < n; ++i)
            trace.add(xOf(i), g.hbY(samples[static_cast<std::size_t>(i)].*hbField, c));
    }

    if (g.motion) {
        const int sensor = GraphOptions::limitIndex(options.sensorIndex, 3);
        const bool acc = sensor == 1;
        const double range =
            acc ? kAccRangeG[static_cast<std::size_t>(std::clamp(record.accRangeIndex, 0, 3))]
                : kGyrRangeDps[static_cast<std::size_t>(std::clamp(record.gyrRangeIndex, 0, 4))];
        // Motion is drawn for the emphasised channel only.
        const auto samples = record.samples(std::clamp(record.emphasised, 0, kMaxChannels - 1));
        const int n = std::min(length, static_cast<int>(samples.size()));
        const std::array<std::pair<float SampleRecord::*, Rgb>, 3> axes = {
            std::pair{acc ? &SampleRecord::AccX : &SampleRecord::GyrX, colour::kRed},
            std::pair{acc ? &SampleRecord::AccY : &SampleRecord::GyrY, colour::kBlue},
            std::pair{acc ? &SampleRecord::AccZ : &SampleRecord::GyrZ, colour::kGreen}};
        for (auto [field, col] : axes) {
            if (n <= 0) break;
            ColumnReducer trace(out, col);
            for (int i = 0; i < n; ++i)
                trace.add(xOf(i), g.motionY(samples[static_cast<std::size_t>(i)].*field, range));
        }
    }

    if (record.sensorCheck) return;
    const auto& sensorEvents =
        record.sensorEvents[static_cast<std::size_t>(std::clamp(record.emphasised, 0, kMaxChannels - 1))];
    for (const EventList* list : {&record.userEvents, &sensorEvents})
        for (std::int32_t e : *list) {
            // -1 ends a list; entries after it are ignored.
            if (e == -1) break;
            m_layout.addEventMark(g, xOf(e), out);
        }
}

} // namespace mirava
