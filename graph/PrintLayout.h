#pragma once

namespace mirava {

/// Where the picture of the window goes on a printed page, in printer pixels.
struct PrintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// The window's picture fitted, proportions kept, into 80 % of the page, its top left corner a tenth
/// of the page in from the page's top left. An empty image gives an empty rectangle.
PrintRect printTarget(int pageWidth, int pageHeight, int imageWidth, int imageHeight);

/// True when the picture, fitted as printTarget fits it, comes out larger on the page turned to
/// landscape (pageWidth and pageHeight are the portrait page's). A picture wider than tall fills a
/// landscape page better.
bool landscapeFitsBetter(int pageWidth, int pageHeight, int imageWidth, int imageHeight);

} // namespace mirava
