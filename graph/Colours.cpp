/*
 * Halves the full channels of four bright palette colours through an exact-match switch, such as
 * 0xFF0000 to 0x800000.
 */
#include "graph/Colours.h"

namespace mirava {

Rgb BrightDown(Rgb c) {
    switch (c) {
    case colour::kRed:
        return colour::kMaroon;
    case colour::kLime:
        return colour::kGreen;
    case colour::kBlue:
        return colour::kNavy;
    case colour::kFuchsia:
        return colour::kPurple;
    default:
        return colour::kBlack;
    }
}

} // namespace mirava
