#include "vorla/symbolic/detail/folding.h"

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "vorla/symbolic/detail/program.h"

namespace vorla::symbolic::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// log2 of the magnitudes a power of two numbers may have: DBL_MAX is just below 2^1024, and
// below 2^-1100 a number is zero as a double whatever its rounding.
constexpr double kLog2Largest = 1024.0;
constexpr double kLog2Smallest = -1100.0;
// An exact power is computed exactly while its numerator and denominator together need at
// most this many bits (2^60 stays the integer it is); beyond, in floating point.
constexpr double kMaxExactBits = 4096.0;
// Whole numbers of a text are doubles: below 2^1024.
constexpr int kMaxWholeBits = 1024;

bool isOne(const GiNaC::numeric& n) {
    return n.is_rational() && GiNaC::abs(n).is_equal(1);
}

/// log2 |n| within about a bit, for any number; -inf for zero.
double log2Abs(const GiNaC::numeric& n) {
    if (n.is_zero()) return -kInf;
    if (!n.is_real()) return std::max(log2Abs(n.real()), log2Abs(n.imag())) + 0.5;
    const double d = toDouble(n);
    if (std::isnormal(d)) return std::log2(std::fabs(d));
    if (n.is_rational())
        return static_cast<double>(n.numer().int_length()) - static_cast<double>(n.denom().int_length());
    // A long float beyond the doubles: its logarithm is an ordinary number.
    return toDouble(GiNaC::log(GiNaC::abs(n)).real()) / std::numbers::ln2;
}

/// log2 |b^p| for the principal value, approximately; NaN where it cannot tell (|b| = 1 to an
/// exponent beyond the doubles).
double log2Power(const GiNaC::numeric& b, const GiNaC::numeric& p) {
    double m = toDouble(p.real()) * log2Abs(b);
    if (!p.imag().is_zero()) {
        const double arg = std::atan2(toDouble(b.imag()), toDouble(b.real()));
        m -= toDouble(p.imag()) * arg / std::numbers::ln2;
    }
    return m;
}

/// Bits of the exact value of b^p for rational b and p. GiNaC writes b^(n + r), 0 < r < 1, as
/// b^n*b^r: the whole part of the exponent makes the digits, the fraction stays a root.
double exactBits(const GiNaC::numeric& b, const GiNaC::numeric& p) {
    const double bits = static_cast<double>(b.numer().int_length() + b.denom().int_length());
    const double whole = std::floor(std::fabs(toDouble(p)));
    return bits * (p.is_integer() ? whole : whole + 1.0);
}

// The power as an expression: GiNaC's pow of two numerics computes a floating-point value
// (sqrt(2) as 1.414...); that of expressions keeps an irrational power exact.
GiNaC::ex numericPower(const GiNaC::numeric& b, const GiNaC::numeric& p) {
    const GiNaC::ex base = b;
    const GiNaC::ex exponent = p;
    if (p.is_zero() || isOne(b)) return rawPow(base, exponent);
    const double magnitude = log2Power(b, p);
    if (magnitude > kLog2Largest) throw OutOfRange("the power is too large for a double");
    const bool exact = b.is_rational() && p.is_rational();
    if (exact && exactBits(b, p) <= kMaxExactBits) return rawPow(base, exponent);
    if (magnitude < kLog2Smallest) return toNumeric(0.0);
    if (b.is_real() && p.is_real()) {
        // In double precision, as the compiled evaluator computes it: CLN's own power of
        // floating-point numbers overflows on the way to a small value (33.0^-216 raises 33.0 to
        // 216 first) and has no subnormals (0.5^1074 would be 0).
        const double value = std::pow(toDouble(b), toDouble(p));
        if (std::isinf(value)) throw OutOfRange("the power is too large for a double");
        if (!std::isnan(value)) return toNumeric(value);
    }
    // A negative number to a fractional power: complex, GiNaC's own.
    return rawPow(exact ? base.evalf() : base, exponent);
}

/// True when b^p is a number this facility would compute too: within the doubles, and
/// small enough exactly where it is exact.
bool powerFits(const GiNaC::numeric& b, const GiNaC::numeric& p) {
    if (p.is_zero() || isOne(b)) return true;
    if (!p.is_real()) return false;
    const double magnitude = log2Power(b, p);
    if (!(magnitude <= kLog2Largest && magnitude >= kLog2Smallest)) return false;
    return !(b.is_rational() && p.is_rational()) || exactBits(b, p) <= kMaxExactBits;
}

