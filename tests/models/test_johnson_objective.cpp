// The Kolmogorov–Smirnov objective and the normalisation of a table, against
// scipy.stats.kstest(scores, 'norm') and numpy (tests/data/johnson/fits.json).

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "johnson_fixtures.h"
#include "vorla/core/dataframe.h"
#include "vorla/core/errors.h"
#include "vorla/models/johnson.h"
#include "vorla/models/johnson/sorted_sample.h"
#include "vorla/stats/kolmogorov_smirnov.h"
#include "vorla/stats/normal.h"
#include "vorla/stats/percentile.h"

namespace vorla::models {
namespace {

using testing::fixture;
using testing::label;
using testing::near;
using testing::number;
using testing::numbers;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Johnson withTolerance(double tolerance) {
    Johnson johnson;
    johnson.tolerance = tolerance;
    return johnson;
}

// Every fixture case, fitted or not: the statistic and p-value of scipy, or 1.0 and 0.0 where the
// fit fails with an assertion or value error.
TEST(JohnsonObjective, AgreesWithScipyOnEveryFixtureCase) {
    for (const auto& c : fixture().at("cases")) {
        SCOPED_TRACE(label(c));
        const Johnson johnson = withTolerance(number(c.at("tolerance")));
        const std::vector<double> data = testing::sample(c.at("sample").get<std::string>());
        const std::vector<double> z = {number(c.at("z"))};
        const double statistic = johnson.kstest_statistic(z, data);
        const double pvalue = johnson.kstest_pvalue(z, data);
        if (c.contains("error")) {
            EXPECT_EQ(statistic, 1.0);
            EXPECT_EQ(pvalue, 0.0);
            continue;
        }
        EXPECT_TRUE(near(statistic, number(c.at("kstest").at("statistic")), 1e-9));
        EXPECT_TRUE(near(pvalue, number(c.at("kstest").at("pvalue")), 1e-8));
    }
}

// A sorted column without NaN skips every sort; the results must not change by a bit, for every
// case and for the failing ones as well.
TEST(JohnsonObjective, SortedColumnGivesIdenticalResults) {
    for (const auto& c : fixture().at("cases")) {
        SCOPED_TRACE(label(c));
        const Johnson johnson = withTolerance(number(c.at("tolerance")));
        const std::vector<double> raw = testing::sample(c.at("sample").get<std::string>());
        const std::vector<double> sorted = stats::sortedWithoutNaN(raw);
        const std::vector<double> z = {number(c.at("z"))};
        EXPECT_EQ(johnson.kstest_statistic(z, sorted), johnson.kstest_statistic(z, raw));
        EXPECT_EQ(johnson.kstest_pvalue(z, sorted), johnson.kstest_pvalue(z, raw));
        if (!c.contains("error")) {
            EXPECT_EQ(johnson.fit(sorted, z[0]), johnson.fit(raw, z[0]));
        }
    }
}

// An SU sample with δ = 0.1 has about a tenth of its values far below the location (Yn below
// −1e6), where the textbook form of the score cancels into jagged values and −inf. The scores of
// the sorted data come out finite and in order, and the objective does not depend on the input
// order.
TEST(JohnsonObjective, FarTailOfAnSUSampleScoresFiniteAndInOrder) {
    const std::size_t n = 1000;
    std::vector<double> data(n);
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = std::sinh(stats::normalPpf((static_cast<double>(i) + 0.5) / static_cast<double>(n)) / 0.1);
    }
    std::vector<double> shuffled(data.rbegin(), data.rend());
    std::rotate(shuffled.begin(), shuffled.begin() + 377, shuffled.end());
    const Johnson johnson;
    for (const double z0 : {0.5, 0.8}) {
        SCOPED_TRACE("z " + std::to_string(z0));
        const JohnsonParameters p = johnson.fit(data, z0);
        ASSERT_EQ(p.type, "su");
        ASSERT_LT((data.front() - p.bY) / p.aY, -1e6) << "the case no longer reaches the far tail";
        const std::vector<double> expected = Johnson::Y2X(data, p);
        EXPECT_TRUE(std::all_of(expected.begin(), expected.end(), [](double x) { return std::isfinite(x); }));
        EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));

