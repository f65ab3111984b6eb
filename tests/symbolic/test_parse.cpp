// Reading expression texts: how names are bound, operators and literals, and parse errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/parse.h"

namespace vorla::symbolic {
namespace {

// One row of the reading table. Names that are not in `declared` are read by the default rules,
// and `values` must give a number for every free symbol, or the evaluation fails.
struct ReadingCase {
    const char* text;
    std::vector<std::string> declared;
    std::map<std::string, double> values;
    double expected;                       // computed by hand
    // Compared as a list, so the order counts. It is that of the bytes: capitals come before small
    // letters, "_y2" before "x_1", and "γ_unsat" before "φ".
    std::vector<std::string> freeSymbols;  // sorted by name
};

class ParseReading : public ::testing::TestWithParam<ReadingCase> {};

// The free symbols are checked as well as the value, because a name wrongly taken for a constant
// could still give a plausible number.
TEST_P(ParseReading, ValueAndFreeSymbols) {
    const ReadingCase& c = GetParam();
    const Expression e = parse(c.text, c.declared);
    EXPECT_EQ(e.freeSymbols(), c.freeSymbols) << c.text;
    // The tolerance is 1e-14 relative to results beyond 1 and absolute below, enough for the few
    // roundings of a short expression.
    EXPECT_NEAR(e.evaluate(c.values), c.expected, 1e-14 * std::max(1.0, std::fabs(c.expected))) << c.text;
}

const double kE = std::numbers::e;
const double kPi = std::numbers::pi;

// Several rows tell apart readings that would otherwise look alike. 2^3^2 is 2^9 = 512, where
// grouping from the left gives 64; 8/4/2 is 1, where grouping from the right gives 4; -x^2 at 3 is
// -9, not 9. In the row with three signs the weights 1, 2 and 4 show which sign is wrong: 1 - 2 +
// 0 = -1. The second argument of log is the base, so log(8, 2) is 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseReading,
    ::testing::Values(
        // Declared names are plain symbols, also where GiNaC or this facility know the name.
        ReadingCase{"E + 1", {"E"}, {{"E", 5}}, 6, {"E"}},
        ReadingCase{"pi*2", {"pi"}, {{"pi", 1}}, 2, {"pi"}},
        ReadingCase{"Pi + I + Euler + Catalan",
                    {"Pi", "I", "Euler", "Catalan"},
                    {{"Pi", 1}, {"I", 2}, {"Euler", 3}, {"Catalan", 4}},
                    10,
                    {"Catalan", "Euler", "I", "Pi"}},
        ReadingCase{"gamma*beta - zeta/psi",
                    {"gamma", "beta", "zeta", "psi"},
                    {{"gamma", 2}, {"beta", 3}, {"zeta", 8}, {"psi", 4}},
                    4,
                    {"beta", "gamma", "psi", "zeta"}},
        ReadingCase{"sin + log", {"sin", "log"}, {{"sin", 1}, {"log", 2}}, 3, {"log", "sin"}},
        // Undeclared: GiNaC's constant and function names are plain symbols here too; only pi
        // and E are constants, and only a called name is a function.
        ReadingCase{"Pi + I + Euler + Catalan",
                    {},
                    {{"Pi", 1}, {"I", 2}, {"Euler", 3}, {"Catalan", 4}},
                    10,
                    {"Catalan", "Euler", "I", "Pi"}},
        ReadingCase{"gamma + zeta", {}, {{"gamma", 1}, {"zeta", 2}}, 3, {"gamma", "zeta"}},
        ReadingCase{"sin + 1", {}, {{"sin", 2}}, 3, {"sin"}}, ReadingCase{"E", {}, {}, kE, {}},
        ReadingCase{"pi", {}, {}, kPi, {}}, ReadingCase{"E^2", {}, {}, kE* kE, {}},
        ReadingCase{"sin(pi/6)", {}, {}, 0.5, {}},
        // Powers: ** and ^, right-associative, tighter than a unary sign.
        ReadingCase{"-x**2", {}, {{"x", 3}}, -9, {"x"}}, ReadingCase{"-x^2", {}, {{"x", 3}}, -9, {"x"}},
        ReadingCase{"(-x)^2", {}, {{"x", 3}}, 9, {"x"}}, ReadingCase{"2^3^2", {}, {}, 512, {}},
        ReadingCase{"2**3**2", {}, {}, 512, {}}, ReadingCase{"(2^3)^2", {}, {}, 64, {}},
        ReadingCase{"2^-1", {}, {}, 0.5, {}}, ReadingCase{"-2^2", {}, {}, -4, {}},
        ReadingCase{"2*-3", {}, {}, -6, {}}, ReadingCase{"x--y", {}, {{"x", 1}, {"y", 2}}, 3, {"x", "y"}},
        ReadingCase{"+x", {}, {{"x", 1.5}}, 1.5, {"x"}}, ReadingCase{"8/4/2", {}, {}, 1, {}},
        ReadingCase{"1 + 2*3 - 4/8", {}, {}, 6.5, {}},
        // Literals.
        ReadingCase{"1e-3", {}, {}, 1e-3, {}}, ReadingCase{"2.5E+2", {}, {}, 250, {}},
        ReadingCase{".5", {}, {}, 0.5, {}}, ReadingCase{"2.", {}, {}, 2, {}},
        ReadingCase{"1.e1", {}, {}, 10, {}}, ReadingCase{"1/3*3", {}, {}, 1, {}},
        // Functions.
        ReadingCase{"ln(E^3)", {}, {}, 3, {}}, ReadingCase{"log(x)", {}, {{"x", kE* kE}}, 2, {"x"}},
        ReadingCase{"log10(1000)", {}, {}, 3, {}}, ReadingCase{"log(8, 2)", {}, {}, 3, {}},
        ReadingCase{"sqrt(16) + abs(-3) + Abs(-1)", {}, {}, 8, {}}, ReadingCase{"exp (0)", {}, {}, 1, {}},
        ReadingCase{"sign(x) + 2*sign(-0.5) + 4*sign(0)", {}, {{"x", 3}}, -1, {"x"}},
        ReadingCase{"asinh(sinh(0.75)) + acosh(cosh(2)) + atanh(tanh(0.5))", {}, {}, 3.25, {}},
        ReadingCase{"atan(1)*4", {}, {}, kPi, {}},
        // Names: underscores, digits, non-ASCII letters; white space anywhere between tokens.
        ReadingCase{"φ*2 + γ_unsat", {}, {{"φ", 1.5}, {"γ_unsat", 10}}, 13, {"γ_unsat", "φ"}},
        ReadingCase{"x_1 + _y2", {}, {{"x_1", 1}, {"_y2", 2}}, 3, {"_y2", "x_1"}},
        ReadingCase{" x\t*\n2 ", {}, {{"x", 4}}, 8, {"x"}}));

// Symbols are matched by name, whether declared, undeclared or made by symbol(). If any two
// differed, the differences below would keep a symbol instead of shrinking to the numbers 1 and 0.
TEST(Parse, SameNameIsSameSymbolWhereverMade) {
    const Expression a = parse("q_same + 1", {"q_same"});
    const Expression b = parse("q_same * 2");
    const Expression s = symbol("q_same");
    EXPECT_EQ((a - s).toDouble(), 1.0);
    EXPECT_EQ((b - s - s).toDouble(), 0.0);
}

// One row of the error table. The text must be at most 80 characters long, because the test
// expects it quoted whole and longer ones are cut.
struct ErrorCase {
    const char* text;
    std::vector<std::string> declared;
    // Where input is missing, this is one past the end: "log(x +" has 7 characters and fails at 8.
    // A text that is empty or all spaces reports 1.
    int position;  // characters from 1
    // Any part of the reason that follows the position; the rest of the wording is free to change.
    const char* detail;
};

class ParseError : public ::testing::TestWithParam<ErrorCase> {};

// Only ValueError is caught, so an error of another kind fails the row.
TEST_P(ParseError, QuotesTextAndPosition) {
    const ErrorCase& c = GetParam();
    try {
        parse(c.text, c.declared);
        FAIL() << "no error for '" << c.text << "'";
    } catch (const ValueError& e) {
        const std::string message = e.what();
        // The closing ": " matters: without it, position 1 would also match a message that says
        // 10.
        EXPECT_THAT(message, ::testing::StartsWith(std::string("invalid expression '") + c.text +
                                                   "' at position " + std::to_string(c.position) + ": "));
        EXPECT_THAT(message, ::testing::HasSubstr(c.detail));
        // Positions are given in characters of the whole text, never by line. The check covers the
        // quoted text too, so no row may use a text that contains the word "line".
        EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr("line")));
    }
}

