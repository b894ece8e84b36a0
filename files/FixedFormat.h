#pragma once

#include <cstdint>

namespace mirava {

/// Number formatting for the measurement file, byte-identical to printf and without its cost.
/// Every function writes at `out` and returns the end of what it wrote; nothing is terminated.

/// Longest text formatFixed can write: the widest float with 4 decimals and a sign (47 bytes)
/// with room to spare. Callers keep at least this much space free per number.
inline constexpr int kMaxFixedChars = 64;

/// Like printf("%*.*f", width, precision, double(v)) for precision 0..4 and width 0..32. The float is
/// widened to double exactly as printf sees it; halfway cases round to even like glibc's printf. Finite
/// values below 2^48 take an integer path; everything else goes through std::to_chars.
char* formatFixed(char* out, float v, int width, int precision);

/// Like printf("%*.*f", width, precision, v) for precision 0..17 and width 0..32.
char* formatFixed(char* out, double v, int width, int precision);

/// Like printf("%.*d", minDigits, v) for minDigits 1..18: at least minDigits digits, zero-padded.
char* formatInt(char* out, std::int64_t v, int minDigits = 1);

} // namespace mirava
