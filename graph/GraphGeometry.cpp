/*
 * Divides a paint box into plot frames and converts between samples, values and pixels. The
 * constructor fixes the frames; the scale methods only read them, and the static methods need no
 * object.
 */
#include "graph/GraphGeometry.h"

#include <algorithm>
#include <cmath>

namespace mirava {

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
    // Three margins: above, between and below the plots. With h = 320 and vMargin = 20, a = 260
    // gives heights 173 and 87, and y3 = 300.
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

// With upperHeight = 200, a raw value of 45000 lies 15000 * 200 / 60000 = 50 pixels below y0.
int GraphGeometry::rawY(int raw) const {
    if (raw > 60000) return y0;
    return y0 + ((60000 - raw) * upperHeight) / 60000;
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
