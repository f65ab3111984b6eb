#pragma once
// "Scipy-LBFGSB": the bounded limited-memory quasi-Newton minimiser L-BFGS-B (Byrd, Lu, Nocedal
// & Zhu 1995) as an optimizer class on the optimizer contract, the default optimizer of the
// calibration of z.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "vorla/core/record.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla::models::optimize {

/// Result of an L-BFGS-B run: the final point and value, and how the run ended.
struct ScipyLBFGSBResult : OptimizerResult {
    std::int64_t nit = 0;   ///< iterations done
    std::int64_t nfev = 0;  ///< objective evaluations, those of the finite-difference gradients included
    /// 0: converged; 1: the iteration or evaluation limit was reached; 2: stopped otherwise
    /// (e.g. the line search found no lower point).
    std::int64_t status = 0;
    bool success = false;  ///< status == 0
    std::string message;   ///< the solver's stop text, e.g. "CONVERGENCE: REL_REDUCTION_OF_F_<=_FACTR*EPSMCH"

    static constexpr auto fields() {
        using R = ScipyLBFGSBResult;
        return std::tuple_cat(
            OptimizerResult::fields(),
            std::tuple{field("nit", &R::nit), field("nfev", &R::nfev), field("status", &R::status),
                       field("success", &R::success), field("message", &R::message)});
    }
};

/// L-BFGS-B within `bounds` (none: unbounded), with a forward-difference gradient (backward at
/// an upper bound). Options, with their class defaults: "m" 10 (corrections kept), "factr" 1e7
/// (stop when the relative reduction of f is below factr times machine epsilon), "pgtol" 1e-5
/// (stop when the largest projected-gradient component is at most pgtol), "eps" 1e-8 (absolute
/// step of the finite differences); keyword options of these names override them. setup() adds
/// "maxiter" and "maxfun" from the contract's fields, so the options show every setting of a
/// run. The callback is not called: the solver reports no iterations.
///
/// On a jagged objective (the Kolmogorov-Smirnov statistic of a percentile fit is one) the run
/// may stop at a local minimum near the start point; that is the nature of the method.
class ScipyLBFGSB : public OptimizerBase {
public:
    static constexpr const char* kClassName = "ScipyLBFGSB";

    /// Errors as for setup().
    explicit ScipyLBFGSB(OptimizerArguments arguments);

    static const Options& classOptions();
    /// The solver's settings and the contract's keywords, with the largest settings of a
    /// calibration: m at most 1000 (memory), maxfun at most 50,000 (time).
    static const OptionSchema& optionSchema();
    const char* className() const override { return kClassName; }

    /// Sets "maxiter" and "maxfun" to the fields of those names and checks the options: an
    /// unknown option or a value of the wrong kind raises OptionTypeError, a value out of range
    /// (m < 1, factr or pgtol negative or not finite, eps not positive, maxiter or maxfun < 1) raises
    /// OptionValueError.
    void setup() override;
    /// Checks the options as optimize() reads them (see setup()).
    void validate() override;

    /// Minimises the objective from x0 with the current options and returns a ScipyLBFGSBResult:
    /// `x` the final point, `y` the objective there. Raises the errors of setup() for options
    /// changed since, ValueError for an empty or non-finite x0 or bounds that do not fit it; the
    /// objective's errors pass through.
    std::shared_ptr<const OptimizerResult> optimize() override;

    /// optimize(), typed.
    std::shared_ptr<const ScipyLBFGSBResult> optimizeTyped();
};

}  // namespace vorla::models::optimize
