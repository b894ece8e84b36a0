#include "display/GraphDisplay.h"

#include <QWidget>

namespace mirava {

GraphDisplay::GraphDisplay(MeasurementRecord& record, const DisplayControls& controls,
                           std::function<bool()> live)
    : panels(record, controls, live), graph(record, controls, panels, live),
      wholeView(record, controls, panels, graph), navigation(record, controls, live),
      options(record, controls, panels), m_c(controls) {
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

} // namespace mirava
