// The compiled evaluator: numbers and arrays, broadcasting, NaN and domain errors, data
// columns, implicit roots per element, and errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {
namespace {

// NaN is unequal to everything, itself included, so results are tested with std::isnan and not
// EXPECT_EQ. Infinities do compare equal and need no such care.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Args = std::map<std::string, ScalarOrArray>;

// std::get throws std::bad_variant_access if the result is a number, so each use also checks the
// shape of the result. Returning a copy lets it take the temporary that a call of the function
// gives.
std::vector<double> asArray(const ScalarOrArray& v) {
    return std::get<std::vector<double>>(v);
}
// The counterpart for single numbers: an array result, even of one element, throws here.
double asScalar(const ScalarOrArray& v) {
    return std::get<double>(v);
}

TEST(NumericFunction, NumbersGiveANumber) {
    // The parameter list fixes the order of positional values. The map finds them by name, while
    // evaluate() takes 2 for x and 3 for y by position; both give log(2) + 9/3.
    const NumericFunction f(parse("log(x) + y^2/3"), {"x", "y"});
    EXPECT_DOUBLE_EQ(asScalar(f(Args{{"x", 2.0}, {"y", 3.0}})), std::log(2.0) + 3.0);
    EXPECT_DOUBLE_EQ(f.evaluate(std::vector<double>{2.0, 3.0}), std::log(2.0) + 3.0);
}

TEST(NumericFunction, ArraysGiveAnArrayAndNumbersBroadcast) {
    const NumericFunction f(parse("a*x + b"), {"a", "x", "b"});
    // The number a is used for every element: 2*1 + 0 = 2, 2*2 + 10 = 14, 2*3 + 20 = 26.
    const auto out = asArray(
        f(Args{{"a", 2.0}, {"x", std::vector<double>{1, 2, 3}}, {"b", std::vector<double>{0, 10, 20}}}));
    EXPECT_EQ(out, (std::vector<double>{2, 14, 26}));
    // An empty array is a valid length of 0, not a missing argument: the numbers beside it
    // broadcast to no elements.
    EXPECT_TRUE(asArray(f(Args{{"a", 1.0}, {"x", std::vector<double>{}}, {"b", 0.0}})).empty());
    // Positional arguments follow the parameter list a, x, b, so the results are 3*1 + 0.5 and
    // 3*(-1) + 0.5.
    const std::vector<ScalarOrArray> positional = {3.0, std::vector<double>{1, -1}, 0.5};
    EXPECT_EQ(asArray(f(positional)), (std::vector<double>{3.5, -2.5}));
}

TEST(NumericFunction, LongArraysAcrossBlocksMatchDirectComputation) {
    const NumericFunction f(parse("exp(-x/5)*sqrt(y) - 10^(x/2)/(y + 1)"), {"x", "y"});
    // x runs from -5 to 4.99 and y from 0.5 to 370.13, so the square root is real and y + 1 is
    // never zero.
    std::vector<double> x(1000), y(1000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = -5.0 + 0.01 * static_cast<double>(i);
        y[i] = 0.5 + 0.37 * static_cast<double>(i);
    }
    const auto out = asArray(f(Args{{"x", x}, {"y", y}}));
    ASSERT_EQ(out.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double expected = std::exp(-x[i] / 5) * std::sqrt(y[i]) - std::pow(10.0, x[i] / 2) / (y[i] + 1);
        // The tolerance is relative for values beyond 1 and absolute below, where the two terms
        // can nearly cancel and a relative one would be too strict.
        EXPECT_NEAR(out[i], expected, 1e-13 * std::max(1.0, std::fabs(expected))) << i;
    }
}

TEST(NumericFunction, NaNInGivesNaNOut) {
    const NumericFunction f(parse("y^x + 2*x"), {"x", "y"});
    const auto out = asArray(
        f(Args{{"x", std::vector<double>{kNaN, 0.0, 1.0}}, {"y", std::vector<double>{1.0, kNaN, 2.0}}}));
    EXPECT_TRUE(std::isnan(out[0]));  // 1^NaN is 1 in C, NaN here
    // With x = 0 the term 2*x is 0, so this NaN can only come from the power.
    EXPECT_TRUE(std::isnan(out[1]));  // NaN^0 is 1 in C, NaN here
    // 2^1 + 2*1 is exact. The NaNs of the other elements must not spread to this one.
    EXPECT_EQ(out[2], 4.0);
}

TEST(NumericFunction, OutsideTheDomainIsNaNNotAnError) {
    // Only data outside the domain is treated this way. A constant log(0) or 1/0 in the text is
    // already refused by parse() with a ValueError.
    const NumericFunction f(parse("log(x)"), {"x"});
    const auto out = asArray(f(Args{{"x", std::vector<double>{-1.0, 0.0, 1.0}}}));
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], -kInf);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_TRUE(std::isnan(asScalar(NumericFunction(parse("sqrt(x) + asin(x)"), {"x"})(Args{{"x", -2.0}}))));
    EXPECT_EQ(asScalar(NumericFunction(parse("1/x"), {"x"})(Args{{"x", 0.0}})), kInf);
}

