#pragma once
// Multivariate Distribution (KOVRA) model: every model variable is fitted with a Johnson
// distribution whose percentile spacing z is calibrated by a registered optimizer; the normal
// scores of all variables are taken as one multivariate normal distribution, with the bootstrap
// correlation matrix as covariance; a prediction conditions it on the normal scores of the given
// inputs and reports, for every other variable, its unconditional and conditional distribution.
//
// Every computing operation (optimize, corr_bootstrap, fit, dist, predict) is timed outermost
// (vorla::timing) and memoised in a class-wide cache of 128 entries keyed by the model's content
// (its whole database record and its Johnson fitter) and the arguments. A hit returns the stored
// object itself. The operations call each other through the same layers: predict -> dist -> fit
// -> optimize, and dist -> corr_bootstrap.
//
// Threads: any operation may run on several threads at once (the query tab predicts in worker
// threads); the caches serialise their look-up and store, the bodies run unlocked and only read
// the model and its record, which nothing may change meanwhile. A thread that misses a key another
// thread is computing waits for it and gets the same object (vorla::MemoCache), so two predictions
// share one calibration.
//
// Long work follows the calling thread's work context (vorla/core/work_context.h): calibration
// reports each variable (kCalibrationStage) and corr_bootstrap its start (kBootstrapStage); a stop
// request ends calibration within one objective evaluation and the bootstrap within one chunk of
// resamples, with vorla::Cancelled, storing nothing.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include <Eigen/Core>

#include "vorla/core/dataframe.h"
#include "vorla/core/memo.h"
#include "vorla/core/ordered_map.h"
#include "vorla/models/base.h"
#include "vorla/models/johnson.h"
#include "vorla/models/kovra/calibration.h"
#include "vorla/models/kovra/prediction.h"
#include "vorla/models/kovra/records.h"
#include "vorla/models/kovra/stages.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla::models {

/// What KOVRA::fit returns: the Johnson parameters of every model variable at its calibrated z
/// (in the order of KOVRAIO.inputs), and the three maps of KOVRA::optimize. Takes part in
/// structured bindings: auto [dists, results, statistics, pvalues] = *kovra.fit().
struct KOVRAFit {
    OrderedMap<std::string, JohnsonParameters> dists;
    OrderedMap<std::string, std::shared_ptr<const optimize::OptimizerResult>> results;
    OrderedMap<std::string, double> statistics;
    OrderedMap<std::string, double> pvalues;
};

/// The class-wide result caches of KOVRA, one per computing operation, 128 entries each.
struct KOVRACaches {
    /// The operation names, in the order of the members.
    static constexpr std::array<std::string_view, 5> names{"optimize", "corr_bootstrap", "fit", "dist",
                                                           "predict"};

    MemoCache<KOVRAOptimization> optimize;
    MemoCache<Eigen::MatrixXd> corr_bootstrap;
    MemoCache<KOVRAFit> fit;
    MemoCache<KOVRADistributionalResults> dist;
    MemoCache<KOVRAPrediction> predict;
};

/// Multivariate Distribution (KOVRA) model.
///
/// A record with the fields `io` (the database record, shared, never copied) and `johnson` (the
/// fitter of every model variable). Build it with the constructor taking `io`, or with
/// model_validate: both run model_post_init, which sets johnson.tolerance to the database's
/// KOVRAIO.tolerance. A default-constructed KOVRA has no record; its operations raise
/// vorla::ValueError.
struct KOVRA : PredictionBase {
    static constexpr std::string_view doc = "Multivariate Distribution (KOVRA) model.";
    static constexpr std::string_view corrBootstrapDoc = "Calculate the correlation matrix.";

    Johnson johnson;

    KOVRA() = default;
    /// The model over `io`, with `johnson` (its tolerance is replaced by the database's).
    explicit KOVRA(std::shared_ptr<VORLAIO> io, Johnson johnson = Johnson{});

