#include "vorla/models/optimize/lbfgsb.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/lbfgsb/lbfgsb_driver.h"

namespace vorla::models::optimize {

namespace {

constexpr const char* kOwner = "Scipy-LBFGSB";

// The largest settings of a calibration: the limited-memory matrices hold about 11 m² numbers
// (m = 1000: 88 MB per variable, and the variables are calibrated side by side), and a run
// evaluates the objective at most about twice per allowed evaluation of f and its gradient.
constexpr double kMaxCorrections = 1000;
constexpr double kMaxFunctionEvaluations = 50'000;

// The solver's settings as the adapter reads them from its options (setup() puts maxiter and
// maxfun there from the fields).
const std::vector<OptionRule>& solverRules() {
    using K = OptionKind;
    static const std::vector<OptionRule> rules{
        {"m", K::Integer, OptionRange::atLeast(1), ""},
        {"factr", K::Number, OptionRange::atLeast(0), ""},
        {"pgtol", K::Number, OptionRange::atLeast(0), ""},
        {"eps", K::Number, OptionRange::above(0), ""},
        {"maxiter", K::Integer, OptionRange::atLeast(1), ""},
        {"maxfun", K::Integer, OptionRange::atLeast(1), ""},
    };
    return rules;
}

// Integers beyond int's range saturate: a limit that large is no limit for the solver.
int saturatedInt(const Value& value) {
    if (value.is_number_unsigned()) {
        return static_cast<int>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    }
    const auto v = value.get<std::int64_t>();
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Checks the value of option `name` against its rule: OptionTypeError for an unknown option or
// a value of the wrong kind, OptionValueError for one out of range.
void check(const std::string& name, const Value& value) {
    const auto& rules = solverRules();
    const auto rule =
        std::find_if(rules.begin(), rules.end(), [&](const OptionRule& r) { return r.name == name; });
    if (rule == rules.end())
        throw OptionTypeError(name, std::string(kOwner) + " got an unexpected keyword option '" + name + "'");
    if (!isOfKind(value, rule->kind)) {
        throw OptionTypeError(name, std::string(kOwner) + " option '" + name + "' must be " +
                                        kindText(rule->kind) + ", got " + value.dump());
    }
    const std::optional<double> number = numberOf(value, rule->kind);
    if (number && !rule->range.contains(*number))
        throw OptionValueError(name, name + " must be " + rangePhrase(*rule) + ", got " + value.dump());
}

// The solver settings of an option map; every entry must be one of them.
lbfgsb::Options solverOptions(const Options& options) {
    lbfgsb::Options o;
    for (const auto& [name, value] : options) {
        check(name, value);
        if (name == "m")
            o.m = saturatedInt(value);
        else if (name == "factr")
            o.factr = value.get<double>();
        else if (name == "pgtol")
            o.pgtol = value.get<double>();
        else if (name == "eps")
            o.eps = value.get<double>();
        else if (name == "maxiter")
            o.maxiter = saturatedInt(value);
        else if (name == "maxfun")
            o.maxfun = saturatedInt(value);
    }
    return o;  // within the ranges that lbfgsb::Options::validate() asks for
}

std::vector<lbfgsb::Bound> solverBounds(const std::optional<Bounds>& bounds) {
    std::vector<lbfgsb::Bound> out;
    if (bounds)
        for (const auto& [lower, upper] : *bounds) out.push_back({lower, upper});
    return out;
}

}  // namespace

ScipyLBFGSB::ScipyLBFGSB(OptimizerArguments arguments)
    : OptimizerBase(std::move(arguments), classOptions()) {}

const OptionSchema& ScipyLBFGSB::optionSchema() {
    static const OptionSchema schema = [] {
        OptionSchema out;
        for (OptionRule rule : solverRules()) {
            // maxiter and maxfun are the contract's keywords, which setup() copies into the options.
            if (rule.name == "maxiter")
                rule = maxiterRule(OptionRange::atLeast(1).atMost(std::numeric_limits<int>::max()));
            else if (rule.name == "maxfun")
                rule = maxfunRule(OptionRange::atLeast(1).atMost(kMaxFunctionEvaluations));
            else if (rule.name == "m")
                rule.range = rule.range.atMost(kMaxCorrections);
            out.rules.push_back(std::move(rule));
        }
        out.rules.push_back(callbackRule());
        return out;
    }();
    return schema;
}

const Options& ScipyLBFGSB::classOptions() {
    // scipy.optimize.minimize's defaults for method "L-BFGS-B".
    static const Options defaults{{"m", 10}, {"factr", 1e7}, {"pgtol", 1e-5}, {"eps", 1e-8}};
    return defaults;
}

void ScipyLBFGSB::setup() {
    options.insert_or_assign("maxiter", maxiter);
    options.insert_or_assign("maxfun", maxfun);
    (void)solverOptions(options);  // refuse bad options at construction, not at the first run
}

void ScipyLBFGSB::validate() {
    (void)solverOptions(options);
}

std::shared_ptr<const OptimizerResult> ScipyLBFGSB::optimize() {
    return optimizeTyped();
}

std::shared_ptr<const ScipyLBFGSBResult> ScipyLBFGSB::optimizeTyped() {
    const lbfgsb::Options settings = solverOptions(options);
    // Reads the objective and its extra arguments from the instance at every call.
    const auto objective = [this](std::span<const double> x) { return objective_function(x, args); };
    lbfgsb::Result run = lbfgsb::minimize(objective, x0, solverBounds(bounds), settings);

    auto result = std::make_shared<ScipyLBFGSBResult>();
    result->x = std::move(run.x);
    result->y = run.fun;
    result->nit = run.nit;
    result->nfev = run.nfev;
    result->status = run.status;
    result->success = run.success;
    result->message = std::move(run.message);
    return result;
}

}  // namespace vorla::models::optimize
