#include "display/StrokeLayer.h"

#include <QPainter>
#include <QPen>
#include <QRect>

#include <cstdlib>
#include <cstring>

namespace mirava {

namespace {

// Room around a scratch line, so that no part of its caps is clipped.
int margin(int penWidth) { return penWidth + 2; }

std::uint64_t shapeKey(int dx, int dy, int penWidth) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dx) & 0xFFFFu) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dy) & 0xFFFFu) << 16) |
           static_cast<std::uint64_t>(penWidth & 0xFFFF);
}

constexpr int kNoRoom = 1 << 24;

constexpr std::size_t kNearSize = static_cast<std::size_t>(4) * (2 * 4 + 1) * (2 * 1024 + 1);

} // namespace

StrokeLayer::StrokeLayer() {
    static_assert(kNearSize == static_cast<std::size_t>(kNearPens) * (2 * kNearDx + 1) * (2 * kNearDy + 1));
}

bool StrokeLayer::begin(QSize size) {
    if (m_layer.size() != size) {
        m_layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (m_layer.isNull()) {
            m_layer = QImage();
            m_bits = nullptr;
            m_stride = 0;
            m_dirty = {};
            return false;
        }
        m_layer.fill(Qt::transparent);
        m_bits = reinterpret_cast<QRgb*>(m_layer.bits());
        m_stride = m_layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    } else {
        // Left over from a paint that did not flush: start clean.
        clear(m_dirty);
    }
    m_dirty = {};
    m_recentCount = 0;
    m_pendingCount = 0;
    return true;
}

void StrokeLayer::releasePixels() {
    m_layer = QImage();
    m_bits = nullptr;
    m_stride = 0;
    m_dirty = {};
    m_recentCount = 0;
    m_pendingCount = 0;
}

void StrokeLayer::rasterize(int dx, int dy, int penWidth, Shape& out) {
    const int m = margin(penWidth);
    const QSize size(std::abs(dx) + 2 * m + 1, std::abs(dy) + 2 * m + 1);
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height())
        m_scratch = QImage(std::max(size.width(), m_scratch.width()), std::max(size.height(), m_scratch.height()),
                           QImage::Format_ARGB32_Premultiplied);
    out.spans.clear();
    if (m_scratch.isNull()) {
        // No memory for it: a shape no layer can hold, so the caller draws the line itself.
        m_scratch = QImage();
        out.box = {-kNoRoom, -kNoRoom, kNoRoom, kNoRoom};
        out.rectangle = false;
        return;
    }
    // Only the part the line needs is cleared: the scratch image keeps the size of the largest line.
    for (int y = 0; y < size.height(); ++y)
        std::memset(m_scratch.scanLine(y), 0, static_cast<std::size_t>(size.width()) * sizeof(QRgb));
    const int ox = m + std::max(0, -dx);
    const int oy = m + std::max(0, -dy);
    {
        QPainter p(&m_scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(ox, oy, ox + dx, oy + dy);
    }
    out.spans.clear();
    out.box = {};
    for (int y = 0; y < size.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(m_scratch.constScanLine(y));
        for (int x = 0; x < size.width();) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            int end = x;
            while (end < size.width() && row[end] != 0)
                ++end;
            out.spans.push_back({static_cast<std::int16_t>(y - oy), static_cast<std::int16_t>(x - ox),
                                 static_cast<std::int16_t>(end - x)});
            out.box |= PixelBox{x - ox, y - oy, end - ox, y - oy + 1};
            x = end;
        }
    }
    out.rectangle = !out.spans.empty() && static_cast<int>(out.spans.size()) == out.box.height() &&
                    std::all_of(out.spans.begin(), out.spans.end(), [&out](const Span& s) {
                        return s.x == out.box.left && s.length == out.box.width();
                    });
}

const StrokeLayer::Shape& StrokeLayer::shape(int dx, int dy, int penWidth) {
    const bool near = std::abs(dx) <= kNearDx && std::abs(dy) <= kNearDy && penWidth >= 1 && penWidth <= kNearPens;
    std::size_t index = 0;
    if (near) {
        index = (static_cast<std::size_t>(penWidth - 1) * (2 * kNearDx + 1) + static_cast<std::size_t>(dx + kNearDx)) *
                    (2 * kNearDy + 1) +
                static_cast<std::size_t>(dy + kNearDy);
        if (!m_near) m_near = std::make_unique<const Shape*[]>(kNearSize);
        if (const Shape* s = m_near[index]) return *s;
    }
    if (std::abs(dx) > kMaxKeptExtent || std::abs(dy) > kMaxKeptExtent || penWidth < 0 || penWidth > 64) {
        rasterize(dx, dy, penWidth, m_oneOff);
        return m_oneOff;
    }
    const std::uint64_t key = shapeKey(dx, dy, penWidth);
    auto it = m_shapes.find(key);
    if (it == m_shapes.end()) {
        Shape s;
        rasterize(dx, dy, penWidth, s);
        it = m_shapes.emplace(key, std::move(s)).first;
    }
    // Map nodes stay where they are, so the index may point into the map.
    if (near) m_near[index] = &it->second;
    return it->second;
}