// A sign made of the two comparisons x > 0 and x < 0 would give 0 for NaN, since both are false;
// the NaN element guards against that.
TEST(NumericFunction, SignKeepsZeroAndNaN) {
    const NumericFunction f(parse("sign(x)"), {"x"});
    const auto out = asArray(f(Args{{"x", std::vector<double>{-2.0, 0.0, 3.0, kNaN, -kInf}}}));
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    EXPECT_TRUE(std::isnan(out[3]));
    EXPECT_EQ(out[4], -1.0);
}

TEST(NumericFunction, ConstantExpression) {
    // With no parameters there is no array to set a length, so the result is a single number: 2*pi
    // + 2, as log(4)/log(2) is 2.
    const NumericFunction none(parse("2*pi + log(4)/log(2)"), {});
    EXPECT_DOUBLE_EQ(asScalar(none(Args{})), 2 * std::numbers::pi + 2);
    // A parameter the expression does not use still sets the shape of the result.
    const NumericFunction unused(parse("E"), {"x"});
    EXPECT_EQ(asArray(unused(Args{{"x", std::vector<double>{1, 2}}})),
              (std::vector<double>{std::numbers::e, std::numbers::e}));
    // Constants without a real value are NaN, like any other value outside a domain.
    EXPECT_TRUE(std::isnan(asScalar(NumericFunction(parse("x + log(-2)"), {"x"})(Args{{"x", 1.0}}))));
}

TEST(NumericFunction, ErrorBoundCoversTheRounding) {
    // Exact inputs, one rounding each.
    const BoundedValue exact =
        NumericFunction(parse("x*y + 1"), {"x", "y"}).evaluateWithErrorBound(std::vector<double>{2.0, 3.0});
    EXPECT_EQ(exact.value, 7.0);
    // The inputs and the result 7 are exact, but the bound may still allow for rounding at each
    // step. It must stay within a few units in the last place of 7, each about 9e-16.
    EXPECT_LT(exact.error, 1e-14);
    // 1 + 1e16 rounds to 1e16: the value 0 stands for 1, and the bound says so.
    const std::vector<double> at = {1.0, 1e16, 1.0};
    const NumericFunction cancelling(parse("(x + y)*z - y*z"), {"x", "y", "z"});
    const BoundedValue lost = cancelling.evaluateWithErrorBound(at);
    // Asking for the bound must not change the value: both ways of evaluating have to agree
    // exactly.
    EXPECT_EQ(lost.value, cancelling.evaluate(at));
    // The exact result is x*z = 1 and the computed one 0, so the bound must be at least 1. The
    // interval around 0 then contains 0 itself, which is why the reciprocal below has an infinite
    // error.
    EXPECT_GE(lost.error, std::fabs(lost.value - 1.0));
    // Dividing by it: no bound at all.
    EXPECT_EQ(NumericFunction(parse("1/((x + y)*z - y*z)"), {"x", "y", "z"}).evaluateWithErrorBound(at).error,
              kInf);
}

TEST(NumericFunction, ExtraArgumentsAreIgnored) {
    const NumericFunction f(parse("x + 1"), {"x"});
    // The unused array has three elements, yet asScalar() succeeds: arguments that are not
    // parameters have no say in the shape.
    EXPECT_EQ(asScalar(f(Args{{"x", 1.0}, {"other", std::vector<double>{1, 2, 3}}})), 2.0);
}

