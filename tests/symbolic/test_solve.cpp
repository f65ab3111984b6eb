// Solving: the single-unknown inverter (closed forms and implicit roots) and systems solved by
// repeated inversion. Round trips over many transforms are in test_reference.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

struct ClosedFormCase {
    const char* text;
    const char* solution;  // printed, by hand
};

class InvertClosedForm : public ::testing::TestWithParam<ClosedFormCase> {};

TEST_P(InvertClosedForm, PeelsToText) {
    const Expression x = invert(parse(GetParam().text), "x", symbol("Y"));
    EXPECT_FALSE(x.hasImplicitRoot());
    EXPECT_EQ(x.str(), GetParam().solution);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvertClosedForm,
    ::testing::Values(ClosedFormCase{"log(x/10)", "10*exp(Y)"}, ClosedFormCase{"exp(x)", "log(Y)"},
                      ClosedFormCase{"log10(x)", "10^Y"}, ClosedFormCase{"x^2", "sqrt(Y)"},
                      ClosedFormCase{"sqrt(x)", "Y^2"}, ClosedFormCase{"1/x", "1/Y"},
                      ClosedFormCase{"a*x + b", "(Y - b)/a"}, ClosedFormCase{"2^x", "log(Y)/log(2)"},
                      ClosedFormCase{"sinh(x)", "asinh(Y)"}, ClosedFormCase{"asinh(x)", "sinh(Y)"},
                      ClosedFormCase{"tanh(x)", "atanh(Y)"}, ClosedFormCase{"x + x*c", "Y/(c + 1)"},
                      ClosedFormCase{"log(3*x + 1)", "exp(Y)/3 - 1/3"}));

TEST(Invert, QuadraticGivesThePrincipalRoot) {
    // (x - 3)(x + 1) = Y: x^2 - 2x - (3 + Y) = 0, principal root (2 + sqrt(4 + 4(3 + Y)))/2.
    const Expression x = invert(parse("(x - 3)*(x + 1)"), "x", symbol("Y"));
    ASSERT_FALSE(x.hasImplicitRoot()) << x.str();
    for (const double y : {0.0, -3.0, 1.0, 60.0}) EXPECT_NEAR(x.evaluate({{"Y", y}}), 1.0 + std::sqrt(4.0 + y), 1e-14);
    EXPECT_THROW(x.evaluate({{"Y", -5.0}}), TypeError);  // no real root
}

TEST(Invert, ClosedFormWithHugeExactCoefficientsGivesTheRootBack) {
    // a + c/a - 5^-228 = Y: the quadratic's coefficient Y + 5^-228 is held as
    // (5^228*Y + 1)/5^228, whose square once overflowed in double precision.
    const Expression f = parse("a + c/a - 5^-228");
    const Expression a = invert(f, "a", symbol("Y"));
    ASSERT_FALSE(a.hasImplicitRoot());
    EXPECT_NEAR(a.evaluate({{"c", 1.0}, {"Y", 2.5}}), 2.0, 1e-15);  // a^2 - 2.5a + 1 = 0
    EXPECT_NEAR(a.evaluate({{"c", 6.0}, {"Y", 5.0}}), 3.0, 1e-15);  // a^2 - 5a + 6 = 0
}

TEST(Invert, ContentOfASumBelowTheDoublesAgainstAFloat) {
    // The target less M^228/5^228, divided by 2.318e159: the content 5^-228 of that sum times
    // 1/2.318e159 is a zero as a double, and the solution read 0.
    const Expression f = parse("2.318253844179638e+159*N^228*u/x + M^228/5^228 + a");
    const Expression n = invert(f, "N", symbol("Y"));
    const std::map<std::string, double> at = {{"u", 1.0}, {"x", 1.0}, {"M", 1.0}, {"a", 1.0}, {"N", 1.0}};
    std::map<std::string, double> values = at;
    values["Y"] = f.evaluate(at);
    EXPECT_NEAR(n.evaluate(values), 1.0, 1e-15);
}

TEST(Invert, AbsoluteValuesOfPowersInTheSolutionCompile) {
    // The quadratic's root takes abs of its middle coefficient 1/y^4 (and, in the system, of
    // Y1^2): the engine's own abs turned these into products with conjugate().
    const Expression f = parse("l/x^2 + 1/(x*y^4)");
    const Expression x = invert(f, "x", symbol("Y"));
    const NumericFunction compiled(x, {"Y", "l", "y"});
    const double r = compiled.evaluate(std::vector<double>{3.0, 1.0, 1.5});
    EXPECT_NEAR(f.evaluate({{"l", 1.0}, {"x", r}, {"y", 1.5}}), 3.0, 1e-14);
    const std::vector<Expression> s = solve({parse("a/(Y1 - b/a)", {"a"}) - symbol("Y1")}, {"a"});
    EXPECT_NO_THROW(NumericFunction(s[0], s[0].freeSymbols()));
}

