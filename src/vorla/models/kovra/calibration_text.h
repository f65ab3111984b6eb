#pragma once
// The texts of a calibration of z: the framed block that it prints before each variable's
// optimization and the result line after it (when the setting `verbose` is on), and the message
// of a column that cannot be calibrated.

#include <span>
#include <string>
#include <string_view>

#include "vorla/core/value.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla::models::kovra_detail {

/// The number of characters (Unicode code points) of UTF-8 text; invalid bytes count one each.
std::size_t characterCount(std::string_view text) noexcept;

/// A number as Python's repr prints a float: the shortest text that reads back to the same
/// double, in fixed notation for decimal exponents from -4 to 15 (with ".0" when whole, e.g.
/// "0.5", "-100000.0", "10000000.0") and in scientific notation otherwise ("1e-07", "1e+16");
/// "nan", "inf", "-inf".
std::string pythonFloatText(double value);

/// A value in the plain text form that the options line uses, as Python's str() prints it: a
/// text without quotes; integers in decimal (1000); floats as pythonFloatText; true/false/null
/// as True/False/None; a list as "[a, b]" and a map as "{'k': v}", with texts inside them
/// quoted as Python's repr quotes them (['a']).
std::string pythonText(const Value& value);

/// Removes the common leading white space of the lines after the first, strips the first line's
/// leading white space and drops empty lines at the end and then at the start, after expanding
/// tabs to 8-column stops (the dedent of the block text, line breaks "\n").
std::string dedentBlock(std::string_view text);

/// The calibration block of column `col` as printed (without the final line break): two rules of
/// 91 + L characters "=" (L = characterCount(col)) around the title line, then the method, the
/// start value [0.43], the bounds [[0.01 1.  ]], the objective at the start with four decimals
/// and the options as "key=value" items joined by ", " (empty without options).
std::string calibrationBlock(std::string_view col, std::string_view method, double f0,
                             const optimize::Options& options);

/// "Optimized z-value = <z> for <col>, objective = <y>, statistic = <s>, p = <p>, took <t>
/// seconds." and a line break, every number with four decimals (the print adds one more).
std::string resultLine(std::string_view col, double z, double objective, double statistic, double pvalue,
                       double seconds);

/// The message of a start check that failed for column `col`, whose present values, sorted,
/// are `sorted`, at the start value `z` with the fit's SL band `tolerance`: "Initial guess is not
/// a valid Johnson distribution for <col>", followed where the values show why by ": " and the
/// reason: too few values (how many there are, and that at least two different ones are
/// needed), all of them equal, or the step of the fit that failed: four percentiles that are not
/// all different (with the column's different values when there are at most three), or the
/// family that D = mn/p² and the tolerance band chose and the condition of that family that
/// failed (for SL, m/p > 1, with the tolerance below which the fit takes another family).
std::string startCheckFailure(std::string_view col, std::span<const double> sorted, double z,
                              double tolerance);

}  // namespace vorla::models::kovra_detail
