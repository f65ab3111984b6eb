// The Kolmogorov–Smirnov test of a sample against N(0, 1), against scipy.stats.kstest(x, 'norm').

#include "vorla/stats/kolmogorov_smirnov.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/split_mix64.h"
#include "fixtures.h"
#include "vorla/core/errors.h"
#include "vorla/stats/percentile.h"

namespace vorla::stats {
namespace {

using testing::closeRelative;
using testing::loadFixture;
using testing::number;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// SplitMix64 (Steele, Lea and Flood, 2014) and the sample recipes of make_fixtures.py, which use
// only +, −, × and ÷, so these samples equal scipy's bit for bit.
using vorla::test_support::SplitMix64;

std::vector<double> makeSample(const std::string& kind, std::size_t n, std::uint64_t seed, double p1,
                               double p2) {
    SplitMix64 g(seed);
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == "irwin_hall") {
            double s = 0.0;
            for (int k = 0; k < 12; ++k) s += g.uniform();
            out.push_back((s - 6.0) * p1 + p2);
        } else if (kind == "uniform") {
            out.push_back(p1 + p2 * g.uniform());
        } else {
            const double u1 = g.uniform();
            const double u2 = g.uniform();
            out.push_back(p1 * (u1 - 0.5) / (u2 + p2));
        }
    }
    return out;
}

// Samples of n = 5 … 10000, near normal, shifted, uniform and heavy-tailed, with p-values from
// 0.8 down to 1e-80 and one exact 0. The statistic is compared absolutely: it is a difference of
// numbers near 1/2 whose last bits (2⁻⁵⁴ ≈ 5.6e-17) come from erfc, so 1e-15 allows a few units of
// Φ. The p-value is compared relatively.
TEST(KolmogorovSmirnovTest, MatchesScipyKstest) {
    const auto fixture = loadFixture("ks_samples.json");
    for (const auto& c : fixture["cases"]) {
        const auto n = c["n"].get<std::size_t>();
        const std::vector<double> sample =
            makeSample(c["kind"].get<std::string>(), n, c["seed"].get<std::uint64_t>(), number(c["p1"]),
                       number(c["p2"]));
        SCOPED_TRACE(::testing::Message() << c["kind"].get<std::string>() << " n = " << n);
        ASSERT_EQ(sample.front(), number(c["first"]));
        double sum = 0.0;
        for (double v : sample) sum += v;
        ASSERT_NEAR(sum, number(c["sum"]), 1e-9 * (1.0 + std::fabs(number(c["sum"]))));

        const KsTest unsorted = ksTest(sample);
        const KsTest sorted = ksTestSorted(sortedWithoutNaN(sample));
        EXPECT_NEAR(unsorted.statistic, number(c["statistic"]), 1e-15);
        EXPECT_TRUE(closeRelative(unsorted.pvalue, number(c["pvalue"]), 1e-10));
        EXPECT_EQ(sorted.statistic, unsorted.statistic);
        EXPECT_EQ(sorted.pvalue, unsorted.pvalue);
    }
}

// The sorted form skips the blocks whose bound cannot reach the maximum; it must still find the
// very maximum that a full pass finds, whatever the shape of the sample.
TEST(KolmogorovSmirnovTest, SortedFormFindsTheFullMaximum) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(-3.0, 3.0);
    std::vector<std::vector<double>> samples;
    for (std::size_t n : {1U, 2U, 3U, 9U, 10U, 33U, 34U, 100U, 1000U, 10000U, 50000U}) {
        std::vector<double> near(n), shifted(n), flat(n), ties(n);
        for (std::size_t i = 0; i < n; ++i) {
            near[i] = normal(rng);
            shifted[i] = 0.9 * normal(rng) + 0.1;
            flat[i] = uniform(rng);
            ties[i] = std::round(normal(rng) * 4.0) / 4.0;
        }
        samples.insert(samples.end(), {near, shifted, flat, ties});
    }
    samples.push_back({-kInf, -1.0, 0.0, 0.0, 2.0, kInf, kInf});
    samples.push_back(std::vector<double>(500, 0.3));
    for (const auto& s : samples) {
        EXPECT_EQ(ksStatisticSorted(sortedWithoutNaN(s)), ksStatistic(s)) << "n = " << s.size();
    }
}

TEST(KolmogorovSmirnovTest, SmallAndDegenerateSamplesByHand) {
    // One value at 0: the empirical distribution steps from 0 to 1 where Φ = 1/2.
    const KsTest single = ksTest(std::vector<double>{0.0});
    EXPECT_EQ(single.statistic, 0.5);
    EXPECT_EQ(single.pvalue, 1.0);
    // A constant sample at 2: D = Φ(2), and n·D ≥ n − 1 gives P = 2(1 − D)ⁿ.
    const double phi2 = 0.9772498680518208;
    const KsTest constant = ksTest(std::vector<double>(7, 2.0));
    EXPECT_NEAR(constant.statistic, phi2, 1e-16);
    EXPECT_NEAR(constant.pvalue, 2.0 * std::pow(1.0 - phi2, 7), 1e-22);
    // Infinite values count as values: scipy gives D = 1/3 + 1e-16-ish and P = 7/9 here.
    const KsTest infinite = ksTest(std::vector<double>{kInf, -kInf, 0.3});
    EXPECT_NEAR(infinite.statistic, 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(infinite.pvalue, 7.0 / 9.0, 1e-15);
}

TEST(KolmogorovSmirnovTest, MissingAndEmptySamples) {
    const KsTest missing = ksTest(std::vector<double>{0.1, kNaN, -0.4});
    EXPECT_TRUE(std::isnan(missing.statistic));
    EXPECT_TRUE(std::isnan(missing.pvalue));
    const std::vector<double> empty;
    for (auto call : {+[](std::span<const double> s) { return ksStatistic(s); },
                      +[](std::span<const double> s) { return ksStatisticSorted(s); },
                      +[](std::span<const double> s) { return ksTest(s).statistic; },
                      +[](std::span<const double> s) { return ksTestSorted(s).statistic; }}) {
        try {
            call(empty);
            ADD_FAILURE() << "no error for an empty sample";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "attempt to get argmax of an empty sequence");
        }
    }
}

}  // namespace
}  // namespace vorla::stats