TEST(Invert, ImplicitRootTakesRootOfLeastMagnitude) {
    // (x - 3)(x + 1)(x + 5) = Y is a cubic: solved numerically.
    const Expression x = invert(parse("(x - 3)*(x + 1)*(x + 5)"), "x", symbol("Y"));
    ASSERT_TRUE(x.hasImplicitRoot());
    EXPECT_NEAR(x.evaluate({{"Y", 0.0}}), -1.0, 1e-14);
    // At Y = -15 the roots are 0 and (-3 ± sqrt(61))/2.
    EXPECT_NEAR(x.evaluate({{"Y", -15.0}}), 0.0, 1e-14);
    // At Y = 1 the root of least magnitude lies between -1.1 and -1 (the others near 3 and -5).
    const double r = x.evaluate({{"Y", 1.0}});
    EXPECT_GT(r, -1.1);
    EXPECT_LT(r, -1.0);
    EXPECT_NEAR((r - 3) * (r + 1) * (r + 5), 1.0, 1e-13);
    // Equal magnitudes: the positive root comes first.
    const Expression y = invert(parse("x^4 - x^2"), "x", symbol("Y"));
    EXPECT_NEAR(y.evaluate({{"Y", 1.0}}), std::sqrt((1.0 + std::sqrt(5.0)) / 2.0), 1e-14);
}

TEST(Invert, ImplicitRootSkipsPoles) {
    // A ratio alone clears to x = 1.5*Y/(Y - 1).
    const Expression ratio = invert(parse("x/(x - 1.5)"), "x", symbol("Y"));
    EXPECT_FALSE(ratio.hasImplicitRoot());
    EXPECT_NEAR(ratio.evaluate({{"Y", 3.0}}), 2.25, 1e-15);
    // With a small non-rational part it is solved numerically. Left of the pole at 1.5 the
    // function stays below 1 + pi/2000, so 3 + atan(2.25)/1000 is reached only at 2.25; the
    // scan's first sign change lies across the pole (between 1 and 2) and holds no root.
    const Expression x = invert(parse("x/(x - 1.5) + atan(x)/1000"), "x", symbol("Y"));
    ASSERT_TRUE(x.hasImplicitRoot());
    EXPECT_NEAR(x.evaluate({{"Y", 3.0 + std::atan(2.25) / 1000}}), 2.25, 1e-14);
}

TEST(Invert, OddPowerOfASumHasItsRealRoot) {
    // Found by fuzzing: a root written as a sum of two parts, one of them zero, lost that zero
    // once the engine distributed its factors. sign(y)*abs(y)^(1/n) keeps it.
    const Expression x = invert(parse("c + x^99"), "x", symbol("Y"));
    EXPECT_FALSE(x.hasImplicitRoot());
    EXPECT_EQ(x.evaluate({{"Y", std::ldexp(1.0, 99) + 33}, {"c", 33.0}}), 2.0);
    EXPECT_EQ(x.evaluate({{"Y", -std::ldexp(1.0, 99) + 33}, {"c", 33.0}}), -2.0);
    EXPECT_EQ(x.evaluate({{"Y", 33.0}, {"c", 33.0}}), 0.0);
    // sign has no inverse: a numeric root.
    EXPECT_TRUE(invert(parse("sign(x) + x"), "x", symbol("Y")).hasImplicitRoot());
}

TEST(Invert, Errors) {
    EXPECT_THROW(invert(parse("y + 1"), "x", symbol("Y")), ValueError);
    EXPECT_THROW(invert(parse("x + 1"), "x", parse("x*2")), ValueError);
    try {
        invert(parse("1/x"), "x", integer(0));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot solve 1/x = 0 for 'x'"));
    }
}

TEST(Solve, OneToOneInTheOrderOfTheUnknowns) {
    const std::vector<std::string> keys = {"c", "E", "b"};
    const std::vector<Expression> equations = {
        parse("log(E)", keys) - symbol("Y1"),
        parse("sqrt(b)", keys) - symbol("Y2"),
        parse("c", keys) - symbol("Y3"),
    };
    const std::vector<Expression> solution = solve(equations, keys);
    ASSERT_EQ(solution.size(), 3u);
    EXPECT_EQ(solution[0].str(), "Y3");
    EXPECT_EQ(solution[1].str(), "exp(Y1)");
    EXPECT_EQ(solution[2].str(), "Y2^2");
}

TEST(Solve, TriangularCoupling) {
    const std::vector<std::string> keys = {"a", "b"};
    const std::vector<Expression> equations = {parse("a + b", keys) - symbol("Y1"),
                                               parse("log(a)", keys) - symbol("Y2")};
    const std::vector<Expression> solution = solve(equations, keys);
    ASSERT_EQ(solution.size(), 2u);
    EXPECT_EQ(solution[0].str(), "exp(Y2)");
    EXPECT_EQ(solution[1].str(), "Y1 - exp(Y2)");
}

