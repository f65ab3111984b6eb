#pragma once
// Compiled numeric evaluation of an expression over numbers and arrays of numbers.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vorla/core/scalar_or_array.h"
#include "vorla/symbolic/expression.h"

namespace vorla::symbolic {

namespace detail {
class Program;
}

/// A value with a bound on the error that rounding may have put into it.
struct BoundedValue {
    double value;
    double error;  ///< where it is not below |value|, even the sign of the value may be rounding noise
};

/// An expression compiled into a function of named parameters, evaluated element by element
/// in double precision. It holds no symbolic state: calls take no lock, and one object may be
/// called from several threads at once. Copies share the compiled program.
///
/// Numbers follow IEEE arithmetic: NaN in gives NaN out (also for x^0 and 1^x), values outside
/// a function's domain give NaN (log(-1), sqrt(-1), asin(2)), log(0) gives -inf, x/0 gives
/// ±inf, an overflow ±inf and an underflow its rounded value; 0^0 is 1, as in
/// Expression::evaluate, which runs this evaluator. Nothing throws but the system's errors.
/// An implicit solution (root_of) is solved per element; NaN where no root is found.
class NumericFunction {
public:
    /// Compiles `e` with `parameters` as the names of its inputs, in order. Names that do not
    /// occur in `e` are allowed. Throws vorla::KeyError carrying the name of a free symbol of
    /// `e` that is not a parameter, vorla::ValueError for a parameter listed twice.
    NumericFunction(const Expression& e, std::vector<std::string> parameters);

    const std::vector<std::string>& parameters() const { return parameters_; }

    /// Calls the function with each parameter bound by name. Entries whose name is not a
    /// parameter are ignored. All numbers give a number; any array gives an array of its
    /// length, numbers being repeated for every element. An expression without free symbols
    /// gives its constant. Throws vorla::KeyError carrying the name of a parameter that is not
    /// given, vorla::ValueError when arrays differ in length.
    ScalarOrArray operator()(const std::map<std::string, ScalarOrArray>& arguments) const;

    /// The same with the arguments given in the order of parameters(). Throws
    /// vorla::ValueError when their number differs from that of the parameters.
    ScalarOrArray operator()(std::span<const ScalarOrArray> arguments) const;

    /// One element: `values` in the order of parameters().
    double evaluate(std::span<const double> values) const;

    /// The same, with a first-order bound on the rounding error of the value: each operation
    /// rounds by at most half a unit in the last place, each library function by two units,
    /// and the errors carry through the slopes of the operations (an infinite bound where they
    /// reach a pole or the edge of a domain, such as a division by terms that cancel to within
    /// their own error). The inputs and
    /// the expression's own numbers count as exact.
    BoundedValue evaluateWithErrorBound(std::span<const double> values) const;

    /// Whole data columns: columns[k] holds the values of parameter k; each column and `out`
    /// have the same length (checked; vorla::ValueError otherwise). Without parameters every
    /// element of `out` is the constant.
    void evaluateColumns(std::span<const std::span<const double>> columns, std::span<double> out) const;
    /// The same into a new array of the columns' length (one element without parameters).
    std::vector<double> evaluateColumns(std::span<const std::span<const double>> columns) const;

private:
    std::vector<std::string> parameters_;
    std::shared_ptr<const detail::Program> program_;
};

/// NumericFunction(e, parameters).
NumericFunction compile(const Expression& e, std::vector<std::string> parameters);

}  // namespace vorla::symbolic
