#include "vorla/symbolic/detail/inverter.h"

#include <optional>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/foreign_errors.h"
#include "vorla/symbolic/detail/printer.h"
#include "vorla/symbolic/detail/quoting.h"
#include "vorla/symbolic/detail/rational_solver.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {

namespace detail {

namespace {

// Each step removes one node from the left-hand side, so this bounds only pathological depth.
constexpr int kMaxSteps = 10000;

/// The one term (or factor) of a sum (or product) that holds x moves the others to the right.
bool peelSumOrProduct(GiNaC::ex& lhs, GiNaC::ex& rhs, const GiNaC::symbol& x) {
    const bool isSum = GiNaC::is_a<GiNaC::add>(lhs);
    GiNaC::ex with = isSum ? 0 : 1;
    GiNaC::ex without = isSum ? 0 : 1;
    int count = 0;
    for (std::size_t i = 0; i < lhs.nops(); ++i) {
        const GiNaC::ex& o = lhs.op(i);
        if (o.has(x)) {
            ++count;
            with = isSum ? plus(with, o) : times(with, o);
        } else {
            without = isSum ? plus(without, o) : times(without, o);
        }
    }
    if (count != 1) return false;
    rhs = isSum ? minus(rhs, without) : safeDivide(rhs, without);
    lhs = with;
    return true;
}

/// An odd whole number other than ±1: a power that needs a root to undo.
bool isOddInteger(const GiNaC::ex& e) {
    return GiNaC::is_a<GiNaC::numeric>(e) && GiNaC::ex_to<GiNaC::numeric>(e).is_odd() &&
           !GiNaC::abs(GiNaC::ex_to<GiNaC::numeric>(e)).is_equal(1);
}

/// The real solution of x^n = y for odd n, negative for negative y: y^(1/n) alone is the
/// principal complex root there, which has no real value. sign(y)*abs(y)^(1/n).
GiNaC::ex realOddRoot(const GiNaC::ex& y, const GiNaC::numeric& n) {
    const GiNaC::ex root =
        times(callFunction("sign", y), safePow(callFunction("abs", y), GiNaC::numeric(1) / GiNaC::abs(n)));
    return n.is_negative() ? safePow(root, -1) : root;
}

bool peelPower(GiNaC::ex& lhs, GiNaC::ex& rhs, const GiNaC::symbol& x) {
    GiNaC::ex base = lhs.op(0);
    const GiNaC::ex exponent = lhs.op(1);
    if (GiNaC::is_a<GiNaC::power>(lhs) && GiNaC::is_a<GiNaC::add>(base) &&
        GiNaC::is_a<GiNaC::numeric>(exponent) && GiNaC::ex_to<GiNaC::numeric>(exponent).is_integer()) {
        // The sign of a sum under an integer power follows GiNaC's term order, which changes
        // from run to run; take the printed one, so that (1 - x)^2 = y has the same solution
        // (x = 1 + sqrt(y), the branch of the printed (x - 1)^2) in every run.
        const Product p = canonicalProduct(lhs);
        base = p.factors.front().first;
        rhs = safeDivide(rhs, p.coefficient);
    }
    if (base.has(x) && !exponent.has(x)) {
        rhs = isOddInteger(exponent) ? realOddRoot(rhs, GiNaC::ex_to<GiNaC::numeric>(exponent))
                                     : safePow(rhs, safePow(exponent, -1));
        lhs = base;
        return true;
    }
    if (!base.has(x) && exponent.has(x)) {
        rhs = safeDivide(callFunction("log", rhs), callFunction("log", base));
        lhs = exponent;
        return true;
    }
    return false;
}

bool peelFunction(GiNaC::ex& lhs, GiNaC::ex& rhs) {
    if (lhs.nops() != 1) return false;
    const FunctionInfo* f = findFunction(GiNaC::ex_to<GiNaC::function>(lhs).get_name());
    if (f == nullptr) return false;
    if (f->name == "log10")
        rhs = safePow(GiNaC::ex(10), rhs);
    else if (!f->inverse.empty())
        rhs = callFunction(f->inverse, rhs);
    else if (f->name != "abs")  // abs: the non-negative solution, rhs itself
        return false;
    lhs = lhs.op(0);
    return true;
}

/// One inverse step on lhs == rhs; false when the outermost node of lhs has no inverse of
/// its own.
bool peel(GiNaC::ex& lhs, GiNaC::ex& rhs, const GiNaC::symbol& x) {
    if (GiNaC::is_a<GiNaC::add>(lhs) || GiNaC::is_a<GiNaC::mul>(lhs)) return peelSumOrProduct(lhs, rhs, x);
    if (GiNaC::is_a<GiNaC::power>(lhs) || isKeptPower(lhs)) return peelPower(lhs, rhs, x);
    if (GiNaC::is_a<GiNaC::function>(lhs) && !isRootOf(lhs)) return peelFunction(lhs, rhs);
    return false;
}

/// c*name(f) with a rational number c (1 included) and name log or log10: (name, c, f).
struct LogTerm {
    std::string name;
    GiNaC::numeric coefficient;
    GiNaC::ex argument;
};

std::optional<LogTerm> logTerm(const GiNaC::ex& term) {
    GiNaC::numeric c(1);
    GiNaC::ex f = term;
    if (GiNaC::is_a<GiNaC::mul>(term) && term.nops() == 2) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (GiNaC::is_a<GiNaC::numeric>(term.op(i))) {
                c = GiNaC::ex_to<GiNaC::numeric>(term.op(i));
                f = term.op(1 - i);
            }
        }
    }
    if (!c.is_rational() || !GiNaC::is_a<GiNaC::function>(f) || f.nops() != 1) return std::nullopt;
    const std::string& name = GiNaC::ex_to<GiNaC::function>(f).get_name();
    if (name != "log" && name != "log10") return std::nullopt;
    return LogTerm{name, c, f.op(0)};
}

