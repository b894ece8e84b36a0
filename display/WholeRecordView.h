#pragma once

#include "display/DisplayControls.h"
#include "display/GraphScene.h"
#include "display/ScenePainter.h"
#include "display/WholeViewSummary.h"

#include <QFont>
#include <QImage>
#include <QSize>

class QPainter;

namespace mirava {

class MeasurementRecord;
class Panels;
class TrendGraph;

/// The whole-record view: drawn instead of the scrolling view while the record's whole-view flag is
/// on (toggled by double-clicking the graph). Takes the display choices from the trend graph.
class WholeRecordView {
public:
    WholeRecordView(MeasurementRecord& record, const DisplayControls& controls, Panels& panels,
                    const TrendGraph& graph);

    /// Draws the whole record on a canvas of the paint box's size and refreshes the panels.
    void EntireDisplay(QPainter& painter, QSize size);
    /// The whole-record view laid out at any size and drawn on any painter (a picture, a PDF), as
    /// EntireDisplay draws it; changes no panel and keeps no picture.
    void drawPicture(QPainter& painter, QSize size);
    /// What the last paint drew.
    const GraphScene& scene() const { return m_scene; }
    /// Paints that put the kept picture instead of drawing (for tests).
    int keptPicturePaints() const { return m_keptPicturePaints; }

private:
    MeasurementRecord& m_record;
    DisplayControls m_c;
    Panels& m_panels;
    const TrendGraph& m_graph;
    GraphScene m_scene;
    ScenePainter m_painter;
    // Kept across paints so that a repaint reads only the samples at the pixel columns' edges.
    WholeViewSummary m_summary;
    // The view is frozen at the length it was entered with, and is repainted about once a second
    // of data during a measurement: the picture of the last scene is kept, and a paint whose scene
    // is the same puts it back instead of drawing it again.
    GraphScene m_pictureScene;
    QImage m_picture;
    QFont m_pictureFont;
    int m_keptPicturePaints = 0;
};

} // namespace mirava
