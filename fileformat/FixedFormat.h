#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace mirava {

/// Number formatting for the measurement file, byte-identical to printf and without its cost.
/// Every function writes at `out` and returns the end of what it wrote; nothing is terminated.

/// Longest text formatFixed can write: the widest float with 4 decimals and a sign (47 bytes)
/// with room to spare. Callers keep at least this much space free per number.
inline constexpr int kMaxFixedChars = 64;
/// Longest text the double formatFixed can write: the widest double (309 integer digits) with 17
/// decimals, point and sign, with room to spare. A value read from a file can be that wide.
inline constexpr int kMaxFixedDoubleChars = 340;

/// Like printf("%*.*f", width, precision, double(v)) for precision 0..4 and width 0..32. The float is
/// widened to double exactly as printf sees it; halfway cases round to even like glibc's printf. Finite
/// values below 2^48 take an integer path; everything else goes through std::to_chars.
char* formatFixed(char* out, float v, int width, int precision);

/// Like printf("%*.*f", width, precision, v) for precision 0..17 and width 0..32; writes at most
/// kMaxFixedDoubleChars bytes.
char* formatFixed(char* out, double v, int width, int precision);

/// Like printf("%.*d", minDigits, v) for minDigits 1..18: at least minDigits digits, zero-padded.
char* formatInt(char* out, std::int64_t v, int minDigits = 1);

namespace detail {

constexpr std::array<std::uint64_t, 5> kPow10 = {1, 10, 100, 1000, 10000};

constexpr std::array<std::uint64_t, 20> kPow10Full = [] {
    std::array<std::uint64_t, 20> t{};
    std::uint64_t v = 1;
    for (auto& x : t) {
        x = v;
        v *= 10;
    }
    return t;
}();

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

char* fixedViaToChars(char* out, double v, int width, int precision);

/// v x 10^precision rounded to the nearest integer, ties to even: the rounding glibc's printf applies
/// to the exact value of the double a float widens to. False for infinities, NaNs and values of 2^48
/// and above, which leave the 64-bit range.
[[gnu::always_inline]] inline bool scaledRound(float v, int precision, std::uint64_t& q, bool& negative) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    negative = (bits >> 31) != 0;
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFF;
    // v = mantissa x 2^exponent exactly; subnormals have no implicit bit.
    const std::uint64_t mantissa = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = biased == 0 ? -149 : biased - 150;
    if (biased == 0xFF || exponent > 24) return false;

    // v x 10^precision as an exact binary fraction n / 2^shift, rounded to the nearest integer.
    const std::uint64_t n = mantissa * kPow10[static_cast<std::size_t>(precision)]; // < 2^38
    q = 0;
    if (exponent >= 0) {
        q = n << exponent;
    } else if (const int shift = -exponent; shift < 63) {
        // Adding half - 1, plus 1 when the truncated quotient is odd, carries into the quotient
        // exactly when the rest is above half, or is half and the quotient odd. No overflow: n < 2^38.
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        q = (n + (half - 1) + ((n >> shift) & 1)) >> shift;
    } // else: n < 2^38 is far below half of 2^shift, so it rounds to 0
    return true;
}

