// The transforms between data values and normal scores and the equivalent distributions, against
// numpy and scipy.stats (tests/data/johnson/fits.json), and their edge cases.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "johnson_fixtures.h"
#include "vorla/core/errors.h"
#include "vorla/models/johnson.h"

namespace vorla::models {
namespace {

using testing::fixture;
using testing::label;
using testing::near;
using testing::number;
using testing::numbers;
using testing::parametersOf;
using testing::throwsWith;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(JohnsonTransforms, AgreeWithNumpyOnEveryFittedCase) {
    for (const auto& c : fixture().at("cases")) {
        if (!c.contains("fit")) continue;
        SCOPED_TRACE(label(c));
        const JohnsonParameters p = parametersOf(c);
        const std::vector<double> ys = numbers(c.at("Y2X").at("Y"));
        const std::vector<double> expectedX = numbers(c.at("Y2X").at("X"));
        const std::vector<double> xs = Johnson::Y2X(ys, p);
        ASSERT_EQ(xs.size(), expectedX.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_TRUE(near(xs[i], expectedX[i], 1e-12, 1e-12)) << "Y = " << ys[i];
            EXPECT_TRUE(near(Johnson::Y2X(ys[i], p), expectedX[i], 1e-12, 1e-12)) << "single Y = " << ys[i];
        }
        const std::vector<double> scores = numbers(c.at("X2Y").at("X"));
        const std::vector<double> expectedY = numbers(c.at("X2Y").at("Y"));
        const std::vector<double> values = Johnson::X2Y(scores, p);
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_TRUE(near(values[i], expectedY[i], 1e-12, 1e-12)) << "X = " << scores[i];
        }
    }
}

// Outside the support the scores are NaN: the test sample shrinks to the count numpy kept.
TEST(JohnsonTransforms, ScoresOutsideTheSupportAreNaN) {
    for (const auto& c : fixture().at("cases")) {
        if (!c.contains("fit")) continue;
        SCOPED_TRACE(label(c));
        const std::vector<double> x =
            Johnson::Y2X(testing::sample(c.at("sample").get<std::string>()), parametersOf(c));
        const auto kept = std::count_if(x.begin(), x.end(), [](double v) { return !std::isnan(v); });
        EXPECT_EQ(kept, c.at("kstest").at("n").get<long>());
    }
}

TEST(JohnsonTransforms, RoundTripInsideTheSupport) {
    for (const auto& c : fixture().at("cases")) {
        if (!c.contains("fit")) continue;
        SCOPED_TRACE(label(c));
        const JohnsonParameters p = parametersOf(c);
        const std::vector<double> ys = testing::sample(c.at("sample").get<std::string>());
        const std::vector<double> back = Johnson::X2Y(Johnson::Y2X(ys, p), p);
        const double scale = std::max({1.0, std::fabs(p.aY), std::fabs(p.bY)});
        for (std::size_t i = 0; i < ys.size(); ++i) {
            if (!std::isfinite(Johnson::Y2X(ys[i], p))) continue;
            EXPECT_TRUE(near(back[i], ys[i], 1e-9, 1e-9 * scale));
        }
    }
}

// Edges with aX = 2, bX = 0.5 and, for SU and SB, the unit interval from bY = 0 to bY + aY = 1.
TEST(JohnsonTransforms, EdgesOfTheSupports) {
    struct Case {
        const char* type;
        double y;
        double expected;
    };
    const Case cases[] = {
        {"sb", 0.0, -kInf},  {"sb", 1.0, kInf},
        {"sb", -0.25, kNaN}, {"sb", 1.25, kNaN},
        {"sb", 0.5, 0.5},    {"sl", 0.0, -kInf},
        {"sl", -1.0, kNaN},  {"sl", 1.0, 0.5},
        {"su", 0.0, 0.5},    {"su", -0x1p27, 0.5 - 56 * std::numbers::ln2},
        {"sb", kNaN, kNaN},  {"sl", kNaN, kNaN},
        {"su", kNaN, kNaN},  {"su", kInf, kInf},
    };
    for (const auto& [type, y, expected] : cases) {
        SCOPED_TRACE(std::string(type) + " at " + std::to_string(y));
        EXPECT_TRUE(near(Johnson::Y2X(y, type, 2.0, 0.5, 1.0, 0.0), expected, 1e-15));
        EXPECT_TRUE(
            near(Johnson::Y2X(std::vector<double>{y}, type, 2.0, 0.5, 1.0, 0.0).at(0), expected, 1e-15));
    }
    // At Yn = −2^25, asinh(Yn) is ln(2^-26) to within 2^-52.
    EXPECT_NEAR(Johnson::Y2X(-0x1p25, "su", 2.0, 0.5, 1.0, 0.0), 2.0 * std::log(0x1p-26) + 0.5, 1e-9);
}

// Far below the location the SU score is −asinh(t) = −(ln 2t + 1/(4t²) − …) for t = −Yn, as far
// above it is +asinh(t): its textbook form ln(Yn + √(1 + Yn²)) cancels there, keeping about 8
// correct digits of the score at t = 1e4, 6 at 1e5 and none from 2^27 on (the sum is 0, the score
// −inf).
TEST(JohnsonTransforms, SUScoreFarBelowTheLocationDoesNotCancel) {
    for (const double t : {1e4, 1e5, 1e6, 1e8, 1e9, 1e15, 1e300, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(::testing::Message() << "Yn = -" << t);
        const double asinhT = std::log(2.0) + std::log(t) + 1.0 / (4.0 * t * t);
        for (const double yn : {-t, t}) {
            const double expected = std::copysign(asinhT, yn);
            // aX = 2, bX = 0, and the location and scale of the unit interval.
            EXPECT_TRUE(near(Johnson::Y2X(yn, "su", 2.0, 0.0, 1.0, 0.0), 2.0 * expected, 1e-15));
            EXPECT_TRUE(near(Johnson::Y2X(std::vector<double>{yn}, "su", 2.0, 0.0, 1.0, 0.0).at(0),
                             2.0 * expected, 1e-15));
            // The same Yn from a location and scale.
            EXPECT_TRUE(near(Johnson::Y2X(yn * 0.5 + 3.0, "su", 2.0, 0.0, 0.5, 3.0), 2.0 * expected, 1e-12));
        }
    }
}

// Zero divisors give infinities or NaN for a single number too, never an error.
TEST(JohnsonTransforms, ZeroDivisorsAreNotErrors) {
    EXPECT_EQ(Johnson::Y2X(2.0, "su", 1.0, 0.0, 0.0, 1.0), kInf);
    EXPECT_TRUE(std::isnan(Johnson::Y2X(1.0, "su", 1.0, 0.0, 0.0, 1.0)));
    EXPECT_EQ(Johnson::X2Y(1.0, "sl", 0.0, 0.0, 0.0, 0.0), kInf);
    EXPECT_EQ(Johnson::X2Y(std::vector<double>{-1.0}, "sl", 0.0, 0.0, 0.0, 0.0).at(0), 0.0);
}

TEST(JohnsonTransforms, ShapeOfTheResult) {
    const std::vector<double> ys = {3.0, 1.0, kNaN, 2.0};
    const std::vector<double> before = ys;
    const std::vector<double> xs = Johnson::Y2X(ys, "su", 1.2, -0.3, 2.0, 1.5);
    ASSERT_EQ(xs.size(), ys.size());
    for (std::size_t i = 0; i < ys.size(); ++i) {
        EXPECT_TRUE(near(xs[i], Johnson::Y2X(ys[i], "su", 1.2, -0.3, 2.0, 1.5), 0.0)) << i;
        EXPECT_TRUE(ys[i] == before[i] || std::isnan(before[i]));
    }
    EXPECT_TRUE(Johnson::Y2X(std::vector<double>{}, "sb", 1.0, 0.0, 1.0, 0.0).empty());
    EXPECT_TRUE(Johnson::X2Y(std::vector<double>{}, "sl", 1.0, 0.0, 0.0, 0.0).empty());

    // The number-or-array form keeps the kind of its input.
    const ScalarOrArray one = Johnson::Y2X(ScalarOrArray{3.0}, "sl", 1.0, 0.0, 0.0, 1.0);
    ASSERT_TRUE(std::holds_alternative<double>(one));
    EXPECT_DOUBLE_EQ(std::get<double>(one), std::log(2.0));
    const ScalarOrArray many =
        Johnson::X2Y(ScalarOrArray{std::vector<double>{0.0, 1.0}}, "sl", 1.0, 0.0, 0.0, 1.0);
    ASSERT_TRUE(std::holds_alternative<std::vector<double>>(many));
    EXPECT_EQ(std::get<std::vector<double>>(many), (std::vector<double>{2.0, 1.0 + std::exp(1.0)}));
}

TEST(JohnsonTransforms, UnknownTypeIsAValueError) {
    const std::vector<double> none;
    for (const char* type : {"SU", "Su", "sn", ""}) {
        const std::string message = std::string("Unknown type: ") + type;
        EXPECT_TRUE(throwsWith<ValueError>([&] { Johnson::Y2X(1.0, type, 1, 0, 1, 0); }, message));
        EXPECT_TRUE(throwsWith<ValueError>([&] { Johnson::Y2X(none, type, 1, 0, 1, 0); }, message));
        EXPECT_TRUE(throwsWith<ValueError>([&] { Johnson::X2Y(1.0, type, 1, 0, 1, 0); }, message));
        EXPECT_TRUE(throwsWith<ValueError>([&] { Johnson::X2Y(none, type, 1, 0, 1, 0); }, message));
        EXPECT_TRUE(throwsWith<ValueError>([&] { Johnson::dist(type, 1, 0, 1, 0); }, message));
    }
}

// The triple against scipy.stats: its parameters, and the quantiles, densities and distribution
// function of the family it names.
TEST(JohnsonDist, AgreesWithScipyOnEveryFittedCase) {
    for (const auto& c : fixture().at("cases")) {
        if (!c.contains("fit")) continue;
        SCOPED_TRACE(label(c));
        const JohnsonParameters p = parametersOf(c);
        for (const auto& d : c.at("dist")) {
            const double mu = number(d.at("mu")), sigma = number(d.at("sigma"));
            SCOPED_TRACE("mu " + std::to_string(mu) + " sigma " + std::to_string(sigma));
            const auto [rv, args, kwargs] = Johnson::dist(p, mu, sigma);
            EXPECT_EQ(stats::familyName(rv), d.at("rv").get<std::string>());
            const std::vector<double> expectedArgs = numbers(d.at("args"));
            ASSERT_EQ(args.size(), expectedArgs.size());
            for (std::size_t i = 0; i < args.size(); ++i)
                EXPECT_TRUE(near(args[i], expectedArgs[i], 1e-14, 1e-15));
            EXPECT_EQ(kwargs.keys(), (std::vector<std::string>{"loc", "scale"}));
            EXPECT_TRUE(near(kwargs.at("loc"), number(d.at("loc")), 1e-15));
            EXPECT_TRUE(near(kwargs.at("scale"), number(d.at("scale")), 1e-14));

            const stats::Distribution law = Johnson::dist(p, mu, sigma).distribution();
            const std::vector<double> q = numbers(d.at("q")), ppf = numbers(d.at("ppf"));
            for (std::size_t i = 0; i < q.size(); ++i) EXPECT_TRUE(near(law.ppf(q[i]), ppf[i], 1e-9, 1e-12));
            const std::vector<double> x = numbers(d.at("x")), pdf = numbers(d.at("pdf")),
                                      cdf = numbers(d.at("cdf"));
            for (std::size_t i = 0; i < x.size(); ++i) {
                EXPECT_TRUE(near(law.pdf(x[i]), pdf[i], 1e-9, 1e-300)) << "pdf at " << x[i];
                EXPECT_TRUE(near(law.cdf(x[i]), cdf[i], 1e-9, 1e-15)) << "cdf at " << x[i];
            }
        }
    }
}

TEST(JohnsonDist, ShapesByHand) {
    // Defaults: the fitted distribution itself.
    const auto su = Johnson::dist("su", 1.5, -0.25, 3.0, 7.0);
    EXPECT_EQ(su.rv, stats::Family::JohnsonSU);
    EXPECT_EQ(su.args, (std::vector<double>{-0.25, 1.5}));
    EXPECT_EQ(su.kwargs.at("loc"), 7.0);
    EXPECT_EQ(su.kwargs.at("scale"), 3.0);
    const auto sl = Johnson::dist("sl", 2.0, -1.0, 99.0, 4.0);
    EXPECT_EQ(sl.rv, stats::Family::LogNormal);
    EXPECT_EQ(sl.args, (std::vector<double>{0.5}));
    EXPECT_DOUBLE_EQ(sl.kwargs.at("scale"), std::exp(0.5));
    EXPECT_EQ(sl.kwargs.keys(), (std::vector<std::string>{"loc", "scale"}));
    // sigma 0.25 with aX = 2: s = 0.25 for SL; b = 4 and a = 2·(bX − mu) for SU and SB.
    EXPECT_EQ(Johnson::dist("sl", 2.0, 1.0, 0.0, 0.0, 0.5, 0.25).args, (std::vector<double>{0.25}));
    const auto sb = Johnson::dist("sb", 2.0, 1.0, 3.0, 0.0, 0.25, 0.25);
    EXPECT_EQ(sb.rv, stats::Family::JohnsonSB);
    EXPECT_EQ(sb.args, (std::vector<double>{1.5, 4.0}));
    // SL does not read aY.
    EXPECT_EQ(Johnson::dist("sl", 2.0, -1.0, 0.0, 4.0, 0.3, 2.0),
              Johnson::dist("sl", 2.0, -1.0, 5.0, 4.0, 0.3, 2.0));
}

TEST(JohnsonDist, DegenerateArguments) {
    EXPECT_TRUE(throwsWith<ZeroDivisionError>([] { Johnson::dist("sl", 0.0, 1.0, 0.0, 2.0); },
                                              "float division by zero"));
    EXPECT_EQ(Johnson::dist("su", 0.0, 1.0, 1.0, 0.0).args.at(1), 0.0);
    EXPECT_EQ(Johnson::dist("sb", 0.0, 1.0, 1.0, 0.0).args.at(1), 0.0);
    const auto zeroVariance = Johnson::dist("su", 1.0, 1.0, 1.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(zeroVariance.args, (std::vector<double>{kInf, kInf}));
    EXPECT_EQ(Johnson::dist("sl", 1.0, 1.0, 0.0, 0.0, 0.0, 0.0).args, (std::vector<double>{0.0}));
    const auto negative = Johnson::dist("sb", 1.0, 1.0, 1.0, 0.0, 0.0, -1.0);
    EXPECT_TRUE(std::isnan(negative.args.at(0)) && std::isnan(negative.args.at(1)));
}

}  // namespace
}  // namespace vorla::models
