#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "vorla/io.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla {
namespace {

DatabaseIO database(const std::vector<std::string>& keys, const std::vector<std::string>& models) {
    DatabaseIO db;
    for (const auto& k : keys) db.inputs.insert_or_assign(k, VariableIO{.name = k, .unit = "", .decimals = std::int64_t{2}});
    db.kovra.inputs = models;
    return db;
}

double scalar(const ScalarOrArray& v) { return std::get<double>(v); }
const std::vector<double>& array(const ScalarOrArray& v) { return std::get<std::vector<double>>(v); }

TEST(ModelVariables, ForwardAndInverseTablesOfAnInvertibleTransform) {
    const DatabaseIO db = database({"su", "LL"}, {"log(su)", "LL"});
    const auto yx = db.YX();
    EXPECT_EQ(yx.keys(), (std::vector<std::string>{"log(su)", "LL"}));
    EXPECT_EQ(yx.at("log(su)").second, std::vector<std::string>{"su"});
    EXPECT_EQ(yx.at("log(su)").first.str(), "log(su)");
    const auto xy = db.XY();
    EXPECT_EQ(xy.keys(), (std::vector<std::string>{"su", "LL"}));
    EXPECT_EQ(xy.at("su").second, std::vector<std::string>{"Y1"});
    EXPECT_EQ(xy.at("su").first.str(), "exp(Y1)");
    EXPECT_EQ(xy.at("LL").first.str(), "Y2");
    EXPECT_EQ(db.X("log(su)"), "su");
    EXPECT_EQ(db.X("LL"), "LL");
    EXPECT_EQ(db.Y("su"), "log(su)");
}

TEST(ModelVariables, KeysNamedLikeFunctionsOrConstantsAreSymbols) {
    const DatabaseIO db = database({"E", "gamma", "pi"}, {"log(E)", "gamma^2", "pi"});
    EXPECT_EQ(db.X("log(E)"), "E");
    EXPECT_EQ(db.X("gamma^2"), "gamma");
    EXPECT_EQ(db.X("pi"), "pi");
    EXPECT_EQ(db.Y("gamma"), "gamma^2");
    const auto ys = db.Ys({{"E", 1.0}, {"gamma", 3.0}, {"pi", 0.5}});
    EXPECT_DOUBLE_EQ(scalar(ys.at("log(E)")), 0.0);
    EXPECT_DOUBLE_EQ(scalar(ys.at("gamma^2")), 9.0);
    EXPECT_DOUBLE_EQ(scalar(ys.at("pi")), 0.5);
}

TEST(ModelVariables, TenthModelVariableIsY10) {
    std::vector<std::string> keys, models;
    for (int i = 1; i <= 11; ++i) {
        keys.push_back("k" + std::to_string(i));
        models.push_back("log(k" + std::to_string(i) + ")");
    }
    const DatabaseIO db = database(keys, models);
    EXPECT_EQ(db.XY().at("k10").second, std::vector<std::string>{"Y10"});
    EXPECT_EQ(db.Y("k10"), "log(k10)");
    EXPECT_EQ(db.Y("k11"), "log(k11)");
}

TEST(ModelVariables, Failures) {
    const DatabaseIO two = database({"a", "b"}, {"a*b", "b"});
    EXPECT_EQ(two.YX().at("a*b").second, (std::vector<std::string>{"a", "b"}));
    try {
        (void)two.X("a*b");
        FAIL();
    } catch (const AssertionError& e) {
        EXPECT_STREQ(e.what(), "Only one variable is expected");
    }
    EXPECT_THROW((void)two.X("log(a)"), KeyError);
    EXPECT_THROW((void)two.Y("c"), KeyError);
    EXPECT_THROW((void)database({"a"}, {"log(a"}).YX(), ValueError);
    EXPECT_TRUE(database({"a"}, {}).YX().empty());
    // Triangular couplings solve; the one-to-one rule is checked by Y.
    const DatabaseIO coupled = database({"a", "b"}, {"a", "a + b"});
    EXPECT_DOUBLE_EQ(coupled.XY().at("b").first.evaluate({{"Y1", 2.0}, {"Y2", 5.0}}), 3.0);
    EXPECT_THROW((void)coupled.Y("b"), AssertionError);
}

// The inverse table of a one-to-one system (each model variable over its own key) is solved one
// equation at a time; it is the solve of the whole system, entry for entry.
TEST(ModelVariables, OneToOneInverseTableIsTheSolveOfTheWholeSystem) {
    const std::vector<std::string> keys = {"su", "w", "r", "x", "E"};
    const std::vector<std::string> models = {"log(su)", "asinh((w - 30)/5)", "log(r/(1 - r))", "x + exp(x)",
                                             "E^3"};
    const DatabaseIO db = database(keys, models);
    std::vector<symbolic::Expression> equations;
    for (std::size_t i = 0; i < models.size(); ++i)
        equations.push_back(symbolic::parse(models[i], keys) - symbolic::symbol("Y" + std::to_string(i + 1)));
    const std::vector<symbolic::Expression> whole = symbolic::solve(equations, keys);
    const auto xy = db.XY();
    ASSERT_EQ(xy.keys(), keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // By text: the bound variable of an implicit solution is its own symbol in every solve.
        EXPECT_EQ(xy.at(keys[i]).first.str(), whole[i].str()) << keys[i];
        EXPECT_EQ(xy.at(keys[i]).second, std::vector<std::string>{"Y" + std::to_string(i + 1)});
    }
    EXPECT_TRUE(xy.at("x").first.hasImplicitRoot());
}

TEST(Transforms, YsEvaluatesExactlyTheModelVariablesWhoseKeysAreGiven) {
    const DatabaseIO db = database({"su", "LL", "LI"}, {"log(su)", "LL/100", "LI", "3"});
    const auto none = db.Ys({});
    EXPECT_EQ(none.keys(), std::vector<std::string>{"3"});  // a constant is always evaluated
    EXPECT_DOUBLE_EQ(scalar(none.at("3")), 3.0);
    const auto some = db.Ys({{"LI", 0.5}, {"su", std::exp(2.0)}, {"other", 1.0}});
    EXPECT_EQ(some.keys(), (std::vector<std::string>{"log(su)", "LI", "3"}));  // model order
    EXPECT_DOUBLE_EQ(scalar(some.at("log(su)")), 2.0);
    const auto arrays = db.Ys({{"su", std::vector<double>{1.0, -1.0, std::nan("")}}, {"LL", 50.0}});
    ASSERT_EQ(array(arrays.at("log(su)")).size(), 3u);
    EXPECT_DOUBLE_EQ(array(arrays.at("log(su)"))[0], 0.0);
    EXPECT_TRUE(std::isnan(array(arrays.at("log(su)"))[1]));  // outside the domain: NaN, no error
    EXPECT_TRUE(std::isnan(array(arrays.at("log(su)"))[2]));
    EXPECT_DOUBLE_EQ(scalar(arrays.at("LL/100")), 0.5);
}

TEST(Transforms, XsInvertsYs) {
    const DatabaseIO db = database({"su", "LL", "LI"}, {"log(su)", "sqrt(LL)", "2*LI + 1"});
    std::vector<double> grid(1000);
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = -3 + 6.0 * static_cast<double>(i) / 999;
    const auto xs = db.Xs({{"log(su)", grid}});
    EXPECT_EQ(xs.keys(), std::vector<std::string>{"su"});
    ASSERT_EQ(array(xs.at("su")).size(), 1000u);
    EXPECT_DOUBLE_EQ(array(xs.at("su"))[999], std::exp(3.0));

    const OrderedMap<std::string, ScalarOrArray> given{{"su", 25.0}, {"LL", 64.0}, {"LI", 0.3}};
    const auto back = db.Xs(db.Ys(given));
    for (const auto& [key, value] : given) EXPECT_NEAR(scalar(back.at(key)), scalar(value), 1e-12) << key;
    EXPECT_THROW((void)db.Xs({{"log(LL)", 1.0}}), ValueError);
}

struct RoundTripCase {
    const char* transform;
    double a;
    double expected;  // a itself, or NaN outside the domain of the transform
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) {
    return os << c.transform << " at " << c.a;
}

class XsUndoesYs : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(XsUndoesYs, ForEveryValueOfTheDomain) {
    const RoundTripCase& c = GetParam();
    const DatabaseIO db = database({"a"}, {c.transform});
    const auto back = db.Xs(db.Ys({{"a", c.a}}));
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(scalar(back.at("a"))));
    else
        EXPECT_NEAR(scalar(back.at("a")), c.expected, 1e-15 * c.expected);
    // The same on a grid, which the distribution model back-transforms.
    const auto grid = db.Xs(db.Ys({{"a", std::vector<double>{c.a, c.a}}}));
    EXPECT_EQ(std::isnan(array(grid.at("a"))[1]), std::isnan(c.expected));
}