/// The text of q / 10^precision as printf writes it, right-aligned in width.
[[gnu::always_inline]] inline char* writeFixed(char* out, std::uint64_t q, bool negative, int width,
                                               int precision) {
    // Written backwards straight into place: digits, point, sign, then the blanks in front.
    const int log10Guess = (std::bit_width(q | 1) * 1233) >> 12; // floor(log10(q)) or one above
    int digits = log10Guess + 1 - (q < kPow10Full[static_cast<std::size_t>(log10Guess)] ? 1 : 0);
    if (digits < precision + 1) digits = precision + 1;
    const int len = digits + (precision > 0 ? 1 : 0) + (negative ? 1 : 0);
    char* const end = out + (len > width ? len : width);
    char* p = end;
    int left = digits;
    for (int i = 0; i < precision; ++i, --left) {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    if (precision > 0) *--p = '.';
    for (; left >= 2; left -= 2) {
        const auto pair = static_cast<std::size_t>(q % 100) * 2;
        q /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (left == 1) *--p = static_cast<char>('0' + q);
    // printf keeps the sign of a negative value that rounds to zero ("-0.000").
    if (negative) *--p = '-';
    while (p > out)
        *--p = ' ';
    return end;
}

/// formatFixed for floats, inlined where width and precision are constants so that the compiler
/// specialises it per field of the file.
[[gnu::always_inline]] inline char* formatFixedInline(char* out, float v, int width, int precision) {
    std::uint64_t q = 0;
    bool negative = false;
    if (!scaledRound(v, precision, q, negative))
        return fixedViaToChars(out, static_cast<double>(v), width, precision);
    return writeFixed(out, q, negative, width, precision);
}

/// The low n bytes (n 0..8) of a word set.
constexpr std::uint64_t lowBytes(int n) {
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

constexpr std::uint64_t kOnes = 0x0101010101010101;

/// Four ASCII digits of every number below 10^4, zero-padded, the most significant in the low byte.
inline constexpr std::array<std::uint32_t, 10000> kFourDigits = [] {
    std::array<std::uint32_t, 10000> t{};
    for (std::uint32_t n = 0; n < 10000; ++n)
        t[n] = (n / 1000 + '0') | ((n / 100 % 10 + '0') << 8) | ((n / 10 % 10 + '0') << 16) |
               ((n % 10 + '0') << 24);
    return t;
}();

/// q below 10^8 as eight ASCII digits, zero-padded, the most significant in the low byte: two
/// groups of four by table.
inline std::uint64_t eightDigitsText(std::uint32_t q) {
    const std::uint32_t high = q / 10000;
    return kFourDigits[high] | (static_cast<std::uint64_t>(kFourDigits[q - high * 10000]) << 32);
}

} // namespace detail

/// formatFixed(out, v, W, P) for the widths and precisions of the file's columns, written eight bytes
/// at a time when the value fits its width (as measurement values do). Writes up to 8 bytes even when
/// W is less; the caller keeps kMaxFixedChars free as for formatFixed.
template <int W, int P> [[gnu::always_inline]] inline char* formatFixedAs(char* out, float v) {
    static_assert(W <= 8 && P >= 1 && P <= 4 && W - 1 - P >= 1);
    constexpr int kDigits = W - 1;      // all digits of a value that fills the width exactly
    constexpr int kWhole = kDigits - P; // digits before the point
    std::uint64_t q = 0;
    bool negative = false;
    if (!detail::scaledRound(v, P, q, negative))
        return detail::fixedViaToChars(out, static_cast<double>(v), W, P);
    // A minus needs a free place in front, and a whole part of at least two places to take it.
    const std::uint64_t fits =
        negative ? (kWhole >= 2 ? detail::kPow10Full[kDigits - 1] : 0) : detail::kPow10Full[kDigits];
    if (q >= fits) return detail::writeFixed(out, q, negative, W, P);

    std::uint64_t s = detail::eightDigitsText(static_cast<std::uint32_t>(q)) >> (8 * (8 - kDigits));
    // Zeros in front of the units digit become blanks; the last of them the minus.
    const std::uint64_t nonZero = (s ^ (detail::kOnes * '0')) & detail::lowBytes(kDigits);
    int lead = nonZero != 0 ? std::countr_zero(nonZero) / 8 : kDigits;
    if (lead > kWhole - 1) lead = kWhole - 1;
    s -= (detail::kOnes * ('0' - ' ')) & detail::lowBytes(lead);
    if (negative) s += static_cast<std::uint64_t>('-' - ' ') << (8 * (lead - 1));
    std::uint64_t text = (s & detail::lowBytes(kWhole)) | (static_cast<std::uint64_t>('.') << (8 * kWhole)) |
                         ((s & ~detail::lowBytes(kWhole)) << 8);
    if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
    std::memcpy(out, &text, sizeof text);
    return out + W;
}

} // namespace mirava
