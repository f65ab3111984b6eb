#include "vorla/models/kovra.h"

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include "vorla/config.h"
#include "vorla/core/errors.h"
#include "vorla/core/hashkey.h"
#include "vorla/core/number_text.h"
#include "vorla/core/timing.h"
#include "vorla/core/work_context.h"
#include "vorla/corr.h"
#include "vorla/models/kovra/stages.h"

namespace vorla::models {

namespace {

// The memo key of an operation: the model's content, then the arguments.
template <class AppendArguments>
Key128 keyOf(const KOVRA& model, AppendArguments&& append) {
    Hasher h;
    h.tag('(');
    hashAppend(h, model);
    append(h);
    h.tag(')');
    return h.digest();
}

// The rows of X that hold no NaN; rows with infinite entries stay.
Eigen::MatrixXd completeRows(const Eigen::MatrixXd& X) {
    std::vector<Eigen::Index> keep;
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        if (!X.row(i).array().isNaN().any()) keep.push_back(i);
    Eigen::MatrixXd out(static_cast<Eigen::Index>(keep.size()), X.cols());
    for (std::size_t r = 0; r < keep.size(); ++r) out.row(static_cast<Eigen::Index>(r)) = X.row(keep[r]);
    return out;
}

// The bootstrap refuses a complete row with an infinite normal score; the refusal is made here,
// where the variable, the row of the data (counted from 0, as the database reader counts) and
// the value it holds are known.
void refuseInfiniteScores(const Eigen::MatrixXd& X, const DatabaseIO& db, const DataFrame& df) {
    const std::vector<std::string> keys = db.keys();
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        if (X.row(i).array().isNaN().any()) continue;  // left out of the bootstrap
        for (Eigen::Index j = 0; j < X.cols(); ++j) {
            if (!std::isinf(X(i, j))) continue;
            const std::string& key = keys.at(static_cast<std::size_t>(j));
            const double value = df.column(key)[static_cast<std::size_t>(i)];
            throw ValueError("corr_bootstrap: row " + std::to_string(i) + " of the data holds " + key +
                             " = " + shortestText(value) +
                             ", whose normal score under the fitted distribution of " + db.Y(key) +
                             " is infinite");
        }
    }
}

std::vector<std::vector<double>> nestedLists(const Eigen::MatrixXd& m) {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(m.rows()));
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        out[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(m.cols()));
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            out[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = m(i, j);
    }
    return out;
}

std::vector<double> column(const Eigen::MatrixXd& m, std::size_t j) {
    if (static_cast<Eigen::Index>(j) >= m.cols()) {
        throw IndexError("index " + std::to_string(j) + " is out of bounds for axis 1 with size " +
                         std::to_string(m.cols()));
    }
    const auto c = m.col(static_cast<Eigen::Index>(j));
    return std::vector<double>(c.data(), c.data() + c.size());
}

KOVRADistributionalResult fitRecord(const std::string& key1, const KOVRAFit& fitted, std::vector<double> Y0,
                                    std::vector<double> Y, std::vector<double> X) {
    const JohnsonParameters& p = fitted.dists.at(key1);
    const DistributionTriple triple = Johnson::dist(p);
    KOVRADistributionalResult r;
    r.variable = key1;
    r.statistic = fitted.statistics.at(key1);
    r.pvalue = fitted.pvalues.at(key1);
    r.rv = ContinuousDistribution(triple.rv);
    r.args = triple.args;
    r.kwargs = triple.kwargs;
    r.type = JohnsonType(p.type);
    r.aX = p.aX;
    r.bX = p.bX;
    r.aY = p.aY;
    r.bY = p.bY;
    r.Y0 = std::move(Y0);
    r.Y = std::move(Y);
    r.X = std::move(X);
    return r;
}

}  // namespace

KOVRA::KOVRA(std::shared_ptr<VORLAIO> io_, Johnson johnson_) : johnson(std::move(johnson_)) {
    io = std::move(io_);
    model_post_init(Value::object());
}

void KOVRA::model_post_init(const Value& /*context*/) {
    if (io) johnson.tolerance = io->database.kovra.tolerance;
}

KOVRACaches& KOVRA::caches() {
    static KOVRACaches instance;
    return instance;
}

const DatabaseIO& KOVRA::database() const {
    if (!io) throw ValueError("KOVRA has no database record (io is none)");
    return io->database;
}

// --- optimize -------------------------------------------------------------------------------

