/*
 * Paints the whole-record view through two kept images: one holds the data on white, the other is
 * a copy of it with the overlay and the event marks drawn on top. EntireDisplay compares a key for
 * the data, then the marks and overlay, redraws only the layer that changed and blits the second
 * image. The data has to be settled first, because the second image starts from its pixels and
 * m_scene keeps the data items ahead of the rest. Where the images cannot stand in for the paint
 * box, or cannot be allocated, the scene is drawn directly. The panels and the time caption are
 * refreshed after either path, while paintScene only draws.
 */
#include "display/WholeRecordView.h"

#include "display/Panels.h"
#include "display/QtTextMetrics.h"
#include "graph/TimeGrid.h"
#include "display/TrendGraph.h"
#include "graph/WholeViewLayout.h"
#include "record/MeasurementRecord.h"

#include <QLabel>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirava {

WholeRecordView::WholeRecordView(MeasurementRecord& record, const DisplayControls& controls, Panels& panels,
                                 const TrendGraph& graph, const ViewState& view)
    : m_record(record), m_c(controls), m_panels(panels), m_graph(graph), m_view(view) {}

WholeRecordView::DataKey WholeRecordView::dataKey(const QPainter& painter, QSize size) const {
    const MeasurementRecord& r = m_record;
    GraphOptions options = m_graph.options();
    // With a fixed index here, changing the averaging choice leaves the key equal and the kept
    // data picture in use.
    options.aveIndex = 0; // the whole view draws the stored values
    DataKey k;
    k.picture = PictureKey::of(r, options, size, painter.font());
    k.wholeViewLength = m_view.wholeViewLength;
    k.empty = r.recordLength == 0;
    // Samples past the view length leave the key unchanged: with a length of 1000, a channel
    // growing from 1000 to 1005 still counts 1000, while one growing from 400 to 401 causes a
    // redraw.
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch)
        k.drawnCount[ch] = std::min(r.sampleCount[ch], m_view.wholeViewLength);
    k.startTime = r.startTime;
    k.visibleCount = m_view.visibleCount;
    k.pixelRatio = painter.device()->devicePixelRatio();
    return k;
}

