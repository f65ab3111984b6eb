#include <gtest/gtest.h>

#include <sstream>

#include "../support/comma_locale.h"
#include "vorla/models/kovra/calibration_text.h"

namespace vorla::models::kovra_detail {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

TEST(KOVRACalibrationText, FloatsReadAsPythonReprPrintsThem) {
    // Expected texts: repr() of /usr/bin/python3 3.11.
    const std::vector<std::pair<double, const char*>> cases{
        {1000.0, "1000.0"},
        {0.5, "0.5"},
        {1e-07, "1e-07"},
        {-100000.0, "-100000.0"},
        {1e7, "10000000.0"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {2.5e-300, "2.5e-300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {std::nan(""), "nan"},
        {-INFINITY, "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(pythonFloatText(value), text) << text;
}

TEST(KOVRACalibrationText, OptionValuesReadAsPythonStrPrintsThem) {
    EXPECT_EQ(pythonText(Value("Scipy")), "Scipy");  // a text without quotes
    EXPECT_EQ(pythonText(Value(1000)), "1000");
    EXPECT_EQ(pythonText(Value(true)), "True");
    EXPECT_EQ(pythonText(Value(nullptr)), "None");
    EXPECT_EQ(pythonText(Value::array({0.01, "a", nullptr, true, 3})), "[0.01, 'a', None, True, 3]");
    Value map = Value::object();
    map["k"] = 1.5;
    map["q"] = "it's";
    EXPECT_EQ(pythonText(map), "{'k': 1.5, 'q': \"it's\"}");
}

TEST(KOVRACalibrationText, DedentFollowsTheMarginOfTheLaterLines) {
    EXPECT_EQ(dedentBlock("    first\n      a\n        b\n      "), "first\na\n  b");
    EXPECT_EQ(dedentBlock("\n\n  x\n  y\n\n"), "x\ny");          // empty lines dropped at both ends
    EXPECT_EQ(dedentBlock("x\n\ty\n\t  z"), "x\ny\n  z");        // tabs expand to 8 columns first
    EXPECT_EQ(dedentBlock("x\n  y\nz"), "x\n  y\nz");            // a line at column 0: no margin
    EXPECT_EQ(dedentBlock("x\n    y\n  \n    z"), "x\ny\n\nz");  // blank lines do not set the margin
}

TEST(KOVRACalibrationText, BlockHasEightLinesWithRulesOf91PlusL) {
    optimize::Options options{{"m", 10}, {"factr", 1e7}, {"method", "x"}, {"bounds", Value::array({0.01})}};
    for (const std::string col : {"log(w)", "LI", "黏土"}) {
        const std::size_t L = col == "黏土" ? 2 : col.size();
        const auto got = lines(calibrationBlock(col, "Scipy-LBFGSB", 0.123449, options));
        ASSERT_EQ(got.size(), 8u) << col;
        const std::string title = "Calibrating the z-value of the Johnson distribution for variable " + col +
                                  ", this may take a while...";
        EXPECT_EQ(got[0], std::string(91 + L, '='));
        EXPECT_EQ(got[1], title);
        EXPECT_EQ(got[2], got[0]);
        EXPECT_EQ(got[3], "Method: Scipy-LBFGSB");
        EXPECT_EQ(got[4], "Initials: [0.43]");
        EXPECT_EQ(got[5], "Bounds: [[0.01 1.  ]]");
        EXPECT_EQ(got[6], "Initial objective: 0.1234");
        EXPECT_EQ(got[7], "Options: m=10, factr=10000000.0, method=x, bounds=[0.01]");
    }
    EXPECT_EQ(characterCount("黏土"), 2u);
}

TEST(KOVRACalibrationText, NoOptionsLeaveTheBlankAfterTheColon) {
    const std::string block = calibrationBlock("a", "SKO-DE", 0.999951, {});
    EXPECT_EQ(lines(block).back(), "Options: ");
    EXPECT_NE(block.find("Initial objective: 1.0000\n"), std::string::npos);  // rounds up to 1.0000
    EXPECT_NE(block.back(), '\n');                                            // the print adds the line break
}

TEST(KOVRACalibrationText, ResultLineHasFourDecimalsAndEndsWithALineBreak) {
    EXPECT_EQ(
        resultLine("log(su)", 0.43, 0.0123456, 0.02, 0.51234, 1.23456),
        "Optimized z-value = 0.4300 for log(su), objective = 0.0123, statistic = 0.0200, p = 0.5123, took "
        "1.2346 seconds.\n");
}

TEST(KOVRACalibrationText, NumbersKeepAFullStopUnderACommaLocale) {
    const vorla::testing::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.reason();
    const std::string block =
        calibrationBlock("LI", "Scipy-LBFGSB", 0.0362, {{"factr", 1e7}, {"pgtol", 1e-5}});
    EXPECT_EQ(lines(block)[6], "Initial objective: 0.0362");
    EXPECT_EQ(lines(block)[7], "Options: factr=10000000.0, pgtol=1e-05");
    EXPECT_EQ(resultLine("LI", 0.5, 0.01, 0.0876, 0.999951, 12.5),
              "Optimized z-value = 0.5000 for LI, objective = 0.0100, statistic = 0.0876, p = 1.0000, took "
              "12.5000 seconds.\n");
}

}  // namespace
}  // namespace vorla::models::kovra_detail