        EXPECT_EQ(johnson_detail::sortedScores(data, z0, johnson.tolerance), expected);
        const std::vector<double> z = {z0};
        EXPECT_EQ(johnson.kstest_statistic(z, data), stats::ksStatistic(expected));
        EXPECT_EQ(johnson.kstest_statistic(z, shuffled), stats::ksStatistic(expected));
        EXPECT_EQ(johnson.kstest_pvalue(z, data), johnson.kstest_pvalue(z, shuffled));
    }
}

TEST(JohnsonObjective, CallFitnessAndStatisticAgree) {
    const Johnson johnson = withTolerance(0.01);
    const std::vector<double> data = testing::sample("student_t_300");
    for (const double z0 : {0.43, 0.05, 0.9, 0.0, -1.0}) {
        const std::vector<double> z = {z0};
        const double statistic = johnson.kstest_statistic(z, data);
        EXPECT_EQ(johnson(z, data), statistic) << z0;
        EXPECT_EQ(johnson.fitness(z, data), statistic) << z0;
        EXPECT_EQ(johnson(z, std::vector<ScalarOrArray>{data}), statistic) << z0;
    }
}

TEST(JohnsonObjective, OnlyTheFirstEntryOfZCounts) {
    const Johnson johnson = withTolerance(0.01);
    const std::vector<double> data = testing::sample("beta_400");
    const std::vector<double> one = {0.43}, two = {0.43, 5.0};
    EXPECT_EQ(johnson.kstest_statistic(two, data), johnson.kstest_statistic(one, data));
    EXPECT_EQ(johnson.kstest_pvalue(two, data), johnson.kstest_pvalue(one, data));
    EXPECT_LT(johnson.kstest_statistic(one, data), 1.0);
}

TEST(JohnsonObjective, EmptyZIsAnIndexError) {
    const Johnson johnson;
    const std::vector<double> none, data = {1, 2, 3, 4, 5, 7, 10, 20};
    EXPECT_THROW(johnson.kstest_statistic(none, data), IndexError);
    EXPECT_THROW(johnson.kstest_pvalue(none, data), IndexError);
    EXPECT_THROW(johnson(none, data), IndexError);
    EXPECT_THROW(johnson.kstest_statistic(none, std::vector<double>{}), IndexError);
}

// Columns that cannot be fitted score the worst value at every z, never an error: empty, all
// missing, one value, constant, and any z at or below 0.
TEST(JohnsonObjective, UnfittableColumnsScoreTheWorstValue) {
    const Johnson johnson;
    const std::vector<std::vector<double>> columns = {
        {}, {kNaN, kNaN, kNaN}, {3.5}, std::vector<double>(50, 2.0), {1, 2, 3, 4, 5, 7, 10, 20}};
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const bool fittable = k + 1 == columns.size();
        for (const double z0 : {0.43, 1.0, 0.0, -0.2}) {
            const std::vector<double> z = {z0};
            const bool worst = !fittable || z0 <= 0.0;
            EXPECT_EQ(johnson.kstest_statistic(z, columns[k]) == 1.0, worst) << k << " " << z0;
            EXPECT_EQ(johnson.kstest_pvalue(z, columns[k]) == 0.0, worst) << k << " " << z0;
        }
    }
}

// Missing values do not stop a calibration: they leave the percentiles and the test sample.
TEST(JohnsonObjective, MissingValuesLeaveTheTest) {
    const Johnson johnson = withTolerance(0.01);
    const std::vector<double> clean = testing::sample("student_t_300");
    std::vector<double> holey = clean;
    holey.insert(holey.begin() + 10, kNaN);
    holey.push_back(kNaN);
    const std::vector<double> z = {0.43};
    EXPECT_EQ(johnson.kstest_statistic(z, holey), johnson.kstest_statistic(z, clean));
    EXPECT_EQ(johnson.kstest_pvalue(z, holey), johnson.kstest_pvalue(z, clean));
}