// Tells whether blitting a kept picture at the origin gives what drawing the scene on this painter
// would. It must hold before makePictures or dataKey runs, as both use the painter's device
// without checking it.
bool WholeRecordView::pictureFits(const QPainter& painter, QSize size) {
    const QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    if (!device || !engine || engine->type() != QPaintEngine::Raster) return false;
    const qreal ratio = device->devicePixelRatio();
    // Only an unmoved painter scaled by the device's pixel ratio, on a device of the paint box's
    // size: what the scene draws beyond the box would be missing from the picture otherwise.
    if (painter.deviceTransform() != QTransform::fromScale(ratio, ratio) || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    // Images and pixmaps report their size in device pixels, other devices in logical ones. An
    // image 1600 wide at ratio 2 therefore counts as 800 before it is compared with the box.
    const bool pixels = device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap;
    const QSize logical = pixels ? QSize(qRound(device->width() / ratio), qRound(device->height() / ratio))
                                 : QSize(device->width(), device->height());
    return logical == size;
}

void WholeRecordView::addOverlay(const TextMetrics& metrics, const GraphOptions& options, QSize size,
                                 GraphScene& out) const {
    if (!m_overlay) return;
    m_overlay(GraphLayout(metrics).geometry(m_record, options, size.width(), size.height()), m_view.wholeViewLength, out);
}

void WholeRecordView::paintScene(QPainter& painter, QSize size) {
    const QtTextMetrics metrics(painter.font());
    // A local scene, so that m_scene keeps the data items that m_dataItems counts for the kept
    // pictures.
    GraphScene scene;
    const WholeViewLayout layout(metrics);
    const GraphOptions options = m_graph.options();
    layout.layoutData(m_record, m_view, options, size.width(), size.height(), m_summary, scene);
    addOverlay(metrics, options, size, scene);
    layout.addMarks(m_record, m_view, options, size.width(), size.height(), scene);
    ScenePainter(m_painter.mode()).draw(painter, scene);
}

// Gives both images the box's size in device pixels, rounded: 801 at ratio 1.5 becomes 1202. A
// replaced image loses its valid flag, since its new pixels are uninitialised.
bool WholeRecordView::makePictures(const QPainter& painter, QSize size) {
    const qreal ratio = painter.device()->devicePixelRatio();
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    if (m_dataPicture.size() != pixels) {
        m_dataPicture = QImage(pixels, QImage::Format_RGB32);
        m_dataValid = false;
    }
    if (m_picture.size() != pixels) {
        m_picture = QImage(pixels, QImage::Format_RGB32);
        m_marksValid = false;
    }
    // QImage is null when its allocation fails or its size is empty. Both images are then dropped,
    // so one does not hold memory that is of no use without the other.
    if (!m_dataPicture.isNull() && !m_picture.isNull()) return true;
    m_dataPicture = QImage();
    m_picture = QImage();
    m_dataValid = false;
    return false;
}

void WholeRecordView::EntireDisplay(QPainter& painter, QSize size) {
    const QtTextMetrics metrics(painter.font());
    const WholeViewLayout layout(metrics);
    // No pictures without the memory for them: then the scene is drawn directly.
    if (!pictureFits(painter, size) || !makePictures(painter, size)) {
        const GraphOptions options = m_graph.options();
        layout.layoutData(m_record, m_view, options, size.width(), size.height(), m_summary, m_scene);
        addOverlay(metrics, options, size, m_scene);
        layout.addMarks(m_record, m_view, options, size.width(), size.height(), m_scene);
        m_painter.draw(painter, m_scene);
        // m_scene now holds overlay and marks laid out for this painter, so the next paint through
        // the pictures must lay the data out again.
        m_dataValid = false;
    } else {
        DataKey key = dataKey(painter, size);
        if (!m_dataValid || !(key == m_dataKey)) {
            layout.layoutData(m_record, m_view, key.picture.options, size.width(), size.height(), m_summary, m_scene);
            // Taken before any overlay or mark is appended: the marks step cuts the scene back to
            // this count and starts drawing from it.
            m_dataItems = m_scene.items.size();
            const QSize pixels(qRound(size.width() * key.pixelRatio), qRound(size.height() * key.pixelRatio));
            if (m_dataPicture.size() != pixels) m_dataPicture = QImage(pixels, QImage::Format_RGB32);
            m_dataPicture.setDevicePixelRatio(key.pixelRatio);
            // The picture is the scene drawn on the white paint box, so it stands for the whole box.
            m_dataPicture.fill(Qt::white);
            QPainter picture(&m_dataPicture);
            picture.setFont(painter.font());
            m_painter.draw(picture, m_scene);
            m_dataKey = std::move(key);
            m_dataValid = true;
            // The marked picture still contains the old data pixels, so it must be rebuilt even if
            // no mark changed.
            m_marksValid = false;
            ++m_dataPictureDraws;
        }
        const std::array<EventList, 2> marks = {
            m_record.userEvents,
            m_record.sensorEvents[static_cast<std::size_t>(std::clamp(m_record.emphasised, 0, kMaxChannels - 1))]};
        m_overlayScene.clear();
        // Laid out at each paint into its own scene, so a changed overlay is noticed by comparing
        // items and needs no separate notice.
        addOverlay(metrics, m_dataKey.picture.options, size, m_overlayScene);
        // Labels only come with marks or name one already drawn; between resets they only grow.
        if (!m_marksValid || marks != m_marks || m_record.userEventNotes.size() != m_markNotes ||
            m_overlayScene.items != m_overlayDrawn) {
            // Drops the previous overlay and marks; without this each rebuild would append another
            // set behind the data items.
            m_scene.items.resize(m_dataItems);
            m_scene.eventLabels.clear();
            m_scene.items.insert(m_scene.items.end(), m_overlayScene.items.begin(), m_overlayScene.items.end());
            m_overlayDrawn = m_overlayScene.items;
            layout.addMarks(m_record, m_view, m_dataKey.picture.options, size.width(), size.height(), m_scene);
            // Copied into the kept buffer: a fresh image of this size costs its pages again.
            if (m_picture.size() != m_dataPicture.size() || m_picture.format() != m_dataPicture.format())
                m_picture = QImage(m_dataPicture.size(), m_dataPicture.format());
            m_picture.setDevicePixelRatio(m_dataPicture.devicePixelRatio());
            // One block copy is enough because both images have the same size and format, hence
            // the same bytes per line.
            std::memcpy(m_picture.bits(), m_dataPicture.constBits(), static_cast<std::size_t>(m_dataPicture.sizeInBytes()));
            QPainter picture(&m_picture);
            picture.setFont(painter.font());
            // The copied pixels already show the items before m_dataItems, so drawing starts after
            // them.
            m_painter.draw(picture, m_scene, m_dataItems);
            m_marks = marks;
            m_markNotes = m_record.userEventNotes.size();
            m_marksValid = true;
        } else {
            ++m_keptPicturePaints;
        }
        ScenePainter::blit(painter, QPoint(0, 0), m_picture, m_picture.rect());
        // The caption follows the latest sample, which the pictures do not depend on.
        m_scene.timeLabel = timegrid::timeLabelText(m_record, m_view.liveTick);
    }

    m_panels.UpdateDataPanel();
    m_c.TimeLabel->setText(QString::fromStdString(m_scene.timeLabel));
    // With an empty record the data panel and caption are still refreshed, but the message and
    // battery panels stay as they were.
    if (m_record.recordLength == 0) return;
    m_panels.UpdateMessagePanel();
    m_panels.UpdateBattPanel();
}

} // namespace mirava