// The position is where the trouble starts, which depends on the kind of error. A bad number
// counts from its first digit, so "2x" is one invalid number at 1 and not a product. Errors about
// a function point at its name, as 5 in "x + log(0)", and a division by zero at the operator, as 2
// in "1/0". An unclosed parenthesis is reported at the end of the text, with the place of the
// opening one in the reason.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseError,
    ::testing::Values(
        ErrorCase{"log(x +", {}, 8, "found the end of the text"},
        ErrorCase{"2x", {}, 1, "invalid number '2x'"}, ErrorCase{"1.5.2", {}, 1, "invalid number '1.5.2'"},
        ErrorCase{"x)", {}, 2, "unmatched ')'"},
        ErrorCase{"(x", {}, 3, "expected ')' to close the '(' at position 1"}, ErrorCase{"", {}, 1, "empty"},
        ErrorCase{"   ", {}, 1, "empty"}, ErrorCase{"x # 2", {}, 3, "unexpected character '#'"},
        ErrorCase{"a b", {}, 3, "found 'b'"}, ErrorCase{"x * / y", {}, 5, "found '/'"},
        ErrorCase{"foo(2)", {}, 1, "unknown function 'foo'"},
        ErrorCase{"y + gamma(2)", {"gamma"}, 5, "'gamma' is a variable and cannot be called"},
        ErrorCase{"log(1, 2, 3)", {}, 1, "'log' takes 1 or 2 arguments, found 3"},
        ErrorCase{"sqrt()", {}, 1, "'sqrt' takes 1 argument, found 0"},
        ErrorCase{"sin(x", {}, 6, "expected ',' or ')'"},
        // Positions count characters, not bytes: φ and γ are two bytes each.
        ErrorCase{"φ + γ * ", {}, 9, "found the end of the text"},
        ErrorCase{"γ_unsat +* 2", {}, 10, "found '*'"}, ErrorCase{"1/0", {}, 2, "division by zero"},
        ErrorCase{"x + log(0)", {}, 5, "'log' has no finite value"},
        ErrorCase{"1e999", {}, 1, "out of the range of a double"}));

