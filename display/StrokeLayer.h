#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirava {

/// Solid, aliased, square-capped lines drawn by writing their pixels into a transparent layer the
/// size of the paint box, which is then put onto the painter in one image draw. A line between
/// integer points covers the pixels QPainter's raster engine fills for it, and which pixels those
/// are depends only on the line's offset and pen width: each shape is asked of QPainter once, in a
/// small scratch image, and kept as row spans. Drawing a line is then a few memory fills instead of
/// a stroke through the engine, which is what makes a picture of tens of thousands of segments
/// (the whole-record view) cheap.
///
/// Layer pixels are either untouched (transparent) or one opaque colour, so putting the layer on
/// the painter gives exactly the picture of the same lines drawn by QPainter in the same order.
class StrokeLayer {
public:
    /// Largest line extent (in either direction) whose shape is kept; longer lines are asked of
    /// QPainter every time they are drawn.
    static constexpr int kMaxKeptExtent = 1024;

    /// Makes the layer cover (0, 0) .. size, transparent. Reuses its memory while the size stays.
    void begin(QSize size);

    enum class Added {
        Yes,
        Outside, ///< some pixel would lie outside the layer: the caller draws the line itself
        Blocked, ///< it would touch one of the rectangles to keep clear
    };
    /// Adds a line in the colour (opaque), unless it is outside or blocked; then nothing is added.
    Added add(int x1, int y1, int x2, int y2, int penWidth, QRgb colour, const std::vector<QRect>& keepClear);

    /// True while nothing was added since the last flush.
    bool empty() const { return m_dirty.isEmpty(); }

    /// Draws the added lines onto the painter (at the painter's origin) and clears the layer.
    void flush(QPainter& painter);

    /// Shapes kept so far (for tests).
    std::size_t keptShapes() const { return m_shapes.size(); }

private:
    struct Span {
        std::int16_t row; ///< offset from the line's first point
        std::int16_t x;   ///< offset from the line's first point
        std::int16_t length;
    };
    struct Shape {
        QRect box; ///< relative to the line's first point
        std::vector<Span> spans;
        bool column = false; ///< one pixel wide and gap-free: spans are rows box.top() .. bottom()
    };

    const Shape& shape(int dx, int dy, int penWidth);
    void rasterize(int dx, int dy, int penWidth, Shape& out);
    void fill(const QRect& r, QRgb pixel);
    void addRectangle(const QRect& r, QRgb pixel);
    void writePending();

    std::unordered_map<std::uint64_t, Shape> m_shapes;
    Shape m_oneOff; ///< shape of a line too long to keep
    QImage m_layer;
    QImage m_scratch;
    QRect m_dirty;
    // The last lines added, all in the colour of the last one: adding one of them again changes no
    // pixel (event marks repeat their lines where several fall on one pixel column).
    std::array<std::uint64_t, 4> m_recent{};
    std::size_t m_recentCount = 0;
    QRgb m_lastColour = 0;
    // Rectangular shapes of one colour not yet written: a rectangle that continues one of them
    // along a whole side is merged into it, so the vertical strokes of a column-reduced trace and
    // event-mark lines on neighbouring columns are written once, as wide as they get.
    std::array<QRect, 4> m_pending;
    std::size_t m_pendingCount = 0;
    QRgb m_pendingColour = 0;
    std::size_t m_nextEvicted = 0;
};

} // namespace mirava
