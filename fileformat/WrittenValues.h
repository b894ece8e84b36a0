#pragma once

#include "fileformat/ExactDecimal.h"
#include "fileformat/FixedFormat.h"
#include "record/SampleRecord.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

/// The values a sample holds once its measurement file is written and read back: each column
/// rounded as the writer writes it ("%W.Pf" of the float, halfway cases to even) and converted back
/// as the reader converts it (the nearest float, or for StO2 the nearest double divided by 100). A
/// finished record and its reopened file give every figure from these values, so both show the
/// same digits; for a sample read from a file they are its own values.
namespace mirava::written {

namespace detail {
// The decimal negative? -q : q / 10^p as the reader turns it into T.
template <typename T> T fromDecimal(std::uint64_t q, int p, bool negative) {
    if constexpr (std::is_same_v<T, float>) {
        if (q < (std::uint64_t{1} << 24)) return exactdecimal::toFloat(static_cast<std::uint32_t>(q), p, negative);
    } else {
        if (q < (std::uint64_t{1} << 53)) return exactdecimal::divided<double>(q, p, negative);
    }
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%s%llue-%d", negative ? "-" : "", static_cast<unsigned long long>(q), p);
    T v{};
    std::from_chars(text, text + n, v);
    return v;
}
} // namespace detail

/// A float column written with P decimals and read back. Values the writer gives to the general
/// path (not finite, beyond 2^24) stay as they are.
template <int P> inline float column(float v) {
    std::uint64_t q = 0;
    bool negative = false;
    if (!mirava::detail::scaledRound(v, P, q, negative)) return v;
    return detail::fromDecimal<float>(q, P, negative);
}

/// StO2 (a fraction): written as "%6.2f" of the float product StO2 x 100, read back as a double
/// divided by 100 and kept as a float.
inline float sto2(float fraction) {
    const float percent = fraction * 100.0f;
    std::uint64_t q = 0;
    bool negative = false;
    if (!mirava::detail::scaledRound(percent, 2, q, negative)) return fraction;
    return static_cast<float>(detail::fromDecimal<double>(q, 2, negative) / 100.0);
}

/// The optical values (StO2, OXHb, DXHb, TOHb) as the file holds them; the rest as it is.
inline SampleRecord optical(SampleRecord s) {
    s.StO2 = sto2(s.StO2);
    s.OXHb = column<4>(s.OXHb);
    s.DXHb = column<4>(s.DXHb);
    s.TOHb = column<4>(s.TOHb);
    return s;
}

} // namespace mirava::written
