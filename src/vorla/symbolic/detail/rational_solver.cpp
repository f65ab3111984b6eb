#include "vorla/symbolic/detail/rational_solver.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "vorla/symbolic/detail/folding.h"

namespace vorla::symbolic::detail {

namespace {

constexpr int kMaxDegree = 8;
constexpr long kMaxRootIndex = 4;
constexpr double kMaxTerms = 4096;
// Cancelling common factors takes a polynomial gcd: only for small polynomials in few symbols.
constexpr std::size_t kMaxGcdSymbols = 3;
constexpr double kMaxGcdTerms = 64;

/// A kernel occurrence base^exponent, the exponent rational (1 for a kernel used as it is).
struct KernelPower {
    GiNaC::ex base;
    GiNaC::numeric exponent;
};

/// The kernels of e: its sub-expressions with x that are not sums, products or integer powers.
bool collectKernels(const GiNaC::ex& e, const GiNaC::symbol& x, std::vector<KernelPower>& out) {
    if (!e.has(x)) return true;
    if (e.is_equal(x) || GiNaC::is_a<GiNaC::function>(e)) {
        out.push_back({e, 1});
        return true;
    }
    if (GiNaC::is_a<GiNaC::add>(e) || GiNaC::is_a<GiNaC::mul>(e)) {
        for (std::size_t i = 0; i < e.nops(); ++i)
            if (!collectKernels(e.op(i), x, out)) return false;
        return true;
    }
    if (GiNaC::is_a<GiNaC::power>(e)) {
        if (GiNaC::is_a<GiNaC::numeric>(e.op(1))) {
            const auto& p = GiNaC::ex_to<GiNaC::numeric>(e.op(1));
            if (p.is_integer()) return collectKernels(e.op(0), x, out);
            if (p.is_rational()) {
                out.push_back({e.op(0), p});
                return true;
            }
        }
        out.push_back({e, 1});  // x^x, 2^x, x^2.5
        return true;
    }
    return false;
}

/// e with B replaced by u^m and B^r by u^(r*m).
GiNaC::ex replaceKernel(const GiNaC::ex& e, const GiNaC::ex& B, long m, const GiNaC::symbol& u,
                        const GiNaC::symbol& x) {
    if (!e.has(x)) return e;
    if (e.is_equal(B)) return GiNaC::pow(u, m);
    if (GiNaC::is_a<GiNaC::power>(e) && GiNaC::is_a<GiNaC::numeric>(e.op(1))) {
        const auto& p = GiNaC::ex_to<GiNaC::numeric>(e.op(1));
        if (e.op(0).is_equal(B)) return GiNaC::pow(u, p * m);
        return GiNaC::pow(replaceKernel(e.op(0), B, m, u, x), p);
    }
    if (!GiNaC::is_a<GiNaC::add>(e) && !GiNaC::is_a<GiNaC::mul>(e)) return e;  // x is left: no solution here
    GiNaC::ex out = GiNaC::is_a<GiNaC::add>(e) ? 0 : 1;
    for (std::size_t i = 0; i < e.nops(); ++i) {
        const GiNaC::ex o = replaceKernel(e.op(i), B, m, u, x);
        out = GiNaC::is_a<GiNaC::add>(e) ? plus(out, o) : times(out, o);
    }
    return out;
}

/// num/den with bounds on the degrees in u.
struct Quotient {
    GiNaC::ex num;
    GiNaC::ex den;
    int degNum;
    int degDen;
};

std::optional<Quotient> toQuotient(const GiNaC::ex& e, const GiNaC::symbol& u) {
    if (!e.has(u)) return Quotient{e, 1, 0, 0};
    if (e.is_equal(u)) return Quotient{e, 1, 1, 0};
    if (GiNaC::is_a<GiNaC::add>(e) || GiNaC::is_a<GiNaC::mul>(e)) {
        const bool isSum = GiNaC::is_a<GiNaC::add>(e);
        std::optional<Quotient> acc;
        for (std::size_t i = 0; i < e.nops(); ++i) {
            const std::optional<Quotient> q = toQuotient(e.op(i), u);
            if (!q) return std::nullopt;
            if (!acc) {
                acc = q;
            } else if (!isSum) {
                acc = Quotient{times(acc->num, q->num), times(acc->den, q->den), acc->degNum + q->degNum,
                               acc->degDen + q->degDen};
            } else if (acc->den.is_equal(q->den)) {
                acc->num = plus(acc->num, q->num);
                acc->degNum = std::max(acc->degNum, q->degNum);
            } else {
                acc = Quotient{
                    plus(times(acc->num, q->den), times(q->num, acc->den)), times(acc->den, q->den),
                    std::max(acc->degNum + q->degDen, q->degNum + acc->degDen), acc->degDen + q->degDen};
            }
            if (acc->degNum > kMaxDegree || acc->degDen > kMaxDegree) return std::nullopt;
        }
        return acc;
    }
    if (GiNaC::is_a<GiNaC::power>(e) && GiNaC::is_a<GiNaC::numeric>(e.op(1))) {
        const auto& p = GiNaC::ex_to<GiNaC::numeric>(e.op(1));
        if (!p.is_integer() || GiNaC::abs(p) > kMaxDegree) return std::nullopt;
        const std::optional<Quotient> b = toQuotient(e.op(0), u);
        if (!b) return std::nullopt;
        const int n = p.to_int();
        const int k = n < 0 ? -n : n;
        Quotient out = n >= 0 ? Quotient{rawPow(b->num, k), rawPow(b->den, k), b->degNum * k, b->degDen * k}
                              : Quotient{rawPow(b->den, k), rawPow(b->num, k), b->degDen * k, b->degNum * k};
        if (out.degNum > kMaxDegree || out.degDen > kMaxDegree) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

/// e with its parts free of u (other than symbols and numbers) replaced by new symbols, so
/// that expanding it multiplies out u alone; each sum and product keeps at most one such part.
/// Equal parts get the same symbol.
GiNaC::ex freeze(const GiNaC::ex& e, const GiNaC::symbol& u, GiNaC::exmap& frozen) {
    if (!e.has(u)) {
        if (GiNaC::is_a<GiNaC::symbol>(e) || GiNaC::is_a<GiNaC::numeric>(e)) return e;
        for (const auto& [t, part] : frozen)
            if (part.is_equal(e)) return t;
        const GiNaC::symbol t;
        frozen[t] = e;
        return t;
    }
    if (GiNaC::is_a<GiNaC::power>(e)) return rawPow(freeze(e.op(0), u, frozen), e.op(1));
    if (!GiNaC::is_a<GiNaC::add>(e) && !GiNaC::is_a<GiNaC::mul>(e)) return e;
    const bool isSum = GiNaC::is_a<GiNaC::add>(e);
    GiNaC::ex with = isSum ? 0 : 1;
    GiNaC::ex without = isSum ? 0 : 1;
    for (std::size_t i = 0; i < e.nops(); ++i) {
        const GiNaC::ex& o = e.op(i);
        if (o.has(u))
            with = isSum ? plus(with, freeze(o, u, frozen)) : times(with, freeze(o, u, frozen));
        else
            without = isSum ? plus(without, o) : times(without, o);
    }
    const GiNaC::ex rest = freeze(without, u, frozen);
    return isSum ? plus(with, rest) : times(with, rest);
}

/// An upper bound of the number of terms of the expansion of e (sums, products and powers of
/// atoms), at most kMaxTerms + 1.
double expandedTerms(const GiNaC::ex& e) {
    auto capped = [](double n) { return std::min(n, kMaxTerms + 1); };
    if (GiNaC::is_a<GiNaC::add>(e) || GiNaC::is_a<GiNaC::mul>(e)) {
        const bool isSum = GiNaC::is_a<GiNaC::add>(e);
        double n = isSum ? 0 : 1;
        for (std::size_t i = 0; i < e.nops(); ++i) n = capped(isSum ? n + expandedTerms(e.op(i)) : n * expandedTerms(e.op(i)));
        return n;
    }
    if (GiNaC::is_a<GiNaC::power>(e) && GiNaC::is_a<GiNaC::numeric>(e.op(1))) {
        // t terms to the power k: at most binomial(t + k - 1, k) terms.
        const double t = expandedTerms(e.op(0));
        const double k = std::fabs(GiNaC::ex_to<GiNaC::numeric>(e.op(1)).to_double());
        if (t > 1 && k > kMaxTerms) return kMaxTerms + 1;
        double n = 1;
        for (double i = 1; i <= k; ++i) n = capped(n * (t + i - 1) / i);
        return n;
    }
    return 1;
}

/// The coefficients c[0..d] of the polynomial p in u, or nothing when expanding it would be
/// too large.
std::optional<std::vector<GiNaC::ex>> coefficients(const GiNaC::ex& p, const GiNaC::symbol& u) {
    GiNaC::exmap frozen;
    const GiNaC::ex f = freeze(p, u, frozen);
    if (expandedTerms(f) > kMaxTerms) return std::nullopt;
    const GiNaC::ex expanded = f.expand();
    std::vector<GiNaC::ex> c;
    for (int k = 0; k <= expanded.degree(u); ++k) c.push_back(substitute(expanded.coeff(u, k), frozen));
    return c;
}

/// The numerator of num/den without the factors it shares with den as polynomials: roots of
/// such a factor are no roots of num/den ((1 - a^2)/(1 - a) = y is linear, a = y - 1). Left as
/// it is where the two are not small polynomials with rational coefficients.
GiNaC::ex withoutCommonFactors(const Quotient& q, const GiNaC::symbol& u) {
    if (q.degDen == 0) return q.num;
    GiNaC::exmap frozen;
    const GiNaC::ex num = freeze(q.num, u, frozen);
    const GiNaC::ex den = freeze(q.den, u, frozen);
    if (frozen.size() > kMaxGcdSymbols || expandedTerms(num) > kMaxGcdTerms || expandedTerms(den) > kMaxGcdTerms ||
        !num.info(GiNaC::info_flags::rational_polynomial) || !den.info(GiNaC::info_flags::rational_polynomial))
        return q.num;
    const GiNaC::ex n = num.expand();
    const GiNaC::ex g = GiNaC::gcd(n, den.expand());
    GiNaC::ex reduced;
    if (!g.has(u) || !GiNaC::divide(n, g, reduced)) return q.num;
    return substitute(reduced, frozen);
}

GiNaC::ex principalRoot(const std::vector<GiNaC::ex>& c) {
    if (c.size() == 2) return safeDivide(-c[0], c[1]);
    const GiNaC::ex& a = c[2];
    const GiNaC::ex& b = c[1];
    const GiNaC::ex s = safePow(minus(times(b, b), times(4 * a, c[0])), GiNaC::numeric(1, 2));
    const bool positive = GiNaC::is_a<GiNaC::numeric>(b) && GiNaC::ex_to<GiNaC::numeric>(b).is_real() &&
                          GiNaC::ex_to<GiNaC::numeric>(b).is_positive();
    if (GiNaC::is_a<GiNaC::numeric>(b))
        return positive ? safeDivide(2 * c[0], minus(-b, s)) : safeDivide(plus(-b, s), 2 * a);
    // Of b's sign nothing is known: (-b + s)/(2a) would cancel to nothing where b > 0 and b*b
    // dwarfs 4ac. Written as (s - |b|) + (|b| - b), with s - |b| = -4ac/(s + |b|) and
    // |b| - b = b*(sign(b) - 1), exactly 0 or -2b, no part cancels whatever b is.
    const GiNaC::ex lost = times(b, callFunction("sign", b) - 1);
    return safeDivide(minus(lost, safeDivide(times(4 * a, c[0]), plus(s, callFunction("abs", b)))), 2 * a);
}

std::optional<Substitution> solveRational(const GiNaC::ex& lhs, const GiNaC::ex& rhs, const GiNaC::symbol& x) {
    std::vector<KernelPower> kernels;
    if (!collectKernels(lhs, x, kernels) || kernels.empty()) return std::nullopt;
    const GiNaC::ex B = kernels.front().base;
    if (B.is_equal(lhs)) return std::nullopt;  // lhs is a kernel with no inverse of its own
    long m = 1;
    for (const KernelPower& k : kernels) {
        if (!k.base.is_equal(B)) return std::nullopt;
        const GiNaC::numeric q = k.exponent.denom();
        if (q > kMaxRootIndex) return std::nullopt;
        m = std::lcm(m, static_cast<long>(q.to_int()));
    }
    if (m > kMaxRootIndex) return std::nullopt;
    const GiNaC::symbol u("u");
    const GiNaC::ex g = minus(replaceKernel(lhs, B, m, u, x), rhs);
    if (g.has(x)) return std::nullopt;
    const std::optional<Quotient> q = toQuotient(g, u);
    if (!q) return std::nullopt;
    const std::optional<std::vector<GiNaC::ex>> c = coefficients(withoutCommonFactors(*q, u), u);
    if (!c || c->size() < 2 || c->size() > 3) return std::nullopt;
    const GiNaC::ex root = principalRoot(*c);
    return Substitution{B, m == 1 ? root : safePow(root, m)};
}

}  // namespace

std::optional<Substitution> solveThroughKernel(const GiNaC::ex& lhs, const GiNaC::ex& rhs, const GiNaC::symbol& x) {
    try {
        return solveRational(lhs, rhs, x);
    } catch (const cln::floating_point_overflow_exception&) {
        return std::nullopt;  // coefficients beyond the doubles: the numeric root instead
    } catch (const OutOfRange&) {
        return std::nullopt;
    }
}

}  // namespace vorla::symbolic::detail
