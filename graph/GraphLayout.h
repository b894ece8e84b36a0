#pragma once

#include "graph/Colours.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphScene.h"
#include "graph/TextMetrics.h"
#include "record/DateTime.h"

#include <array>
#include <string>
#include <string_view>

namespace mirava {

class MeasurementRecord;

/// The display choices and the look of the numeric panels the graph follows.
struct GraphOptions {
    int aveIndex = 0;    ///< AveComboBox 0..5: averaging over 2i + 1 points
    int ampIndex = 0;    ///< AmpComboBox 0..4: x0.25 .. x4
    int dataIndex = 0;   ///< DataComboBox 0..2: OXHb, DXHb, TOHb
    int sensorIndex = 0; ///< SensorComboBox 0..2: none, acceleration, angular rate
    std::array<Rgb, 2> sto2Colour{colour::kFuchsia, colour::kPurple}; ///< Data1Panel, Data12Panel
    std::array<Rgb, 2> hbColour{colour::kRed, colour::kMaroon};       ///< Data2Panel, Data22Panel
    Rgb sto2TitleColour = colour::kFuchsia;                           ///< Data1NameLabel
    std::string hbTitle = "OXHb[mM]";                                 ///< Data2NameLabel caption
    Rgb hbTitleColour = colour::kRed;                                 ///< Data2NameLabel

    /// A list index limited to a list of count items, so a list without a selection (-1) or a
    /// damaged stored index still draws.
    static int limitIndex(int index, int count);

    friend bool operator==(const GraphOptions&, const GraphOptions&) = default;
};

/// Where the scrolling view stands.
struct GraphView {
    bool live = false;             ///< a real-mode measurement is running
    bool scrollBarVisible = false; ///< ScrollBar1 is shown
    int scrollBarPosition = 0;     ///< ScrollBar1's position
    bool liveScrollBack = false;   ///< the user looks back during a live measurement
    int selectedSample = -1;       ///< marked when not live; -1 for none
    DateTime liveTick = 0.0;       ///< last one-second tick of the running measurement, 0 for none
};

/// The painting layout of the trend graph: everything one paint draws, as pixel coordinates, texts
/// and colours. Pure: it reads the record and returns a scene; a thin QPainter pass draws it. The
/// scrolling view visits only the visible samples, so its cost does not depend on record length.
class GraphLayout {
public:
    explicit GraphLayout(const TextMetrics& metrics)
        : m_metrics(metrics), m_eventHalfWidth(metrics.width("E") / 2), m_sensorHalfWidth(metrics.width("S") / 2) {}

    /// Whose an event mark is: the user's (the event button, a named event, the event door: a teal
    /// line and "E") or a sensor's (its own event bit: an olive line and "S", as the file's "S2").
    enum class Mark { User, Sensor };
    static Rgb markColour(Mark m) { return m == Mark::Sensor ? colour::kOlive : colour::kTeal; }
    static const char* markLetter(Mark m) { return m == Mark::Sensor ? "S" : "E"; }

    /// Geometry for a paint box of width x height with the current choices.
    GraphGeometry geometry(const MeasurementRecord& record, const GraphOptions& options, int width,
                           int height) const;

    /// The scrolling view (frame, labels, time lines, traces, events, selected sample) into out.
    void layoutScrollingView(const MeasurementRecord& record, const GraphOptions& options,
                             const GraphView& view, int width, int height, GraphScene& out) const;

    // Building blocks, shared with the whole-record view.

    /// Upper plot grid and frame; midDark draws the middle line dark grey too.
    void addUpperGrid(const GraphGeometry& g, bool midDark, GraphScene& out) const;
    /// Titles and scale labels of the upper plot.
    void addUpperLabels(const MeasurementRecord& record, const GraphOptions& options, const GraphGeometry& g,
                        GraphScene& out) const;
    /// Grid, frame, scale labels and legend of the motion plot.
    void addMotionFrame(const MeasurementRecord& record, const GraphOptions& options, const GraphGeometry& g,
                        GraphScene& out) const;
    /// A time line at x with its elapsed label and, when that fits, its clock label.
    void addTimeLine(const MeasurementRecord& record, const GraphOptions& options, const GraphGeometry& g,
                     int x, std::int64_t seconds, bool labelled, GraphScene& out) const;
    /// An event mark at x: its lines, then its "E" (a sensor's: "S").
    void addEventMark(const GraphGeometry& g, int x, GraphScene& out, Mark mark = Mark::User) const;
    /// The two halves of an event mark, for a layout that puts many marks: every line first, then
    /// every label. Lines and labels are one colour, so the picture is the same in either order,
    /// and a painter that holds texts back need not stop at each mark's line.
    void addEventMarkLines(const GraphGeometry& g, int x, GraphScene& out, Mark mark = Mark::User) const;
    /// name: the event's label, drawn right of the "E" up to roomRight (shortened with "…" when
    /// long, left out when not even that fits) and kept in out.eventLabels with its full text.
    void addEventMarkLabel(const GraphGeometry& g, int x, GraphScene& out, std::string_view name = {},
                           int roomRight = 1 << 30, Mark mark = Mark::User) const;
    int eventHalfWidth() const { return m_eventHalfWidth; }
    /// The text's longest start (whole characters) that fits `width` pixels, with "…" when cut;
    /// empty when nothing fits.
    std::string shortened(std::string_view text, int width) const;

private:
    void addTraces(const MeasurementRecord& record, const GraphOptions& options, const GraphGeometry& g,
                   int start, GraphScene& out) const;
    void addMotionTraces(const MeasurementRecord& record, const GraphOptions& options, const GraphGeometry& g,
                         int start, GraphScene& out) const;
    void addEvents(const MeasurementRecord& record, const GraphGeometry& g, int start, GraphScene& out) const;

    int leftTitleWidth(const MeasurementRecord& record) const;
    int rightTitleWidth(const MeasurementRecord& record, const GraphOptions& options) const;

    const TextMetrics& m_metrics;
    // Measured once: the whole view places up to 2000 event marks per paint.
    int m_eventHalfWidth;
    int m_sensorHalfWidth;
};

} // namespace mirava
