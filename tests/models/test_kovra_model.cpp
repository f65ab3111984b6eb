// The distribution model on generated databases and on the default database: calibration texts
// and failures, the fitted records, predictions with missing values, reciprocal variables, the
// floating-point setting and concurrent predictions.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

#include <Eigen/Eigenvalues>

#include "kovra_test_support.h"
#include "vorla/config.h"
#include "vorla/database/database_file.h"
#include "vorla/models/kovra.h"
#include "vorla/models/model.h"
#include "vorla/models/optimize/register_optimizers.h"

namespace vorla::models {
namespace {

using testing::generatedRecord;
using testing::logRecord;

class VerboseSetting {
public:
    explicit VerboseSetting(bool on) : saved_(config::verbose()) { config::setVerbose(on); }
    ~VerboseSetting() { config::setVerbose(saved_); }

private:
    bool saved_;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

// "<digits>.<four digits> seconds."
bool isDuration(const std::string& text) {
    const std::size_t point = text.find('.');
    if (point == 0 || point == std::string::npos || text.size() < point + 5) return false;
    if (text.substr(point + 5) != " seconds.") return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::all_of(text.begin(), text.begin() + static_cast<long>(point), digit) &&
           std::all_of(text.begin() + static_cast<long>(point) + 1,
                       text.begin() + static_cast<long>(point) + 5, digit);
}

std::string fixed4(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

class KOVRAModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerOptimizers(); }
};

// --- calibration ------------------------------------------------------------------------------

TEST_F(KOVRAModel, CalibrationPrintsBlockAndResultLinePerColumnInOrder) {
    const KOVRA model(logRecord(250, 0.0, 11));
    const DataFrame df = model.io->database.df_kovra();
    const VerboseSetting verbose(true);
    ::testing::internal::CaptureStdout();
    const auto opt = model.optimize(df, "Scipy-LBFGSB", {{"maxiter", 50}, {"eps", 1e-7}});
    const std::vector<std::string> out = lines(::testing::internal::GetCapturedStdout());

    const std::vector<std::string> cols = df.columns();
    ASSERT_EQ(out.size(), cols.size() * 10);  // 8 block lines, the result line, an empty line
    Johnson reference;
    reference.tolerance = 0.01;
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const std::string& col = cols[c];
        const std::vector<std::string> block(out.begin() + static_cast<long>(10 * c),
                                             out.begin() + static_cast<long>(10 * c + 10));
        const std::string rule(91 + col.size(), '=');
        EXPECT_EQ(block[0], rule);
        EXPECT_EQ(block[1], "Calibrating the z-value of the Johnson distribution for variable " + col +
                                ", this may take a while...");
        EXPECT_EQ(block[1].size(), rule.size());
        EXPECT_EQ(block[2], rule);
        EXPECT_EQ(block[3], "Method: Scipy-LBFGSB");
        EXPECT_EQ(block[4], "Initials: [0.43]");
        EXPECT_EQ(block[5], "Bounds: [[0.01 1.  ]]");
        const std::vector<double> start{0.43};
        EXPECT_EQ(block[6],
                  "Initial objective: " + fixed4(reference.kstest_statistic(start, df.column(col))));
        // The class defaults in their order, eps replaced in place, maxiter from the keyword.
        EXPECT_EQ(block[7],
                  "Options: m=10, factr=10000000.0, pgtol=1e-05, eps=1e-07, maxiter=50, maxfun=10000");
        const auto& result = *opt->results.at(col);
        const std::string expected = "Optimized z-value = " + fixed4(result.x[0]) + " for " + col +
                                     ", objective = " + fixed4(result.y) +
                                     ", statistic = " + fixed4(opt->statistics.at(col)) +
                                     ", p = " + fixed4(opt->pvalues.at(col)) + ", took ";
        EXPECT_EQ(block[8].substr(0, expected.size()), expected);
        EXPECT_TRUE(isDuration(block[8].substr(expected.size()))) << block[8];
        EXPECT_EQ(block[9], "");
        // The statistic is recomputed at the optimum, on the column with its missing values left out.
        EXPECT_EQ(opt->statistics.at(col), reference.kstest_statistic(result.x, df.column(col)));
        EXPECT_EQ(opt->pvalues.at(col), reference.kstest_pvalue(result.x, df.column(col)));
    }
}

TEST_F(KOVRAModel, QuietCalibrationPrintsNothing) {
    const KOVRA model(logRecord(120, 0.0, 12));
    const VerboseSetting quiet(false);
    ::testing::internal::CaptureStdout();
    (void)model.dist();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Result lines with their durations left out.
std::string withoutDurations(const std::string& text) {
    std::string out;
    for (const std::string& line : lines(text)) {
        const std::size_t took = line.find(", took ");
        out += (took == std::string::npos ? line : line.substr(0, took)) + "\n";
    }
    return out;
}

TEST_F(KOVRAModel, ParallelCalibrationPrintsAndReturnsWhatTheSequentialOneDoes) {
    const auto io =
        generatedRecord({{"a", "log(a)"}, {"b", "b"}, {"c", "1/c"}, {"d", "log(d)"}}, 200, 0.05, 13);
    const DataFrame df = io->database.df_kovra();
    Johnson johnson;
    johnson.tolerance = 0.01;
    const VerboseSetting verbose(true);
    ::testing::internal::CaptureStdout();
    const KOVRAOptimization one = kovra_detail::calibrate(df, johnson, "Scipy-LBFGSB", {}, 1);
    const std::string sequential = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    const KOVRAOptimization four = kovra_detail::calibrate(df, johnson, "Scipy-LBFGSB", {}, 4);
    const std::string parallel = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(withoutDurations(parallel), withoutDurations(sequential));
    ASSERT_EQ(four.results.keys(), df.columns());
    for (const std::string& col : df.columns()) {
        EXPECT_EQ(four.results.at(col)->x, one.results.at(col)->x);
        EXPECT_EQ(four.results.at(col)->y, one.results.at(col)->y);
        EXPECT_EQ(four.pvalues.at(col), one.pvalues.at(col));
    }
}

TEST_F(KOVRAModel, FailingStartCheckStopsAfterTheColumnsBeforeIt) {
    DataFrame df;
    const auto io = logRecord(150, 0.0, 14);
    const DataFrame source = io->database.df_kovra();
    df.setColumn("good", source.column(0));
    df.setColumn("flat", std::vector<double>(150, 2.0));  // no spread: no fit at any z
    df.setColumn("later", source.column(1));
    Johnson johnson;
    const VerboseSetting verbose(true);
    for (unsigned threads : {1u, 3u}) {
        ::testing::internal::CaptureStdout();
        try {
            (void)kovra_detail::calibrate(df, johnson, "Scipy-LBFGSB", {}, threads);
            ADD_FAILURE() << "no error";
        } catch (const AssertionError& e) {
            EXPECT_STREQ(e.what(),
                         "Initial guess is not a valid Johnson distribution for flat: all of its 150 values are "
                         "equal, and at least 2 different values are needed");
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("for variable good,"), std::string::npos) << threads;
        EXPECT_NE(out.find("Optimized z-value = "), std::string::npos) << threads;
        EXPECT_EQ(out.find("for variable flat"), std::string::npos) << threads;
        EXPECT_EQ(out.find("later"), std::string::npos) << threads;
    }
}

// A column that cannot be calibrated says why: too few values, or all of them equal. Missing
// values (NaN, also where the transform is undefined) do not count; two different values fit.
TEST_F(KOVRAModel, StartCheckSaysWhyAColumnCannotBeCalibrated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string start = "Initial guess is not a valid Johnson distribution for log(su): ";
    const std::string needed = ", and at least 2 different values are needed";
    const std::string notCounted = " (missing ones and those outside the domain of the transform do not count)";
    struct Case {
        std::vector<double> column;
        std::string message;  // empty: calibrates
    };
    const Case cases[] = {
        {{}, start + "it has 0 values" + notCounted + needed},
        {{nan, nan, nan}, start + "it has 0 values" + notCounted + needed},
        {{nan, 3.5, nan}, start + "it has 1 value" + notCounted + needed},
        {{2.0, 2.0, nan, 2.0}, start + "all of its 3 values are equal" + needed},
        {{2.0, nan, 3.0}, ""},
    };
    Johnson johnson;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.column));
        DataFrame df;
        df.setColumn("log(su)", c.column);
        try {
            (void)kovra_detail::calibrate(df, johnson, "Scipy-LBFGSB", {}, 1);
            EXPECT_EQ(c.message, "") << "calibrated";
        } catch (const AssertionError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// A column whose fit fails at the start value says which step failed: four percentiles that are
// not all different (and the column's few different values), or the family that D and the
// tolerance band chose and the condition of that family. The figures were worked out by hand
// (Φ from erfc, the percentiles by linear interpolation).
TEST_F(KOVRAModel, StartCheckNamesTheStepOfTheFitThatFailed) {
    const std::string start = "Initial guess is not a valid Johnson distribution for c: at z = 0.43 ";
    const std::string levels = "the percentiles at 9.853%, 33.36%, 66.64% and 90.15% of its values are ";
    const std::string noFamily =
        "; the fit needs four different percentiles (m, n and p above 0) and chose no family";
    std::vector<double> grid, tails;
    for (int i = 0; i <= 100; ++i) grid.push_back(2.0 * i);
    for (int i = 1; i <= 15; ++i) tails.push_back(i);
    tails.insert(tails.end(), 30, 50.0);
    for (int i = 86; i <= 100; ++i) tails.push_back(i);
    struct Case {
        const char* what;
        std::vector<double> column;
        double tolerance;
        std::string message;
    };
    const Case cases[] = {
        {"symmetric column in a wide band", grid, 0.6,
         start +
             "the fit chose SL (log-normal) because D = mn/p² = 0.4989 lies within the tolerance band 1 ± "
             "0.6 "
             "(D − 1 = -0.5011); SL needs m/p > 1, and m/p = 0.7063 here (" +
             levels +
             "19.71, 66.72, 133.3 and 180.3; m = yd − yc = 47.01, n = yb − ya = 47.01, p = yc − yb = 66.56). "
             "With a tolerance below 0.5011 the fit would choose SB there"},
        {"two different values",
         {0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
         0.01,
         start + levels + "0, 0, 1 and 1, so m = yd − yc = 0" + noFamily +
             ". Its 10 values take only 2 different values (0 and 1)"},
        {"a tie across the middle", tails, 0.01,
         start + levels + "6.813, 50, 50 and 94.19, so p = yc − yb = 0" + noFamily},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFrame df;
        df.setColumn("c", c.column);
        Johnson johnson;
        johnson.tolerance = c.tolerance;
        try {
            (void)kovra_detail::calibrate(df, johnson, "Scipy-LBFGSB", {}, 1);
            ADD_FAILURE() << "calibrated";
        } catch (const AssertionError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The same grid in the band the default settings give calibrates.
    DataFrame df;
    df.setColumn("c", grid);
    Johnson johnson;
    johnson.tolerance = 0.01;
    EXPECT_EQ(kovra_detail::calibrate(df, johnson, "Scipy-LBFGSB", {}, 1).results.size(), 1u);
}

// The built-in database with a tolerance of 0.1 opens; its distribution prediction then says which
// variable the band makes the fit take SL for, though it is not skewed to the right.
TEST_F(KOVRAModel, AWideToleranceBandOnTheDefaultDatabaseSaysWhy) {
    auto io = std::make_shared<VORLAIO>(loadDefaultDatabase());
    io->database.kovra.tolerance = 0.1;
    try {
        (void)KOVRA(io).dist();
        ADD_FAILURE() << "calibrated";
    } catch (const AssertionError& e) {
        const std::string message = e.what();
        EXPECT_TRUE(
            message.starts_with("Initial guess is not a valid Johnson distribution for log(sv): at z = "
                                "0.43 the fit chose SL (log-normal) because D = mn/p² = "))
            << message;
        EXPECT_NE(message.find(" lies within the tolerance band 1 ± 0.1 "), std::string::npos) << message;
        EXPECT_NE(message.find("; SL needs m/p > 1, and m/p = "), std::string::npos) << message;
    }
}

TEST_F(KOVRAModel, UnknownOptimizerAndEmptyTable) {
    const KOVRA model(logRecord(100, 0.0, 15));
    const DataFrame df = model.io->database.df_kovra();
    try {
        (void)model.optimize(df, "No-Such-Optimizer");
        ADD_FAILURE() << "no error";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "No-Such-Optimizer");
    }
    const auto empty = model.optimize(DataFrame{}, "No-Such-Optimizer");
    EXPECT_TRUE(empty->results.empty());
    EXPECT_TRUE(empty->statistics.empty());
    EXPECT_TRUE(empty->pvalues.empty());
}

TEST_F(KOVRAModel, OptionsThatCollideOrHaveTheWrongKindAreTypeErrors) {
    const auto io = logRecord(100, 0.0, 16);
    const KOVRA model(io);
    const DataFrame df = io->database.df_kovra();
    for (const char* name : {"objective_function", "x0", "bounds", "args"}) {
        EXPECT_THROW((void)model.optimize(df, "Scipy-LBFGSB", {{name, 1}}), TypeError) << name;
    }
    EXPECT_THROW((void)model.optimize(df, "Scipy-LBFGSB", {{"maxiter", 2.5}}), TypeError);
    EXPECT_THROW((void)model.optimize(df, "Scipy-LBFGSB", {{"callback", "print"}}), TypeError);

    io->database.kovra.optimizer_options.insert_or_assign("method", "SKO-DE");
    EXPECT_THROW((void)KOVRA(io).fit(), TypeError);
}

// An optimizer that divides by zero and makes a NaN, and notes which traps were on meanwhile.
class TrapProbe : public optimize::OptimizerBase {
public:
    static constexpr const char* kClassName = "TrapProbe";
    explicit TrapProbe(optimize::OptimizerArguments a) : OptimizerBase(std::move(a), classOptions()) {}
    static const optimize::Options& classOptions() {
        static const optimize::Options none;
        return none;
    }
    std::shared_ptr<const optimize::OptimizerResult> optimize() override {
        trapsSeen = fegetexcept();
        volatile double zero = 0.0;
        volatile double inf = 1.0 / zero;
        volatile double nan = zero / zero;
        (void)inf;
        (void)nan;
        return std::make_shared<const optimize::OptimizerResult>(
            optimize::OptimizerResult{.x = x0, .y = objective_function(x0, args)});
    }
    static inline std::atomic<int> trapsSeen{-1};
};

TEST_F(KOVRAModel, DivisionByZeroAndInvalidTrapNothingDuringCalibrationAndTheSettingComesBack) {
    optimize::register_(optimize::classOf<TrapProbe>(), "Test-TrapProbe");
    const KOVRA model(logRecord(100, 0.0, 17));
    const DataFrame df = model.io->database.df_kovra();
    for (unsigned threads : {1u, 3u}) {
        const int traps = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
        feenableexcept(traps);
        (void)kovra_detail::calibrate(df, model.johnson, "Test-TrapProbe", {}, threads);
        const int after = fegetexcept();
        fedisableexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(after, traps) << threads;
        EXPECT_EQ(TrapProbe::trapsSeen.load(), FE_OVERFLOW) << threads;  // overflow is left as it was
    }
}

// --- model object, fit and dist ---------------------------------------------------------------

TEST_F(KOVRAModel, ConstructionHandsTheDatabaseToleranceToJohnson) {
    const auto io = logRecord(50, 0.0, 18);
    io->database.kovra.tolerance = 0.02;
    Johnson loose;
    loose.tolerance = 0.5;
    EXPECT_EQ(KOVRA(io, loose).johnson.tolerance, 0.02);

    Value data = Value::object();
    data["io"] = model_dump(*io);
    data["johnson"] = Value::object({{"tolerance", 0.3}});
    EXPECT_EQ(model_validate<KOVRA>(data).johnson.tolerance, 0.02);
}

TEST_F(KOVRAModel, RepairedCorrelationIsReportedOnlyWhenVerbose) {
    const KOVRA model(logRecord(40, 0.0, 24));
    Eigen::MatrixXd X(30, 3);
    for (Eigen::Index i = 0; i < 30; ++i)
        X.row(i) << std::sin(i), std::sin(i), std::cos(3.0 * i);  // collinear
    {
        const VerboseSetting verbose(true);
        ::testing::internal::CaptureStdout();
        const auto C = model.corr_bootstrap(X);
        EXPECT_NE(::testing::internal::GetCapturedStdout().find("not positive definite"), std::string::npos);
        EXPECT_GT(Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(*C).eigenvalues().minCoeff(), 0.0);
    }
    const VerboseSetting quiet(false);
    X(0, 2) = 5.0;  // other content: not answered from the cache
    ::testing::internal::CaptureStdout();
    (void)model.corr_bootstrap(X);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(KOVRAModel, MissingValuesInEveryColumnCalibrateFitAndPredict) {
    const auto io = logRecord(300, 0.1, 19);
    const DataFrame df = io->database.df();
    for (const std::string& key : df.columns()) {
        const auto& c = df.column(key);
        ASSERT_TRUE(std::any_of(c.begin(), c.end(), [](double v) { return std::isnan(v); })) << key;
    }
    const KOVRA model(io);
    const auto dist = model.dist();
    const DataFrame dfKovra = io->database.df_kovra();
    ASSERT_EQ(dist->dists.keys(), (std::vector<std::string>{"a", "b", "c"}));
    for (const auto& [key, record] : dist->dists) {
        EXPECT_EQ(record.variable, "log(" + key + ")");
        ASSERT_EQ(record.Y0.size(), 300u);
        EXPECT_EQ(record.Y.size(), 300u);
        ASSERT_EQ(record.X.size(), 300u);
        // X is the normal score of Y under the record's own fit: NaN where Y is missing (and
        // where Y lies outside the fitted support).
        const std::vector<double> scores = Johnson::Y2X(record.Y, record.dist());
        for (std::size_t i = 0; i < 300; ++i) {
            if (std::isnan(record.Y[i])) {
                EXPECT_TRUE(std::isnan(record.X[i]));
            }
            EXPECT_TRUE(record.X[i] == scores[i] || (std::isnan(record.X[i]) && std::isnan(scores[i])));
            EXPECT_EQ(std::isnan(record.Y0[i]), std::isnan(df.column(key)[i]));
        }
        EXPECT_EQ(record.Y.size(), dfKovra.column(record.variable).size());
        EXPECT_GE(record.statistic, 0.0);
        EXPECT_LE(record.pvalue, 1.0);
        const DistributionTriple triple = Johnson::dist(record.dist());
        EXPECT_EQ(record.args, triple.args);
        EXPECT_EQ(record.rv.family(), triple.rv);
    }
    const Eigen::MatrixXd C = dist->C();
    ASSERT_EQ(C.rows(), 3);
    EXPECT_TRUE(C.diagonal().isOnes());
    EXPECT_GT(C(0, 1), 0.3);  // the latent scores correlate with 0.6

    const auto prediction = model.predict({{"a", std::exp(1.2)}});
    ASSERT_EQ(prediction->keys(), (std::vector<std::string>{"b", "c"}));
    for (const auto& [key, result] : *prediction) {
        for (const DistributionResult* d : {&result->unconditioning, &result->conditioning}) {
            EXPECT_TRUE(std::isfinite(d->lb) && std::isfinite(d->ub)) << key;
            EXPECT_LT(d->lb, d->mean);
            EXPECT_LT(d->mean, d->ub);
        }
        // A high input pulls the correlated variables up.
        EXPECT_GT(result->conditioning.mean, result->unconditioning.mean) << key;
    }
}

TEST_F(KOVRAModel, FitIsKeyedByModelVariableAndDistByColumn) {
    const auto io = logRecord(150, 0.0, 20);
    const KOVRA model(io);
    const auto [dists, results, statistics, pvalues] = *model.fit();
    EXPECT_EQ(dists.keys(), io->database.kovra.inputs);
    EXPECT_EQ(results.keys(), io->database.kovra.inputs);
    for (const auto& [key1, p] : dists) {
        const JohnsonParameters refit =
            model.johnson.fit(io->database.df_kovra().column(key1), results.at(key1)->x[0]);
        EXPECT_TRUE(p == refit) << key1;
    }
    const auto dist = model.dist();
    EXPECT_EQ(dist->dists.keys(), io->database.keys());
    EXPECT_EQ(dist->dists.at("b").statistic, statistics.at("log(b)"));
    EXPECT_EQ(dist->dists.at("b").pvalue, pvalues.at("log(b)"));
}

TEST_F(KOVRAModel, InfiniteNormalScoreIsRefusedNamingVariableRowAndValue) {
    auto io = generatedRecord({{"su", "su"}, {"b", "log(b)"}}, 200, 0.0, 31);
    // sinh(2Z)/2: heavy tails on both sides, so su is fitted by an SU distribution with a scale
    // near 1/2. The score of the lowest double is then -inf: (Y − bY)/aY overflows.
    for (auto& row : io->database.data) row[0] = 0.5 * std::sinh(4.0 * std::log(*row[0]));
    io->database.data[57][0] = std::numeric_limits<double>::lowest();
    const KOVRA model(io);
    ASSERT_EQ(model.fit()->dists.at("su").type, "su");
    ASSERT_LT(model.fit()->dists.at("su").aY, 0.9);
    try {
        (void)model.dist();
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(),
                     "corr_bootstrap: row 57 of the data holds su = -1.7976931348623157e+308, whose normal "
                     "score under the fitted distribution of su is infinite");
    }
}

// w = 0 under log(w), which the input's spin box allows: an error naming the input, not a figure
// drawn with "lb=nan, ub=nan".
TEST_F(KOVRAModel, PredictionRefusesAnInputOutsideItsModelVariablesDomain) {
    const KOVRA model(logRecord(200));
    try {
        (void)model.predict({{"a", 2.0}, {"b", 0.0}});
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(
            e.what(),
            "the input b = 0 is outside the domain of the model variable 'log(b)', which is -inf there");
    }
    const auto prediction = model.predict({{"a", 2.0}, {"b", 1.5}});
    EXPECT_TRUE(std::isfinite(prediction->at("c")->conditioning.lb));
    EXPECT_TRUE(std::isfinite(prediction->at("c")->conditioning.ub));
}

TEST_F(KOVRAModel, ReciprocalModelVariableGivesLowerBoundAboveUpper) {
    const KOVRA model(generatedRecord({{"a", "log(a)"}, {"c", "1/c"}}, 250, 0.0, 21));
    const auto prediction = model.predict();
    const DistributionResult& c = prediction->at("c")->unconditioning;
    EXPECT_GT(c.lb, c.mean);
    EXPECT_GT(c.mean, c.ub);
    EXPECT_GT(c.y0.front(), c.y0.back());
    EXPECT_EQ(c.bounds.front(), c.lb);
    EXPECT_EQ(c.bounds.back(), c.ub);
    const DistributionResult& a = prediction->at("a")->unconditioning;
    EXPECT_LT(a.lb, a.mean);
    EXPECT_LT(a.mean, a.ub);
}

TEST_F(KOVRAModel, LogitOfARatioColumnPredictsFiniteQuantilesAndDensities) {
    // r lies in (0.5, 1); its model variable log(r/(1 - r)) is log-normal. The back-transform
    // r = exp(Y)/(exp(Y) + 1) must hold over the whole grid, beyond r = 0.5 too.
    const KOVRA model(generatedRecord({{"a", "log(a)"}, {"r", "log(r/(1 - r))"}}, 250, 0.0, 25));
    const auto prediction = model.predict({{"a", 2.5}});
    const KOVRAConditionalResult& r = *prediction->at("r");
    for (const DistributionResult* d : {&r.unconditioning, &r.conditioning}) {
        for (const double v : {d->lb, d->mean, d->ub}) {
            EXPECT_GT(v, 0.0);
            EXPECT_LT(v, 1.0);
        }
        EXPECT_LT(d->lb, d->mean);
        EXPECT_LT(d->mean, d->ub);
        ASSERT_EQ(d->y0.size(), 1000u);
        for (std::size_t i = 0; i < d->y0.size(); ++i) {
            ASSERT_TRUE(std::isfinite(d->y0[i]) && std::isfinite(d->pdf[i])) << i;
            EXPECT_NEAR(std::log(d->y0[i] / (1 - d->y0[i])), d->y[i], 1e-9 * std::max(1.0, std::fabs(d->y[i]))) << i;
        }
    }
}

TEST_F(KOVRAModel, TwoConcurrentPredictionsOnAColdModel) {
    const KOVRA model(logRecord(300, 0.05, 22));
    std::shared_ptr<const KOVRAPrediction> first, second;
    std::thread t1([&] { first = model.predict({{"a", 3.0}}); });
    std::thread t2([&] { second = model.predict({{"b", 2.0}}); });
    t1.join();
    t2.join();
    ASSERT_TRUE(first && second);
    // Both start from one fitted model: the unconditional distribution of c is the same.
    EXPECT_TRUE(first->at("c")->unconditioning == second->at("c")->unconditioning);
    EXPECT_EQ(model.dist().get(), model.dist().get());
}

TEST_F(KOVRAModel, ContainerHoldsOneRecordTreeForBothModels) {
    const auto io = logRecord(50, 0.0, 23);
    const auto container = makeModel(io);
    EXPECT_EQ(container->io.get(), io.get());
    EXPECT_EQ(container->ann.io.get(), io.get());
    EXPECT_EQ(container->kovra.io.get(), io.get());
    EXPECT_TRUE(optimize::registry().contains("Scipy-LBFGSB"));
    EXPECT_THROW((void)makeModel(nullptr), ValueError);
}

// --- the default database ---------------------------------------------------------------------

TEST_F(KOVRAModel, DefaultDatabaseEndToEnd) {
    const auto io = std::make_shared<VORLAIO>(loadDefaultDatabase());
    const KOVRA model(io);
    const KOVRAInputs inputs{{"w", 35.0}, {"LL", 42.0}, {"sv", 100.0}};
    const auto prediction = model.predict(inputs);
    std::vector<std::string> others;
    for (const std::string& key : io->database.keys())
        if (!inputs.contains(key)) others.push_back(key);
    ASSERT_EQ(prediction->keys(), others);
    for (const auto& [key, result] : *prediction) {
        EXPECT_EQ(result->conditioned_variables, (std::vector<std::string>{"log(w)", "log(LL)", "log(sv)"}));
        EXPECT_EQ(result->predicted_variables.size(), 7u);
        for (const DistributionResult* d : {&result->unconditioning, &result->conditioning}) {
            // Every model variable grows with its column (log or the plain LI).
            EXPECT_LT(d->lb, d->mean) << key;
            EXPECT_LT(d->mean, d->ub) << key;
            for (const auto* values : {&d->y, &d->y0, &d->pdf, &d->bounds, &d->pdf_bounds}) {
                ASSERT_EQ(values->size(), 1000u);
                EXPECT_TRUE(std::all_of(values->begin(), values->end(), [](double v) {
                    return std::isfinite(v);
                })) << key;
            }
        }
    }
    const auto dist = model.dist();
    EXPECT_EQ(dist->X().rows(), 3000);
    EXPECT_EQ(dist->C().rows(), 10);
}

}  // namespace
}  // namespace vorla::models
