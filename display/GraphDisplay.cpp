#include "display/GraphDisplay.h"

#include "record/MeasurementRecord.h"

#include <QPainter>
#include <QWidget>

namespace mirava {

GraphDisplay::GraphDisplay(MeasurementRecord& record, const DisplayControls& controls,
                           std::function<bool()> live)
    : panels(record, controls, live), graph(record, controls, panels, live),
      wholeView(record, controls, panels, graph), navigation(record, controls, live),
      options(record, controls, panels), m_record(record), m_c(controls) {
    graph.setEntireDisplay([this](QPainter& painter, QSize size) { wholeView.EntireDisplay(painter, size); });
}

void GraphDisplay::install() {
    graph.install();
    navigation.install();
    options.install();
}

void GraphDisplay::repaint() {
    m_c.PaintBox1->update();
}

void GraphDisplay::drawPicture(QPainter& painter, QSize size) {
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    if (m_record.readout) return;
    if (m_record.display.wholeView)
        wholeView.paintScene(painter, size);
    else
        graph.drawPicture(painter, size);
}

} // namespace mirava
