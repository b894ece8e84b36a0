#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace mirava::exactdecimal {

/// n / 10^decimals, negated when asked, for n below 2^digits of T and decimals 0..10: both are exact
/// in T, and IEEE division rounds once, correctly, like std::from_chars of the decimal text.
template <typename T> T divided(std::uint64_t n, int decimals, bool negative) {
    static constexpr std::array<T, 11> kScale = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const T v = static_cast<T>(n) / kScale[static_cast<std::size_t>(decimals)];
    return negative ? -v : v;
}

/// divided<float> without a division where that is safe. n x 10^-decimals in double is within two
/// units in the last place of the exact quotient (each of the two roundings costs at most one); the
/// float nearest to it is the float nearest to the quotient unless a point halfway between two floats
/// lies that close, which shows in the 29 bits a float does not keep. Only then is the division done
/// (a test checks every n below 2^24 with every count of decimals).
inline float toFloat(std::uint32_t n, int decimals, bool negative) {
    static constexpr std::array<double, 11> kInverse = {1e0,  1e-1, 1e-2, 1e-3, 1e-4, 1e-5,
                                                        1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    const double q = static_cast<double>(n) * kInverse[static_cast<std::size_t>(decimals)];
    const auto rest =
        static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(q) & ((std::uint64_t{1} << 29) - 1));
    const std::int64_t fromHalf = rest - (std::int64_t{1} << 28);
    if (fromHalf >= -8 && fromHalf <= 8) return divided<float>(n, decimals, negative);
    const auto v = static_cast<float>(q);
    return negative ? -v : v;
}

} // namespace mirava::exactdecimal
