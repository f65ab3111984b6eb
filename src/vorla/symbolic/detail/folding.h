#pragma once
// Internal to vorla/symbolic: arithmetic on numbers while expressions are built (parsing,
// substitution, solving), bounded so that no number outgrows what a double can hold.
//
// Left to itself GiNaC computes powers of exact numbers digit by digit (9^9^9^9 would take
// gigabytes) and evaluates functions of floating-point numbers in its own long floats, whose
// wide exponent range turns an overflow into a silently wrong value (exp(1e300) comes out as
// 1.0). Every power and every function call of the facility is built here instead.

#include <stdexcept>
#include <string_view>

#include "vorla/symbolic/detail/functions.h"
#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

/// A number beyond the range of a double where an expression is built.
class OutOfRange : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

/// An operation without any value: zero to an imaginary power.
class NoValue : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

/// a + b, a - b and a * b, as GiNaC's operators make them, but without losing memory where the
/// automatic simplification throws (a number beyond the doubles met while a number multiplies
/// out over a sum, as in 1e300*(x + 1e300)): GiNaC's operators allocate the new node before
/// simplifying it and lose it when that throws; these build it on the stack. May throw what the
/// simplification throws (cln::floating_point_overflow_exception). times() takes the content
/// out of a sum with a floating-point coefficient among its factors (withoutContent()), unless
/// the other factor is a number, which multiplies out over the sum. Caller holds GinacLock.
GiNaC::ex plus(const GiNaC::ex& a, const GiNaC::ex& b);
GiNaC::ex minus(const GiNaC::ex& a, const GiNaC::ex& b);
GiNaC::ex times(const GiNaC::ex& a, const GiNaC::ex& b);

/// `e`, a factor of a product or the base of a whole power, with the content of a sum holding
/// a floating-point number taken out and multiplied into `content` (x/3 + 0.1*z gives
/// x + 0.30000000000000004*z and 1/3), so that GiNaC's own choice, which follows its term order,
/// has nothing left to take. `e` itself where there is none. times() and safePow() apply it.
GiNaC::ex withoutContent(const GiNaC::ex& e, GiNaC::numeric& content);

/// base^exponent as GiNaC makes it, without losing memory where that throws (see plus()).
GiNaC::ex rawPow(const GiNaC::ex& base, const GiNaC::ex& exponent);

/// base^exponent. 0^0 is 1 (the convention of computer algebra; the compiled evaluator's
/// pow(0, 0) is 1 as well); zero to a power with a negative real part throws GiNaC::pole_error
/// and to an imaginary power NoValue. For two numbers, a power whose magnitude exceeds the
/// doubles throws OutOfRange before anything is computed, one whose exact value would take
/// thousands of digits is computed in floating point, and one below 2^-1100 is 0.0. A power
/// whose automatic simplification would raise numbers inside its base beyond those bounds
/// ((2*x)^(10^9), (2*x + 4)^(10^14)) is a kept_power (ginac_bridge.h). A sum with a
/// floating-point coefficient under a whole power gives up its content (withoutContent()).
/// Caller holds GinacLock.
GiNaC::ex safePow(const GiNaC::ex& base, const GiNaC::ex& exponent);

/// a / b by safePow.
GiNaC::ex safeDivide(const GiNaC::ex& a, const GiNaC::ex& b);

/// The call f(arg). A real number as argument is evaluated in double precision: a
/// floating-point argument gives the resulting number, an exact one keeps its symbolic form
/// (exp(2)) but must have a finite value too. Throws GiNaC::pole_error at a pole (log(0),
/// atanh(1)) and OutOfRange where the value exceeds the doubles (exp(1000)). Caller holds
/// GinacLock.
GiNaC::ex callFunction(const FunctionInfo& f, const GiNaC::ex& arg);

/// callFunction of the function of this name, which must exist.
GiNaC::ex callFunction(std::string_view name, const GiNaC::ex& arg);

/// True for a number whose real or imaginary part exceeds the largest double.
bool beyondDoubles(const GiNaC::ex& e);

/// `e`, with any exact number GiNaC made at its top (its value, coefficients, an exponent) whose
/// numerator or denominator is beyond the doubles rounded to a double: such a number has no
/// text that reads back (2^1023*x/3^700 has a coefficient of 2000 bits). Throws OutOfRange for
/// one whose value is beyond the doubles. Applied to every node the parser builds. Caller
/// holds GinacLock.
GiNaC::ex withReadableNumbers(const GiNaC::ex& e);

/// A node the parser has built, as it keeps it: OutOfRange ("the value is too large for a
/// double") for a number beyond the doubles, else withReadableNumbers(e). Caller holds GinacLock.
GiNaC::ex fitted(const GiNaC::ex& e);

/// `n`, or the double nearest to it where its numerator or denominator is beyond the doubles
/// (see withReadableNumbers()). Throws OutOfRange where that double is infinite.
GiNaC::numeric readableNumber(const GiNaC::numeric& n);

/// `e` with symbols replaced per `replacements`, all at once, rebuilt bottom-up with safePow
/// and callFunction (GiNaC's own subs leaks the power it builds when that power has a pole,
/// and folds numbers without bounds). Bound symbols of root_of nodes are never replaced. May
/// throw GiNaC::pole_error, OutOfRange and NoValue. Caller holds GinacLock.
GiNaC::ex substitute(const GiNaC::ex& e, const GiNaC::exmap& replacements);

}  // namespace vorla::symbolic::detail
