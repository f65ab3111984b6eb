// Closed-form inverses of the transforms soil databases use for their model variables
// (ratios, logits, void ratio from porosity, reciprocals, powers, sums of logarithms), each
// checked by a round trip over its whole domain.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {
namespace {

struct Transform {
    const char* text;         // over the unknown a
    std::vector<double> domain;  // points spread over the domain of the transform
};

std::ostream& operator<<(std::ostream& os, const Transform& t) {
    return os << t.text;
}

class InverseTransforms : public ::testing::TestWithParam<Transform> {};

TEST_P(InverseTransforms, ClosedFormRoundTripsOverTheDomain) {
    const Transform& t = GetParam();
    const Expression forward = parse(t.text, {"a"});
    const Expression inverse = invert(forward, "a", symbol("Y"));
    EXPECT_FALSE(inverse.hasImplicitRoot()) << inverse.str();
    const NumericFunction f(forward, {"a"});
    const NumericFunction g(inverse, {"Y"});
    for (const double a : t.domain) {
        const double y = f.evaluate(std::vector<double>{a});
        ASSERT_TRUE(std::isfinite(y)) << "a = " << a;
        const double back = g.evaluate(std::vector<double>{y});
        EXPECT_LE(std::fabs(back - a), 1e-12 * std::fabs(a)) << "a = " << a << " gave " << back << " through "
                                                               << inverse.str();  // 0 exactly at 0
    }
}

// Below 1 and beyond it (the pole), in the domain of the ratio.
const std::vector<double> kRatio = {-1e3, -10.0, -1.0, -0.5, -1e-8, 1e-300, 1e-8, 0.1, 0.3, 0.6, 0.9,
                                    1 - 1e-6, 1 - std::ldexp(1.0, -40), 1 + 1e-9, 1.5, 3.0, 10.0, 1e3};
// The open unit interval, up to its edges.
const std::vector<double> kUnit = {1e-300, 1e-100, 1e-10, 0.1, 0.3, 0.5, 0.6, 0.9, 1 - 1e-10, 1 - std::ldexp(1.0, -50)};
// Positive numbers, from tiny to huge.
const std::vector<double> kPositive = {1e-300, 1e-100, 1e-8, 0.1, 0.5, 1.0, 2.5, 40.0, 1e8, 1e100};

// Where a transform compresses its range (a/(1 - a) near -1 for large |a|, 100/(1 + a) near
// 100 for tiny a), the rounding of its value alone moves the round trip by the condition
// number times 1e-16: the domains stop where that stays below 1e-12.
INSTANTIATE_TEST_SUITE_P(
    Table, InverseTransforms,
    ::testing::Values(
        // Void ratio from porosity, porosity from void ratio, and the logits.
        Transform{"a/(1 - a)", kRatio},
        Transform{"a/(1 + a)", {-1e2, -3.0, -1 - 1e-9, -0.9, -0.5, 1e-300, 0.3, 0.8, 1.5, 10.0, 1e2}},
        Transform{"log(a/(1 - a))", kUnit}, Transform{"log(a) - log(1 - a)", kUnit},
        Transform{"log10(a) - log10(1 - a)", kUnit},
        Transform{"exp(a)/(1 + exp(a))", {-700.0, -30.0, -1.5, 0.0, 0.5, 3.0, 8.0}},
        Transform{"(a - 1)/(a + 1)", {-1e2, -3.0, -0.5, 0.5, 1.0, 3.0, 1e2}},
        // a + 1 in disguise: the factor 1 - a that numerator and denominator share is cancelled,
        // or the quadratic's principal root would be the pole a = 1 for a > 1.
        Transform{"(1 - a^2)/(1 - a)", {-1e3, -2.0, 0.5, 3.0, 1e3}},
        // Reciprocals.
        Transform{"1/a", {-1e300, -2.0, -1e-300, 1e-300, 0.5, 7.0, 1e300}},
        Transform{"100/(1 + a)", {-1e3, -2.0, -0.5, 0.5, 7.0, 1e3}},
        // An even power has two branches; the solution takes the one of the printed form,
        // 1/(a - 1)^2: a > 1.
        Transform{"1/(1 - a)^2", {1.001, 1.5, 2.0, 10.0, 1e3}},
        // Odd powers have a real inverse over all the reals.
        Transform{"a^3", {-1e100, -2.0, -1e-100, 0.0, 1e-100, 3.0, 1e100}},
        Transform{"(a - 1)^5", {-1e50, -2.0, 0.5, 3.0, 1e50}}, Transform{"a^-3", {-1e100, -2.0, 1e-100, 3.0}},
        // Powers and roots of positive quantities.
        Transform{"a^2", {1e-150, 0.5, 3.0, 1e150}}, Transform{"sqrt(a)", kPositive},
        Transform{"a^(1/3)", kPositive}, Transform{"a^-0.5", kPositive},
        Transform{"a^2.5", {1e-100, 0.5, 3.0, 1e100}}, Transform{"a*(a + 1)", kPositive},
        Transform{"sqrt(a) + a", kPositive},
        // a^2 - Y*a + 1 = 0, whose middle coefficient has either sign: the principal root
        // (Y + sqrt(Y^2 - 4))/2 holds a ~ 1/Y for Y < -2, where the textbook formula cancels
        // to nothing (Y = -1e8 gives 0 for -1e-8).
        Transform{"a + 1/a", {-1.0, -0.5, -1e-3, -1e-8, -1e-150, 1.0, 1.5, 40.0, 1e8, 1e150}},
        // Sums of logarithms.
        // The solution goes through the product of the logarithms' arguments (2*a^2, a^2/(1 + a)),
        // which must be a double too.
        Transform{"log(a) + log(a + 1)", kPositive},
        Transform{"log(a) + log(2*a)", {1e-150, 1e-8, 0.1, 1.0, 40.0, 1e8, 1e150}},
        Transform{"2*log(a) - log(1 + a)", {1e-150, 1e-8, 0.1, 1.0, 40.0, 1e8, 1e100}},
        Transform{"log(a) + 3", kPositive}));

}  // namespace
}  // namespace vorla::symbolic
