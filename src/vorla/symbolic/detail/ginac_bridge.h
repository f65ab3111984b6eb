#pragma once
// Internal to vorla/symbolic: the only header that includes GiNaC. It holds the process-wide
// lock, the symbol registry, the functions the facility adds to GiNaC (log10, sign, the kept
// power and the implicit root), and the conversions between Expression and GiNaC::ex and
// between numbers and doubles.
//
// GiNaC is not thread-safe: reference counts are plain integers and small numbers and
// constants are shared flyweights, so even copying an ex races with another thread. Every
// piece of code that touches a GiNaC object must hold GinacLock.

#include <cln/float.h>  // cln::floating_point_overflow_exception, of double-float arithmetic
#include <ginac/ginac.h>

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vorla/symbolic/expression.h"

namespace vorla::symbolic {

struct Expression::Impl {
    GiNaC::ex ex;
};

namespace detail {

/// The one lock around GiNaC. Recursive, because facility functions call one another.
std::recursive_mutex& ginacMutex();

class GinacLock {
public:
    GinacLock() : lock_(ginacMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

/// The registered symbol of this name, made on first use and kept for the life of the
/// process, so that every symbol of one name is the same GiNaC object. Caller holds GinacLock.
const GiNaC::symbol& namedSymbol(std::string_view name);

/// The registered symbol of this name, or nullptr when no such symbol was ever made (then no
/// expression can hold it). Caller holds GinacLock.
const GiNaC::symbol* findNamedSymbol(std::string_view name);

struct ExpressionAccess {
    /// The ex of `e` (0 for a moved-from expression). Caller holds GinacLock.
    static const GiNaC::ex& get(const Expression& e);
    /// Wraps `ex`. Caller holds GinacLock.
    static Expression wrap(const GiNaC::ex& ex);
};

inline const GiNaC::ex& exOf(const Expression& e) {
    return ExpressionAccess::get(e);
}
inline Expression wrap(const GiNaC::ex& ex) {
    return ExpressionAccess::wrap(ex);
}

// Decimal logarithm, which GiNaC lacks; evaluates like log(x)/log(10) but stays one node so
// that it prints, inverts and compiles as log10.
DECLARE_FUNCTION_1P(log10)

// The sign of a real number: -1, 0 or 1 (GiNaC's csgn prints under another name). The real
// odd root of y is sign(y)*abs(y)^(1/n).
DECLARE_FUNCTION_1P(sign)

// The absolute value of a real number; it prints as abs. GiNaC's own abs reasons over the
// complex numbers: abs(x)^2 becomes x*conjugate(x), abs(exp(x)) exp(real_part(x)), and a power of
// it raises the numbers inside its argument to that power. None of these can be printed, read
// back or compiled, and every variable here is real.
DECLARE_FUNCTION_1P(real_abs)

// kept_power(b, p): the power b^p, kept as written. GiNaC simplifies a power by raising the
// numbers inside its base ((2*x)^n is 2^n*x^n, (2*x + 4)^n is 2^n*(x + 2)^n), also inside a
// product it is a factor of; where that number would be beyond the doubles the power is this
// node instead, which prints, compiles, inverts and substitutes as the power it stands for.
DECLARE_FUNCTION_2P(kept_power)

// root_of(g, t): the real root in t of g(t) = 0, where t is a bound symbol private to this
// node. It stands for a solution that could not be written in closed form; numeric evaluation
// finds the root as described in root_finder.h.
DECLARE_FUNCTION_2P(root_of)

bool isLog10(const GiNaC::ex& e);
bool isKeptPower(const GiNaC::ex& e);
bool isRootOf(const GiNaC::ex& e);

/// The free symbols of `e` (bound variables of root_of nodes excluded).
std::set<GiNaC::ex, GiNaC::ex_is_less> freeSymbolSet(const GiNaC::ex& e);

/// Sorted, unique names of the free symbols of `e`.
std::vector<std::string> freeSymbolNames(const GiNaC::ex& e);

/// True when `e` holds a root_of node.
bool containsRootOf(const GiNaC::ex& e);

/// `value` as a GiNaC number of the same value, a double-float of CLN (a long float for
/// subnormals, which CLN's double-floats lack). `value` must be finite. Arithmetic on such
/// numbers rounds as doubles do; an overflow throws cln::floating_point_overflow_exception.
GiNaC::numeric toNumeric(double value);

/// The double nearest to the real number `n`: ±inf beyond the range (where CLN throws),
/// subnormal results included (where CLN flushes them to zero).
double toDouble(const GiNaC::numeric& n);

}  // namespace detail
}  // namespace vorla::symbolic
