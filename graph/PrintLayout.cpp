#include "graph/PrintLayout.h"

#include <cmath>

namespace mirava {

PrintRect printTarget(int pageWidth, int pageHeight, int imageWidth, int imageHeight) {
    PrintRect r{pageWidth / 10, pageHeight / 10, pageWidth / 10, pageHeight / 10};
    if (imageWidth <= 0 || imageHeight <= 0) return r;
    int a = static_cast<int>(std::floor(0.8 * pageWidth));
    int b = static_cast<int>(std::floor(0.8 * pageHeight));
    const double sx = static_cast<double>(a) / imageWidth;
    const double sy = static_cast<double>(b) / imageHeight;
    if (sy > sx)
        b = static_cast<int>(std::floor(imageHeight * sx));
    else
        a = static_cast<int>(std::floor(imageWidth * sy));
    r.right = r.left + a;
    r.bottom = r.top + b;
    return r;
}

} // namespace mirava