TEST(JohnsonObjective, ObjectiveFunctionForm) {
    const Johnson johnson;
    const std::vector<double> z = {0.43};
    // A single number is a sample of one value, which has no spread.
    EXPECT_EQ(johnson(z, std::vector<ScalarOrArray>{2.5}), 1.0);
    EXPECT_THROW(johnson(z, std::vector<ScalarOrArray>{}), TypeError);
    EXPECT_THROW(johnson(z, std::vector<ScalarOrArray>{1.0, 2.0}), TypeError);
}

// --- normalize ------------------------------------------------------------------------------------

DataFrame fixtureTable() {
    DataFrame table;
    for (const auto& [name, values] : fixture().at("normalize").at("columns").items()) {
        table.setColumn(name, numbers(values));
    }
    return table;
}

OrderedMap<std::string, double> fixtureZs() {
    OrderedMap<std::string, double> zs;
    for (const auto& [name, z] : fixture().at("normalize").at("zs").items())
        zs.insert_or_assign(name, number(z));
    return zs;
}

// Equal values, NaN where the other has NaN.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

void expectColumn(const DataFrame& table, const std::string& name, const std::vector<double>& expected) {
    const std::vector<double>& got = table.column(name);
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(near(got[i], expected[i], 1e-9, 1e-12)) << name << " " << i;
}

std::vector<double> expectedColumn(const std::string& name) {
    return numbers(fixture().at("normalize").at("expected").at(name));
}

TEST(JohnsonNormalize, ReplacesEveryColumnInPlace) {
    const Johnson johnson = withTolerance(number(fixture().at("normalize").at("tolerance")));
    DataFrame table = fixtureTable();
    const std::vector<std::string> order = table.columns();
    OrderedMap<std::string, double> zs = fixtureZs();
    zs.insert_or_assign("not a column", 0.5);

    DataFrame& result = johnson.normalize(table, zs);
    EXPECT_EQ(&result, &table);
    EXPECT_EQ(table.columns(), order);
    for (const std::string& name : order) expectColumn(table, name, expectedColumn(name));
    EXPECT_TRUE(std::isnan(table.column("with_nan")[3]));  // a missing value stays missing
}

TEST(JohnsonNormalize, FailureLeavesEarlierColumnsReplaced) {
    const Johnson johnson = withTolerance(number(fixture().at("normalize").at("tolerance")));
    const DataFrame original = fixtureTable();
    const std::vector<std::string> names = original.columns();

    DataFrame table = original;
    OrderedMap<std::string, double> zs = fixtureZs();
    zs.erase(names[1]);
    try {
        johnson.normalize(table, zs);
        FAIL() << "no KeyError";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), names[1]);
    }
    expectColumn(table, names[0], expectedColumn(names[0]));
    EXPECT_TRUE(sameValues(table.column(names[1]), original.column(names[1])));
    EXPECT_TRUE(sameValues(table.column(names[2]), original.column(names[2])));

    // A column that cannot be fitted passes the fit's error on.
    DataFrame constant = original;
    constant.setColumn(names[1], std::vector<double>(original.rows(), 1.0));
    EXPECT_THROW(johnson.normalize(constant, fixtureZs()), AssertionError);
    expectColumn(constant, names[0], expectedColumn(names[0]));
    EXPECT_TRUE(sameValues(constant.column(names[2]), original.column(names[2])));
}

TEST(JohnsonNormalize, TableWithoutColumnsIsReturnedUnchanged) {
    const Johnson johnson;
    DataFrame empty;
    EXPECT_EQ(&johnson.normalize(empty, {}), &empty);
    EXPECT_EQ(empty.cols(), 0u);
}

}  // namespace
}  // namespace vorla::models
