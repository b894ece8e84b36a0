/*
 * Builds the panels, graph, navigation and options on one shared record and set of controls,
 * connects the last three in install(), and schedules graph repaints.
 */
#include "display/Display.h"

#include <QWidget>

namespace mirava {

Display::Display(MeasurementRecord& record, const DisplayControls& controls, std::function<bool()> live)
    : panels(record, controls, live), graph(record, controls, panels, live), navigation(record, controls, live),
      options(record, controls, panels), m_c(controls) {}

void Display::install() {
    graph.install();
    navigation.install();
    options.install();
}

void Display::repaint() { m_c.PaintBox1->update(); }

} // namespace mirava
