/*
 * Fits a picture into a printed page at one scale for both axes, and compares the two page
 * orientations by running that same fit on each.
 */
#include "graph/PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace mirava {

PrintRect printTarget(int pageWidth, int pageHeight, int imageWidth, int imageHeight) {
    PrintRect r{pageWidth / 10, pageHeight / 10, pageWidth / 10, pageHeight / 10};
    if (imageWidth <= 0 || imageHeight <= 0) return r;
    int a = static_cast<int>(std::floor(0.8 * pageWidth));
    int b = static_cast<int>(std::floor(0.8 * pageHeight));
    const double sx = static_cast<double>(a) / imageWidth;
    const double sy = static_cast<double>(b) / imageHeight;
    // The smaller scale limits the fit. A 400 x 400 picture on a 1000 x 2000 page has scales 2 and
    // 4, so b shrinks from 1600 to 800.
    if (sy > sx)
        b = static_cast<int>(std::floor(imageHeight * sx));
    else
        a = static_cast<int>(std::floor(imageWidth * sy));
    r.right = r.left + a;
    r.bottom = r.top + b;
    return r;
}

bool landscapeFitsBetter(int pageWidth, int pageHeight, int imageWidth, int imageHeight) {
    if (pageWidth <= 0 || pageHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return false;
    const auto fittedWidth = [&](int w, int h) {
        const PrintRect r = printTarget(w, h, imageWidth, imageHeight);
        return r.right - r.left;
    };
    const int portrait = std::min(pageWidth, pageHeight);
    const int landscape = std::max(pageWidth, pageHeight);
    // Proportions are kept, so comparing widths is enough. A tie, as with a square picture, stays
    // portrait.
    return fittedWidth(landscape, portrait) > fittedWidth(portrait, landscape);
}

} // namespace mirava
