#include "files/FixedFormat.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace mirava {

namespace {

constexpr std::array<std::uint64_t, 5> kPow10 = {1, 10, 100, 1000, 10000};

// Right-aligns the text [begin, end) in `width` columns at out, as printf pads a field.
char* padInto(char* out, const char* begin, const char* end, int width) {
    const auto len = static_cast<int>(end - begin);
    for (int i = len; i < width; ++i) *out++ = ' ';
    std::memcpy(out, begin, static_cast<std::size_t>(len));
    return out + len;
}

char* viaToChars(char* out, double v, int width, int precision) {
    // The longest double in fixed notation: 309 integer digits, point, 17 decimals, sign.
    char tmp[340];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
    return padInto(out, tmp, r.ptr, width);
}

} // namespace

char* formatFixed(char* out, float v, int width, int precision) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const bool negative = (bits >> 31) != 0;
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFF;
    // v = mantissa x 2^exponent exactly; subnormals have no implicit bit.
    const std::uint64_t mantissa = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = biased == 0 ? -149 : biased - 150;
    // Infinities, NaNs and values of 2^48 and above leave the 64-bit range below.
    if (biased == 0xFF || exponent > 24) return viaToChars(out, static_cast<double>(v), width, precision);

    // v x 10^precision as an exact binary fraction n / 2^shift, rounded to the nearest integer with
    // ties to even: the rounding glibc's printf applies to the exact value of the double.
    const std::uint64_t n = mantissa * kPow10[static_cast<std::size_t>(precision)]; // < 2^38
    std::uint64_t q = 0;
    if (exponent >= 0) {
        q = n << exponent;
    } else if (const int shift = -exponent; shift < 63) {
        q = n >> shift;
        const std::uint64_t rest = n & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    } // else: n < 2^38 is far below half of 2^shift, so it rounds to 0

    char tmp[32];
    char* const end = tmp + sizeof tmp;
    char* p = end;
    for (int i = 0; i < precision; ++i) {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    if (precision > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q != 0);
    // printf keeps the sign of a negative value that rounds to zero ("-0.000").
    if (negative) *--p = '-';
    return padInto(out, p, end, width);
}

char* formatFixed(char* out, double v, int width, int precision) { return viaToChars(out, v, width, precision); }

char* formatInt(char* out, std::int64_t v, int minDigits) {
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char tmp[24];
    char* const end = tmp + sizeof tmp;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (end - p < minDigits) *--p = '0';
    if (v < 0) *--p = '-';
    const auto len = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, len);
    return out + len;
}

} // namespace mirava
