#pragma once
// A symbolic expression over named real variables: the value type of the symbolic-algebra
// facility. The computer-algebra engine behind it stays private to vorla/symbolic.
//
// Thread safety: every operation on an Expression, copying and destroying included, takes one
// process-wide lock, so expressions may be created, shared and dropped in any thread. Compiled
// numeric functions (numeric_function.h) hold no symbolic state and run without that lock.
//
// Errors: every function of the facility fails only with the system's error kinds
// (vorla/core/errors.h); what the computer-algebra engine or the standard library throw below
// it is translated, evaluation failures to vorla::TypeError and the others to vorla::ValueError
// unless stated otherwise.

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::symbolic {

namespace detail {
struct ExpressionAccess;
}

/// An immutable symbolic expression. Symbols are identified by name: a symbol of a given name is
/// the same symbol wherever and whenever it is made (by parse(), symbol() or a solve).
class Expression {
public:
    /// The number 0.
    Expression() noexcept;
    Expression(const Expression& other);
    Expression(Expression&& other) noexcept;
    Expression& operator=(const Expression& other);
    Expression& operator=(Expression&& other) noexcept;
    ~Expression();

    /// Deterministic infix text: the same on every run and machine, whatever the order in which
    /// symbols were made. Terms of a sum are ordered by their text without the numeric
    /// coefficient (the constant term last); factors of a product by their text. Powers print
    /// as "^", x^(1/2) as "sqrt(x)", negative powers as a division; floating-point numbers print
    /// as the shortest text that reads back to the same double ("0.009", "2.0"); the constant
    /// pi prints "pi", e prints "E" and the imaginary unit "sqrt(-1)". An implicit solution (see solve.h) prints as
    /// "root_of(<function of x>, x)". The text parses back to the same expression (root_of
    /// excepted).
    std::string str() const;

    /// Names of the free symbols, each once, sorted by name (byte order of the UTF-8 text).
    /// The bound variable of an implicit solution is not free.
    std::vector<std::string> freeSymbols() const;

    /// True when a free symbol of this name occurs in the expression.
    bool has(std::string_view name) const;

    /// True when the expression holds an implicit solution (a root_of node), i.e. part of it is
    /// found numerically when evaluated.
    bool hasImplicitRoot() const;

    /// Structural equality after the engine's automatic simplification: x + x equals 2*x, but
    /// (x + 1)^2 does not equal x^2 + 2*x + 1.
    bool isEqual(const Expression& other) const;

    /// The expression with each named symbol replaced by its number. Names that do not occur are
    /// ignored. Numbers meeting in a power or a function are computed in double precision as
    /// they meet. Throws vorla::TypeError when a value that occurs is not finite (NaN,
    /// infinity), when the substitution produces a pole such as a division by zero or log(0), or
    /// a number beyond the doubles: such an expression has no real value.
    Expression subs(const std::map<std::string, double>& values) const;

    /// The expression with each named symbol replaced by an expression (all at once, not one
    /// after the other). Throws vorla::ZeroDivisionError when the result has a pole.
    Expression subs(const std::map<std::string, Expression>& replacements) const;

    /// evaluate() without values.
    double toDouble() const;

    /// The value at `values` (by name; names that do not occur are ignored), computed in
    /// double precision by the compiled evaluator (numeric_function.h), never in exact
    /// arithmetic: the time and memory it takes do not depend on the size of the numbers.
    /// An underflow gives its rounded value (0.0); 0^0 is 1. Throws vorla::TypeError whose
    /// message says why when there is no real value: a free symbol has no value, a value
    /// is not finite, a division by zero or a pole is met anywhere (1/(x - 1) at 1, log(0)),
    /// the value or a step on the way is not real (log(-1), sqrt(-4), asin(2)), the value
    /// is too large for a double, or an implicit solution has no real root.
    double evaluate(const std::map<std::string, double>& values) const;

private:
    friend struct detail::ExpressionAccess;
    struct Impl;
    explicit Expression(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;  // null stands for the number 0 (also after a move)
};

/// The plain symbol of this name (no assumptions attached). Throws vorla::ValueError for an
/// empty name.
Expression symbol(std::string_view name);

/// A floating-point number. Throws vorla::ValueError for NaN or an infinity.
Expression number(double value);

/// An exact integer.
Expression integer(long long value);

// Arithmetic. Numbers combine at once, exact ones exactly; a division by zero is a
// vorla::ZeroDivisionError.

Expression operator+(const Expression& a, const Expression& b);
Expression operator-(const Expression& a, const Expression& b);
Expression operator*(const Expression& a, const Expression& b);
/// Throws vorla::ZeroDivisionError when `b` is zero.
Expression operator/(const Expression& a, const Expression& b);
Expression operator-(const Expression& a);

/// Writes str().
std::ostream& operator<<(std::ostream& os, const Expression& e);

}  // namespace vorla::symbolic