std::shared_ptr<const KOVRAOptimization> KOVRA::optimize(const DataFrame& df, const std::string& method,
                                                         const optimize::Options& kwargs) const {
    const Key128 memoKey = keyOf(*this, [&](Hasher& h) {
        hashAppend(h, df);
        hashAppendKeywords(h, optimize::Options{{"method", method}});
        hashAppendKeywords(h, kwargs);
    });
    return timedMemo("KOVRA.optimize", caches().optimize, memoKey,
                     [&] { return kovra_detail::calibrate(df, johnson, method, kwargs); });
}

// --- corr_bootstrap -------------------------------------------------------------------------

std::shared_ptr<const Eigen::MatrixXd> KOVRA::corr_bootstrap(const Eigen::MatrixXd& X) const {
    const Key128 memoKey = keyOf(*this, [&](Hasher& h) { hashAppend(h, X); });
    return timedMemo("KOVRA.corr_bootstrap", caches().corr_bootstrap, memoKey, [&] {
        reportProgress({std::string(kBootstrapStage)});
        CorrBootstrapReport report;
        Eigen::MatrixXd C =
            vorla::corr_bootstrap(X, database().kovra.bootstraps, &report, kovra_detail::usableCores());
        if (report.repaired && config::verbose()) {
            // One write, so that concurrent output can't split the line.
            std::cout << "The bootstrap correlation matrix was not positive definite (smallest eigenvalue " +
                             generalText(report.minEigenvalue) +
                             ") and was replaced by the nearest positive definite one.\n"
                      << std::flush;
        }
        return C;
    });
}

// --- fit ------------------------------------------------------------------------------------

std::shared_ptr<const KOVRAFit> KOVRA::fit() const {
    const Key128 memoKey = keyOf(*this, [](Hasher&) {});
    return timedMemo("KOVRA.fit", caches().fit, memoKey, [&] {
        const DatabaseIO& db = database();
        const DataFrame df = db.df_kovra();
        if (db.kovra.optimizer_options.contains("method")) {
            throw TypeError("KOVRA.optimize() got multiple values for keyword argument 'method'");
        }
        const auto calibrated = optimize(df, db.kovra.optimizer, db.kovra.optimizer_options);
        KOVRAFit out;
        for (const std::string& key1 : db.kovra.inputs) {
            out.dists.insert_or_assign(key1,
                                       johnson.fit(df.column(key1), calibrated->results.at(key1)->x.at(0)));
        }
        out.results = calibrated->results;
        out.statistics = calibrated->statistics;
        out.pvalues = calibrated->pvalues;
        return out;
    });
}

// --- dist -----------------------------------------------------------------------------------

std::shared_ptr<const KOVRADistributionalResults> KOVRA::dist() const {
    const Key128 memoKey = keyOf(*this, [](Hasher&) {});
    return timedMemo("KOVRA.dist", caches().dist, memoKey, [&] {
        const DatabaseIO& db = database();
        const auto fitted = fit();
        const DataFrame df = db.df();
        const DataFrame dfKovra = db.df_kovra();
        OrderedMap<std::string, double> zs;
        for (const auto& [label, result] : fitted->results) zs.insert_or_assign(label, result->x.at(0));

        // The scores replace the columns of a copy: the records keep the model-variable values.
        DataFrame scores = dfKovra;
        johnson.normalize(scores, zs);
        const Eigen::MatrixXd X = scores.values();
        refuseInfiniteScores(X, db, df);
        const auto C = corr_bootstrap(completeRows(X));

        KOVRADistributionalResults out;
        out.corr = nestedLists(*C);
        const std::vector<std::string> keys = db.keys();
        for (std::size_t idx = 0; idx < keys.size(); ++idx) {
            const std::string& key = keys[idx];
            const std::string key1 = db.Y(key);
            out.dists.insert_or_assign(
                key, fitRecord(key1, *fitted, df.column(key), dfKovra.column(key1), column(X, idx)));
        }
        return out;
    });
}

// --- predict --------------------------------------------------------------------------------

std::shared_ptr<const KOVRAPrediction> KOVRA::predict(const KOVRAInputs& inputs) const {
    const Key128 memoKey = keyOf(*this, [&](Hasher& h) { hashAppendKeywords(h, inputs); });
    return timedMemo("KOVRA.predict", caches().predict, memoKey,
                     [&] { return kovra_detail::predictFrom(*dist(), database(), inputs); });
}

}  // namespace vorla::models
