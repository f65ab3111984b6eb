// Every expression either gives the right double or fails with one of the system's error
// kinds, at once and in bounded memory: the cases found by trying the facility as a user and
// under a fuzzer, and the rule for 0^0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

enum class Outcome { Value, NoRealValue, Unreadable };

struct TotalCase {
    const char* text;
    std::map<std::string, double> values;
    Outcome outcome;
    double value = 0.0;  // for Outcome::Value, worked out by hand
};

std::ostream& operator<<(std::ostream& os, const TotalCase& c) {
    return os << c.text;
}

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// The compiled evaluator on the same values.
double compiled(const Expression& e, const std::map<std::string, double>& values) {
    const std::vector<std::string> names = e.freeSymbols();
    std::vector<double> row;
    for (const std::string& n : names) row.push_back(values.at(n));
    return NumericFunction(e, names).evaluate(row);
}

class Totality : public ::testing::TestWithParam<TotalCase> {};

// Generous bounds: each case takes microseconds; before, some took a minute and gigabytes.
constexpr double kSeconds = 2.0;
constexpr long kKilobytes = 256 * 1024;

TEST_P(Totality, SoundResultAtOnceInBoundedMemory) {
    const TotalCase& c = GetParam();
    const long before = peakResidentKilobytes();
    const auto start = Clock::now();
    switch (c.outcome) {
        case Outcome::Value: {
            const Expression e = parse(c.text);
            EXPECT_EQ(e.evaluate(c.values), c.value);
            EXPECT_EQ(compiled(e, c.values), c.value);  // one rule in both evaluators
            break;
        }
        case Outcome::NoRealValue: {
            const Expression e = parse(c.text);
            EXPECT_THROW((void)e.evaluate(c.values), TypeError);
            EXPECT_TRUE(std::isinf(compiled(e, c.values)));
            break;
        }
        case Outcome::Unreadable:
            try {
                (void)parse(c.text);
                ADD_FAILURE() << "no error";
            } catch (const ValueError& e) {
                EXPECT_THAT(e.what(), StartsWith("invalid expression '" + std::string(c.text) + "' at position "));
                EXPECT_THAT(e.what(), HasSubstr("too large for a double"));
            }
            break;
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kSeconds);
    EXPECT_LT(peakResidentKilobytes() - before, kKilobytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Totality,
    ::testing::Values(
        // 0^0 is 1, the convention of computer algebra, symbolic and compiled alike.
        TotalCase{"0^0", {}, Outcome::Value, 1.0}, TotalCase{"x^x", {{"x", 0.0}}, Outcome::Value, 1.0},
        TotalCase{"(x - 4)^(x - 4)", {{"x", 4.0}}, Outcome::Value, 1.0},
        TotalCase{"0.0^0", {}, Outcome::Value, 1.0},
        // An underflow is its rounded value.
        TotalCase{"exp(-x)", {{"x", 1e20}}, Outcome::Value, 0.0},
        TotalCase{"x^y", {{"x", 0.5}, {"y", 1e300}}, Outcome::Value, 0.0},
        TotalCase{"1/exp(x)", {{"x", 1000.0}}, Outcome::Value, 0.0},
        // A value beyond the doubles has no real value as a double.
        TotalCase{"exp(x)", {{"x", 1e20}}, Outcome::NoRealValue},
        TotalCase{"exp(x)", {{"x", 1e100}}, Outcome::NoRealValue},
        TotalCase{"x^x^x", {{"x", 100.0}}, Outcome::NoRealValue},
        TotalCase{"x^x^x", {{"x", 1e10}}, Outcome::NoRealValue},
        TotalCase{"a^(b^c)", {{"a", 2.0}, {"b", 10.0}, {"c", 1e10}}, Outcome::NoRealValue},
        // Kept as written instead of raising the numbers inside to a huge power.
        TotalCase{"(2*x)^(10^100)", {{"x", 0.25}}, Outcome::Value, 0.0},
        TotalCase{"(2*x)^(10^100)", {{"x", 1.0}}, Outcome::NoRealValue},
        TotalCase{"sqrt(2)^(10^100)", {}, Outcome::NoRealValue},
        TotalCase{"(2*x + 4)^444444444444444", {{"x", -1.5}}, Outcome::Value, 1.0},
        TotalCase{"(2*x + 4)^444444444444444", {{"x", 0.0}}, Outcome::NoRealValue},
        // Constant powers are folded only when they are doubles.
        TotalCase{"9^9^9^9", {}, Outcome::Unreadable}, TotalCase{"x^9^9^9^9", {}, Outcome::Unreadable},
        TotalCase{"2^2^2^2^2^2", {}, Outcome::Unreadable}, TotalCase{"(2*x)^9^9^9", {}, Outcome::Unreadable},
        TotalCase{"2.0^5000", {}, Outcome::Unreadable}, TotalCase{"exp(1000)", {}, Outcome::Unreadable},
        TotalCase{"exp(1e300)", {}, Outcome::Unreadable}, TotalCase{"1e300*1e300", {}, Outcome::Unreadable},
        TotalCase{"10^309", {}, Outcome::Unreadable},
        // The absolute value of a real number: abs(x)^2 is no x*conjugate(x), abs(exp(x)) no
        // exp(real_part(x)).
        TotalCase{"abs(x)^2", {{"x", -3.0}}, Outcome::Value, 9.0},
        TotalCase{"abs(exp(x))*abs(x)^3", {{"x", 0.0}}, Outcome::Value, 0.0},
        TotalCase{"abs(y*x^2)^2", {{"x", -2.0}, {"y", -0.5}}, Outcome::Value, 4.0},
        // The common factor drawn out of the sum, (x + 2^500)^2/2^1000, overflowed on the way
        // to (2^20 + 1)^2; the same in a denominator, (2^26 - 1)^2.
        TotalCase{"(x/2^500 + 1)^2*y", {{"x", 0x1p520}, {"y", 1.0}}, Outcome::Value, 1099513724929.0},
        TotalCase{
            "y/(x/2^500 - 1)^2", {{"x", 0x1p526}, {"y", 2.0}}, Outcome::Value, 2.0 / 4503599493152769.0},
        // The content 5^-228 of the sum against 1/2.3e159 is a zero as a double: the product
        // read as 0. The sum keeps its content.
        TotalCase{"(y - 5^-228)*x/2.3e159", {{"x", 1.0}, {"y", 1.0}}, Outcome::Value, 1 / 2.3e159}));

TEST(Totality, ConstantsThatAreDoublesStayExactOrFold) {
    EXPECT_EQ(parse("2^60").str(), "1152921504606846976");
    EXPECT_EQ(parse("2^1023").toDouble(), std::ldexp(1.0, 1023));
    EXPECT_EQ(parse("(1/2)^1100").toDouble(), 0.0);  // an exact number below the doubles
    EXPECT_EQ(parse("0.5^3000").toDouble(), 0.0);
    EXPECT_EQ(parse("x*2^9^3").evaluate({{"x", 1.0}}), std::ldexp(1.0, 729));
    // A power that would take millions of digits exactly is computed in floating point.
    EXPECT_NEAR(parse("(1000001/1000000)^1000000").toDouble(), std::exp(1000000 * std::log1p(1e-6)), 1e-9);
    // Symbolic bases keep their exponent: nothing to compute.
    EXPECT_EQ(parse("x^99999999992").freeSymbols(), std::vector<std::string>{"x"});
}

// A power of two numbers is measured before it is computed: one beyond the doubles is refused
// at its operator with a reason of its own. The check of the computed value that follows says
// only that the value is too large, and would answer for an exact power just at the edge.
TEST(Totality, APowerBeyondTheDoublesIsRefusedBeforeItIsComputed) {
    struct Case {
        const char* text;
        int position;
        const char* reason;
    };
    const Case cases[] = {
        {"2^1025", 2, "the power is too large for a double"},
        {"(1/2)^-1025", 6, "the power is too large for a double"},
        {"2.0^5000", 4, "the power is too large for a double"},
        {"x + 9^9^9", 6, "the power is too large for a double"},
        {"(-3)^700.5", 5, "the power is too large for a double"},
        // 2^1024 is measured as 2^1024, not beyond: computed exactly, then found too large.
        {"2^1024", 2, "the value is too large for a double"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)parse(c.text);
            ADD_FAILURE() << "no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "invalid expression '" + std::string(c.text) + "' at position " +
                                                 std::to_string(c.position) + ": " + c.reason);
        }
    }
}