/// True when the numbers GiNaC raises to the power p inside `base` while simplifying base^p
/// fit: the coefficient of a product ((2*x)^p is 2^p*x^p), a number under a power
/// (sqrt(2)^p), the integer content of a sum ((2*x + 4)^p is 2^p*(x + 2)^p).
bool distributedNumbersFit(const GiNaC::ex& base, const GiNaC::numeric& p) {
    auto fits = [&p](const GiNaC::ex& f) {
        if (GiNaC::is_a<GiNaC::numeric>(f)) return powerFits(GiNaC::ex_to<GiNaC::numeric>(f), p);
        if (GiNaC::is_a<GiNaC::power>(f) && GiNaC::is_a<GiNaC::numeric>(f.op(0)) &&
            GiNaC::is_a<GiNaC::numeric>(f.op(1)))
            return powerFits(GiNaC::ex_to<GiNaC::numeric>(f.op(0)),
                             GiNaC::ex_to<GiNaC::numeric>(f.op(1)) * p);
        return true;
    };
    if (GiNaC::is_a<GiNaC::add>(base)) return powerFits(base.integer_content(), p);
    if (!GiNaC::is_a<GiNaC::mul>(base)) return fits(base);
    for (std::size_t i = 0; i < base.nops(); ++i)
        if (!fits(base.op(i))) return false;
    return true;
}

/// True for a sum with a floating-point number among its coefficients and a whole-number
/// content other than 1 (x/3 + 0.1*z, content 1/3).
bool floatSumWithContent(const GiNaC::ex& e) {
    if (!GiNaC::is_exactly_a<GiNaC::add>(e)) return false;
    bool holdsFloat = false;
    for (std::size_t i = 0; i < e.nops() && !holdsFloat; ++i) {
        const GiNaC::ex t = e.op(i);
        const GiNaC::ex c = GiNaC::is_exactly_a<GiNaC::mul>(t) ? t.op(t.nops() - 1) : t;
        holdsFloat =
            GiNaC::is_exactly_a<GiNaC::numeric>(c) && !GiNaC::ex_to<GiNaC::numeric>(c).is_crational();
    }
    return holdsFloat && !e.integer_content().is_equal(1);
}

/// True for a sum, or a product with a sum among its factors.
bool holdsSum(const GiNaC::ex& e) {
    if (GiNaC::is_exactly_a<GiNaC::add>(e)) return true;
    if (!GiNaC::is_exactly_a<GiNaC::mul>(e)) return false;
    for (std::size_t i = 0; i < e.nops(); ++i)
        if (GiNaC::is_exactly_a<GiNaC::add>(e.op(i))) return true;
    return false;
}

/// `e` with its sums kept from a product's simplification: a sum as kept_power(sum, 1); a
/// product with an exact coefficient has it multiplied back into its first sum, kept so
/// ((5^228*y - 1)*x/5^228 becomes kept_power(y - 5^-228, 1)*x).
GiNaC::ex keptSums(const GiNaC::ex& e) {
    if (GiNaC::is_exactly_a<GiNaC::add>(e)) return kept_power(e, 1);
    if (!GiNaC::is_exactly_a<GiNaC::mul>(e)) return e;
    GiNaC::exvector factors;
    GiNaC::numeric coefficient = 1;
    bool keptOne = false;
    for (std::size_t i = 0; i < e.nops(); ++i) {
        const GiNaC::ex o = e.op(i);
        if (GiNaC::is_exactly_a<GiNaC::numeric>(o))
            coefficient = GiNaC::ex_to<GiNaC::numeric>(o);
        else
            factors.push_back(o);
    }
    for (GiNaC::ex& f : factors) {
        if (keptOne || !GiNaC::is_exactly_a<GiNaC::add>(f)) continue;
        f = kept_power(coefficient.is_rational() ? GiNaC::ex(GiNaC::mul(f, coefficient)) : f, 1);
        keptOne = coefficient.is_rational();
    }
    if (!keptOne) factors.push_back(coefficient);
    return GiNaC::mul(factors);
}

}  // namespace

// GiNaC takes the content out of a sum in a product or under a whole power itself, but only
// where the term it happens to order first (by hash values that change from run to run) has an
// exact coefficient, and then divides the floating-point coefficients by it, a rounding: so
// y/(x/3 + 0.1*z) evaluated to one double in some runs and to another in others. Here the
// content always comes out, the sum multiplied by its inverse (x + 0.30000000000000004*z);
// GiNaC then finds none left.
GiNaC::ex withoutContent(const GiNaC::ex& e, GiNaC::numeric& content) {
    if (!floatSumWithContent(e)) return e;
    const GiNaC::numeric c = e.integer_content();
    content = content * c;
    return GiNaC::mul(e, c.inverse());  // a number multiplies out over the sum
}

