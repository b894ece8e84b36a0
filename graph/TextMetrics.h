#pragma once

#include <string_view>

namespace mirava {

/// Measurements of text in the font the graph is drawn with, in whole pixels (rounded up).
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    /// Width of a UTF-8 text.
    virtual int width(std::string_view text) const = 0;
    /// Height of a line of text.
    virtual int height() const = 0;
};

} // namespace mirava
