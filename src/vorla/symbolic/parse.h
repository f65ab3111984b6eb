#pragma once
// Reading expression texts (the grammar is documented for users in docs/expressions.md).

#include <string>
#include <string_view>
#include <vector>

#include "vorla/symbolic/expression.h"

namespace vorla::symbolic {

/// Parses `text` into an expression.
///
/// Names: a name listed in `declared` is always the plain symbol of that name, even where the
/// facility knows it as a function or constant (E, pi, log, gamma, ...); calling it, as in
/// "gamma(2)", is an error. Other names: followed by "(" they call one of the known functions
/// (log, ln, log10, exp, sqrt, abs, Abs, sign, sin, cos, tan, asin, acos, atan, sinh, cosh,
/// tanh, asinh, acosh, atanh; log(x, b) is the logarithm to base b); "pi" and "E" are the
/// constants; every other name, and a function name that is not called, is a plain symbol.
///
/// Operators: + - * / and powers with ^ or ** (right-associative, binding tighter than a
/// unary sign: -x^2 is -(x^2), 2^-1 is 1/2). Integer literals are exact; literals with a
/// decimal point or an exponent (1e-3, .5, 2.) are doubles.
///
/// Operations on numbers alone are carried out while reading, exact ones exactly, functions of
/// floating-point numbers in double precision; each such constant must be a finite double.
/// Reading takes time and memory in proportion to the text, whatever the numbers.
///
/// Throws vorla::ValueError for a text that cannot be read, with a message of the form
/// "invalid expression '<text>' at position <n>: <what>", n counting characters from 1; also
/// for a constant with no finite value such as "1/0" or "log(0)", and for one beyond the
/// doubles such as "9^9^9^9", "exp(1000)" or a whole number of 400 digits.
Expression parse(std::string_view text, const std::vector<std::string>& declared = {});

/// Whether the parser reads `name` as something else than the plain symbol of that name when it
/// is not declared: a constant (pi, E) or a function (log, exp, ...). Declaring any other name
/// changes nothing, so a caller whose variables are many (every column key of a database) need
/// declare only the names for which this is true.
bool isKnownName(std::string_view name);

}  // namespace vorla::symbolic