/// In a sum whose terms with x are all logarithms of one kind with rational coefficients,
/// those terms become the logarithm of one product: log(a) - log(1 - a) is log(a/(1 - a)).
/// Where each logarithm is real, so is the product's, with the same value.
bool combineLogarithms(GiNaC::ex& lhs, const GiNaC::symbol& x) {
    if (!GiNaC::is_a<GiNaC::add>(lhs)) return false;
    GiNaC::ex product = 1;
    GiNaC::ex rest = 0;
    std::string name;
    int count = 0;
    for (std::size_t i = 0; i < lhs.nops(); ++i) {
        const GiNaC::ex& term = lhs.op(i);
        if (!term.has(x)) {
            rest = plus(rest, term);
            continue;
        }
        const std::optional<LogTerm> t = logTerm(term);
        if (!t || (count > 0 && t->name != name)) return false;
        name = t->name;
        product = times(product, safePow(t->argument, t->coefficient));
        ++count;
    }
    if (count < 2) return false;
    lhs = plus(rest, findFunction(name)->build(product));
    return true;
}

/// root_of(lhs - rhs, t) with x renamed to a bound symbol t of the same name.
GiNaC::ex implicitRoot(const GiNaC::ex& lhs, const GiNaC::ex& rhs, const GiNaC::symbol& x) {
    const GiNaC::symbol t(x.get_name());
    const GiNaC::ex g = substitute(minus(lhs, rhs), GiNaC::exmap{{x, t}});
    return root_of(g, t);
}

}  // namespace

GiNaC::ex invertFor(const GiNaC::ex& f, const GiNaC::symbol& x, const GiNaC::ex& target) {
    GiNaC::ex lhs = f;
    GiNaC::ex rhs = target;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (lhs.is_equal(x)) return rhs;
        if (peel(lhs, rhs, x) || combineLogarithms(lhs, x)) continue;
        if (const std::optional<Substitution> s = solveThroughKernel(lhs, rhs, x))
            return s->kernel.is_equal(x) ? s->value : invertFor(s->kernel, x, s->value);
        break;
    }
    return implicitRoot(lhs, rhs, x);
}

}  // namespace detail

Expression invert(const Expression& f, std::string_view unknown, const Expression& target) {
    std::string what;
    auto context = [&] { return what.empty() ? "cannot solve for " + detail::quotedText(unknown) : what; };
    return detail::translateForeign<ValueError>(context, [&] {
        detail::GinacLock lock;
        const GiNaC::ex& fe = detail::exOf(f);
        const GiNaC::ex& te = detail::exOf(target);
        what = "cannot solve " + detail::shownExpression(fe) + " = " + detail::shownExpression(te) + " for " +
               detail::quotedText(unknown);
        const GiNaC::symbol* x = detail::findNamedSymbol(unknown);
        if (x == nullptr || !fe.has(*x)) throw ValueError(what + ": it does not occur on the left");
        if (te.has(*x)) throw ValueError(what + ": it occurs on the right");
        try {
            return detail::wrap(detail::invertFor(fe, *x, te));
        } catch (const GiNaC::pole_error&) {
            throw ValueError(what + ": there is no finite solution");
        } catch (const detail::OutOfRange&) {
            throw ValueError(what + ": the solution is beyond the doubles");
        } catch (const cln::floating_point_overflow_exception&) {
            throw ValueError(what + ": the solution is beyond the doubles");
        } catch (const detail::NoValue&) {
            throw ValueError(what + ": there is no solution");
        }
    });
}

}  // namespace vorla::symbolic
