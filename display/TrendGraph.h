#pragma once

#include "display/DisplayControls.h"
#include "graph/GraphLayout.h"
#include "graph/GraphScene.h"
#include "display/ScenePainter.h"
#include "graph/ViewState.h"
#include "record/MeasurementRecord.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QFontMetrics;
class QPainter;

namespace mirava {

class MeasurementRecord;
class Panels;

/// The trend graph on PaintBox1. Every paint lays the whole graph out from the record, the view
/// state and the display choices and draws it; the traces and titles take the panels' palette.
/// The paint stores the visible sample count in the view state.
///
/// When switched on (setIncremental), on a raster device at one device pixel per pixel the graph is
/// drawn on a kept picture of the
/// paint box (a window of an image twice as wide), which is then put on the device. While the view
/// follows a live measurement and a paint only adds samples, the window moves by the samples that
/// went out of view (its pixels go back to the front when it reaches the end) and only what that
/// cannot give is drawn: a strip at each end of the plot and the frame's texts,
/// by every item of the scene that touches them, clipped to them. Everything else (a change of the
/// choices, the size, the font or the pixel ratio, scroll-back, the whole view, a new record)
/// draws the whole picture.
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
    /// The whole-record view's drawing; without one the graph stays blank in that view.
    void setEntireDisplay(EntireDisplayFn fn) { m_entireDisplay = std::move(fn); }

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
        m_canvasValid = false;
    }
    /// Whether appended samples scroll the kept picture; off (the default), every paint draws the
    /// whole graph. Measured, the stroke layer's full paint costs less than scrolling the picture
    /// and putting it on the device (bench_graph BM_LiveAppend, bench_soak LiveViewCpu), so the
    /// program leaves it off.
    void setIncremental(bool on) {
        m_incremental = on;
        m_canvasValid = false;
    }
    /// Paints that scrolled the kept picture and drew only the strips (for tests and benchmarks).
    int incrementalPaints() const { return m_incrementalPaints; }

    /// Paints PaintBox1 from its paint events; PaintBox1 can then be a plain QWidget.
    void install();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Everything the kept picture depends on besides the view start and the samples.
    struct CanvasKey {
        GraphOptions options;
        QSize size;
        QFont font;
        std::uint64_t generation = 0;
        int channelCount = 0;
        int emphasised = 0;
        bool sensorCheck = false;
        int rateIndex = 0;
        int accRangeIndex = 0;
        int gyrRangeIndex = 0;
        bool following = false;

        friend bool operator==(const CanvasKey&, const CanvasKey&) = default;
    };

    GraphView view() const;
    /// Draws m_scene through the kept picture; false when the painter cannot take it (then the
    /// scene is to be drawn directly).
    bool paintOnCanvas(QPainter& painter, QSize size, const GraphOptions& options, bool following);
    /// Scrolls the kept picture to m_scene's view start and draws what scrolling cannot give;
    /// false when the paint is not a pure append of samples to the picture.
    bool scrollCanvas(const QFont& font);
    /// Pixels a text item can cover (kept per text for the font in use).
    QRect textBox(const QFontMetrics& metrics, const SceneItem& item);

    MeasurementRecord& m_record;
    DisplayControls m_c;
    Panels& m_panels;
    ViewState& m_view;
    std::function<bool()> m_live;
    EntireDisplayFn m_entireDisplay;
    GraphScene m_scene;
    ScenePainter m_painter;

    bool m_incremental = false;
    QImage m_canvas;
    bool m_canvasValid = false;
    CanvasKey m_canvasKey;
    int m_canvasStart = 0;                          ///< view start of the kept picture
    int m_origin = 0;                               ///< x of the picture's window in m_canvas
    std::array<int, kMaxChannels> m_canvasCounts{}; ///< samples per channel it was drawn with
    GraphScene m_strip;                             ///< the items that touch the strips
    std::vector<QRect> m_dirty;                     ///< what scrolling cannot give
    std::unordered_map<std::string, QRect> m_textBoxes;
    QFont m_textBoxFont;
    ScenePainter m_stripPainter{ScenePainter::Mode::Stroked};
    int m_incrementalPaints = 0;
};

} // namespace mirava