    /// Copies io.database.kovra.tolerance into johnson.tolerance; nothing else. Runs once after
    /// construction; `context` is not used.
    void model_post_init(const Value& context);

    /// The caches shared by every KOVRA, created empty once per process; nothing clears them.
    static KOVRACaches& caches();

    /// Calibrates z for every column of `df` (labels: model variables) with the optimizer
    /// registered under `method`, given `kwargs` as its options; prints the calibration messages
    /// when config::verbose() is on. See kovra_detail::calibrate for the steps, texts and errors.
    /// Memoised by model, table content, method and options (by name, in any order).
    std::shared_ptr<const KOVRAOptimization> optimize(const DataFrame& df, const std::string& method,
                                                      const optimize::Options& kwargs = {}) const;

    /// Calculate the correlation matrix.
    ///
    /// The bootstrap correlation matrix of the columns of `X` (observations x model variables)
    /// with io.database.kovra.bootstraps resamples (vorla::corr_bootstrap): square, unit
    /// diagonal, positive definite, bit-identical for equal X. When the mean matrix had to be
    /// repaired and config::verbose() is on, says so on standard output. Errors of
    /// vorla::corr_bootstrap (fewer than two rows, a non-finite value, a constant column) pass
    /// through. Memoised by model and the content of X.
    std::shared_ptr<const Eigen::MatrixXd> corr_bootstrap(const Eigen::MatrixXd& X) const;

    /// Calibrates every model variable of DatabaseIO::df_kovra with KOVRAIO.optimizer and
    /// KOVRAIO.optimizer_options (through optimize) and fits each at its calibrated z. An option
    /// named "method": vorla::TypeError. Errors of calibration and of the fit pass through.
    std::shared_ptr<const KOVRAFit> fit() const;

    /// The fitted model: fit(), the normal scores of the model-variable table under each
    /// variable's fit, their correlation (corr_bootstrap of the rows without NaN; a row with an
    /// infinite score is refused with a ValueError naming the variable, the row of the data,
    /// counted from 0, and its value there), and one KOVRADistributionalResult per database
    /// variable in column order. The record of the i-th column key takes the i-th normal-score
    /// column: KOVRAIO.inputs must list the model variables in column order (the database file
    /// reader checks it).
    std::shared_ptr<const KOVRADistributionalResults> dist() const;

    /// Predicts the distribution of every model variable not conditioned by `inputs` (database
    /// variable -> value; names that no model variable uses are kept in conditioned_values and
    /// change nothing). The model variables whose database variables are all given are
    /// conditioned on (Gaussian conditioning of the normal scores: mean Mu1 + C12·C22⁻¹·(X2 − Mu2),
    /// covariance C11 − C12·C22⁻¹·C21); every other one is predicted, in the order of
    /// KOVRAIO.inputs, and filed under its database variable. Without inputs, every model variable
    /// is predicted and its conditioning equals its unconditioning.
    ///
    /// Errors: an input outside its model variable's domain (w = 0 under log(w)), or whose model
    /// variable lies outside its fitted distribution (the normal score would be NaN or infinite):
    /// vorla::ValueError naming the input, its value and the model variable; inputs given but
    /// none conditions a model variable,
    /// or every model variable conditioned: vorla::IndexError; vorla::AssertionError "Only one
    /// variable is expected" from DatabaseIO::X/Y; vorla::KeyError carrying the database variable
    /// whose solved expression needs other model variables; errors of dist() pass through.
    /// Memoised by model and inputs (by name and value, in any order).
    std::shared_ptr<const KOVRAPrediction> predict(const KOVRAInputs& inputs = {}) const;

    static constexpr auto fields() {
        return std::tuple_cat(PredictionBase::fields(), std::tuple{field("johnson", &KOVRA::johnson)});
    }

private:
    const DatabaseIO& database() const;
};

}  // namespace vorla::models
