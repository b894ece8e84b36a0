#pragma once

#include <QFont>
#include <QStaticText>

#include <string>
#include <unordered_map>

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
    /// Laid-out texts by their UTF-8 text: the whole view draws the same "E" for every event mark.
    std::unordered_map<std::string, QStaticText> m_texts;
    QFont m_textFont;
};

} // namespace mirava