// Each equation becomes solvable only once the one after it is solved.
TEST(Solve, TriangularChainInReverseOrder) {
    const std::vector<std::string> keys = {"a", "b", "c"};
    const std::vector<Expression> equations = {parse("a + b + c", keys) - symbol("Y1"),
                                               parse("a + b", keys) - symbol("Y2"),
                                               parse("log(a)", keys) - symbol("Y3")};
    const std::vector<Expression> solution = solve(equations, keys);
    ASSERT_EQ(solution.size(), 3u);
    const std::map<std::string, double> y = {{"Y1", 7.0}, {"Y2", 4.0}, {"Y3", 0.5}};
    EXPECT_DOUBLE_EQ(solution[0].evaluate(y), std::exp(0.5));
    EXPECT_DOUBLE_EQ(solution[1].evaluate(y), 4.0 - std::exp(0.5));
    EXPECT_DOUBLE_EQ(solution[2].evaluate(y), 3.0);
}

// A solution can take other unknowns out of an equation with it (a = 0 in a*b): the equation
// then holds only what is left.
TEST(Solve, ASolutionThatCancelsAnotherUnknown) {
    const std::vector<std::string> keys = {"a", "b", "c"};
    try {
        solve({parse("a*b + c", keys) - symbol("Y1"), parse("a", keys)}, keys);
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "cannot solve for 'b': no equation left contains 'b'");
    }
}

TEST(Solve, ImplicitSolutionInsideASystem) {
    const std::vector<Expression> equations = {parse("x + exp(x)") - symbol("Y1"),
                                               parse("2*z + x") - symbol("Y2")};
    const std::vector<Expression> solution = solve(equations, {"x", "z"});
    ASSERT_EQ(solution.size(), 2u);
    EXPECT_TRUE(solution[1].hasImplicitRoot());
    EXPECT_EQ(solution[1].freeSymbols(), (std::vector<std::string>{"Y1", "Y2"}));
    const double x = solution[0].evaluate({{"Y1", 1.0}});
    EXPECT_NEAR(x + std::exp(x), 1.0, 1e-15);
    EXPECT_NEAR(solution[1].evaluate({{"Y1", 1.0}, {"Y2", 3.0}}), (3.0 - x) / 2, 1e-15);
}

TEST(Solve, ImplicitSolutionInsideAnotherIsRefused) {
    // z + exp(z) = Y2 - x with x itself implicit: every step of z's root search would run x's.
    const std::vector<Expression> equations = {parse("x + exp(x)") - symbol("Y1"),
                                               parse("z + exp(z) + x") - symbol("Y2")};
    try {
        solve(equations, {"x", "z"});
        FAIL();
    } catch (const NotImplementedError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot solve for 'z': its numeric solution would need another"));
    }
}

TEST(Solve, CoupledSystemNamesTheUnknownsLeft) {
    const std::vector<Expression> equations = {parse("log(c)") - symbol("Y1"), parse("a + b") - symbol("Y2"),
                                               parse("a - b") - symbol("Y3")};
    try {
        solve(equations, {"a", "b", "c"});
        FAIL();
    } catch (const NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "cannot solve for 'a', 'b': every equation left holds two or more of them");
    }
}

TEST(Solve, UnknownInNoEquation) {
    try {
        solve({parse("log(a)") - symbol("Y1")}, {"a", "b"});
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "cannot solve for 'b': no equation left contains 'b'");
    }
    EXPECT_THROW(solve({parse("a") - symbol("Y1")}, {"a", "a"}), ValueError);
}

TEST(Solve, EmptyAndSurplusEquations) {
    EXPECT_TRUE(solve({}, {}).empty());
    // The second equation is left over once a is solved; the first one determines a.
    const auto solution = solve({parse("log(a)") - symbol("Y1"), parse("a") - symbol("Y2")}, {"a"});
    ASSERT_EQ(solution.size(), 1u);
    EXPECT_EQ(solution[0].str(), "exp(Y1)");
}

TEST(Solve, ModelVariableRoundTripThroughCompiledEvaluator) {
    const std::vector<std::string> keys = {"su", "w"};
    const std::vector<Expression> forward = {parse("log(su/10)", keys), parse("asinh((w - 30)/5)", keys)};
    const std::vector<Expression> inverse =
        solve({forward[0] - symbol("Y1"), forward[1] - symbol("Y2")}, keys);
    const std::vector<double> su = {5.0, 55.0, 250.0};
    const std::vector<double> w = {12.0, 30.0, 71.5};
    const auto y1 = std::get<std::vector<double>>(NumericFunction(forward[0], {"su"})({{"su", su}}));
    const auto y2 = std::get<std::vector<double>>(NumericFunction(forward[1], {"w"})({{"w", w}}));
    const auto back1 = std::get<std::vector<double>>(NumericFunction(inverse[0], {"Y1"})({{"Y1", y1}}));
    const auto back2 = std::get<std::vector<double>>(NumericFunction(inverse[1], {"Y2"})({{"Y2", y2}}));
    for (std::size_t i = 0; i < su.size(); ++i) {
        EXPECT_NEAR(back1[i], su[i], 1e-13 * su[i]);
        EXPECT_NEAR(back2[i], w[i], 1e-13 * w[i]);
    }
}

}  // namespace
}  // namespace vorla::symbolic