GiNaC::ex plus(const GiNaC::ex& a, const GiNaC::ex& b) {
    return GiNaC::add(a, b);
}

GiNaC::ex minus(const GiNaC::ex& a, const GiNaC::ex& b) {
    return GiNaC::add(a, -b);  // negating cannot overflow
}

GiNaC::ex times(const GiNaC::ex& a, const GiNaC::ex& b) {
    // The content of an exact sum in a product goes to the product's coefficient. Against a
    // floating-point number that may leave the doubles though the product does not: in
    // x*(y - 5^-228)/2.3e159 the coefficient 5^-228/2.3e159 is a zero as a double, and the
    // product came out 0. There the sums stay as they are (keptSums()).
    GiNaC::ex product;
    try {
        // A number times a sum multiplies out: no content is taken from the sum.
        if (GiNaC::is_exactly_a<GiNaC::numeric>(a) || GiNaC::is_exactly_a<GiNaC::numeric>(b)) {
            product = GiNaC::mul(a, b);
        } else {
            GiNaC::numeric content = 1;
            const GiNaC::ex a1 = withoutContent(a, content);
            const GiNaC::ex b1 = withoutContent(b, content);
            product = content.is_equal(1) ? GiNaC::ex(GiNaC::mul(a, b))
                                          : GiNaC::ex(GiNaC::mul(GiNaC::exvector{a1, b1, content}));
        }
    } catch (const cln::floating_point_overflow_exception&) {
        if (!holdsSum(a) && !holdsSum(b)) throw;
        return GiNaC::mul(keptSums(a), keptSums(b));
    }
    if (product.is_zero() && !a.is_zero() && !b.is_zero() && (holdsSum(a) || holdsSum(b)))
        return GiNaC::mul(keptSums(a), keptSums(b));
    return product;
}

GiNaC::ex rawPow(const GiNaC::ex& base, const GiNaC::ex& exponent) {
    return GiNaC::power(base, exponent);
}

GiNaC::ex safePow(const GiNaC::ex& base, const GiNaC::ex& exponent) {
    if (!GiNaC::is_a<GiNaC::numeric>(exponent)) return rawPow(base, exponent);
    const auto& p = GiNaC::ex_to<GiNaC::numeric>(exponent);
    if (base.is_zero()) {
        if (p.is_zero()) return 1;
        if (p.real().is_negative()) throw GiNaC::pole_error("division by zero", 1);
        if (p.real().is_zero()) throw NoValue("zero to an imaginary power has no value");
        return 0;
    }
    if (GiNaC::is_a<GiNaC::numeric>(base)) return numericPower(GiNaC::ex_to<GiNaC::numeric>(base), p);
    if (!distributedNumbersFit(base, p)) return kept_power(base, exponent);
    if (p.is_integer() && floatSumWithContent(base)) {
        GiNaC::numeric content = 1;
        const GiNaC::ex b = withoutContent(base, content);
        return GiNaC::mul(rawPow(b, exponent), content.power(p));
    }
    return rawPow(base, exponent);
}

GiNaC::ex safeDivide(const GiNaC::ex& a, const GiNaC::ex& b) {
    return times(a, safePow(b, -1));
}

GiNaC::ex callFunction(const FunctionInfo& f, const GiNaC::ex& arg) {
    if (!GiNaC::is_a<GiNaC::numeric>(arg) || !GiNaC::ex_to<GiNaC::numeric>(arg).is_real()) return f.build(arg);
    const auto& n = GiNaC::ex_to<GiNaC::numeric>(arg);
    const double x = toDouble(n);
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const double value = applyOp(f.op, x);
    const bool pole = std::fetestexcept(FE_DIVBYZERO) != 0;
    std::fesetenv(&environment);
    if (pole) throw GiNaC::pole_error(f.name + " has a pole at this argument", 1);
    if (std::isinf(value)) throw OutOfRange("the value of " + f.name + " is too large for a double");
    // Outside the real domain the value is complex: GiNaC's own.
    if (std::isnan(value) || n.is_rational()) return f.build(arg);
    return toNumeric(value);
}

GiNaC::ex callFunction(std::string_view name, const GiNaC::ex& arg) {
    return callFunction(*findFunction(name), arg);
}

bool beyondDoubles(const GiNaC::ex& e) {
    if (!e.info(GiNaC::info_flags::numeric)) return false;  // cheaper than is_a, called on every node built
    const auto& n = GiNaC::ex_to<GiNaC::numeric>(e);
    return std::isinf(toDouble(n.real())) || std::isinf(toDouble(n.imag()));
}

