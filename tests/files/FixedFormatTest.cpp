/*
 * Checks the fixed-point and integer formatters character by character against the C library's
 * printf, which serves as the reference. Each float goes through one helper that tries the
 * run-time formatter with six width and precision pairs and the compile-time one with five, so the
 * tests differ mainly in the values they feed it: random bit patterns, plausible measurements,
 * neighbours of rounding boundaries. Doubles and integers are compared directly, and a short table
 * of literal strings pins results without relying on printf.
 */
#include "fileformat/FixedFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace mirava;

namespace {

// The fields of the measurement file: width and decimals.
struct Spec {
    int width;
    int precision;
};
constexpr Spec kFileFormats[] = {{3, 1}, {4, 1}, {7, 4}, {6, 2}, {7, 3}, {7, 1}};

std::string viaPrintf(double v, Spec s) {
    char buf[400];
    // The buffer has to take the largest double: 309 digits, a sign, the point and four decimals
    // make 315 characters.
    std::snprintf(buf, sizeof buf, "%*.*f", s.width, s.precision, v);
    return buf;
}

std::string viaFormat(float v, Spec s) {
    // Sized for floats only. The largest float has 39 digits before the point, so with sign, point
    // and four decimals a field can reach 45 characters.
    char buf[kMaxFixedChars];
    return {buf, formatFixed(buf, v, s.width, s.precision)};
}

std::string viaFormat(double v, Spec s) {
    char buf[400];
    return {buf, formatFixed(buf, v, s.width, s.precision)};
}

// The column formatter of one of the file's float formats.
template <int W, int P> std::string viaColumn(float v) {
    char buf[kMaxFixedChars];
    return {buf, formatFixedAs<W, P>(buf, v)};
}

// Takes a float and widens it for printf, which is exact, so both sides round the same value. A
// failed ASSERT leaves only this helper; the calling loop goes on with its next value.
void expectSameAsPrintf(float v) {
    for (const Spec s : kFileFormats)
        ASSERT_EQ(viaFormat(v, s), viaPrintf(static_cast<double>(v), s))
            << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v) << " %" << std::dec << s.width << "."
            << s.precision << "f";
    // Width and precision are template arguments here, so these formats are spelled out instead of
    // looped over. Each text keeps its Spec beside it for the printf call.
    const struct {
        std::string text;
        Spec s;
    } columns[] = {{viaColumn<3, 1>(v), {3, 1}},
                   {viaColumn<7, 4>(v), {7, 4}},
                   {viaColumn<6, 2>(v), {6, 2}},
                   {viaColumn<7, 3>(v), {7, 3}},
                   {viaColumn<7, 1>(v), {7, 1}}};
    for (const auto& c : columns)
        ASSERT_EQ(c.text, viaPrintf(static_cast<double>(v), c.s))
            << "column formatter, bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v) << " %" << std::dec
            << c.s.width << "." << c.s.precision << "f";
}

} // namespace

TEST(FixedFormat, KnownFields) {
    // Width is a minimum: 1234567.0 takes nine characters in a field of seven. Exact ties go to
    // the even digit, so 0.25 gives 0.2 but 0.75 gives 0.8, and a negative value that rounds to
    // zero keeps its sign.
    struct Case {
        float v;
        Spec s;
        const char* text;
    } const cases[] = {
        {0.0412f, {7, 4}, " 0.0412"},
        {65.43f, {6, 2}, " 65.43"},
        {-0.012f, {7, 3}, " -0.012"},
        {-0.6f, {7, 1}, "   -0.6"},
        {3.7f, {3, 1}, "3.7"},
        {12.34f, {3, 1}, "12.3"},
        {0.25f, {3, 1}, "0.2"},
        {0.75f, {3, 1}, "0.8"},
        {0.125f, {6, 2}, "  0.12"},
        {0.375f, {6, 2}, "  0.38"},
        {-0.0f, {7, 3}, " -0.000"},
        {-0.00001f, {7, 4}, "-0.0000"},
        {1234567.0f, {7, 1}, "1234567.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viaFormat(c.v, c.s), c.text) << c.v;
}

TEST(FixedFormat, RandomBitPatternsMatchPrintf) {
    // Every kind of float: subnormals, huge values, infinities and NaNs of both signs.
    std::mt19937 gen(20201020);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 100'000; ++i)
        expectSameAsPrintf(std::bit_cast<float>(bits(gen)));
}

TEST(FixedFormat, RandomMeasurementValuesMatchPrintf) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> small(-2.0f, 2.0f);
    std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f);
    for (int i = 0; i < 100'000; ++i) {
        expectSameAsPrintf(small(gen));
        expectSameAsPrintf(wide(gen));
    }
}

TEST(FixedFormat, RoundingBoundariesMatchPrintf) {
    // Around every decimal halfway point n + 0.5 of each precision, and at exact binary ties.
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> n(-2'000'000, 2'000'000);
    for (int p = 1; p <= 4; ++p) {
        const double scale = std::pow(10.0, p);
        for (int i = 0; i < 10'000; ++i) {
            // With p = 1 and n = 2 this is 2.5 / 10 = 0.25, halfway between 0.2 and 0.3. Most such
            // quotients are not exact in binary, so the nearest float lies slightly to one side.
            const float mid = static_cast<float>((n(gen) + 0.5) / scale);
            float v = mid;
            for (int j = 0; j < 3; ++j)
                v = std::nextafter(v, -std::numeric_limits<float>::infinity());
            // Starting three floats below mid, this tests seven neighbours, ending three above it.
            for (int j = 0; j < 7; ++j, v = std::nextafter(v, std::numeric_limits<float>::infinity()))
                expectSameAsPrintf(v);
        }
    }
    // Dividing by a power of two is exact here, so real ties occur: 1/8 = 0.125 at two decimals,
    // 1/32 = 0.03125 at four.
    for (int num = -4096; num <= 4096; ++num)
        for (int shift = 1; shift <= 12; ++shift)
            expectSameAsPrintf(std::ldexp(static_cast<float>(num), -shift));
    for (const float v : {0.05f, 0.15f, 0.25f, 0.35f, 0.45f, 0.0005f, 0.00005f, 0.03125f, 0.09375f,
                          std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(), 281474976710656.0f, 281474976710655.0f})
        expectSameAsPrintf(v);
}

TEST(FixedFormat, DoublesMatchPrintf) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> d(-1000.0, 1000.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20'000; ++i) {
        // The third value is a multiple of 0.05, near or on a tie at one decimal: 12.34 * 20 =
        // 246.8 rounds to 247, giving 12.35.
        for (const double v : {d(gen), std::bit_cast<double>(bits(gen)), std::round(d(gen) * 20.0) / 20.0})
            for (const Spec s : kFileFormats)
                ASSERT_EQ(viaFormat(v, s), viaPrintf(v, s)) << v;
    }
}

TEST(FixedFormat, IntegersMatchPrintf) {
    const std::vector<std::int64_t> values = {0,
                                              5,
                                              9,
                                              10,
                                              99,
                                              100,
                                              12345,
                                              -1,
                                              -7,
                                              -10,
                                              2147483647,
                                              std::numeric_limits<std::int64_t>::min(),
                                              std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t v : values)
        for (const int digits : {1, 2, 4}) {
            char buf[32];
            char expected[40];
            // The precision is a minimum digit count that excludes the sign: -7 with four digits
            // is -0007, while 12345 stays whole.
            std::snprintf(expected, sizeof expected, "%.*lld", digits, static_cast<long long>(v));
            EXPECT_EQ(std::string(buf, formatInt(buf, v, digits)), expected);
        }
}
