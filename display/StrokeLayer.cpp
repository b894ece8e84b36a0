#include "display/StrokeLayer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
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

} // namespace

void StrokeLayer::begin(QSize size) {
    if (m_layer.size() != size) {
        m_layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(Qt::transparent);
    } else if (!m_dirty.isEmpty()) {
        // Left over from a paint that did not flush: start clean.
        for (int y = m_dirty.top(); y <= m_dirty.bottom(); ++y)
            std::memset(reinterpret_cast<QRgb*>(m_layer.scanLine(y)) + m_dirty.left(), 0,
                        static_cast<std::size_t>(m_dirty.width()) * sizeof(QRgb));
    }
    m_dirty = QRect();
    m_recentCount = 0;
    m_pendingCount = 0;
}

void StrokeLayer::rasterize(int dx, int dy, int penWidth, Shape& out) {
    const int m = margin(penWidth);
    const QSize size(std::abs(dx) + 2 * m + 1, std::abs(dy) + 2 * m + 1);
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height())
        m_scratch = QImage(std::max(size.width(), m_scratch.width()), std::max(size.height(), m_scratch.height()),
                           QImage::Format_ARGB32_Premultiplied);
    m_scratch.fill(Qt::transparent);
    const int ox = m + std::max(0, -dx);
    const int oy = m + std::max(0, -dy);
    {
        QPainter p(&m_scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(ox, oy, ox + dx, oy + dy);
    }
    out.spans.clear();
    out.box = QRect();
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
            out.box |= QRect(x - ox, y - oy, end - x, 1);
            x = end;
        }
    }
    // A rectangle (a vertical line, a dot) is filled row by row without its spans.
    out.column = !out.spans.empty() &&
                 static_cast<int>(out.spans.size()) == out.box.height() &&
                 std::all_of(out.spans.begin(), out.spans.end(), [&out](const Span& s) {
                     return s.x == out.box.left() && s.length == out.box.width();
                 });
}

const StrokeLayer::Shape& StrokeLayer::shape(int dx, int dy, int penWidth) {
    if (std::abs(dx) > kMaxKeptExtent || std::abs(dy) > kMaxKeptExtent || penWidth < 0 || penWidth > 64) {
        rasterize(dx, dy, penWidth, m_oneOff);
        return m_oneOff;
    }
    const std::uint64_t key = shapeKey(dx, dy, penWidth);
    auto it = m_shapes.find(key);
    if (it != m_shapes.end()) return it->second;
    Shape s;
    rasterize(dx, dy, penWidth, s);
    return m_shapes.emplace(key, std::move(s)).first->second;
}

StrokeLayer::Added StrokeLayer::add(int x1, int y1, int x2, int y2, int penWidth, QRgb colour,
                                    const std::vector<QRect>& keepClear) {
    const Shape& s = shape(x2 - x1, y2 - y1, penWidth);
    const QRect box = s.box.translated(x1, y1);
    if (box.isEmpty()) return Added::Yes; // QPainter draws nothing for it either
    if (!m_layer.rect().contains(box)) return Added::Outside;
    for (const QRect& r : keepClear)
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
    if (s.column) {
        addRectangle(box, pixel);
        return Added::Yes;
    }
    // Rectangles of the same colour may wait: which of the two is written first changes nothing.
    if (pixel != m_pendingColour) writePending();
    QRgb* bits = reinterpret_cast<QRgb*>(m_layer.bits());
    const qsizetype stride = m_layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    QRgb* origin = bits + y1 * stride + x1;
    for (const Span& span : s.spans)
        std::fill_n(origin + span.row * stride + span.x, span.length, pixel);
    return Added::Yes;
}

void StrokeLayer::addRectangle(const QRect& r, QRgb pixel) {
    if (m_pendingCount > 0 && pixel != m_pendingColour) writePending();
    m_pendingColour = pixel;
    for (std::size_t i = 0; i < m_pendingCount; ++i) {
        QRect& p = m_pending[i];
        const bool stacked = r.left() == p.left() && r.right() == p.right() && r.top() <= p.bottom() + 1 &&
                             r.bottom() + 1 >= p.top();
        const bool besides = r.top() == p.top() && r.bottom() == p.bottom() && r.left() <= p.right() + 1 &&
                             r.right() + 1 >= p.left();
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
    QRect& evicted = m_pending[m_nextEvicted];
    m_nextEvicted = (m_nextEvicted + 1) % m_pending.size();
    fill(evicted, pixel);
    evicted = r;
}

void StrokeLayer::fill(const QRect& r, QRgb pixel) {
    QRgb* bits = reinterpret_cast<QRgb*>(m_layer.bits());
    const qsizetype stride = m_layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    QRgb* row = bits + r.top() * stride + r.left();
    const int width = r.width();
    if (width == 2) {
        for (int y = r.top(); y <= r.bottom(); ++y, row += stride)
            row[0] = row[1] = pixel;
    } else if (width == 1) {
        for (int y = r.top(); y <= r.bottom(); ++y, row += stride)
            row[0] = pixel;
    } else {
        for (int y = r.top(); y <= r.bottom(); ++y, row += stride)
            std::fill_n(row, width, pixel);
    }
}

void StrokeLayer::writePending() {
    for (std::size_t i = 0; i < m_pendingCount; ++i)
        fill(m_pending[i], m_pendingColour);
    m_pendingCount = 0;
    m_nextEvicted = 0;
}

void StrokeLayer::flush(QPainter& painter) {
    writePending();
    if (m_dirty.isEmpty()) return;
    painter.drawImage(m_dirty.topLeft(), m_layer, m_dirty);
    for (int y = m_dirty.top(); y <= m_dirty.bottom(); ++y)
        std::memset(reinterpret_cast<QRgb*>(m_layer.scanLine(y)) + m_dirty.left(), 0,
                    static_cast<std::size_t>(m_dirty.width()) * sizeof(QRgb));
    m_dirty = QRect();
    m_recentCount = 0;
}

} // namespace mirava
