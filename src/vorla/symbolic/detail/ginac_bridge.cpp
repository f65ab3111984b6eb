#include "vorla/symbolic/detail/ginac_bridge.h"

#include <cmath>
#include <cln/dfloat.h>
#include <cln/float.h>
#include <cln/integer.h>

#include <functional>
#include <limits>
#include <map>

#include "vorla/symbolic/detail/program_compiler.h"

namespace vorla::symbolic::detail {

std::recursive_mutex& ginacMutex() {
    // Never destroyed: expressions held by other static objects may still be dropped while the
    // process exits.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

namespace {

using SymbolRegistry = std::map<std::string, GiNaC::symbol, std::less<>>;

constexpr double kInf = std::numeric_limits<double>::infinity();

// CLN reports a floating-point underflow by throwing; here, as in IEEE arithmetic, it is zero.
[[maybe_unused]] const bool kUnderflowIsZero = [] {
    cln::cl_inhibit_floating_point_underflow = true;
    return true;
}();

SymbolRegistry& registry() {
    // Never destroyed, for the reason given in ginacMutex().
    static auto* symbols = new SymbolRegistry;
    return *symbols;
}

GiNaC::ex log10Evalf(const GiNaC::ex& x) {
    if (GiNaC::is_a<GiNaC::numeric>(x))
        return GiNaC::log(GiNaC::ex_to<GiNaC::numeric>(x)) / GiNaC::log(GiNaC::numeric(10));
    return log10(x).hold();
}

GiNaC::ex log10Eval(const GiNaC::ex& x) {
    if (x.is_equal(GiNaC::ex(1))) return GiNaC::ex(0);
    if (x.is_equal(GiNaC::ex(10))) return GiNaC::ex(1);
    if (x.is_zero()) throw GiNaC::pole_error("log10(0)", 0);
    // A floating-point argument evaluates at once, as GiNaC's own functions do.
    if (GiNaC::is_a<GiNaC::numeric>(x) && !GiNaC::ex_to<GiNaC::numeric>(x).is_rational())
        return log10Evalf(x);
    return log10(x).hold();
}

GiNaC::ex log10Derivative(const GiNaC::ex& x, unsigned /*parameter*/) {
    return GiNaC::power(x * GiNaC::log(GiNaC::ex(10)), -1);
}

GiNaC::ex signEval(const GiNaC::ex& x) {
    if (GiNaC::is_a<GiNaC::numeric>(x) && GiNaC::ex_to<GiNaC::numeric>(x).is_real()) {
        const auto& n = GiNaC::ex_to<GiNaC::numeric>(x);
        const int s = n.is_zero() ? 0 : n.is_positive() ? 1 : -1;
        return n.is_rational() ? GiNaC::ex(s) : GiNaC::ex(toNumeric(s));
    }
    return sign(x).hold();
}

GiNaC::ex signDerivative(const GiNaC::ex& /*x*/, unsigned /*parameter*/) {
    return 0;
}

GiNaC::ex absEval(const GiNaC::ex& x) {
    if (GiNaC::is_a<GiNaC::numeric>(x)) return GiNaC::abs(GiNaC::ex_to<GiNaC::numeric>(x));
    return real_abs(x).hold();
}

GiNaC::ex absDerivative(const GiNaC::ex& x, unsigned /*parameter*/) {
    return sign(x);
}

GiNaC::ex keptPowerEval(const GiNaC::ex& b, const GiNaC::ex& p) {
    return kept_power(b, p).hold();
}

GiNaC::ex rootOfEval(const GiNaC::ex& g, const GiNaC::ex& t) {
    return root_of(g, t).hold();
}

GiNaC::ex rootOfEvalf(const GiNaC::ex& g, const GiNaC::ex& t) {
    const auto free = freeSymbolSet(g);
    if (free.size() == 1 && free.begin()->is_equal(t)) {
        const double root = solveRootNumerically(g, GiNaC::ex_to<GiNaC::symbol>(t));
        if (std::isfinite(root)) return toNumeric(root);
    }
    return root_of(g, t).hold();
}

void collectFree(const GiNaC::ex& e, std::set<GiNaC::ex, GiNaC::ex_is_less>& out) {
    if (GiNaC::is_a<GiNaC::symbol>(e)) {
        out.insert(e);
        return;
    }
    if (isRootOf(e)) {
        std::set<GiNaC::ex, GiNaC::ex_is_less> inner;
        collectFree(e.op(0), inner);
        inner.erase(e.op(1));
        out.insert(inner.begin(), inner.end());
        return;
    }
    for (std::size_t i = 0; i < e.nops(); ++i) collectFree(e.op(i), out);
}

}  // namespace

REGISTER_FUNCTION(log10, eval_func(log10Eval).evalf_func(log10Evalf).derivative_func(log10Derivative))
REGISTER_FUNCTION(sign, eval_func(signEval).evalf_func(signEval).derivative_func(signDerivative))
// Registered under the name it prints with; overloaded(2) tells GiNaC that its own abs shares it.
unsigned real_abs_SERIAL::serial =
    GiNaC::function::register_new(GiNaC::function_options("abs", real_abs_NPARAMS)
                                      .eval_func(absEval)
                                      .evalf_func(absEval)
                                      .derivative_func(absDerivative)
                                      .overloaded(2));
REGISTER_FUNCTION(kept_power, eval_func(keptPowerEval))
REGISTER_FUNCTION(root_of, eval_func(rootOfEval).evalf_func(rootOfEvalf))

bool isLog10(const GiNaC::ex& e) {
    return is_ex_the_function(e, log10);
}
bool isKeptPower(const GiNaC::ex& e) {
    return is_ex_the_function(e, kept_power);
}
bool isRootOf(const GiNaC::ex& e) {
    return is_ex_the_function(e, root_of);
}

const GiNaC::symbol& namedSymbol(std::string_view name) {
    SymbolRegistry& symbols = registry();
    auto it = symbols.find(name);
    if (it == symbols.end()) it = symbols.emplace(std::string(name), GiNaC::symbol(std::string(name))).first;
    return it->second;
}

const GiNaC::symbol* findNamedSymbol(std::string_view name) {
    const SymbolRegistry& symbols = registry();
    auto it = symbols.find(name);
    return it == symbols.end() ? nullptr : &it->second;
}

const GiNaC::ex& ExpressionAccess::get(const Expression& e) {
    if (e.impl_) return e.impl_->ex;
    static const auto* zero = new GiNaC::ex(0);  // never destroyed, like the registry
    return *zero;
}

Expression ExpressionAccess::wrap(const GiNaC::ex& ex) {
    return Expression(std::make_unique<Expression::Impl>(Expression::Impl{ex}));
}

std::set<GiNaC::ex, GiNaC::ex_is_less> freeSymbolSet(const GiNaC::ex& e) {
    std::set<GiNaC::ex, GiNaC::ex_is_less> out;
    collectFree(e, out);
    return out;
}

std::vector<std::string> freeSymbolNames(const GiNaC::ex& e) {
    std::set<std::string> names;
    for (const GiNaC::ex& s : freeSymbolSet(e)) names.insert(GiNaC::ex_to<GiNaC::symbol>(s).get_name());
    return {names.begin(), names.end()};
}

bool containsRootOf(const GiNaC::ex& e) {
    if (isRootOf(e)) return true;
    for (std::size_t i = 0; i < e.nops(); ++i)
        if (containsRootOf(e.op(i))) return true;
    return false;
}

GiNaC::numeric toNumeric(double value) {
    // A double-float of CLN, so that arithmetic on it rounds as doubles do: GiNaC's own
    // numeric(double) makes a long float, which keeps digits no printed text can show (0.1*10
    // is then 1.0000000000000000555, printed as 1.0 but not equal to it).
    if (std::fpclassify(value) != FP_SUBNORMAL) return GiNaC::numeric(cln::cl_N(cln::cl_DF(value)));
    // CLN's double-floats have no subnormals: the same value as a long float, from its exact
    // 53-bit mantissa.
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent);
    const cln::cl_I integral(static_cast<long long>(std::ldexp(mantissa, 53)));
    return GiNaC::numeric(cln::scale_float(cln::cl_float(integral, cln::float_format(64)), exponent - 53));
}

double toDouble(const GiNaC::numeric& n) {
    if (n.is_zero()) return 0.0;
    // log2 |n| within one: from the bit lengths of an exact number, a float's exponent.
    const long exponent = n.is_rational()
                              ? static_cast<long>(n.numer().int_length()) - static_cast<long>(n.denom().int_length())
                              : static_cast<long>(cln::float_exponent(cln::the<cln::cl_F>(n.to_cl_N())));
    if (exponent > -1000 && exponent < 1000) return n.to_double();
    static const auto* largest = new GiNaC::numeric(std::numeric_limits<double>::max());  // never destroyed
    static const auto* smallest = new GiNaC::numeric(GiNaC::numeric(1) / GiNaC::numeric(2).power(1075));
    const GiNaC::numeric magnitude = GiNaC::abs(n);
    if (magnitude > *largest) return n.is_negative() ? -kInf : kInf;
    if (magnitude < *smallest) return n.is_negative() ? -0.0 : 0.0;
    const double d = n.to_double();
    if (d != 0.0 || n.is_zero()) return d;
    static const auto* scale = new GiNaC::numeric(GiNaC::numeric(2).power(1074));  // never destroyed
    return std::ldexp((n * *scale).to_double(), -1074);
}

}  // namespace vorla::symbolic::detail
