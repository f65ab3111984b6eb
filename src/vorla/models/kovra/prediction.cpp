#include "vorla/models/kovra/prediction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <Eigen/LU>

#include "vorla/core/errors.h"
#include "vorla/core/number_text.h"
#include "vorla/core/short_text.h"

namespace vorla::models::kovra_detail {

namespace {

constexpr std::size_t kGridPoints = 1000;
// numpy's message when a list of positions is empty: an empty float array can't index.
constexpr const char* kEmptySelection = "arrays used as indices must be of integer (or boolean) type";

// Rows and columns `rows` x `cols` of C.
Eigen::MatrixXd block(const Eigen::MatrixXd& C, const std::vector<Eigen::Index>& rows,
                      const std::vector<Eigen::Index>& cols) {
    Eigen::MatrixXd out(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(cols.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t k = 0; k < cols.size(); ++k)
            out(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = C(rows[i], cols[k]);
    return out;
}

// Positions of `keys` in the model variables; an empty selection or a position outside the
// fitted matrices is an index error, raised before any record is built.
std::vector<Eigen::Index> positions(const std::vector<std::string>& keys,
                                    const std::vector<std::string>& models, Eigen::Index available) {
    if (keys.empty()) throw IndexError(kEmptySelection);
    std::vector<Eigen::Index> out;
    for (const std::string& key : keys) {
        const auto at =
            static_cast<Eigen::Index>(std::find(models.begin(), models.end(), key) - models.begin());
        if (at >= available) {
            throw IndexError("index " + std::to_string(at) + " is out of bounds for axis 1 with size " +
                             std::to_string(available));
        }
        out.push_back(at);
    }
    return out;
}

double asNumber(const ScalarOrArray& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    const auto& a = std::get<std::vector<double>>(v);
    return a.size() == 1 ? a.front() : std::numeric_limits<double>::quiet_NaN();
}

// The database values of model-variable values `ys` of `key1`: entry `key` of DatabaseIO::Xs.
std::vector<double> toDatabase(const DatabaseIO& db, const std::string& key1, const std::string& key,
                               std::vector<double> ys) {
    const std::size_t n = ys.size();
    const OrderedMap<std::string, ScalarOrArray> xs = db.Xs({{key1, std::move(ys)}});
    const ScalarOrArray& entry = xs.at(key);
    if (const double* constant = std::get_if<double>(&entry)) return std::vector<double>(n, *constant);
    return std::get<std::vector<double>>(entry);
}

}  // namespace

GaussianConditional condition(const Eigen::VectorXd& Mu1, const Eigen::VectorXd& Mu2,
                              const Eigen::MatrixXd& C11, const Eigen::MatrixXd& C12,
                              const Eigen::MatrixXd& C21, const Eigen::MatrixXd& C22,
                              const Eigen::VectorXd& X2) {
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(C22);
    if (!lu.isInvertible()) throw LinAlgError("Singular matrix");
    const Eigen::MatrixXd gain = C12 * lu.inverse();
    return {Mu1 + gain * (X2 - Mu2), C11 - gain * C21};
}

Eigen::VectorXd nanColumnMeans(const Eigen::MatrixXd& X, const std::vector<Eigen::Index>& columns) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(columns.size()));
    for (std::size_t j = 0; j < columns.size(); ++j) {
        double sum = 0;
        Eigen::Index count = 0;
        for (Eigen::Index i = 0; i < X.rows(); ++i) {
            const double v = X(i, columns[j]);
            if (std::isnan(v)) continue;
            sum += v;
            ++count;
        }
        out(static_cast<Eigen::Index>(j)) =
            count ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
    }
    return out;
}

std::vector<double> linspace(double start, double stop, std::size_t count) {
    std::vector<double> out(count);
    if (count == 0) return out;
    const double step = count > 1 ? (stop - start) / static_cast<double>(count - 1) : 0.0;
    for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<double>(k) * step + start;
    if (count > 1) out.back() = stop;
    return out;
}

DistributionResult distributionResult(const DatabaseIO& db, const std::string& key1, const std::string& key,
                                      const JohnsonParameters& p, double mu, double sigma) {
    const DistributionTriple triple = Johnson::dist(p, mu, sigma);
    const stats::Distribution d = triple.distribution();
    // Q(0.001), Q(0.999), then the band ends and the median in one evaluation.
    const std::vector<double> q = d.ppf(std::vector<double>{0.001, 0.999, 0.025, 0.5, 0.975});

    DistributionResult r;
    r.rv = ContinuousDistribution(triple.rv);
    r.args = triple.args;
    r.kwargs = triple.kwargs;
    r.y = linspace(q[0], q[1], kGridPoints);
    r.y0 = toDatabase(db, key1, key, r.y);
    const std::vector<double> bounds0 = linspace(q[2], q[4], kGridPoints);
    r.bounds = toDatabase(db, key1, key, bounds0);
    const std::vector<double> quantiles = toDatabase(db, key1, key, {q[2], q[3], q[4]});
    r.lb = quantiles[0];
    r.mean = quantiles[1];
    r.ub = quantiles[2];
    r.pdf = d.pdf(r.y);
    r.pdf_bounds = d.pdf(bounds0);
    return r;
}

namespace {

// "w = 0", or "a = 1 and b = 2" for a model variable over several inputs.
std::string givenText(const DatabaseIO& db, const KOVRAInputs& inputs, const std::string& key1) {
    const std::vector<std::string> names = db.YX().at(key1).second;
    std::vector<std::string> given;
    for (const std::string& name : names) given.push_back(name + " = " + shortestText(inputs.at(name)));
    return joinedAsSentence(given);
}

// Where the fitted family of `p` has data: the values whose normal score is finite.
std::string supportText(const JohnsonParameters& p) {
    if (p.type == "sl") return "Johnson SL, above " + shortestText(p.bY);
    if (p.type == "sb") {
        const double a = p.bY, b = p.bY + p.aY;
        return "Johnson SB, between " + shortestText(std::min(a, b)) + " and " + shortestText(std::max(a, b));
    }
    return "Johnson " + std::string(p.type == "su" ? "SU" : p.type);
}

// The normal score of the conditioned model variable `key1` at its value `y`. A value outside
// the transform's domain (w = 0 under log(w)) or outside the fitted distribution has no normal
// score: NaN would make every conditional distribution NaN, an infinity collapse it to a point.
double conditionedScore(const DatabaseIO& db, const KOVRAInputs& inputs, const std::string& key1, double y,
                        const JohnsonParameters& p) {
    const std::string model = "'" + shortText(key1) + "'";
    if (!std::isfinite(y)) {
        throw ValueError("the input " + givenText(db, inputs, key1) +
                         " is outside the domain of the model variable " + model + ", which is " +
                         shortestText(y) + " there");
    }
    const double x = Johnson::Y2X(y, p);
    if (!std::isfinite(x)) {
        throw ValueError("the input " + givenText(db, inputs, key1) + " gives the model variable " + model +
                         " = " + shortestText(y) + ", outside its fitted distribution (" + supportText(p) +
                         "): its normal score is " + shortestText(x));
    }
    return x;
}

// The split of the model variables into conditioned and predicted ones, and the normal-score
// mean and variance of each predicted one without (Mu1, C11) and with (Mu, Cu) the inputs.
struct Split {
    std::vector<std::string> condKeys;
    std::vector<std::string> predKeys;
    Eigen::VectorXd Mu1;
    Eigen::MatrixXd C11;
    GaussianConditional conditional;  ///< empty without inputs: it is (Mu1, C11) then
};

Split splitOn(const KOVRADistributionalResults& dist, const DatabaseIO& db, const KOVRAInputs& inputs,
              const OrderedMap<std::string, const KOVRADistributionalResult*>& byModel) {
    const Eigen::MatrixXd C = dist.C();
    const Eigen::MatrixXd X = dist.X();
    const Eigen::Index available = std::min(X.cols(), C.rows());
    const std::vector<std::string>& models = db.kovra.inputs;
    Split s;
    if (inputs.empty()) {
        s.predKeys = models;
        if (!models.empty()) s.Mu1 = nanColumnMeans(X, positions(models, models, available));
        s.C11 = C;
        return s;
    }
    OrderedMap<std::string, ScalarOrArray> given;
    for (const auto& [name, value] : inputs) given.insert_or_assign(name, value);
    const OrderedMap<std::string, ScalarOrArray> Ys = db.Ys(given);
    s.condKeys = Ys.keys();
    // The model variables in their own order: the order of the result is then fixed.
    for (const std::string& model : models)
        if (!Ys.contains(model)) s.predKeys.push_back(model);
    Eigen::VectorXd X2(static_cast<Eigen::Index>(s.condKeys.size()));
    for (std::size_t i = 0; i < s.condKeys.size(); ++i) {
        const std::string& key = s.condKeys[i];
        X2(static_cast<Eigen::Index>(i)) =
            conditionedScore(db, inputs, key, asNumber(Ys.at(key)), byModel.at(key)->dist());
    }
    const std::vector<Eigen::Index> cond = positions(s.condKeys, models, available);
    const std::vector<Eigen::Index> pred = positions(s.predKeys, models, available);
    s.Mu1 = nanColumnMeans(X, pred);
    s.C11 = block(C, pred, pred);
    s.conditional = condition(s.Mu1, nanColumnMeans(X, cond), s.C11, block(C, pred, cond),
                              block(C, cond, pred), block(C, cond, cond), X2);
    return s;
}

}  // namespace

KOVRAPrediction predictFrom(const KOVRADistributionalResults& dist, const DatabaseIO& db,
                            const KOVRAInputs& inputs) {
    OrderedMap<std::string, const KOVRADistributionalResult*> byModel;
    for (const auto& [key, record] : dist.dists) byModel.insert_or_assign(db.Y(key), &record);
    const Split s = splitOn(dist, db, inputs, byModel);

    KOVRAPrediction results;
    for (std::size_t i = 0; i < s.predKeys.size(); ++i) {
        const auto ii = static_cast<Eigen::Index>(i);
        const std::string& key1 = s.predKeys[i];
        const JohnsonParameters p = byModel.at(key1)->dist();
        const std::string key = db.X(key1);
        auto result = std::make_shared<KOVRAConditionalResult>();
        result->unconditioning = distributionResult(db, key1, key, p, s.Mu1(ii), s.C11(ii, ii));
        // Without inputs the conditional distribution is the unconditional one, number for number.
        result->conditioning = s.condKeys.empty() ? result->unconditioning
                                                  : distributionResult(db, key1, key, p, s.conditional.Mu(ii),
                                                                       s.conditional.Cu(ii, ii));
        result->conditioned_variables = s.condKeys;
        result->conditioned_values = inputs;
        result->predicted_variables = s.predKeys;
        results.insert_or_assign(key, std::move(result));
    }
    return results;
}

}  // namespace vorla::models::kovra_detail
