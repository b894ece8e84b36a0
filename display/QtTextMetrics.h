#pragma once

#include "graph/TextMetrics.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <string>
#include <unordered_map>

namespace mirava {

/// Text measurements of a Qt font for the graph layout. Widths are kept per text: a repaint
/// measures the same few scale and time labels again, and shaping them each time costs more than
/// the rest of the layout.
class QtTextMetrics final : public TextMetrics {
public:
    explicit QtTextMetrics(const QFont& font) : m_font(font), m_metrics(font) {}
    int width(std::string_view text) const override {
        const std::string key(text);
        if (const auto it = m_widths.find(key); it != m_widths.end()) return it->second;
        // Elapsed-time labels change as a measurement goes on: the kept widths stay few.
        if (m_widths.size() >= kKeptWidths) m_widths.clear();
        const int w = m_metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        m_widths.emplace(key, w);
        return w;
    }
    int height() const override { return m_metrics.height(); }
    const QFont& font() const { return m_font; }
    const QFontMetrics& metrics() const { return m_metrics; }

private:
    static constexpr std::size_t kKeptWidths = 512;
    QFont m_font;
    QFontMetrics m_metrics;
    mutable std::unordered_map<std::string, int> m_widths;
};

} // namespace mirava
