#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "../support/comma_locale.h"
#include "vorla/core/number_text.h"

namespace vorla {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The expected texts are what printf writes in the C locale; the tests run where printf would
// write a decimal comma.
TEST(NumberText, FixedKeepsAFullStopUnderACommaLocale) {
    const testing::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.reason();
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.4f", 0.0362);
    ASSERT_EQ(std::string(printed), "0,0362");  // the locale is in force

    const struct {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.0362, 4, "0.0362"},
        {-3.14159, 2, "-3.14"},
        {1234567.891, 2, "1234567.89"},  // no grouping
        {1e20, 2, "100000000000000000000.00"},
        {0.125, 2, "0.12"},  // an exact tie rounds to even, as printf
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {-0.0, 1, "-0.0"},
        {5e-324, 3, "0.000"},
        {kNaN, 4, "nan"},
        {-kNaN, 4, "nan"},
        {kInf, 4, "inf"},
        {-kInf, 2, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixedText(c.value, c.decimals), c.expected) << c.value;
    EXPECT_EQ(fixedText(std::numeric_limits<double>::max(), 1).size(), 309u + 2u);
}

TEST(NumberText, GeneralKeepsAFullStopUnderACommaLocale) {
    const testing::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.reason();
    const struct {
        double value;
        int significant;
        const char* expected;
    } cases[] = {
        {1.5, 6, "1.5"},         {-2.0, 6, "-2"},           {0.000123456789, 6, "0.000123457"},
        {1e-9, 6, "1e-09"},      {-3.2e-17, 6, "-3.2e-17"}, {123456789.0, 6, "1.23457e+08"},
        {123456.0, 6, "123456"}, {0.5, 1, "0.5"},           {kNaN, 6, "nan"},
        {-kInf, 6, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(generalText(c.value, c.significant), c.expected) << c.value;
}

TEST(NumberText, ShortestReadsBackUnderACommaLocale) {
    const testing::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.reason();
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.5, "0.5"},    {50.0, "50"},         {-1e12, "-1e+12"},
        {1e-7, "1e-07"}, {123.456, "123.456"}, {0.1 + 0.2, "0.30000000000000004"},
        {kNaN, "nan"},   {-kInf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortestText(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace vorla
