// Expressions: deterministic printing, free symbols, arithmetic, substitution and conversion to
// a real number.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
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

/// `text` with every "@" replaced by `prefix`.
std::string withPrefix(std::string text, const std::string& prefix) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + prefix.size()))
        text.replace(at, 1, prefix);
    return text;
}

// GiNaC orders terms by hash values that follow the creation order of symbols. Two copies of
// one expression over fresh names, with the symbols made in opposite orders, must print alike.
TEST(Printing, IndependentOfSymbolCreationOrder) {
    const std::vector<std::string> stems = {"a", "b", "c", "d"};
    for (auto it = stems.rbegin(); it != stems.rend(); ++it) symbol("rev_" + *it);
    for (const std::string& s : stems) symbol("fwd_" + s);
    const char* texts[] = {
        "@d + @c*@b - @a^2 + 3",
        "(@a + @b)*(@c - @d)/(@a*@d)",
        "log(@c/@a) + exp(-@b*@d) - sqrt(@a)",
        "@b^@a - @d^(1/3)*2.5 + @c/3",
        "(@c - @d)^3*(@b - @a)^2/(@d - @a) + 0.1*(@a - @c)*@b*(@d - @b)",
    };
    for (const char* text : texts) {
        const std::string reversed = parse(withPrefix(text, "rev_")).str();
        const std::string forward = parse(withPrefix(text, "fwd_")).str();
        std::string mapped = reversed;
        for (std::size_t at = mapped.find("rev_"); at != std::string::npos; at = mapped.find("rev_", at))
            mapped.replace(at, 4, "fwd_");
        EXPECT_EQ(mapped, forward) << text;
        EXPECT_EQ(parse(withPrefix(text, "rev_")).str(), reversed) << "second print differs: " << text;
        // The compiled forms round alike too (same operation order).
        const std::vector<double> values = {0.1, 3.3, 7.7, 1e-3};
        const NumericFunction r(parse(withPrefix(text, "rev_")), {"rev_a", "rev_b", "rev_c", "rev_d"});
        const NumericFunction f(parse(withPrefix(text, "fwd_")), {"fwd_a", "fwd_b", "fwd_c", "fwd_d"});
        EXPECT_EQ(r.evaluate(values), f.evaluate(values)) << text;
    }
}

struct PrintCase {
    const char* text;
    const char* printed;  // by hand, from the rules in expression.h
};

