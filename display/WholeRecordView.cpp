#include "display/WholeRecordView.h"

#include "display/Panels.h"
#include "display/QtTextMetrics.h"
#include "display/TrendGraph.h"
#include "display/WholeViewLayout.h"
#include "record/MeasurementRecord.h"

#include <QLabel>
#include <QPainter>

namespace mirava {

WholeRecordView::WholeRecordView(MeasurementRecord& record, const DisplayControls& controls, Panels& panels,
                                 const TrendGraph& graph)
    : m_record(record), m_c(controls), m_panels(panels), m_graph(graph) {}

void WholeRecordView::EntireDisplay(QPainter& painter, QSize size) {
    const QtTextMetrics metrics(painter.font());
    WholeViewLayout(metrics).layout(m_record, m_graph.options(), size.width(), size.height(), m_summary, m_scene);
    // The picture is the scene drawn on the white paint box, so it stands for the whole box; it
    // is used only where it lands pixel for pixel.
    const bool direct = !ScenePainter::layerAllowed(painter) || painter.device()->width() != size.width() ||
                        painter.device()->height() != size.height();
    bool fresh = false;
    if (!direct && m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_RGB32);
        fresh = true;
    }
    // No picture without the memory for it: then the scene is drawn directly.
    if (direct || m_picture.isNull()) {
        m_painter.draw(painter, m_scene);
    } else {
        if (fresh || m_pictureFont != painter.font() || !(m_pictureScene == m_scene)) {
            m_picture.fill(Qt::white);
            QPainter picture(&m_picture);
            picture.setFont(painter.font());
            m_painter.draw(picture, m_scene);
            m_pictureScene = m_scene;
            m_pictureFont = painter.font();
        } else {
            ++m_keptPicturePaints;
        }
        painter.drawImage(0, 0, m_picture);
    }

    m_panels.UpdateDataPanel();
    m_c.TimeLabel->setText(QString::fromStdString(m_scene.timeLabel));
    if (m_record.recordLength == 0) return;
    m_panels.UpdateMessagePanel();
    m_panels.UpdateBattPanel();
}

} // namespace mirava