// 3.0 lies outside the domain of the logits: no real value there.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Ratios, XsUndoesYs,
    ::testing::Values(RoundTripCase{"log(a/(1-a))", 0.1, 0.1}, RoundTripCase{"log(a/(1-a))", 0.3, 0.3},
                      RoundTripCase{"log(a/(1-a))", 0.6, 0.6}, RoundTripCase{"log(a/(1-a))", 0.9, 0.9},
                      RoundTripCase{"log(a/(1-a))", 3.0, kNoValue}, RoundTripCase{"a/(1-a)", 0.1, 0.1},
                      RoundTripCase{"a/(1-a)", 0.3, 0.3}, RoundTripCase{"a/(1-a)", 0.6, 0.6},
                      RoundTripCase{"a/(1-a)", 0.9, 0.9}, RoundTripCase{"a/(1-a)", 3.0, 3.0},
                      RoundTripCase{"log(a) - log(1-a)", 0.1, 0.1}, RoundTripCase{"log(a) - log(1-a)", 0.3, 0.3},
                      RoundTripCase{"log(a) - log(1-a)", 0.6, 0.6}, RoundTripCase{"log(a) - log(1-a)", 0.9, 0.9},
                      RoundTripCase{"log(a) - log(1-a)", 3.0, kNoValue}));

TEST(Transforms, ModelVariableTableKeepsRowsAndMissingValues) {
    DatabaseIO db = database({"su", "LL"}, {"log(su)", "LL + su"});
    db.data = {{1.0, 40.0}, {std::nullopt, 50.0}, {std::exp(1.0), std::nullopt}};
    const DataFrame t = db.df_kovra();
    EXPECT_EQ(t.columns(), (std::vector<std::string>{"log(su)", "LL + su"}));
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_DOUBLE_EQ(t["log(su)"][0], 0.0);
    EXPECT_TRUE(std::isnan(t["log(su)"][1]));
    EXPECT_DOUBLE_EQ(t["log(su)"][2], 1.0);
    EXPECT_DOUBLE_EQ(t["LL + su"][0], 41.0);
    EXPECT_TRUE(std::isnan(t["LL + su"][1]));
    EXPECT_TRUE(std::isnan(t["LL + su"][2]));

    db.kovra.inputs = {"log(su)", "log(w)"};
    try {
        (void)db.df_kovra();
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "w");
    }
}

}  // namespace
}  // namespace vorla
