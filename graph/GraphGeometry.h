#pragma once

#include <algorithm>
#include <cmath>

namespace mirava {

/// Pixel geometry and scales of the scrolling trend graph for one paint-box size. All coordinates
/// are integer pixels of the paint box, origin top left; every sample takes 2 pixels across.
struct GraphGeometry {
    static constexpr int kMargin = 20; ///< left and right margin, also the least vertical one
    static constexpr int kPixelsPerSample = 2;

    /// width, height: the paint box in pixels; zeroHeight: height of the text "0" in the window's
    /// font; motionPlot: the lower plot of acceleration or angular rate is shown.
    GraphGeometry(int width, int height, int zeroHeight, bool motionPlot);

    int width = 0;
    int height = 0;
    bool motion = false;
    int vMargin = kMargin; ///< larger of 20 and the text height + 2
    int plotWidth = 0;     ///< width - 2 x margin, never below 0
    int visibleCount = 0;  ///< samples across the plot, plotWidth div 2
    int x0 = 0, x1 = 0;    ///< left and right frame
    int upperHeight = 0;   ///< HH
    int motionHeight = 0;  ///< MH, 0 without the motion plot
    int y0 = 0, y1 = 0;    ///< top and bottom of the upper plot
    int y2 = 0, y3 = 0;    ///< top and bottom of the motion plot (equal to y1 without it)

    /// x of the i-th sample of the view.
    int sampleX(int i) const { return x0 + kPixelsPerSample * i; }
    /// y of the upper plot's grid line k = 0..4.
    int gridY(int k) const { return y0 + (upperHeight * k) / 4; }
    /// y of the motion plot's grid line k = 0..4.
    int motionGridY(int k) const;

    /// y of a StO2 fraction: 1 at y0, 0 at y1; above 1 or not a number at y0, no lower limit.
    int sto2Y(double fraction) const;
    /// y of a haemoglobin value in mM on the scale of factor c (top 0.3c, bottom -0.1c), clamped
    /// to the plot; not a number at y0.
    int hbY(double mM, double c) const;
    /// y of a raw detector reading (0..65535) of sensor check mode; 60000 and more at y0.
    int rawY(int raw) const;
    /// y of a motion value on a full range of range units, limited to y2..y3; not a number at y2.
    int motionY(double v, double range) const;

    /// Far outside any paint box but safely inside int: values without a lower limit (StO2) cannot
    /// overflow the conversion.
    static constexpr double kPixelLimit = 1.0e6;
    static int toPixel(double y) { return static_cast<int>(std::floor(std::clamp(y, -kPixelLimit, kPixelLimit))); }

    /// Haemoglobin scale factor of an AmpComboBox index: 2^(2 - index).
    static double hbScale(int ampIndex);
    /// First sample of the view: the newest samples while following a live measurement, else the
    /// scroll bar's position when it is shown, else 0.
    static int viewStart(bool following, int recordLength, int visibleCount, bool scrollBarVisible,
                         int scrollBarPosition);
    /// Sample index of a click at paint-box x on a box paintWidth wide with the view starting at
    /// viewStart; -1 when x lies in a margin.
    static int sampleAtX(int x, int paintWidth, int viewStart);
};

// The scales are inline: the whole-record view maps thousands of column extremes per paint.

inline int GraphGeometry::sto2Y(double v) const {
    if (std::isnan(v) || v > 1.0) return y0;
    // A flat plot draws everything on its one line; -infinity times 0 would not be a number.
    if (upperHeight == 0) return y1;
    return toPixel(y1 - v * upperHeight);
}

inline int GraphGeometry::hbY(double v, double c) const {
    const double top = 0.3 * c;
    const double bottom = -0.1 * c;
    if (std::isnan(v) || v > top) return y0;
    if (v < bottom) return y1;
    const double k = upperHeight / (top - bottom);
    return toPixel(y0 + (top - v) * k);
}

inline int GraphGeometry::motionY(double v, double range) const {
    if (std::isnan(v)) return y2;
    // A flat plot draws everything on its one line; infinity times 0 would not be a number.
    if (motionHeight == 0) return y2;
    const int yc = (y2 + y3) / 2;
    const double y = yc - (motionHeight / 2.0) * v / range;
    return std::clamp(toPixel(y), y2, y3);
}

} // namespace mirava