TEST(Totality, WholeNumbersBeyondTheDoublesAreUnreadable) {
    const std::string big(400, '9');
    EXPECT_THROW((void)parse(big), ValueError);
    EXPECT_THROW((void)parse("x + " + big), ValueError);
    EXPECT_EQ(parse("000000000000000000000000000000000000000042").toDouble(), 42.0);
}

TEST(Totality, HugeExponentInAnInverseIsSolvedNumerically) {
    // The exponent is beyond the engine's 32-bit degrees: no expansion, a numeric root. For
    // |x| < 1 the power underflows, so x + x^99999999992 = 0.5 at x = 0.5.
    const Expression x = invert(parse("x + x^99999999992"), "x", symbol("Y"));
    EXPECT_TRUE(x.hasImplicitRoot());
    EXPECT_EQ(x.evaluate({{"Y", 0.5}}), 0.5);
}

TEST(Totality, FloatingPointPowersAreComputedAsDoubles) {
    // Not through a power beyond the doubles (33^216) on the way to one below them, and with
    // the subnormals.
    EXPECT_EQ(parse("r^-6^3").subs({{"r", 33.0}}).toDouble(), 0.0);
    EXPECT_EQ(parse("2.0^-1030").toDouble(), 0x1p-1030);
    EXPECT_EQ(parse("0.5^1074").toDouble(), 0x1p-1074);
    EXPECT_EQ(parse("x^0.5").subs({{"x", 2.0}}).toDouble(), std::sqrt(2.0));
    EXPECT_THROW((void)parse("x^2^9").subs({{"x", 4.0}}), TypeError);  // 2^1024
}

