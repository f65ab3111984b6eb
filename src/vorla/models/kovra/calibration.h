#pragma once
// Calibration of the percentile spacing z of every column of a model-variable table: the body
// of KOVRA::optimize.

#include <cfenv>
#include <memory>
#include <string>

#include "vorla/core/dataframe.h"
#include "vorla/core/ordered_map.h"
#include "vorla/models/johnson.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla::models {

/// What KOVRA::optimize returns, keyed by column label in column order: the optimizer's result
/// per column (x[0] the calibrated z, y its objective value), and the Kolmogorov–Smirnov
/// statistic and p-value of the fit at x. Takes part in structured bindings:
/// auto [results, statistics, pvalues] = *kovra.optimize(...).
struct KOVRAOptimization {
    OrderedMap<std::string, std::shared_ptr<const optimize::OptimizerResult>> results;
    OrderedMap<std::string, double> statistics;
    OrderedMap<std::string, double> pvalues;
};

namespace kovra_detail {

/// Calibrates every column of `df`, in column order, with the optimizer class registered under
/// `method`, minimising `johnson`'s Kolmogorov–Smirnov objective from z = 0.43 within
/// [0.01, 1.0]. Each column's optimizer gets the column (sorted and without NaN: the same numbers,
/// one sort per column instead of one per evaluation) as its one extra argument and `kwargs` as
/// its options; "maxiter" and "maxfun" in `kwargs` go to the optimizer's fields of those names.
///
/// When config::verbose() is on (read before each block and each result line), prints each
/// column's calibration block before its optimization and the result line after it. Columns run
/// on up to `threads` worker threads (0: one per usable core); the printed texts still come in
/// column order, each block before its optimization ends and each line after it.
///
/// Progress and stopping follow the calling thread's work context (vorla/core/work_context.h):
/// each column is reported (kCalibrationStage) when its turn comes in column order, and every
/// objective evaluation, on whichever thread, first checks the context's stop token; a stop
/// request ends the call with vorla::Cancelled within one evaluation, printing nothing more.
///
/// Division by zero and invalid operations trap nothing while it runs (see FloatingPointQuiet).
/// Errors, of the first failing column in column order, after the texts of the columns before it:
/// vorla::KeyError carrying `method` when the registry lacks it; vorla::TypeError for an option
/// named objective_function, x0, bounds or args, for a "maxiter" or "maxfun" that is not a whole
/// number and for a "callback" other than null; vorla::AssertionError "Initial guess is not a
/// valid Johnson distribution for " followed by the column label and the reason (too few or
/// equal values, or the step of the fit that failed: startCheckFailure), when the objective at
/// 0.43 is not below 1; the optimizer's own errors. A table without columns gives three empty maps and
/// looks nothing up.
KOVRAOptimization calibrate(const DataFrame& df, const Johnson& johnson, const std::string& method,
                            const optimize::Options& kwargs, unsigned threads = 0);

/// While alive, floating-point division by zero and invalid operations of the calling thread
/// trap nothing (they yield infinities and NaN); overflow and underflow handling is unchanged.
/// The whole floating-point environment of the thread (modes and flags) is restored on
/// destruction, also when an exception leaves the scope.
class FloatingPointQuiet {
public:
    FloatingPointQuiet();
    ~FloatingPointQuiet();
    FloatingPointQuiet(const FloatingPointQuiet&) = delete;
    FloatingPointQuiet& operator=(const FloatingPointQuiet&) = delete;

private:
    std::fenv_t saved_;
};

/// The cores this process may run on (its CPU affinity), at least 1.
unsigned usableCores();

}  // namespace kovra_detail
}  // namespace vorla::models
