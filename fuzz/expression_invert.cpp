// Solving an expression for one of its symbols: the first line of the input holds values, the
// second the text f; it is solved for its first free symbol x (by name), f(x) = Y.
//
// Checks: invert() fails only with a ValueError; a solution holds neither x nor anything but
// f's other symbols and Y; at the values it evaluates (the compiled evaluator must agree) to a
// point where f gives back f(x0), unless f is too sensitive there for the residual to mean
// anything (to a change of x, or where the rounding of its own evaluation reaches a pole), or
// the solution's own rounding reaches as far as x0, or the failure goes
// away when the other symbols move a little (a closed form holds for their general values,
// not at every particular one).

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "expression_input.h"
#include "vorla/core/errors.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace {

using vorla::fuzz::fault;
using namespace vorla::symbolic;

constexpr const char* kTarget = "Y_fuzz";
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::optional<double> evaluated(const Expression& e, const std::map<std::string, double>& values) {
    try {
        return e.evaluate(values);
    } catch (const vorla::TypeError&) {
        return std::nullopt;
    }
}

/// A bound on the rounding error of f's value at `values` (inputs taken as exact).
double roundingOf(const Expression& f, const std::map<std::string, double>& values) {
    const std::vector<std::string> names = f.freeSymbols();
    std::vector<double> row;
    for (const std::string& name : names) row.push_back(values.at(name));
    return NumericFunction(f, names).evaluateWithErrorBound(row).error;
}

/// Whether f at the solution gives f(x0) back, where that can be judged: true when it does,
/// when f or the solution has no value, or when f is so sensitive at the solution that
/// rounding explains the residual (also where the rounding of f's evaluation there reaches a
/// pole). `what` says what failed.
bool givesBack(const Expression& f, const Expression& solution, const std::string& x,
               std::map<std::string, double> values, std::string& what) {
    const std::optional<double> y0 = evaluated(f, values);
    if (!y0) return true;
    values[kTarget] = *y0;
    const std::optional<double> x1 = evaluated(solution, values);
    const std::vector<std::string> parameters = solution.freeSymbols();
    std::vector<double> row;
    for (const std::string& name : parameters) row.push_back(values.at(name));
    const NumericFunction compiledSolution(solution, parameters);
    const double compiled = compiledSolution.evaluate(row);
    if (x1 && compiled != *x1) fault(solution.str() + ": evaluate and the compiled evaluator disagree");
    if (!x1) return true;
    // The solution's own rounding may reach as far as x0: a closed form whose terms of 1e267
    // cancel at these values is noise there, though right as a formula.
    if (!(compiledSolution.evaluateWithErrorBound(row).error < std::fabs(*x1 - values.at(x)))) return true;

    values[x] = *x1;
    const std::optional<double> y1 = evaluated(f, values);
    if (!y1) return true;  // rounding may put x1 just outside f's domain
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(*y0));
    if (std::fabs(*y1 - *y0) <= tolerance) return true;
    // Within the rounding of its own evaluation, f at x1 may meet a pole: 1/(9^99 + E + x) at
    // x = -9^99 divides by rounding noise (E is lost next to 9^99), so no double near the root
    // shows f(x0), though the root is right to the last bit.
    if (!std::isfinite(roundingOf(f, values))) return true;
    // f near x1: 1e-9 relative away, and the doubles next to x1 (a pole may sit within the
    // rounding of x1 itself, f going through every value between two doubles).
    std::vector<double> nearbyPoints = {*x1 + 1e-9 * std::max(std::fabs(*x1), 1e-300),
                                        *x1 - 1e-9 * std::max(std::fabs(*x1), 1e-300)};
    for (const double direction : {kInfinity, -kInfinity}) {
        double t = *x1;
        for (int k = 0; k < 4; ++k) nearbyPoints.push_back(t = std::nextafter(t, direction));
    }
    for (const double t : nearbyPoints) {
        values[x] = t;
        const std::optional<double> nearby = evaluated(f, values);
        if (!nearby || std::fabs(*nearby - *y1) > tolerance) return true;  // too sensitive to judge
    }
    what = "f(" + solution.str() + ") is not f(x0): " + std::to_string(*y1) + " against " + std::to_string(*y0);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vorla::fuzz::kMaxInput) return 0;
    const vorla::fuzz::ExpressionInput in = vorla::fuzz::readInput(data, size);
    if (in.lines.empty()) return 0;
    Expression f;
    try {
        f = parse(in.lines[0]);
    } catch (const vorla::ValueError&) {
        return 0;
    }
    const std::vector<std::string> names = f.freeSymbols();
    if (names.empty() || std::find(names.begin(), names.end(), kTarget) != names.end()) return 0;
    const std::string& x = names.front();

    Expression solution;
    try {
        solution = invert(f, x, symbol(kTarget));
    } catch (const vorla::ValueError&) {
        return 0;
    }
    if (solution.has(x)) fault("the solution for " + x + " holds it: " + solution.str());
    for (const std::string& name : solution.freeSymbols())
        if (name != kTarget && std::find(names.begin(), names.end(), name) == names.end())
            fault("the solution holds a symbol from nowhere: " + solution.str());

    std::map<std::string, double> values = vorla::fuzz::valuesFor(names, in.numbers);
    std::string what;
    if (givesBack(f, solution, x, values, what)) return 0;
    // A closed form holds for general values of the other symbols; at particular ones a root
    // of its numerator may meet a pole ((c - d)/x - 3x at c = d). Only a failure that stays
    // when they move a little is a fault.
    double shift = 0.0;
    for (auto& [name, value] : values) {
        if (name == x) continue;
        shift += 0.01;  // each by another amount, so that equal values part
        value = value == 0.0 ? shift : value * (1 + shift);
    }
    std::string again;
    if (!givesBack(f, solution, x, values, again)) fault(what);
    return 0;
}
