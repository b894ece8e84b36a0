#pragma once

#include "graph/TextMetrics.h"

#include <QFontMetrics>
#include <QString>

namespace mirava {

/// Text measurements of a Qt font for the graph layout.
class QtTextMetrics final : public TextMetrics {
public:
    explicit QtTextMetrics(const QFont& font) : m_metrics(font) {}
    int width(std::string_view text) const override {
        return m_metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    int height() const override { return m_metrics.height(); }

private:
    QFontMetrics m_metrics;
};

} // namespace mirava