TEST(Parse, DeepNestingIsAnErrorNotACrash) {
    // Each level of parentheses may cost a recursive reader some stack, so very deep texts must be
    // refused with a ValueError before the stack runs out.
    const std::string text = std::string(5000, '(') + "x" + std::string(5000, ')');
    EXPECT_THROW(parse(text), ValueError);
    // The counterpart: 50 levels must still be read, so a limit on depth has to lie between 50 and
    // 5000.
    const std::string fine = std::string(50, '(') + "x" + std::string(50, ')');
    EXPECT_EQ(parse(fine).freeSymbols(), std::vector<std::string>{"x"});
}

// isKnownName() is true exactly for the names whose reading declaring changes: a constant,
// which has no free symbol undeclared, or a function, which can be called undeclared.
TEST(Parse, KnownNamesAreThoseDeclaringChanges) {
    // Finds the answer from the behaviour of parse() alone, so that the list behind isKnownName()
    // is checked against the reader and not against a copy of itself.
    auto readsOtherwise = [](const std::string& name) {
        // Constants come first, as they leave no free symbol. A function name without a call reads
        // as a plain symbol, so it passes on to the trial call.
        if (parse(name).freeSymbols().empty()) return true;
        try {
            (void)parse(name + "(x)");
            // One argument is enough for the trial, since each function in the list below accepts
            // a single one.
            return true;
        } catch (const ValueError&) {
            // An unknown function is a ValueError, which means that the name is an ordinary
            // symbol.
            return false;
        }
    };
    // After the known names come close misses: other capitals (Log, EXP, PI), names GiNaC knows
    // but this reader does not (Pi, gamma, zeta), and names that begin like a constant (E50, pi2).
    const char* const names[] = {"pi",   "E",     "log",   "ln",    "log10", "exp",  "sqrt", "abs",  "Abs",
                                 "sign", "sin",   "cos",   "tan",   "asin",  "acos", "atan", "sinh", "cosh",
                                 "tanh", "asinh", "acosh", "atanh", "e",     "Pi",   "PI",   "I",    "gamma",
                                 "beta", "zeta",  "Log",   "EXP",   "x",     "E50",  "pi2",  "φ",    "Y1"};
    for (const std::string name : names) {
        // Adds the name to any failure inside the loop, which would otherwise not say which one
        // was being tried.
        SCOPED_TRACE(name);
        EXPECT_EQ(isKnownName(name), readsOtherwise(name));
        // Declaring wins over every built-in meaning: even pi and log become a single free symbol.
        EXPECT_EQ(parse(name, {name}).freeSymbols(), std::vector<std::string>{name});
    }
}

}  // namespace
}  // namespace vorla::symbolic
