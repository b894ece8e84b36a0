/*
 * Formats floats by the header's integer rounding, which falls back to fixedViaToChars for
 * infinities, NaNs and magnitudes from 2^48, while doubles go there directly. That path converts
 * into a local buffer first, since the blanks in front depend on the finished length.
 */
#include "fileformat/FixedFormat.h"

#include <charconv>
#include <cstring>

namespace mirava {

namespace {

// Right-aligns the text [begin, end) in `width` columns at out, as printf pads a field.
char* padInto(char* out, const char* begin, const char* end, int width) {
    const auto len = static_cast<int>(end - begin);
    // Text longer than the width gets no blanks and is written whole.
    for (int i = len; i < width; ++i)
        *out++ = ' ';
    std::memcpy(out, begin, static_cast<std::size_t>(len));
    return out + len;
}

} // namespace

namespace detail {

char* fixedViaToChars(char* out, double v, int width, int precision) {
    char tmp[kMaxFixedDoubleChars];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
    return padInto(out, tmp, r.ptr, width);
}

} // namespace detail

char* formatFixed(char* out, float v, int width, int precision) {
    return detail::formatFixedInline(out, v, width, precision);
}

char* formatFixed(char* out, double v, int width, int precision) {
    return detail::fixedViaToChars(out, v, width, precision);
}

char* formatInt(char* out, std::int64_t v, int minDigits) {
    // Negating as unsigned gives the lowest int64 its magnitude 2^63, where signed negation would
    // overflow.
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char tmp[24];
    char* const end = tmp + sizeof tmp;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    // Zeros precede the sign, which is not counted: -5 with minDigits 3 gives "-005".
    while (end - p < minDigits)
        *--p = '0';
    if (v < 0) *--p = '-';
    const auto len = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, len);
    return out + len;
}

} // namespace mirava