namespace {

/// e rebuilt bottom-up with safePow and callFunction, each leaf (symbol, number, constant)
/// replaced by leaf(it). Bound symbols of root_of nodes are leaves like any other; nodes the
/// facility never makes stay as they are.
GiNaC::ex rebuild(const GiNaC::ex& e, const std::function<GiNaC::ex(const GiNaC::ex&)>& leaf) {
    if (e.nops() == 0) return leaf(e);
    if (GiNaC::is_a<GiNaC::add>(e) || GiNaC::is_a<GiNaC::mul>(e)) {
        const bool isSum = GiNaC::is_a<GiNaC::add>(e);
        GiNaC::ex out = isSum ? 0 : 1;
        for (std::size_t i = 0; i < e.nops(); ++i) {
            const GiNaC::ex term = rebuild(e.op(i), leaf);
            out = isSum ? plus(out, term) : times(out, term);
        }
        return out;
    }
    if (GiNaC::is_a<GiNaC::power>(e) || isKeptPower(e))
        return safePow(rebuild(e.op(0), leaf), rebuild(e.op(1), leaf));
    if (isRootOf(e)) return root_of(rebuild(e.op(0), leaf), e.op(1));
    if (GiNaC::is_a<GiNaC::function>(e)) {
        GiNaC::exvector args;
        for (std::size_t i = 0; i < e.nops(); ++i) args.push_back(rebuild(e.op(i), leaf));
        if (const FunctionInfo* f = findFunction(GiNaC::ex_to<GiNaC::function>(e).get_name());
            f != nullptr && args.size() == 1)
            return callFunction(*f, args.front());
        return GiNaC::function(GiNaC::ex_to<GiNaC::function>(e).get_serial(), args);
    }
    return e;
}

/// An exact number whose numerator or denominator is beyond the doubles: no text reads back
/// as it (whole-number literals are doubles).
bool oversized(const GiNaC::numeric& n) {
    auto big = [](const GiNaC::numeric& r) {
        return r.is_rational() &&
               (r.numer().int_length() > kMaxWholeBits || r.denom().int_length() > kMaxWholeBits);
    };
    return big(n.real()) || big(n.imag());
}

bool oversizedNumber(const GiNaC::ex& e) {
    return GiNaC::is_a<GiNaC::numeric>(e) && oversized(GiNaC::ex_to<GiNaC::numeric>(e));
}

/// The oversized numbers of e rounded to doubles.
GiNaC::ex roundOversized(const GiNaC::ex& e) {
    return rebuild(e, [](const GiNaC::ex& leaf) -> GiNaC::ex {
        return oversizedNumber(leaf) ? readableNumber(GiNaC::ex_to<GiNaC::numeric>(leaf)) : leaf;
    });
}

}  // namespace

GiNaC::numeric readableNumber(const GiNaC::numeric& n) {
    if (!oversized(n)) return n;
    const double re = toDouble(n.real());
    const double im = toDouble(n.imag());
    if (std::isinf(re) || std::isinf(im)) throw OutOfRange("the value is too large for a double");
    return im == 0.0 ? toNumeric(re) : toNumeric(re) + toNumeric(im) * GiNaC::I;
}

GiNaC::ex substitute(const GiNaC::ex& e, const GiNaC::exmap& replacements) {
    return rebuild(e, [&replacements](const GiNaC::ex& leaf) {
        const auto it = replacements.find(leaf);
        return it == replacements.end() ? leaf : it->second;
    });
}

GiNaC::ex withReadableNumbers(const GiNaC::ex& e) {
    // Only the numbers GiNaC makes at the top of e are new: its coefficient, the coefficients
    // and number of a sum, an exponent; the parts below were checked when they were made.
    bool found = oversizedNumber(e);
    for (std::size_t i = 0; !found && i < e.nops() && !isRootOf(e); ++i) {
        const GiNaC::ex o = e.op(i);
        found = oversizedNumber(o) || ((GiNaC::is_a<GiNaC::mul>(o) || GiNaC::is_a<GiNaC::power>(o)) &&
                                       oversizedNumber(o.op(o.nops() - 1)));
    }
    return found ? roundOversized(e) : e;
}

GiNaC::ex fitted(const GiNaC::ex& e) {
    if (beyondDoubles(e)) throw OutOfRange("the value is too large for a double");
    return withReadableNumbers(e);
}

}  // namespace vorla::symbolic::detail
