#include "vorla/database/model_variables_over_data.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vorla/core/number_text.h"
#include "vorla/database/quoting.h"
#include "vorla/io/compiled_tables.h"

namespace vorla {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The slope dy/dx of `f` at x, whose value there is y: a central difference over ±`fraction` of
// x (±`fraction` at 0), one-sided where one side is outside f's domain, NaN where both are.
double differenceAt(const symbolic::NumericFunction& f, double x, double y, double fraction) {
    const double step = x == 0.0 ? fraction : std::fabs(x) * fraction;
    const double lo = x - step, hi = x + step;
    const double flo = f.evaluate({&lo, 1}), fhi = f.evaluate({&hi, 1});
    if (std::isfinite(flo) && std::isfinite(fhi)) return (fhi - flo) / (hi - lo);
    if (std::isfinite(fhi)) return (fhi - y) / (hi - x);
    if (std::isfinite(flo)) return (y - flo) / (x - lo);
    return std::numeric_limits<double>::quiet_NaN();
}

// |dy/dx| over the smallest of the steps 2^-20, 2^-10 and 2^-4 of x over which f changes beyond
// its rounding: 0 where it changes over none (a constant stretch), NaN where x has no neighbour
// in f's domain. It only scales the rounding allowance, so its own error (a few parts in a
// million at the first step, more at the larger ones) does not matter.
double slopeAt(const symbolic::NumericFunction& f, double x, double y) {
    double slope = 0.0;
    for (const double fraction : {0x1p-20, 0x1p-10, 0x1p-4}) {
        slope = std::fabs(differenceAt(f, x, y, fraction));
        if (slope != 0.0) break;
    }
    return slope;
}

enum class Return { Back, LostToRounding, Elsewhere };

// Whether `back`, the inverse of the model variable y = f(x), gives x back within the bound of
// the header, `largest` being the largest magnitude in x's column; the slope is only looked at for
// the few values that miss by more than kBackRelative. A miss beyond the bound that the rounding
// of y explains is LostToRounding: the transform is one to one, but too flat there to keep x.
Return comesBack(double x, double y, double back, double largest, const symbolic::NumericFunction& f) {
    const double miss = std::fabs(back - x);
    const double relative = kBackRelative * std::fabs(x);
    if (miss <= relative) return Return::Back;
    if (!std::isfinite(miss)) return Return::Elsewhere;
    const double slope = slopeAt(f, x, y);
    if (!(slope > 0.0)) return Return::Elsewhere;  // constant there, or an isolated point of the domain
    const double rounding = kBackRoundings * kEpsilon * std::fabs(y) / slope;
    // A column of zeros has nothing to lose.
    const double most = largest > 0.0 ? kBackMost * largest : rounding;
    if (miss <= relative + std::min(most, rounding)) return Return::Back;
    return miss <= rounding ? Return::LostToRounding : Return::Elsewhere;
}

// The largest magnitude of the values of a column, missing ones left out.
double largestMagnitude(std::span<const double> x) {
    double largest = 0.0;
    for (const double v : x)
        if (std::fabs(v) > largest) largest = std::fabs(v);  // NaN compares false
    return largest;
}

// `f` over whole columns: its parameters by name from `columns`.
std::vector<double> evaluated(const symbolic::NumericFunction& f,
                              const std::map<std::string, std::span<const double>, std::less<>>& columns,
                              std::size_t rows) {
    std::vector<std::span<const double>> arguments;
    arguments.reserve(f.parameters().size());
    for (const std::string& name : f.parameters()) arguments.push_back(columns.at(name));
    std::vector<double> out(rows);
    if (arguments.empty()) {
        std::fill(out.begin(), out.end(), f.evaluate({}));
    } else {
        f.evaluateColumns(arguments, out);
    }
    return out;
}

// The inverse table, solved as a prediction solves it. The rules of the file refused a model
// variable that cannot be solved for its key; a failure of the whole solve is refused alike.
std::shared_ptr<const detail::CompiledTable> inverseTable(const DatabaseIO& db) {
    try {
        return detail::compiledXY(db);
    } catch (const std::exception& e) {
        failValidation("database.kovra.inputs",
                       std::string("the model variables cannot be solved for the column keys: ") + e.what());
    }
}

}  // namespace

// One pass of the compiled evaluators that DatabaseIO::df_kovra, Ys and Xs use: every column to
// its model variable (the i-th over the i-th column key alone, as the rules of the file require),
// then all of them back, then one comparison per value.
void checkModelVariablesOverData(const DatabaseIO& db) {
    if (db.data.empty() || db.kovra.inputs.empty()) return;
    const std::vector<std::string> keys = db.keys();
    const auto inverse = inverseTable(db);  // first: it builds the forward table, refused alike
    const auto forward = detail::compiledYX(db);
    const DataFrame values = db.df();
    const std::size_t rows = values.rows();

    std::map<std::string, std::span<const double>, std::less<>> byKey, bySymbol;
    for (const std::string& key : keys) byKey.emplace(key, values.column(key));
    std::vector<std::vector<double>> model(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        model[i] = evaluated(forward->functions[i], byKey, rows);
        bySymbol.emplace("Y" + std::to_string(i + 1), model[i]);
    }

    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        const std::string& text = db.kovra.inputs[i];
        const std::span<const double> x = byKey.at(key);
        const std::vector<double>& y = model[i];
        const std::vector<double> xBack = evaluated(inverse->functions[i], bySymbol, rows);
        const double largest = largestMagnitude(x);
        for (std::size_t r = 0; r < rows; ++r) {
            if (std::isnan(x[r])) continue;  // a missing value
            const bool finite = std::isfinite(y[r]);
            const Return back =
                finite ? comesBack(x[r], y[r], xBack[r], largest, forward->functions[i]) : Return::Elsewhere;
            if (back == Return::Back) continue;
            const std::string path = indexPath("database.kovra.inputs", i);
            const std::string row = "row " + std::to_string(r);
            const std::string value = key + " = " + shortestText(x[r]);
            // Worded as the refusal of an infinite normal score, which names the same three things.
            if (!finite) {
                failValidation(path,
                               row + " of the data holds " + value + ", whose model variable " +
                                   quotedExpression(text) + " is " + shortestText(y[r]) +
                                   "; a model variable must be a finite number at every value of its column");
            }
            failValidation(
                path, quotedExpression(text) + " does not give " + key + " back: " + row + " holds " + value +
                          ", which comes back as " + shortestText(xBack[r]) +
                          (back == Return::LostToRounding
                               ? "; the transform is too flat there to keep the value through rounding"
                               : "; the transform is not one-to-one over the data"));
        }
    }
}

}  // namespace vorla
