// Gaussian conditioning and the prediction records, on fitted models built by hand so that the
// expected numbers follow from the formulas alone.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "vorla/models/kovra/prediction.h"

namespace vorla::models::kovra_detail {
namespace {

// Two model variables that are their columns ("a", "b"); A is Johnson SU, B is SL with
// X = ln(Y), so the input b = e has the normal score 1. Both score columns have mean 0; the
// correlation is [[1, 0.8], [0.8, 1]].
struct TwoVariables {
    DatabaseIO db;
    KOVRADistributionalResults dist;

    TwoVariables() {
        for (const char* key : {"a", "b"}) {
            db.inputs.insert_or_assign(key, VariableIO{.name = key, .unit = "", .decimals = std::int64_t{2}});
            db.kovra.inputs.emplace_back(key);
        }
        dist.corr = {{1.0, 0.8}, {0.8, 1.0}};
        dist.dists.insert_or_assign("a", record("a", "su", 2.0, 0.5, 3.0, 1.0, {-1.0, 1.0, NAN, 0.5, -0.5}));
        dist.dists.insert_or_assign("b",
                                    record("b", "sl", 1.0, 0.0, 0.0, 0.0, {1.0, NAN, -1.0, 0.25, -0.25}));
    }

    static KOVRADistributionalResult record(const char* name, const char* type, double aX, double bX,
                                            double aY, double bY, std::vector<double> X) {
        KOVRADistributionalResult r;
        r.variable = name;
        r.type = JohnsonType(type);
        r.aX = aX;
        r.bX = bX;
        r.aY = aY;
        r.bY = bY;
        r.Y0 = X;
        r.Y = X;
        r.X = std::move(X);
        return r;
    }
};

// Φ⁻¹ at the probabilities the records use (scipy.special.ndtri).
constexpr double kZ975 = 1.959963984540054;
constexpr double kZ999 = 3.090232306167813;

TEST(KOVRAConditioning, WorkedExampleMeanAndVariance) {
    Eigen::VectorXd Mu1(1), Mu2(1), X2(1);
    Mu1 << 0.0;
    Mu2 << 0.0;
    X2 << 1.0;
    Eigen::MatrixXd one(1, 1), off(1, 1);
    one << 1.0;
    off << 0.8;
    const GaussianConditional g = condition(Mu1, Mu2, one, off, off, one, X2);
    EXPECT_NEAR(g.Mu(0), 0.8, 1e-15);
    EXPECT_NEAR(g.Cu(0, 0), 0.36, 1e-15);
}

TEST(KOVRAConditioning, TwoConditionsByHand) {
    // Scores (x1 | x2, x3) with C = [[1, .5, .3], [.5, 1, .2], [.3, .2, 1]], means (1, 2, 3),
    // given (2.5, 2): C12·C22⁻¹ = [.5 .3]·[[1 −.2] [−.2 1]]/0.96 = [0.44, 0.2]/0.96.
    Eigen::VectorXd Mu1(1), Mu2(2), X2(2);
    Mu1 << 1.0;
    Mu2 << 2.0, 3.0;
    X2 << 2.5, 2.0;
    Eigen::MatrixXd C11(1, 1), C12(1, 2), C22(2, 2);
    C11 << 1.0;
    C12 << 0.5, 0.3;
    C22 << 1.0, 0.2, 0.2, 1.0;
    const GaussianConditional g = condition(Mu1, Mu2, C11, C12, C12.transpose(), C22, X2);
    EXPECT_NEAR(g.Mu(0), 1.0 + (0.44 * 0.5 + 0.2 * -1.0) / 0.96, 1e-14);
    EXPECT_NEAR(g.Cu(0, 0), 1.0 - (0.44 * 0.5 + 0.2 * 0.3) / 0.96, 1e-14);

    Eigen::MatrixXd singular(2, 2);
    singular << 1.0, 1.0, 1.0, 1.0;
    EXPECT_THROW((void)condition(Mu1, Mu2, C11, C12, C12.transpose(), singular, X2), LinAlgError);
}

TEST(KOVRAConditioning, LinspaceEndsExactly) {
    const std::vector<double> y = linspace(0.1, 0.7, 1000);
    ASSERT_EQ(y.size(), 1000u);
    EXPECT_EQ(y.front(), 0.1);
    EXPECT_EQ(y.back(), 0.7);
    EXPECT_DOUBLE_EQ(y[500], 0.1 + 500 * 0.6 / 999);
    EXPECT_TRUE(std::isnan(linspace(NAN, 1.0, 3)[1]));
}

TEST(KOVRAConditioning, NanMeansSkipMissingValues) {
    Eigen::MatrixXd X(3, 2);
    X << 1.0, NAN, NAN, NAN, 3.0, NAN;
    const Eigen::VectorXd m = nanColumnMeans(X, {0, 1});
    EXPECT_EQ(m(0), 2.0);
    EXPECT_TRUE(std::isnan(m(1)));
}

TEST(KOVRAPrediction, ConditioningOnAnInputUsesTheConditionalMeanAndVariance) {
    const TwoVariables m;
    const KOVRAPrediction r = predictFrom(m.dist, m.db, {{"b", M_E}});
    ASSERT_EQ(r.keys(), (std::vector<std::string>{"a"}));  // no entry for the input's variable
    const KOVRAConditionalResult& a = *r.at("a");
    EXPECT_EQ(a.conditioned_variables, (std::vector<std::string>{"b"}));
    EXPECT_EQ(a.predicted_variables, (std::vector<std::string>{"a"}));
    EXPECT_EQ(a.conditioned_values.at("b"), M_E);

    // Unconditioned (mu, sigma) = (0, 1): SU shapes ((bX − 0)/1, aX/1).
    EXPECT_EQ(a.unconditioning.rv.name(), "johnsonsu");
    EXPECT_NEAR(a.unconditioning.args[0], 0.5, 1e-15);
    EXPECT_NEAR(a.unconditioning.args[1], 2.0, 1e-15);
    // Conditioned (0.8, 0.36): σ = 0.6 divides, not 0.36.
    EXPECT_NEAR(a.conditioning.args[0], (0.5 - 0.8) / 0.6, 1e-14);
    EXPECT_NEAR(a.conditioning.args[1], 2.0 / 0.6, 1e-14);
    EXPECT_EQ(a.conditioning.kwargs.at("loc"), 1.0);
    EXPECT_EQ(a.conditioning.kwargs.at("scale"), 3.0);

    // SU quantile Q(p) = loc + scale·sinh((Φ⁻¹(p) − a)/b); the column is its own database value.
    const double ca = (0.5 - 0.8) / 0.6, cb = 2.0 / 0.6;
    EXPECT_NEAR(a.conditioning.mean, 1.0 + 3.0 * std::sinh(-ca / cb), 1e-12);
    EXPECT_NEAR(a.conditioning.lb, 1.0 + 3.0 * std::sinh((-kZ975 - ca) / cb), 1e-12);
    EXPECT_NEAR(a.conditioning.ub, 1.0 + 3.0 * std::sinh((kZ975 - ca) / cb), 1e-12);
    EXPECT_NEAR(a.conditioning.y.front(), 1.0 + 3.0 * std::sinh((-kZ999 - ca) / cb), 1e-12);
    EXPECT_NEAR(a.conditioning.y.back(), 1.0 + 3.0 * std::sinh((kZ999 - ca) / cb), 1e-12);
    // Density of SU: b/(scale·√(z² + 1))·φ(a + b·asinh z) with z = (y − loc)/scale, at the grid's start.
    const double z0 = (a.conditioning.y.front() - 1.0) / 3.0;
    EXPECT_NEAR(a.conditioning.pdf.front(),
                cb / (3.0 * std::sqrt(z0 * z0 + 1)) * std::exp(-0.5 * std::pow(ca + cb * std::asinh(z0), 2)) /
                    std::sqrt(2 * M_PI),
                1e-14);
    for (const DistributionResult* d : {&a.unconditioning, &a.conditioning}) {
        ASSERT_EQ(d->y.size(), 1000u);
        ASSERT_EQ(d->y0.size(), 1000u);
        ASSERT_EQ(d->pdf.size(), 1000u);
        ASSERT_EQ(d->bounds.size(), 1000u);
        ASSERT_EQ(d->pdf_bounds.size(), 1000u);
        EXPECT_EQ(d->y0, d->y);  // identity transform
        EXPECT_NEAR(d->bounds.front(), d->lb, 1e-12);
        EXPECT_NEAR(d->bounds.back(), d->ub, 1e-12);
    }
}

TEST(KOVRAPrediction, NoInputsPredictEveryVariableUnconditioned) {
    const TwoVariables m;
    const KOVRAPrediction r = predictFrom(m.dist, m.db, {});
    ASSERT_EQ(r.keys(), (std::vector<std::string>{"a", "b"}));
    for (const auto& [key, result] : r) {
        EXPECT_TRUE(result->conditioned_variables.empty());
        EXPECT_TRUE(result->conditioned_values.empty());
        EXPECT_EQ(result->predicted_variables, (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(result->conditioning == result->unconditioning) << key;
    }
    // The mean of A's scores skips the NaN: (−1 + 1 + 0.5 − 0.5)/4 = 0.
    EXPECT_NEAR(r.at("a")->unconditioning.args[0], 0.5, 1e-15);
    // B: log-normal with s = 1/aX and scale exp(−(bX − mean)/aX), mean (1 − 1 + .25 − .25)/4 = 0.
    EXPECT_NEAR(r.at("b")->unconditioning.mean, 1.0, 1e-15);
}

TEST(KOVRAPrediction, UnknownNamesChangeNothingButAreKept) {
    const TwoVariables m;
    const KOVRAPrediction plain = predictFrom(m.dist, m.db, {{"b", 2.0}});
    const KOVRAPrediction extra = predictFrom(m.dist, m.db, {{"zz", 7.0}, {"b", 2.0}});
    EXPECT_TRUE(plain.at("a")->conditioning == extra.at("a")->conditioning);
    EXPECT_EQ(extra.at("a")->conditioned_values.keys(), (std::vector<std::string>{"zz", "b"}));
}

TEST(KOVRAPrediction, UnconditioningDoesNotDependOnTheInputs) {
    const TwoVariables m;
    EXPECT_TRUE(predictFrom(m.dist, m.db, {{"b", 2.0}}).at("a")->unconditioning ==
                predictFrom(m.dist, m.db, {}).at("a")->unconditioning);
}

TEST(KOVRAPrediction, NothingOrEverythingConditionedIsAnIndexError) {
    const TwoVariables m;
    EXPECT_THROW((void)predictFrom(m.dist, m.db, {{"zz", 1.0}}), IndexError);
    EXPECT_THROW((void)predictFrom(m.dist, m.db, {{"a", 1.0}, {"b", 2.0}}), IndexError);
}

// An input that has no normal score would make every conditional distribution NaN (NaN score) or
// a point (infinite score): it is refused, naming the input, its value and the model variable.
TEST(KOVRAPrediction, InputWithoutANormalScoreIsRefused) {
    struct Case {
        const char* what;
        std::string model;  ///< B's model variable
        JohnsonParameters fit;
        double b;
        std::string message;
    };
    const JohnsonParameters sl{"sl", 1.0, 0.0, 0.0, 0.0}, sb{"sb", 1.0, 0.0, 2.0, 0.5};
    const Case cases[] = {
        {"zero under the logarithm", "log(b)", sl, 0.0,
         "the input b = 0 is outside the domain of the model variable 'log(b)', which is -inf there"},
        {"negative under the logarithm", "log(b)", sl, -1.0,
         "the input b = -1 is outside the domain of the model variable 'log(b)', which is nan there"},
        {"below the support of SL", "b", sl, -1.0,
         "the input b = -1 gives the model variable 'b' = -1, outside its fitted distribution (Johnson SL, "
         "above 0): its normal score is nan"},
        {"at the location of SL", "b", sl, 0.0,
         "the input b = 0 gives the model variable 'b' = 0, outside its fitted distribution (Johnson SL, "
         "above 0): its normal score is -inf"},
        {"above the support of SB", "b", sb, 3.0,
         "the input b = 3 gives the model variable 'b' = 3, outside its fitted distribution (Johnson SB, "
         "between 0.5 and 2.5): its normal score is nan"},
        {"overflowing the scale of SU",
         "b",
         {"su", 1.0, 0.0, 0.5, 0.0},
         -1e308,
         "the input b = -1e+308 gives the model variable 'b' = -1e+308, outside its fitted distribution "
         "(Johnson SU): its normal score is -inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoVariables m;
        m.db.kovra.inputs = {"a", c.model};
        KOVRADistributionalResult& b = m.dist.dists.at("b");
        b.variable = c.model;
        b.type = JohnsonType(c.fit.type);
        std::tie(b.aX, b.bX, b.aY, b.bY) = std::tuple{c.fit.aX, c.fit.bX, c.fit.aY, c.fit.bY};
        try {
            (void)predictFrom(m.dist, m.db, {{"b", c.b}});
            ADD_FAILURE() << "no error";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Inside the support the same fits condition: the score of b = 1 under SL is 0.
    const TwoVariables m;
    EXPECT_TRUE(std::isfinite(predictFrom(m.dist, m.db, {{"b", 1.0}}).at("a")->conditioning.lb));
}

TEST(KOVRAPrediction, ReciprocalVariableComesOutReversed) {
    TwoVariables m;
    m.db.kovra.inputs = {"a", "1/b"};
    m.dist.dists.at("b").variable = "1/b";
    const KOVRAPrediction r = predictFrom(m.dist, m.db, {});
    const KOVRAConditionalResult& b = *r.at("b");
    EXPECT_GT(b.unconditioning.lb, b.unconditioning.ub);
    EXPECT_GT(b.unconditioning.lb, b.unconditioning.mean);
    EXPECT_GT(b.unconditioning.mean, b.unconditioning.ub);
    EXPECT_GT(b.unconditioning.bounds.front(), b.unconditioning.bounds.back());
    EXPECT_GT(b.unconditioning.y0.front(), b.unconditioning.y0.back());
    EXPECT_NEAR(b.unconditioning.y0.front(), 1.0 / b.unconditioning.y.front(), 1e-12);
    // The median of log-normal (s = 1, scale 1) is 1; its reciprocal too.
    EXPECT_NEAR(b.unconditioning.mean, 1.0, 1e-15);
}

}  // namespace
}  // namespace vorla::models::kovra_detail
