#pragma once

#include "protocol/MonitorGrid.h"

class QPainter;
class QRect;

namespace mirava {

/// Draws one monitor cell into its rectangle: the filled background if the cell has one, then its
/// text centred. Leaves the painter's state as it found it, so the grid's own background and
/// selection colours carry over to the next cell. A cell that is not drawn is left alone.
void paintMonitorCell(QPainter& painter, const QRect& rect, const MonitorCell& cell);

} // namespace mirava
