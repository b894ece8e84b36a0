#pragma once

#include "display/DisplayControls.h"
#include "display/PictureKey.h"
#include "graph/GraphLayout.h"
#include "graph/GraphScene.h"
#include "graph/ViewState.h"
#include "display/ScenePainter.h"
#include "graph/WholeViewSummary.h"

#include <QFont>
#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace mirava {

class MeasurementRecord;
class Panels;
class TrendGraph;

/// The whole-record view: drawn instead of the scrolling view while the view state's whole-view flag
/// is on (toggled by double-clicking the graph). Takes the display choices from the trend graph.
///
/// The view is frozen at the length it was entered with and is repainted about once a second of
/// data during a measurement, so on the screen it is kept as two pictures: the data picture (frame,
/// labels, time lines, traces), made again only when what it depends on changes (the record's
/// generation, the drawn lengths, the choices, the size and the font: compared without laying
/// anything out), and the same picture with the event marks drawn over it, made again from the data
/// picture when the marks change. A paint that changes neither puts the picture back.
class WholeRecordView {
public:
    WholeRecordView(MeasurementRecord& record, const DisplayControls& controls, Panels& panels,
                    const TrendGraph& graph, const ViewState& view);

    /// Draws the whole record on a canvas of the paint box's size and refreshes the panels.
    void EntireDisplay(QPainter& painter, QSize size);
    /// Draws the whole record's scene on any painter at the given size (a printer, an exported
    /// image), without touching the panels or the kept pictures.
    void paintScene(QPainter& painter, QSize size);
    /// What another part draws over the traces and under the event marks (watching's alarm
    /// bands), for the view's geometry and its frozen length in samples. Asked at every paint; the
    /// kept picture is made again only when what it adds changes.
    using OverlayFn = std::function<void(const GraphGeometry&, int length, GraphScene&)>;
    void setOverlay(OverlayFn fn) {
        m_overlay = std::move(fn);
        m_marksValid = false;
    }
    /// What the last paint laid out (with the marks, after the data).
    const GraphScene& scene() const { return m_scene; }
    /// Paints that put the kept picture back without laying anything out (for tests).
    int keptPicturePaints() const { return m_keptPicturePaints; }
    /// Times the data picture was drawn (for tests).
    int dataPictureDraws() const { return m_dataPictureDraws; }
    /// How lines are drawn (for benchmarks).
    void setPainterMode(ScenePainter::Mode mode) {
        m_painter.setMode(mode);
        m_dataValid = false;
    }

private:
    /// Everything the data picture depends on.
    struct DataKey {
        PictureKey picture;
        int wholeViewLength = 0;
        bool empty = true;
        std::array<int, kMaxChannels> drawnCount{}; ///< samples of each channel within the length
        std::array<double, kMaxChannels> startTime{};
        int visibleCount = 0; ///< sets the time-line step
        qreal pixelRatio = 1.0;

        friend bool operator==(const DataKey&, const DataKey&) = default;
    };
    DataKey dataKey(const QPainter& painter, QSize size) const;
    /// True when a picture of the paint box's size put on the painter lands pixel for pixel where
    /// drawing the scene would.
    static bool pictureFits(const QPainter& painter, QSize size);
    /// Both pictures at the painter's pixel size; false when the memory for them cannot be had.
    bool makePictures(const QPainter& painter, QSize size);

    /// The overlay's items for this size, appended to out.
    void addOverlay(const TextMetrics& metrics, const GraphOptions& options, QSize size, GraphScene& out) const;

    MeasurementRecord& m_record;
    DisplayControls m_c;
    Panels& m_panels;
    const TrendGraph& m_graph;
    const ViewState& m_view;
    GraphScene m_scene;
    ScenePainter m_painter;
    // Kept across paints so that a repaint reads only the samples at the pixel columns' edges.
    WholeViewSummary m_summary;

    bool m_dataValid = false; ///< m_dataPicture and the data items of m_scene stand for m_dataKey
    DataKey m_dataKey;
    std::size_t m_dataItems = 0; ///< items of m_scene before the marks
    QImage m_dataPicture;
    bool m_marksValid = false; ///< m_picture is m_dataPicture with m_marks drawn over it
    std::array<EventList, 2> m_marks{}; ///< the user's and the emphasised channel's marks
    std::size_t m_markNotes = 0;        ///< labels of the user's marks drawn
    OverlayFn m_overlay;
    GraphScene m_overlayScene;               ///< the overlay asked for at this paint
    std::vector<SceneItem> m_overlayDrawn;   ///< the overlay's items in m_picture
    QImage m_picture;
    int m_keptPicturePaints = 0;
    int m_dataPictureDraws = 0;
};

} // namespace mirava
