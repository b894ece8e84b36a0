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
    m_painter.draw(painter, m_scene);

    m_panels.UpdateDataPanel();
    m_c.TimeLabel->setText(QString::fromStdString(m_scene.timeLabel));
    if (m_record.recordLength == 0) return;
    m_panels.UpdateMessagePanel();
    m_panels.UpdateBattPanel();
}

} // namespace mirava
