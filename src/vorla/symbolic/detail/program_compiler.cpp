#include "vorla/symbolic/detail/program_compiler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/functions.h"
#include "vorla/symbolic/detail/printer.h"
#include "vorla/symbolic/detail/quoting.h"
#include "vorla/symbolic/detail/root_finder.h"

namespace vorla::symbolic::detail {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isNegativeReal(const GiNaC::ex& e) {
    if (!GiNaC::is_a<GiNaC::numeric>(e)) return false;
    const auto& n = GiNaC::ex_to<GiNaC::numeric>(e);
    return n.is_real() && n.is_negative();
}

double numericValue(const GiNaC::numeric& n) {
    return n.is_real() ? toDouble(n) : kNaN;
}

// Coefficients of a sum under a power are brought near 1 once the largest is beyond 2^64 either
// way, unless the power of the scale would need more bits than the other bound.
constexpr long kScaledBeyondBits = 64;
constexpr long kMaxScaleBits = 8192;

/// log2 of |n|, within one, for a nonzero real number.
long magnitudeBits(const GiNaC::numeric& n) {
    if (n.is_rational())
        return static_cast<long>(n.numer().int_length()) - static_cast<long>(n.denom().int_length());
    return std::ilogb(toDouble(n));
}

/// The k for which the sum `b` raised to `p` is evaluated as (b/2^k)^p*2^(k*p), or 0. GiNaC
/// draws the common factor of a sum under a power out of it ((x + 3^300)^2/3^600 for
/// (x/3^300 + 1)^2): its coefficients then may be so large or small that a double-precision
/// evaluation overflows on the way to a value of order 1. A power of two changes no digit of a
/// coefficient, so the result is the same double wherever the old way did not overflow.
long sumScale(const GiNaC::ex& b, const GiNaC::ex& p) {
    if (!GiNaC::is_a<GiNaC::add>(b) || !GiNaC::is_a<GiNaC::numeric>(p) ||
        !GiNaC::ex_to<GiNaC::numeric>(p).is_integer())
        return 0;
    long largest = std::numeric_limits<long>::min();
    for (std::size_t i = 0; i < b.nops(); ++i) {
        const GiNaC::ex t = b.op(i);
        const GiNaC::ex c = GiNaC::is_a<GiNaC::mul>(t) ? t.op(t.nops() - 1) : t;
        if (!GiNaC::is_a<GiNaC::numeric>(c)) {
            largest = std::max(largest, 0L);  // a term without a number in front: 1
            continue;
        }
        const auto& n = GiNaC::ex_to<GiNaC::numeric>(c);
        if (!n.is_real() || n.is_zero()) return 0;
        largest = std::max(largest, magnitudeBits(n));
    }
    if (std::labs(largest) <= kScaledBeyondBits) return 0;
    const GiNaC::numeric power = GiNaC::abs(GiNaC::ex_to<GiNaC::numeric>(p));
    if (power > kMaxScaleBits || std::labs(largest) * power.to_long() > kMaxScaleBits) return 0;
    return largest;
}

constexpr std::size_t kFewParameters = 16;

class Compiler {
public:
    explicit Compiler(const std::vector<GiNaC::ex>& parameters) : parameters_(parameters) {
        // Many parameters (an equation over thousands of column keys) are found through a map;
        // the first of equal ones wins, as the search from the front does.
        if (parameters_.size() > kFewParameters)
            for (std::size_t i = 0; i < parameters_.size(); ++i)
                index_.emplace(parameters_[i], static_cast<std::int32_t>(i));
    }

    Program compile(const GiNaC::ex& e) {
        emit(e);
        return Program(std::move(code_), parameters_.size(), std::move(roots_));
    }

private:
    void push(Op op, std::int32_t arg = 0, double constant = 0.0) { code_.push_back({op, arg, constant}); }

    // Emits the code of `e` and says whether it is constant (no input, no implicit root). A
    // constant sub-expression is computed here, once, in double precision, and replaced by
    // its value.
    bool emit(const GiNaC::ex& e) {
        const std::size_t start = code_.size();
        const bool constant = emitNode(e);
        if (constant && code_.size() - start > 1) fold(start);
        return constant;
    }

