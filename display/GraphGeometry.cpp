#include "display/GraphGeometry.h"

#include <algorithm>
#include <cmath>

namespace mirava {

namespace {

// Far outside any paint box but safely inside int: values without a lower limit (StO2) cannot
// overflow the conversion.
constexpr double kPixelLimit = 1.0e6;

int toPixel(double y) {
    return static_cast<int>(std::floor(std::clamp(y, -kPixelLimit, kPixelLimit)));
}

} // namespace

GraphGeometry::GraphGeometry(int w, int h, int zeroHeight, bool motionPlot)
    : width(w), height(h), motion(motionPlot) {
    vMargin = std::max(kMargin, zeroHeight + 2);
    plotWidth = std::max(0, w - 2 * kMargin);
    x0 = kMargin;
    x1 = kMargin + plotWidth;
    visibleCount = plotWidth / kPixelsPerSample;
    y0 = vMargin;
    if (!motionPlot) {
        upperHeight = std::max(0, h - 2 * vMargin);
        y1 = y2 = y3 = vMargin + upperHeight;
        return;
    }
    const int a = std::max(0, h - 3 * vMargin);
    upperHeight = (2 * a) / 3;
    motionHeight = a - upperHeight;
    y1 = vMargin + upperHeight;
    y2 = y1 + vMargin;
    y3 = y2 + motionHeight;
}

int GraphGeometry::motionGridY(int k) const {
    return static_cast<int>(std::floor(y2 + motionHeight * k / 4.0));
}

int GraphGeometry::sto2Y(double v) const {
    if (std::isnan(v) || v > 1.0) return y0;
    // A flat plot draws everything on its one line; -infinity times 0 would not be a number.
    if (upperHeight == 0) return y1;
    return toPixel(y1 - v * upperHeight);
}

int GraphGeometry::hbY(double v, double c) const {
    const double top = 0.3 * c;
    const double bottom = -0.1 * c;
    if (std::isnan(v) || v > top) return y0;
    if (v < bottom) return y1;
    const double k = upperHeight / (top - bottom);
    return toPixel(y0 + (top - v) * k);
}

int GraphGeometry::rawY(int raw) const {
    if (raw > 60000) return y0;
    return y0 + ((60000 - raw) * upperHeight) / 60000;
}

int GraphGeometry::motionY(double v, double range) const {
    if (std::isnan(v)) return y2;
    // A flat plot draws everything on its one line; infinity times 0 would not be a number.
    if (motionHeight == 0) return y2;
    const int yc = (y2 + y3) / 2;
    const double y = yc - (motionHeight / 2.0) * v / range;
    return std::clamp(toPixel(y), y2, y3);
}

double GraphGeometry::hbScale(int ampIndex) {
    return std::ldexp(1.0, 2 - ampIndex);
}

int GraphGeometry::viewStart(bool following, int recordLength, int visibleCount, bool scrollBarVisible,
                             int scrollBarPosition) {
    if (following) return recordLength > visibleCount ? recordLength - visibleCount : 0;
    return scrollBarVisible ? scrollBarPosition : 0;
}

int GraphGeometry::sampleAtX(int x, int paintWidth, int viewStart) {
    if (x < kMargin || x > paintWidth - kMargin) return -1;
    return (x - kMargin) / kPixelsPerSample + viewStart;
}

} // namespace mirava
