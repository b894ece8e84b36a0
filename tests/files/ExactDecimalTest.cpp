#include "fileformat/ExactDecimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using namespace mirava;

TEST(ExactDecimal, FloatWithoutDivisionIsTheQuotientForEveryInteger) {
    // Every whole number a float holds exactly with every count of decimals a plain decimal may have.
    for (int decimals = 0; decimals <= 10; ++decimals) {
        int wrong = 0;
        for (std::uint32_t n = 0; n < (std::uint32_t{1} << 24); ++n)
            if (std::bit_cast<std::uint32_t>(exactdecimal::toFloat(n, decimals, n % 2 != 0)) !=
                std::bit_cast<std::uint32_t>(exactdecimal::divided<float>(n, decimals, n % 2 != 0)))
                ++wrong;
        EXPECT_EQ(wrong, 0) << decimals << " decimals";
    }
}