StrokeLayer::Added StrokeLayer::add(int x1, int y1, int x2, int y2, int penWidth, QRgb colour,
                                    const std::vector<PixelBox>& keepClear) {
    // Square caps paint both end points: a line with one outside the layer reaches outside (and is
    // never turned into a shape, however long).
    if (std::min({x1, x2, y1, y2}) < 0 || std::max(x1, x2) >= m_layer.width() || std::max(y1, y2) >= m_layer.height())
        return Added::Outside;
    const Shape& s = shape(x2 - x1, y2 - y1, penWidth);
    const PixelBox box = s.box.moved(x1, y1);
    if (box.empty()) return Added::Yes; // QPainter draws nothing for it either
    if (!box.within(m_layer.width(), m_layer.height())) return Added::Outside;
    for (const PixelBox& r : keepClear)
        if (r.intersects(box)) return Added::Blocked;

    // The layer's pixels are only ever written with opaque colours, so a line added again while
    // every line since its first adding had its colour leaves the layer as it is.
    if (colour != m_lastColour) {
        m_recentCount = 0;
        m_lastColour = colour;
    }
    if (penWidth >= 0 && penWidth < 16 && std::min({x1, y1, x2, y2}) >= 0 && std::max({x1, y1, x2, y2}) < 32768) {
        const std::uint64_t key = static_cast<std::uint64_t>(x1) << 49 | static_cast<std::uint64_t>(y1) << 34 |
                                  static_cast<std::uint64_t>(x2) << 19 | static_cast<std::uint64_t>(y2) << 4 |
                                  static_cast<std::uint64_t>(penWidth);
        const auto seen = m_recent.begin() + static_cast<std::ptrdiff_t>(std::min(m_recentCount, m_recent.size()));
        if (std::find(m_recent.begin(), seen, key) != seen) return Added::Yes;
        m_recent[m_recentCount++ % m_recent.size()] = key;
    }

    m_dirty |= box;
    const QRgb pixel = 0xFF000000u | colour;
    if (s.rectangle) {
        addRectangle(box, pixel);
        return Added::Yes;
    }
    // Rectangles of the same colour may wait: which of the two is written first changes nothing.
    if (pixel != m_pendingColour) writePending();
    QRgb* origin = m_bits + y1 * m_stride + x1;
    for (const Span& span : s.spans)
        std::fill_n(origin + span.row * m_stride + span.x, span.length, pixel);
    return Added::Yes;
}

void StrokeLayer::addRectangle(const PixelBox& r, QRgb pixel) {
    if (m_pendingCount > 0 && pixel != m_pendingColour) writePending();
    m_pendingColour = pixel;
    for (std::size_t i = 0; i < m_pendingCount; ++i) {
        PixelBox& p = m_pending[i];
        const bool stacked = r.left == p.left && r.right == p.right && r.top <= p.bottom && r.bottom >= p.top;
        const bool besides = r.top == p.top && r.bottom == p.bottom && r.left <= p.right && r.right >= p.left;
        if (stacked || besides) {
            p |= r;
            return;
        }
    }
    if (m_pendingCount < m_pending.size()) {
        m_pending[m_pendingCount++] = r;
        return;
    }
    // Full: the oldest waiting rectangle is written to make room.
    PixelBox& evicted = m_pending[m_nextEvicted];
    m_nextEvicted = (m_nextEvicted + 1) % m_pending.size();
    fill(evicted, pixel);
    evicted = r;
}

void StrokeLayer::fill(const PixelBox& r, QRgb pixel) {
    QRgb* row = m_bits + r.top * m_stride + r.left;
    const int width = r.width();
    if (width == 2) {
        for (int y = r.top; y < r.bottom; ++y, row += m_stride)
            row[0] = row[1] = pixel;
    } else if (width == 1) {
        for (int y = r.top; y < r.bottom; ++y, row += m_stride)
            row[0] = pixel;
    } else {
        for (int y = r.top; y < r.bottom; ++y, row += m_stride)
            std::fill_n(row, width, pixel);
    }
}

void StrokeLayer::clear(const PixelBox& r) {
    if (r.empty()) return;
    QRgb* row = m_bits + r.top * m_stride + r.left;
    for (int y = r.top; y < r.bottom; ++y, row += m_stride)
        std::memset(row, 0, static_cast<std::size_t>(r.width()) * sizeof(QRgb));
}

void StrokeLayer::writePending() {
    for (std::size_t i = 0; i < m_pendingCount; ++i)
        fill(m_pending[i], m_pendingColour);
    m_pendingCount = 0;
    m_nextEvicted = 0;
}

void StrokeLayer::blitToDevice(QPainter& painter, QPoint at, const QImage& image, const QRect& source) {
    const QTransform world = painter.worldTransform();
    const QTransform device = painter.deviceTransform();
    if (device.type() == QTransform::TxNone && world.type() == QTransform::TxNone) {
        painter.drawImage(at, image, source);
        return;
    }
    // What the painter does after the world transform (the device pixel ratio's scale) is undone,
    // so that the whole transform is a move by whole device pixels: the image is copied, not
    // resampled.
    const QTransform after = world.inverted() * device;
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(at.x(), at.y()) * after.inverted());
    painter.drawImage(QRectF(0, 0, source.width(), source.height()), image, QRectF(source));
    painter.restore();
}

void StrokeLayer::flush(QPainter& painter) {
    writePending();
    if (m_dirty.empty()) return;
    const QRect r(m_dirty.left, m_dirty.top, m_dirty.width(), m_dirty.height());
    blitToDevice(painter, r.topLeft(), m_layer, r);
    clear(m_dirty);
    m_dirty = {};
    m_recentCount = 0;
}

} // namespace mirava
