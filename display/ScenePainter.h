#pragma once

#include "display/GraphScene.h"

#include <QLine>
#include <QVector>

class QPainter;

namespace mirava {

/// Draws a graph scene with a QPainter: the thin pass after the layout, shared by the screen, the
/// whole-record view and printing. Keeps its point buffer between paints.
class ScenePainter {
public:
    void draw(QPainter& painter, const GraphScene& scene);

private:
    QVector<QLine> m_segments;
};

} // namespace mirava