TEST(Totality, HugePowerOfARealRootIsBuiltAtOnce) {
    // a from the first equation is a real cube root, sign(y)*abs(y)^(1/3); the second raises
    // it to 2 + 22^9, which once raised the numbers inside abs to that power digit by digit.
    const auto start = Clock::now();
    const std::vector<Expression> a =
        solve({parse("9*c/a^3", {"a"}) - symbol("Y1"), parse("2/a^2/a^22^9", {"a"}) - symbol("Y2")}, {"a"});
    EXPECT_NEAR(a[0].evaluate({{"c", 3.0}, {"Y1", 1.0}}), 3.0, 1e-15);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kSeconds);
}

TEST(Totality, SubstitutionBeyondTheDoublesIsATypeError) {
    EXPECT_THROW((void)parse("exp(x)").subs({{"x", 1e100}}), TypeError);
    EXPECT_THROW((void)parse("x^y").subs({{"x", 9.0}, {"y", 1e20}}), TypeError);
    EXPECT_EQ(parse("exp(-x)").subs({{"x", 1e20}}).toDouble(), 0.0);
    EXPECT_EQ(parse("x^x").subs({{"x", 0.0}}).toDouble(), 1.0);
}

TEST(Totality, MessagesSayWhyThereIsNoValue) {
    auto why = [](const char* text, const std::map<std::string, double>& values) {
        try {
            (void)parse(text).evaluate(values);
        } catch (const TypeError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_THAT(why("exp(x)", {{"x", 1e100}}), HasSubstr("too large for a double"));
    EXPECT_THAT(why("exp(-1/x)", {{"x", 0.0}}), HasSubstr("infinite"));  // a pole on the way counts
    EXPECT_THAT(why("log(x)^2", {{"x", -1.0}}), HasSubstr("not real"));
    EXPECT_THAT(why("x^(-1)", {{"x", 0.0}}), HasSubstr("infinite"));
}

}  // namespace
}  // namespace vorla::symbolic
