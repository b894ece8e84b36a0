#pragma once

#include "graph/Colours.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace mirava {

struct ScenePoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const ScenePoint&, const ScenePoint&) = default;
};

/// One thing to draw. Lines run from a to b; a polyline takes `count` points of the scene's point
/// list from `first` (its first point is a move, the rest segments); a text has its top left at a.
struct SceneItem {
    enum class Kind { Line, Polyline, Text };
    Kind kind = Kind::Line;
    Rgb colour = colour::kBlack;
    int penWidth = 1;
    ScenePoint a, b;
    int first = 0;
    int count = 0;
    std::string text; ///< UTF-8

    friend bool operator==(const SceneItem&, const SceneItem&) = default;
};

/// What one paint of the graph draws, in drawing order, in paint-box pixels. Kept between paints
/// by its owner so that its buffers are reused and a repaint does not allocate.
struct GraphScene {
    std::vector<SceneItem> items;
    std::vector<ScenePoint> points;
    int visibleCount = 0;  ///< samples across the plot, for the display state
    int viewStart = 0;     ///< first sample of the view
    /// Items of the frame (grids, frames, titles, scale labels, legend) at the front of the
    /// scrolling view's items: they stay in place while the samples scroll.
    std::size_t frameItems = 0;
    std::string timeLabel; ///< caption of TimeLabel
    /// Left and right x of each elapsed-time label below the plot, so that event labels keep off.
    std::vector<std::pair<int, int>> timeLabelSpans;
    /// Where an event's label text stands (shortened or left out where room is short) and its full
    /// text, for a tooltip.
    struct EventLabelSpan {
        int left = 0, top = 0, right = 0, bottom = 0;
        std::string text;
        friend bool operator==(const EventLabelSpan&, const EventLabelSpan&) = default;
    };
    std::vector<EventLabelSpan> eventLabels;

    friend bool operator==(const GraphScene&, const GraphScene&) = default;

    void clear() {
        items.clear();
        points.clear();
        visibleCount = 0;
        viewStart = 0;
        frameItems = 0;
        timeLabel.clear();
        timeLabelSpans.clear();
        eventLabels.clear();
    }
    void line(int x1, int y1, int x2, int y2, Rgb c, int penWidth = 1) {
        items.push_back({SceneItem::Kind::Line, c, penWidth, {x1, y1}, {x2, y2}, 0, 0, {}});
    }
    void text(int x, int y, Rgb c, std::string t) {
        items.push_back({SceneItem::Kind::Text, c, 1, {x, y}, {}, 0, 0, std::move(t)});
    }
    /// Starts a polyline; points follow with point().
    void beginPolyline(Rgb c, int penWidth) {
        items.push_back(
            {SceneItem::Kind::Polyline, c, penWidth, {}, {}, static_cast<int>(points.size()), 0, {}});
    }
    void point(int x, int y) {
        points.push_back({x, y});
        ++items.back().count;
    }
};

} // namespace mirava
