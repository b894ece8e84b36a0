#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirava {

/// A rectangle of pixels, left/top included, right/bottom excluded.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return left >= right || top >= bottom; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool intersects(const PixelBox& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool within(int w, int h) const { return left >= 0 && top >= 0 && right <= w && bottom <= h; }
    PixelBox moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    /// The smallest box holding both; an empty box adds nothing.
    PixelBox& operator|=(const PixelBox& o) {
        if (o.empty()) return *this;
        if (empty()) return *this = o;
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
        return *this;
    }
};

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
    static constexpr int kMaxKeptExtent = 4096;

    StrokeLayer();

    /// Makes the layer cover (0, 0) .. size, transparent. Reuses its memory while the size stays.
    /// False when no layer of that size could be had (memory): the caller then draws directly.
    bool begin(QSize size);

    enum class Added {
        Yes,
        Outside, ///< some pixel would lie outside the layer: the caller draws the line itself
        Blocked, ///< it would touch one of the boxes to keep clear
    };
    /// Adds a line in the colour (opaque), unless it is outside or blocked; then nothing is added.
    Added add(int x1, int y1, int x2, int y2, int penWidth, QRgb colour, const std::vector<PixelBox>& keepClear);

    /// Draws the added lines onto the painter's device (layer pixels are device pixels from the
    /// device's top left) and clears the layer.
    void flush(QPainter& painter);

    /// Puts the source rectangle of an image onto the painter's device with its top left at a
    /// device pixel, one image pixel to one device pixel, whatever the painter's scale.
    static void blitToDevice(QPainter& painter, QPoint at, const QImage& image, const QRect& source);

    /// Gives the layer's pixels back (a paint box's worth, over a megabyte); the next begin() makes
    /// them again. The kept shapes stay.
    void releasePixels();
    /// Bytes of pixels the layer holds now.
    qsizetype pixelBytes() const { return m_layer.sizeInBytes(); }

    /// Shapes kept so far (for tests).
    std::size_t keptShapes() const { return m_shapes.size(); }

private:
    struct Span {
        std::int16_t row; ///< offset from the line's first point
        std::int16_t x;   ///< offset from the line's first point
        std::int16_t length;
    };
    struct Shape {
        PixelBox box; ///< relative to the line's first point
        std::vector<Span> spans;
        bool rectangle = false; ///< the spans fill box exactly (a vertical line, a dot)
    };

    // Shapes of the short, steep lines a column-reduced trace is made of are found by index.
    // (On a screen of two device pixels per pixel they are twice as long and wide.)
    static constexpr int kNearDx = 4;
    static constexpr int kNearDy = 1024;
    static constexpr int kNearPens = 4;

    const Shape& shape(int dx, int dy, int penWidth);
    void rasterize(int dx, int dy, int penWidth, Shape& out);
    void fill(const PixelBox& r, QRgb pixel);
    void clear(const PixelBox& r);
    void addRectangle(const PixelBox& r, QRgb pixel);
    void writePending();

    std::unordered_map<std::uint64_t, Shape> m_shapes;
    std::unique_ptr<const Shape*[]> m_near; ///< [pen - 1][dx + kNearDx][dy + kNearDy], made on first use
    Shape m_oneOff;                         ///< shape of a line too long to keep
    QImage m_layer;
    QRgb* m_bits = nullptr;
    qsizetype m_stride = 0; ///< in pixels
    QImage m_scratch;
    PixelBox m_dirty;
    // The last lines added, all in the colour of the last one: adding one of them again changes no
    // pixel (event marks repeat their lines where several fall on one pixel column).
    std::array<std::uint64_t, 4> m_recent{};
    std::size_t m_recentCount = 0;
    QRgb m_lastColour = 0;
    // Rectangular shapes of one colour not yet written: a rectangle that continues one of them
    // along a whole side is merged into it, so the vertical strokes of a column-reduced trace and
    // event-mark lines on neighbouring columns are written once, as wide as they get.
    std::array<PixelBox, 4> m_pending;
    std::size_t m_pendingCount = 0;
    QRgb m_pendingColour = 0;
    std::size_t m_nextEvicted = 0;
};

} // namespace mirava