TEST(NumericFunction, Errors) {
    try {
        // A symbol missing from the parameter list is found when the function is built, before
        // there are any values. key() carries the bare name, without the text of the message.
        NumericFunction(parse("x + gamma"), {"x"});
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "gamma");
    }
    const NumericFunction f(parse("x*y"), {"x", "y"});
    try {
        // A missing argument shows only at the call, since the map may hold more or fewer names
        // than the parameters.
        f(Args{{"x", 1.0}});
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "y");
    }
    try {
        // Only numbers broadcast. Two arrays must have the same length, and the message names both
        // with their sizes.
        f(Args{{"x", std::vector<double>{1, 2, 3}}, {"y", std::vector<double>{1, 2}}});
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "arrays of different lengths: 'x' has 3 elements, 'y' has 2 elements");
    }
    EXPECT_THROW(NumericFunction(parse("x"), {"x", "x"}), ValueError);
    // Positional calls must give exactly one value per parameter, for arrays and for plain numbers
    // alike.
    EXPECT_THROW(f(std::vector<ScalarOrArray>{1.0}), ValueError);
    EXPECT_THROW(f.evaluate(std::vector<double>{1.0}), ValueError);
}

TEST(NumericFunction, DataColumns) {
    const NumericFunction f(parse("log(su) - 0.5*w"), {"su", "w"});
    const std::vector<double> su = {10.0, kNaN, 100.0};
    const std::vector<double> w = {2.0, 4.0, kNaN};
    // The spans only view su and w, which must outlive the call. Columns come in the order of the
    // parameter list.
    const std::vector<std::span<const double>> columns = {su, w};
    const std::vector<double> out = f.evaluateColumns(columns);
    ASSERT_EQ(out.size(), 3u);
    // Row 0 is log(10) - 0.5*2. A NaN in either column makes its row NaN, and the other rows stay
    // as they are.
    EXPECT_DOUBLE_EQ(out[0], std::log(10.0) - 1.0);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));

    // This form writes into the caller's buffer, which must already have one element per row: 2
    // for 3 rows is refused.
    std::vector<double> wrongLength(2);
    EXPECT_THROW(f.evaluateColumns(columns, wrongLength), ValueError);
    const std::vector<std::span<const double>> one = {su};
    EXPECT_THROW(f.evaluateColumns(one), ValueError);
}

TEST(NumericFunction, ImplicitRootSolvedPerElement) {
    // x + exp(x) increases strictly, so each real target has exactly one real root, though no
    // elementary formula for it.
    const Expression x = invert(parse("x + exp(x)"), "x", symbol("Y1"));
    ASSERT_TRUE(x.hasImplicitRoot());
    const NumericFunction f(x, {"Y1"});
    std::vector<double> targets;
    // 600 targets from -20 to about 21.9, so that both the linear and the exponential term
    // dominate somewhere.
    for (int i = 0; i < 600; ++i) targets.push_back(-20.0 + 0.07 * i);
    targets.push_back(kNaN);
    const auto roots = asArray(f(Args{{"Y1", targets}}));
    // The bound i + 1 leaves out the last target, the NaN. Putting the root back into the equation
    // checks it without a reference solution.
    for (std::size_t i = 0; i + 1 < targets.size(); ++i)
        EXPECT_NEAR(roots[i] + std::exp(roots[i]), targets[i], 1e-13 * std::max(1.0, std::fabs(targets[i])))
            << i;
    EXPECT_TRUE(std::isnan(roots.back()));
    // No real root: NaN.
    const NumericFunction none(invert(parse("exp(x) + x^2"), "x", symbol("Y1")), {"Y1"});
    // exp(x) + x^2 is positive for every real x, so it cannot reach -1.
    EXPECT_TRUE(std::isnan(asScalar(none(Args{{"Y1", -1.0}}))));
}

// Floating-point sums depend on their order; operands are ordered by text, not by GiNaC's
// hash order, so that equal expressions give bit-identical results in every run.
TEST(NumericFunction, SummationOrderFollowsTheText) {
    // The symbols are made in the reverse of their name order, and the sum below is written in a
    // third order, so neither of the two coincides with the order by name.
    symbol("ord_c");
    symbol("ord_b");
    symbol("ord_a");
    // The parameter list decides which value goes where: ord_a is 1e16, ord_b is 1 and ord_c is
    // -1e16.
    const NumericFunction f(parse("ord_b + ord_c + ord_a"), {"ord_a", "ord_b", "ord_c"});
    // Left to right in name order: (1e16 + 1) + -1e16 rounds to 0; other orders give 1 or 2.
    EXPECT_EQ(f.evaluate(std::vector<double>{1e16, 1.0, -1e16}), 0.0);
}

}  // namespace
}  // namespace vorla::symbolic
