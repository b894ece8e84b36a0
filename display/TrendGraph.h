#pragma once

#include "display/DisplayControls.h"
#include "graph/GraphLayout.h"
#include "graph/GraphScene.h"
#include "display/ScenePainter.h"
#include "graph/ViewState.h"

#include <QObject>
#include <QSize>

#include <functional>

class QPainter;

namespace mirava {

class MeasurementRecord;
class Panels;

/// The trend graph on PaintBox1. Every paint lays the whole graph out from the record, the view
/// state and the display choices and draws it; the traces and titles take the panels' palette.
/// Nothing is kept between paints but the reused scene buffers; the paint stores the visible
/// sample count in the view state.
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
    void setPainterMode(ScenePainter::Mode mode) { m_painter.setMode(mode); }

    /// Paints PaintBox1 from its paint events; PaintBox1 can then be a plain QWidget.
    void install();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GraphView view() const;

    MeasurementRecord& m_record;
    DisplayControls m_c;
    Panels& m_panels;
    ViewState& m_view;
    std::function<bool()> m_live;
    EntireDisplayFn m_entireDisplay;
    GraphScene m_scene;
    ScenePainter m_painter;
};

} // namespace mirava