    void fold(std::size_t start) {
        std::vector<Instruction> segment(code_.begin() + static_cast<std::ptrdiff_t>(start), code_.end());
        code_.resize(start);
        push(Op::Const, 0, Program(std::move(segment), 0, {}).runOne(nullptr));
    }

    bool emitNode(const GiNaC::ex& e) {
        if (GiNaC::is_a<GiNaC::numeric>(e)) {
            push(Op::Const, 0, numericValue(GiNaC::ex_to<GiNaC::numeric>(e)));
            return true;
        }
        if (GiNaC::is_a<GiNaC::symbol>(e)) {
            emitSymbol(e);
            return false;
        }
        if (GiNaC::is_a<GiNaC::constant>(e)) {  // pi
            push(Op::Const, 0, numericValue(GiNaC::ex_to<GiNaC::numeric>(e.evalf())));
            return true;
        }
        if (GiNaC::is_a<GiNaC::add>(e)) return emitSum(e);
        if (GiNaC::is_a<GiNaC::mul>(e) || GiNaC::is_a<GiNaC::power>(e)) return emitProduct(e);
        if (isRootOf(e)) {
            emitRoot(e);
            return false;
        }
        if (GiNaC::is_a<GiNaC::function>(e)) return emitFunction(e);
        throw NotImplementedError("cannot compile '" + shownExpression(e) + "' for numeric evaluation");
    }

    void emitSymbol(const GiNaC::ex& e) {
        if (parameters_.size() > kFewParameters) {
            if (const auto it = index_.find(e); it != index_.end()) {
                push(Op::Var, it->second);
                return;
            }
        } else {
            for (std::size_t i = 0; i < parameters_.size(); ++i) {
                if (parameters_[i].is_equal(e)) {
                    push(Op::Var, static_cast<std::int32_t>(i));
                    return;
                }
            }
        }
        throw KeyError(GiNaC::ex_to<GiNaC::symbol>(e).get_name());
    }

    // Three or more terms (or factors) are visited in the order of their text: GiNaC's own
    // order follows hash values that change from run to run, and the order of a floating-point
    // sum changes its rounding. The sign normalisation of canonicalProduct() keeps them
    // bit-identical too. Two commute exactly in IEEE arithmetic and need no order, nor the
    // printing that finds it.
    bool emitSum(const GiNaC::ex& e) {
        // GiNaC builds each operand of a sum anew on every op(): take them once.
        std::vector<SumTerm> terms;
        double constant = 0.0;
        for (std::size_t i = 0; i < e.nops(); ++i) {
            GiNaC::ex t = e.op(i);
            if (GiNaC::is_a<GiNaC::numeric>(t))
                constant = numericValue(GiNaC::ex_to<GiNaC::numeric>(t));
            else
                terms.push_back({{}, {}, std::move(t), false});
        }
        if (terms.size() > 2) terms = sortedSumTerms(e, false);
        bool allConstant = true;
        for (const SumTerm& t : terms) allConstant = emit(t.term) && allConstant;
        if (terms.size() > 1) push(Op::Add, static_cast<std::int32_t>(terms.size()));
        if (constant != 0.0) push(Op::AddC, 0, constant);
        return allConstant;
    }