class Printing : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Printing, Text) {
    EXPECT_EQ(parse(GetParam().text).str(), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Printing,
    ::testing::Values(
        PrintCase{"c + b + a", "a + b + c"}, PrintCase{"1 + x^2 + 2*x", "2*x + x^2 + 1"},
        PrintCase{"y - x", "-x + y"}, PrintCase{"(a + b)*c", "(a + b)*c"}, PrintCase{"-(a + b)", "-a - b"},
        PrintCase{"a^(b + c)", "a^(b + c)"}, PrintCase{"(-a)^b", "(-a)^b"}, PrintCase{"(a^b)^c", "(a^b)^c"},
        PrintCase{"a^b^c", "a^b^c"}, PrintCase{"a/(b*c)", "a/(b*c)"}, PrintCase{"1/(a + b)", "1/(a + b)"},
        PrintCase{"-a/b", "-a/b"}, PrintCase{"x/3", "x/3"}, PrintCase{"2*x/3", "2*x/3"},
        PrintCase{"x^(-3)", "1/x^3"}, PrintCase{"x^(1/2)", "sqrt(x)"}, PrintCase{"x^(-1/2)", "1/sqrt(x)"},
        PrintCase{"x^(2/3)", "x^(2/3)"}, PrintCase{"x^2.5", "x^2.5"}, PrintCase{"0.1 + x", "x + 0.1"},
        PrintCase{"2.*x", "2.0*x"}, PrintCase{"1e-5*x", "1e-05*x"}, PrintCase{"x - 0.25", "x - 0.25"},
        PrintCase{"3*y*x*2", "6*x*y"}, PrintCase{"log10(x) + ln(y)", "log(y) + log10(x)"},
        PrintCase{"2*pi", "2*pi"}, PrintCase{"E*x", "E*x"}, PrintCase{"E^(x + 1)", "exp(x + 1)"},
        PrintCase{"7", "7"}, PrintCase{"-7", "-7"}, PrintCase{"1/4", "1/4"}, PrintCase{"0.5", "0.5"},
        // Floating-point numbers combine as doubles: 0.1*10 is 1.0, which a product drops.
        PrintCase{"0.1*10*x", "x"}, PrintCase{"1e3*1e-3*x", "x"},
        PrintCase{"0.1 + 0.2", "0.30000000000000004"}, PrintCase{"1e-200*1e-200*x + 1", "1"}));

TEST(Printing, ComplexConstantsReadBack) {
    // The imaginary unit prints as sqrt(-1): I would read back as a plain name.
    for (const char* text : {"sqrt(-1)", "2 - 3*sqrt(-1)", "log(-1)", "x*sqrt(-4) + 1", "sqrt(-1)*x + 2.5*x"}) {
        const Expression e = parse(text);
        EXPECT_TRUE(parse(e.str()).isEqual(e)) << text << " printed as " << e.str();
        EXPECT_EQ(parse(e.str()).str(), e.str()) << text;
    }
    EXPECT_EQ(parse("sqrt(-1)").str(), "sqrt(-1)");
    EXPECT_EQ(parse("2 - 3*sqrt(-1)").str(), "(2 - 3*sqrt(-1))");
}

TEST(Printing, SumWithAnImaginaryCoefficientInAProductIndependentOfTermOrder) {
    // acosh(0) is sqrt(-1)*pi/2. GiNaC scales a sum inside a product by a number of its choice,
    // which follows its term order when a coefficient is imaginary: over fresh names (other
    // hash values, so other orders) each product prints one way, and reads back as printed
    // (not always as the same structure: that too follows the term order).
    for (int k = 0; k < 24; ++k) {
        const std::string x = "x_im" + std::to_string(k), y = "y_im" + std::to_string(k);  // after pi
        const struct {
            std::string text, printed;
        } cases[] = {
            {"(acosh(0) - " + x + ")*" + y, "(sqrt(-1)*pi - 2*" + x + ")*" + y + "/2"},
            {"(" + x + " - acosh(0))^3*" + y, "-(sqrt(-1)*pi - 2*" + x + ")^3*" + y + "/8"},
        };
        for (const auto& c : cases) {
            const Expression e = parse(c.text);
            EXPECT_EQ(e.str(), c.printed) << c.text;
            EXPECT_EQ(parse(e.str()).str(), c.printed) << c.text;
        }
    }
}

TEST(Printing, NumberBelowASumWithAFloatReadsBackAsTheSameProduct) {
    // Reading "w/(2*(0.5*y - 5))" multiplies the 2 into the sum (y - 10): the number below the
    // line stands apart.
    const Expression e = parse("w/2/(y/2.0 - 5)");
    EXPECT_EQ(e.str(), "w/2/(0.5*y - 5)");
    EXPECT_EQ(parse(e.str()).str(), e.str());
    EXPECT_EQ(parse(e.str()).evaluate({{"w", 3.0}, {"y", 0.3}}), e.evaluate({{"w", 3.0}, {"y", 0.3}}));
    EXPECT_EQ(parse("x/(2*(y + 1))").str(), "x/(2*(y + 1))");  // exact: the 2 comes back out
}

// GiNaC takes a whole-number content out of a sum in a product only where the term it orders
// first (by run-dependent hash values) has an exact coefficient; with floating-point
// coefficients that changed the rounding. Over fresh names, one print and one double.
TEST(Printing, FloatSumWithAFractionIndependentOfTermOrder) {
    const double first = parse("y_f/(x_f/3 + 0.1*z_f)").evaluate({{"x_f", 0.7}, {"y_f", 1.3}, {"z_f", 2.9}});
    for (int k = 0; k < 24; ++k) {
        const std::string x = "x_f" + std::to_string(k), y = "y_f" + std::to_string(k),
                          z = "z_f" + std::to_string(k);
        const Expression e = parse(y + "/(" + x + "/3 + 0.1*" + z + ")");
        EXPECT_EQ(e.str(), "3*" + y + "/(" + x + " + 0.30000000000000004*" + z + ")");
        EXPECT_EQ(e.evaluate({{x, 0.7}, {y, 1.3}, {z, 2.9}}), first) << k;
        const Expression square = parse("(" + x + "/3 + 0.1*" + z + ")^2*" + y);
        EXPECT_EQ(square.str(), "(" + x + " + 0.30000000000000004*" + z + ")^2*" + y + "/9");
    }
}

TEST(Printing, PowerTowerReadsBackAtTheDeepestNesting) {
    // Read at 150 levels; printed a^(b^(...)) it needed twice the nesting allowed.
    std::string tower;
    for (int k = 0; k < 150; ++k) tower += "x^";
    tower += "y";
    const Expression e = parse(tower);
    EXPECT_EQ(e.str(), tower);
    EXPECT_TRUE(parse(e.str()).isEqual(e));
}

TEST(Printing, FloatExponentMinusOneStaysOne) {
    // (x*y)^-1.0 stays a power (a floating-point exponent is no whole number); printed below
    // the line it read back as x^-1*y^-1.
    for (const char* text : {"(x*y)^-1.0*z", "x^-1.0"}) {
        const Expression e = parse(text);
        EXPECT_EQ(parse(e.str()).str(), e.str()) << text;
        EXPECT_TRUE(parse(e.str()).isEqual(e)) << text;
    }
    EXPECT_EQ(parse("(x*y)^-1.0*z").str(), "(x*y)^(-1.0)*z");
}

TEST(Printing, NumberBeforeASumReadsBackAsTheSameProduct) {
    // Reading "3*(a + 1)*b" multiplies the 3 into the sum before b comes: a product whose
    // number stands apart from its sum is printed so that it reads back as that same product,
    // with the same value to the last bit (0.1*(a + 17*b)*c is 1.8 at a = b = 0.5, c = 2, where
    // (0.1*a + 1.7000000000000002*b)*c is 1.8000000000000003).
    struct Case {
        Expression e;
        const char* text;
    };
    const Case cases[] = {
        {parse("(a + 17*b)*c") * parse("0.1"), "0.1*c*(a + 17*b)"},
        {parse("(a + 1)*b") * parse("3"), "3*b*(a + 1)"},
        {parse("(a + 1)*(b + 1)") * parse("3"), "3*((a + 1)*(b + 1))"},
        {parse("(a + 1)/b") * parse("3"), "3*((a + 1)/b)"},
    };
    const std::map<std::string, double> values = {{"a", 0.5}, {"b", 0.5}, {"c", 2.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.e.str(), c.text);
        const Expression again = parse(c.e.str());
        EXPECT_EQ(again.str(), c.text);
        EXPECT_TRUE(again.isEqual(c.e)) << c.text;
        EXPECT_EQ(again.evaluate(values), c.e.evaluate(values)) << c.text;
    }
}

TEST(FreeSymbols, SortedByNameAndUnique) {
    EXPECT_EQ(parse("z + a*z + M + φ + a_1").freeSymbols(),
              (std::vector<std::string>{"M", "a", "a_1", "z", "φ"}));
    EXPECT_TRUE(parse("2*pi + E").freeSymbols().empty());
    EXPECT_TRUE(parse("x - x").freeSymbols().empty());
}

TEST(FreeSymbols, BoundVariableOfImplicitSolutionIsNotFree) {
    const Expression x = invert(parse("x + exp(x)"), "x", symbol("Y1"));
    ASSERT_TRUE(x.hasImplicitRoot());
    EXPECT_EQ(x.freeSymbols(), std::vector<std::string>{"Y1"});
    EXPECT_FALSE(x.has("x"));
    EXPECT_TRUE(x.has("Y1"));
}

TEST(Arithmetic, EquationMinusSymbol) {
    const Expression eq = parse("log(su/10)", {"su"}) - symbol("Y1");
    EXPECT_EQ(eq.str(), "-Y1 + log(su/10)");
    EXPECT_EQ(eq.freeSymbols(), (std::vector<std::string>{"Y1", "su"}));
    EXPECT_NEAR(eq.evaluate({{"su", 10.0}, {"Y1", 0.5}}), -0.5, 1e-15);
}

TEST(Arithmetic, OperatorsAndNumbers) {
    const Expression x = symbol("x");
    const Expression e = (x * number(2.5) + integer(3)) / integer(2) - -x;
    EXPECT_DOUBLE_EQ(e.evaluate({{"x", 2.0}}), (2.0 * 2.5 + 3.0) / 2.0 + 2.0);
    EXPECT_TRUE((x + x).isEqual(integer(2) * x));
    EXPECT_FALSE(parse("(x + 1)^2").isEqual(parse("x^2 + 2*x + 1")));
    EXPECT_THROW(x / integer(0), ZeroDivisionError);
    EXPECT_THROW(number(std::numeric_limits<double>::quiet_NaN()), ValueError);
    EXPECT_THROW(number(std::numeric_limits<double>::infinity()), ValueError);
    EXPECT_THROW(symbol(""), ValueError);
    EXPECT_EQ(Expression().toDouble(), 0.0);
}

TEST(Arithmetic, MovedFromExpressionIsZero) {
    Expression a = parse("x + 1");
    Expression b = std::move(a);
    EXPECT_EQ(b.str(), "x + 1");
    EXPECT_EQ(a.str(), "0");  // NOLINT(bugprone-use-after-move): documented state
    a = b;
    EXPECT_TRUE(a.isEqual(b));
}

TEST(Substitution, NumbersByName) {
    const Expression e = parse("a*x + b");
    EXPECT_EQ(e.subs({{"a", 2.0}, {"unused", 7.0}}).str(), "b + 2.0*x");
    EXPECT_EQ(e.evaluate({{"a", 2.0}, {"b", -1.0}, {"x", 4.0}}), 7.0);
    // Values are taken exactly, subnormal numbers included (CLN refuses those).
    EXPECT_EQ(parse("2*x").evaluate({{"x", DBL_TRUE_MIN}}), 2 * DBL_TRUE_MIN);
    EXPECT_EQ(parse("x").evaluate({{"x", 0.1}}), 0.1);
}

TEST(Substitution, ExpressionsByNameAllAtOnce) {
    const Expression e = parse("x + 2*y");
    const Expression swapped =
        e.subs(std::map<std::string, Expression>{{"x", symbol("y")}, {"y", symbol("x")}});
    EXPECT_EQ(swapped.str(), "2*x + y");
    EXPECT_THROW(parse("1/(x - 1)").subs(std::map<std::string, Expression>{{"x", integer(1)}}),
                 ZeroDivisionError);
}

struct NotRealCase {
    const char* text;
    std::map<std::string, double> values;
    const char* why;
};

class ToDoubleFails : public ::testing::TestWithParam<NotRealCase> {};

TEST_P(ToDoubleFails, TypeErrorSaysWhy) {
    const NotRealCase& c = GetParam();
    try {
        const double v = parse(c.text).evaluate(c.values);
        FAIL() << c.text << " gave " << v;
    } catch (const TypeError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("cannot convert expression to a real number: "));
        EXPECT_THAT(e.what(), HasSubstr(c.why));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ToDoubleFails,
                         ::testing::Values(NotRealCase{"x + y", {{"x", 1.0}}, "free symbol 'y'"},
                                           NotRealCase{"x + y + z", {}, "free symbols 'x', 'y', 'z'"},
                                           NotRealCase{"gamma", {}, "free symbol 'gamma'"},
                                           NotRealCase{"log(x)", {{"x", -1.0}}, "complex"},
                                           NotRealCase{"sqrt(x)", {{"x", -4.0}}, "complex"},
                                           NotRealCase{"asin(x)", {{"x", 2.0}}, "complex"},
                                           NotRealCase{"1/(x - 1)", {{"x", 1.0}}, "infinite"},
                                           NotRealCase{"log(x)", {{"x", 0.0}}, "infinite"},
                                           NotRealCase{"log10(x)", {{"x", 0.0}}, "infinite"},
                                           NotRealCase{"exp(x)", {{"x", 1000.0}}, "too large for a double"}));

TEST(ToDouble, NonFiniteValueIsATypeError) {
    EXPECT_THROW(parse("x + 1").subs({{"x", std::numeric_limits<double>::quiet_NaN()}}), TypeError);
    EXPECT_THROW(parse("x + 1").subs({{"x", -std::numeric_limits<double>::infinity()}}), TypeError);
    // A non-finite value for a name that does not occur is ignored like any other.
    EXPECT_EQ(parse("y + 1").evaluate({{"x", std::numeric_limits<double>::quiet_NaN()}, {"y", 1.0}}), 2.0);
}

TEST(ToDouble, ImplicitSolutionWithoutRealRoot) {
    const Expression x = invert(parse("exp(x) + x^2"), "x", symbol("Y1"));
    ASSERT_TRUE(x.hasImplicitRoot());
    try {
        x.evaluate({{"Y1", 0.0}});  // exp(x) + x^2 > 0 everywhere
        FAIL();
    } catch (const TypeError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no real root found for root_of("));
    }
}

TEST(ToDouble, ExactAndFloatArithmetic) {
    EXPECT_EQ(parse("1/3 + 2/3").toDouble(), 1.0);
    EXPECT_EQ(parse("2^60").toDouble(), 1152921504606846976.0);
    EXPECT_NEAR(parse("log(2)*3").toDouble(), 3 * std::log(2.0), 1e-15);
}

}  // namespace
}  // namespace vorla::symbolic
