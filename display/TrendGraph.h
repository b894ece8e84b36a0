#pragma once

#include "display/DisplayControls.h"
#include "display/PictureKey.h"
#include "graph/GraphLayout.h"
#include "graph/GraphScene.h"
#include "display/QtTextMetrics.h"
#include "display/ScenePainter.h"
#include "graph/ViewState.h"
#include "record/MeasurementRecord.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirava {

class MeasurementRecord;
class Panels;

/// The trend graph on PaintBox1. Every full paint lays the whole graph out from the record, the
/// view state and the display choices and draws it; the traces and titles take the panels' palette.
/// The paint stores the visible sample count in the view state.
///
/// While the view follows a live measurement and an arrival only adds samples (samplesArrived), the
/// box's pixels are scrolled where the window keeps them (QWidget::scroll: the backing store moves
/// them, the window system gets one update) and only what scrolling cannot give is painted: a strip
/// at each end of the plot and the frame's texts, by every item of the scene that touches them. Any
/// other change (choices, size, font, scroll-back, the whole view, a new record) repaints the whole
/// box, and so does Qt wherever it cannot scroll (a covered box, a fractional pixel ratio).
class TrendGraph : public QObject {
    Q_OBJECT
public:
    /// Draws the whole-record view instead of the scrolling one.
    using EntireDisplayFn = std::function<void(QPainter&, QSize)>;

    /// live: tells whether a real-mode measurement is running; view: the navigation's view state.
    TrendGraph(MeasurementRecord& record, const DisplayControls& controls, Panels& panels, ViewState& view,
               std::function<bool()> live, QObject* parent = nullptr);

    /// The paint handler: draws the graph of a paint box of the given size and refreshes the panels.
    void PaintBox1Paint(QPainter& painter, QSize size);
    /// Shows samples [first, end) as a light band over the upper plot in both views (the analysis'
    /// chosen segment) until another span is set or the record is replaced; first < 0 for none.
    void setHighlight(int first, int end);
    /// The whole-record view's drawing; without one the graph stays blank in that view.
    void setEntireDisplay(EntireDisplayFn fn) { m_entireDisplay = std::move(fn); }
    /// Adds items over the scrolling view's scene at every layout (the geometry, the view start,
    /// the choices); they must sit on sample columns so that they scroll with the traces, and a
    /// change of them asks for a full repaint.
    using OverlayFn = std::function<void(const GraphGeometry&, int, const GraphOptions&, GraphScene&)>;
    void setOverlay(OverlayFn fn) { m_overlay = std::move(fn); }

    /// The display choices and panel look the graph follows, read from the controls.
    GraphOptions options() const;
    /// The scrolling view as PaintBox1 shows it now, laid out at any size and drawn on any painter (a
    /// picture, a PDF) through the same layout and scene painter as the screen. Changes no display
    /// state and no panel.
    void drawPicture(QPainter& painter, QSize size) const;
    /// What the last paint of the scrolling view drew.
    const GraphScene& scene() const { return m_scene; }

    /// How lines are drawn (for benchmarks).
    void setPainterMode(ScenePainter::Mode mode) {
        m_painter.setMode(mode);
        m_shown.valid = false;
    }
    /// Samples arrived that the live view shows: just before the window's next paint pass (once for
    /// all the arrivals before it), scrolls the box's pixels and asks for a paint of the new strips only where
    /// that gives the picture a full paint would, else asks for a full repaint.
    void samplesArrived();
    /// Whether arrivals may scroll the box's pixels (on by default; off, every arrival repaints the
    /// whole box, for benchmarks).
    void setIncremental(bool on) { m_incremental = on; }
    /// Refreshes the panels and TimeLabel, as every paint of the scrolling view does.
    void refreshPanels();
    /// Paints that drew only part of the box from the shown scene (for tests and benchmarks).
    int incrementalPaints() const { return m_incrementalPaints; }

    /// Paints PaintBox1 from its paint events; PaintBox1 can then be a plain QWidget.
    void install();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Everything the box's pixels depend on besides the view start and the samples.
    struct ShownKey {
        PictureKey picture;
        bool following = false;

        friend bool operator==(const ShownKey&, const ShownKey&) = default;
    };
    /// What the box's pixels show: the scene m_scene, drawn (or scrolled to) with these.
    struct Shown {
        bool valid = false;
        ShownKey key;
        int start = 0;                          ///< view start
        std::array<int, kMaxChannels> counts{}; ///< samples per channel
    };

    GraphView view() const;
    /// Draws the highlighted span over what a full paint drew.
    void drawHighlight(QPainter& painter, QSize size);
    ShownKey keyOf(const GraphOptions& options, QSize size, const QFont& font, bool following) const;
    /// Lays out and draws the whole scrolling view.
    void paintWhole(QPainter& painter, QSize size, const GraphOptions& options, const GraphView& view);
    /// A paint event of the box: a part of it is drawn from the shown scene, else the whole box.
    void paintEvent(QPainter& painter, const QRegion& region);
    /// m_strip: the items of m_scene that touch the region of a box of this width, in order.
    void collectTouching(const QRegion& region, const QFont& font, int width);
    /// Lays the view out afresh and, when that only moved it on and added samples, scrolls the box's
    /// pixels and asks for the strips; false when it did not.
    bool scrollShown();
    /// Scrolls for the arrivals since the last paint pass, or asks for a full repaint.
    void scrollPending();
    /// What scrolling the shown picture to `next` cannot give; empty when `next` is not a pure
    /// append to it. shift: pixels the picture moves left; moved: the part of the box whose pixels
    /// move (the strips at both ends are painted anyway).
    QRegion strips(const GraphScene& next, const QFont& font, int& shift, QRect& moved);
    /// The font's text measurements, kept while the font stays; a new font also starts the kept
    /// text boxes and the reach over.
    const QtTextMetrics& metricsOf(const QFont& font);
    /// Pixels a text item can cover (kept per text for the font of metricsOf).
    QRect textBox(const SceneItem& item);
    /// The overlay's items added to a scrolling view's scene laid out at this size.
    void addOverlay(const TextMetrics& metrics, const GraphOptions& options, QSize size, GraphScene& scene) const;

    MeasurementRecord& m_record;
    DisplayControls m_c;
    Panels& m_panels;
    ViewState& m_view;
    std::function<bool()> m_live;
    EntireDisplayFn m_entireDisplay;
    OverlayFn m_overlay;
    GraphScene m_scene;
    GraphScene m_next;
    ScenePainter m_painter;

    bool m_incremental = true;
    bool m_scrollPending = false; ///< arrivals wait for the window's paint pass to scroll
    QPointer<QWidget> m_window;   ///< the box's window, whose paint passes are watched
    Shown m_shown;
    GraphScene m_strip; ///< the items that touch the region to paint
    std::vector<int> m_coveredColumns; ///< columns of the region to paint, summed from the left
    std::optional<QtTextMetrics> m_metrics;
    static constexpr std::size_t kKeptTextBoxes = 512;
    std::unordered_map<std::string, QRect> m_textBoxes;
    int m_reach = 0; ///< how far an "E" or a pen reaches past its sample, in m_metrics' font
    ScenePainter m_stripPainter{ScenePainter::Mode::Stroked};
    int m_incrementalPaints = 0;
    struct Highlight {
        int first = -1;
        int end = -1;
        std::uint64_t generation = 0; ///< the record's generation it was set for
    } m_highlight;
};

} // namespace mirava
