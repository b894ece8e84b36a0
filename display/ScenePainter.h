#pragma once

#include "display/GraphScene.h"

#include <QPoint>
#include <QVector>

class QPainter;

namespace mirava {

/// Draws a graph scene with a QPainter: the thin pass after the layout, shared by the screen, the
/// whole-record view and printing. Keeps its point buffer between paints.
class ScenePainter {
public:
    void draw(QPainter& painter, const GraphScene& scene);

private:
    QVector<QPoint> m_points;
};

} // namespace mirava
