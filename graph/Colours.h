#pragma once

#include <cstdint>

namespace mirava {

/// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

/// The display's palette.
namespace colour {
inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;
inline constexpr Rgb kSilver = 0xC0C0C0;   ///< minor grid, time lines, scale numbers, units
inline constexpr Rgb kDarkGrey = 0x404040; ///< plot frames and outer grid lines
inline constexpr Rgb kFuchsia = 0xFF00FF;
inline constexpr Rgb kPurple = 0x800080;
inline constexpr Rgb kRed = 0xFF0000;
inline constexpr Rgb kMaroon = 0x800000;
inline constexpr Rgb kBlue = 0x0000FF;
inline constexpr Rgb kNavy = 0x000080;
inline constexpr Rgb kLime = 0x00FF00;
inline constexpr Rgb kGreen = 0x008000;
inline constexpr Rgb kYellow = 0xFFFF00;
inline constexpr Rgb kTeal = 0x008080; ///< event marks of the user
inline constexpr Rgb kOlive = 0x808000; ///< event marks of a sensor
} // namespace colour

/// The dark partner of a bright trace colour: red to maroon, lime to green, blue to navy, fuchsia
/// to purple; every other colour gives black.
Rgb BrightDown(Rgb c);

} // namespace mirava
