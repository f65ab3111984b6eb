// The numeric search behind implicit solutions: over the whole real line, through poles and
// domain edges, NaN only where there is no real root.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vorla/symbolic/detail/root_finder.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {
namespace {

using detail::findRoot;

TEST(RootFinder, RootsOnBothSidesOfAPole) {
    // t/(1 - t) = R: t = R/(1 + R), left of the pole at 1 for R > -1, right of it for R < -1.
    for (const double R : {1.5, 9.0, 1e12, -1.5, -3.0, -1.1, 0.0, -0.5}) {
        const double t = findRoot([R](double x) { return x / (1 - x) - R; });
        EXPECT_NEAR(t, R / (1 + R), 1e-14 * std::fabs(R / (1 + R))) << "R = " << R;
    }
    // A sign change across a pole alone is no root.
    EXPECT_TRUE(std::isnan(findRoot([](double x) { return 1 / x; })));
    EXPECT_TRUE(std::isnan(findRoot([](double x) { return 1 / (1 - x); })));
}

TEST(RootFinder, RootsNearDomainEdges) {
    // sqrt(3 - t) is NaN beyond 3; the root 2.99 lies between the last finite scan point and
    // the edge.
    EXPECT_NEAR(findRoot([](double t) { return std::sqrt(3 - t) - 0.1; }), 2.99, 1e-15);
    // log(t - 5) is NaN below 5: the root 5 + exp(-10) lies just past the edge.
    EXPECT_NEAR(findRoot([](double t) { return std::log(t - 5) + 10; }), 5 + std::exp(-10.0), 1e-14);
    // A root on the edge itself.
    EXPECT_EQ(findRoot([](double t) { return std::sqrt(1 - t); }), 1.0);
}

TEST(RootFinder, TinyAndHugeRoots) {
    EXPECT_NEAR(findRoot([](double t) { return t * t * t - 1e-300; }), 1e-100, 1e-114);
    EXPECT_NEAR(findRoot([](double t) { return std::log(t) - 700; }), std::exp(700.0), 1e-12 * std::exp(700.0));
    EXPECT_NEAR(findRoot([](double t) { return t + 1e300; }), -1e300, 1e288);
}

TEST(RootFinder, NaNOnlyWithoutARealRoot) {
    EXPECT_TRUE(std::isnan(findRoot([](double t) { return std::exp(t) + 1; })));
    EXPECT_TRUE(std::isnan(findRoot([](double t) { return std::log(t) * 0 + 1; })));
    EXPECT_TRUE(std::isnan(findRoot([](double) { return std::numeric_limits<double>::quiet_NaN(); })));
}

// Through the facility: transforms without a closed-form inverse are solved over their whole
// range; the checks are the equations themselves.
TEST(ImplicitInverse, ExponentialPlusLinearOverTheWholeRange) {
    const NumericFunction x(invert(parse("x + exp(x)"), "x", symbol("Y")), {"Y"});
    // Roots from -1e300 (where exp is 0) to about 690 (where exp is 1e300).
    for (const double y : {-1e300, -1e20, -50.0, -1.0, 0.0, 1.0, 1e3, 1e20, 1e300}) {
        const double r = x.evaluate(std::vector<double>{y});
        ASSERT_TRUE(std::isfinite(r)) << y;
        EXPECT_NEAR(r + std::exp(r), y, 1e-13 * std::fabs(y) + 1e-15) << y;
    }
}

TEST(ImplicitInverse, LogarithmPlusLinearDownToTinyRoots) {
    const NumericFunction x(invert(parse("log(x) + x"), "x", symbol("Y")), {"Y"});
    for (const double y : {-700.0, -30.0, 0.0, 30.0, 1e10}) {
        const double r = x.evaluate(std::vector<double>{y});
        ASSERT_GT(r, 0.0) << y;
        EXPECT_NEAR(std::log(r) + r, y, 1e-13 * std::max(1.0, std::fabs(y))) << y;
    }
}

TEST(ImplicitInverse, NoRootInTheRoundingNoiseOfCancellingTerms) {
    // Near 0 the terms of (exp(x) - 1)/x and 2^x/x - 3^x/x are rounding noise (exp(x) is 1.0,
    // 2^x/x and 3^x/x are the same huge number): g is 0 there or changes sign, though the
    // function tends to 1 and log(2/3). No root may come from there.
    for (const char* text : {"(exp(x) - 1)/x", "2^x/x - 3^x/x"}) {
        const Expression f = parse(text);
        const NumericFunction x(invert(f, "x", symbol("Y")), {"Y"});
        for (const double x0 : {-3.0, -1.0, -1.5936, 0.5, 2.0}) {
            const double y = f.evaluate({{"x", x0}});
            const double r = x.evaluate(std::vector<double>{y});
            EXPECT_NEAR(f.evaluate({{"x", r}}), y, 1e-13 * std::fabs(y)) << text << " at " << x0;
            EXPECT_NEAR(r, x0, 1e-12 * std::fabs(x0)) << text << " at " << x0;  // both are one-to-one
        }
    }
}

TEST(ImplicitInverse, NaNWhereThereIsNoRealRoot) {
    // exp(x) + x^2 has its minimum 0.8271... near x = -0.3517.
    const NumericFunction x(invert(parse("exp(x) + x^2"), "x", symbol("Y")), {"Y"});
    EXPECT_TRUE(std::isnan(x.evaluate(std::vector<double>{0.5})));
    EXPECT_TRUE(std::isnan(x.evaluate(std::vector<double>{-1.0})));
    EXPECT_EQ(x.evaluate(std::vector<double>{1.0}), 0.0);  // roots 0 and -0.7146...: the smaller in magnitude
}

}  // namespace
}  // namespace vorla::symbolic