    // A product is numerator / denominator * coefficient, the denominator collecting the
    // factors with a negative numeric exponent: a division rounds once where a*(1/b) rounds
    // twice.
    bool emitProduct(const GiNaC::ex& e) {
        Product product = rawProduct(e);
        if (product.factors.size() > 2) product = canonicalProduct(e);
        Factors numerator, denominator;
        for (auto [b, p] : product.factors) {
            if (const long k = sumScale(b, p); k != 0) {
                const GiNaC::numeric scale = GiNaC::numeric(2).power(k);
                b = times(b, scale.inverse());
                product.coefficient = product.coefficient * scale.power(GiNaC::ex_to<GiNaC::numeric>(p));
            }
            if (isNegativeReal(p))
                denominator.push_back({{}, b, -p});
            else
                numerator.push_back({{}, b, p});
        }
        const double c = numericValue(product.coefficient);
        bool coefficientUsed = false;
        bool constant = true;
        if (numerator.empty()) {
            push(Op::Const, 0, c);
            coefficientUsed = true;
        } else {
            constant = emitFactors(numerator);
        }
        if (!denominator.empty()) {
            constant = emitFactors(denominator) && constant;
            push(Op::Div);
        }
        if (!coefficientUsed && c != 1.0) {
            if (c == -1.0)
                push(Op::Neg);
            else
                push(Op::MulC, 0, c);
        }
        return constant;
    }

    struct Factor {
        std::string text;
        GiNaC::ex base;
        GiNaC::ex exponent;
    };
    using Factors = std::vector<Factor>;

    bool emitFactors(Factors& factors) {
        if (factors.size() > 2) {
            for (Factor& f : factors) f.text = printPower(f.base, f.exponent);
            std::stable_sort(factors.begin(), factors.end(),
                             [](const Factor& a, const Factor& b) { return a.text < b.text; });
        }
        bool constant = true;
        for (const Factor& f : factors) constant = emitPower(f.base, f.exponent) && constant;
        if (factors.size() > 1) push(Op::Mul, static_cast<std::int32_t>(factors.size()));
        return constant;
    }

    bool emitPower(const GiNaC::ex& base, const GiNaC::ex& exponent) {
        const bool constant = emit(base);
        if (exponent.is_equal(GiNaC::ex(1))) return constant;
        if (!GiNaC::is_a<GiNaC::numeric>(exponent) || !GiNaC::ex_to<GiNaC::numeric>(exponent).is_real()) {
            const bool constantExponent = emit(exponent);
            push(Op::Pow);
            return constant && constantExponent;
        }
        const auto& p = GiNaC::ex_to<GiNaC::numeric>(exponent);
        if (p.is_equal(-1))
            push(Op::Inv);
        else if (p.is_equal(2))
            push(Op::Sq);
        else if (p.is_equal(3))
            push(Op::Cube);
        else if (p.is_equal(GiNaC::numeric(1, 2)))
            push(Op::Sqrt);
        else if (p.is_equal(GiNaC::numeric(-1, 2)))
            push(Op::RSqrt);
        else
            push(Op::PowC, 0, toDouble(p));
        return constant;
    }

    bool emitFunction(const GiNaC::ex& e) {
        if (isKeptPower(e)) return emitPower(e.op(0), e.op(1));
        const std::string& name = GiNaC::ex_to<GiNaC::function>(e).get_name();
        const FunctionInfo* f = findFunction(name);
        if (f == nullptr || e.nops() != 1)
            throw NotImplementedError("cannot compile the function " + quotedText(name) +
                                      " for numeric evaluation");
        const bool constant = emit(e.op(0));
        push(f->op);
        return constant;
    }

    void emitRoot(const GiNaC::ex& e) {
        std::vector<GiNaC::ex> inner = parameters_;
        inner.push_back(e.op(1));
        roots_.push_back(Compiler(inner).compile(e.op(0)));
        push(Op::Root, static_cast<std::int32_t>(roots_.size() - 1));
    }

    const std::vector<GiNaC::ex>& parameters_;
    std::map<GiNaC::ex, std::int32_t, GiNaC::ex_is_less> index_;  // by symbol: many parameters are common
    std::vector<Instruction> code_;
    std::vector<Program> roots_;
};

}  // namespace

Program compileProgram(const GiNaC::ex& e, const std::vector<GiNaC::ex>& parameters) {
    return Compiler(parameters).compile(e);
}

double solveRootNumerically(const GiNaC::ex& g, const GiNaC::symbol& t) {
    const Program body = compileProgram(g, {t});
    return findRoot([&body](double x) { return body.runOne(&x); },
                    [&body](double x) { return body.runBounded(&x); });
}

}  // namespace vorla::symbolic::detail
