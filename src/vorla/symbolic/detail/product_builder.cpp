#include "vorla/symbolic/detail/product_builder.h"

#include <optional>
#include <utility>
#include <vector>

#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/kept_pairs.h"

namespace vorla::symbolic::detail {

namespace {

// A product goes to the builder's own rules beyond this many factors, and back below the
// second bound (apart, so that one factor more or less does not switch it every time).
constexpr std::size_t kMany = 32;
constexpr std::size_t kFew = 16;

/// A factor of a product as GiNaC keeps it: a base and its numeric exponent.
std::pair<GiNaC::ex, GiNaC::numeric> split(const GiNaC::ex& f) {
    if (GiNaC::is_exactly_a<GiNaC::power>(f) && GiNaC::is_exactly_a<GiNaC::numeric>(f.op(1)))
        return {f.op(0), GiNaC::ex_to<GiNaC::numeric>(f.op(1))};
    return {f, GiNaC::numeric(1)};
}

/// True when GiNaC keeps base^exponent as this pair: where it rebuilds a product (after taking
/// the content out of a sum in it) each pair is made a power again, and some change then
/// (exp(x)^2 becomes exp(2*x), (x^y)^2 becomes x^(2*y)).
bool keeps(const GiNaC::ex& base, const GiNaC::numeric& exponent) {
    if (exponent.is_equal(1)) return exponent.is_rational();  // x^1.0 becomes x, exponent 1
    const auto [b, e] = split(rawPow(base, exponent));
    return b.is_equal(base) && e.is_equal(exponent);
}

/// The sum `s` as GiNaC leaves it in a product of several factors, with the number it takes
/// out of it (its content, and the sign that makes the term it orders first positive): the
/// product of `s` with a symbol of its own shows both.
std::pair<GiNaC::ex, GiNaC::numeric> stripped(const GiNaC::ex& s) {
    static const GiNaC::symbol* probe = new GiNaC::symbol("probe");  // never destroyed, like the registry
    const GiNaC::ex p = times(s, *probe);
    GiNaC::ex sum = s;
    GiNaC::numeric content = 1;
    for (std::size_t i = 0; i < p.nops(); ++i) {
        const GiNaC::ex o = p.op(i);
        if (GiNaC::is_exactly_a<GiNaC::numeric>(o))
            content = GiNaC::ex_to<GiNaC::numeric>(o);
        else if (!o.is_equal(*probe))
            sum = o;
    }
    return {sum, content};
}

}  // namespace

ProductBuilder::ProductBuilder(const GiNaC::ex& first) : small_(first), coefficient_(1) {}

void ProductBuilder::multiply(const GiNaC::ex& factor) {
    if (large_) {
        if (multiplyLarge(factor)) {
            if (factors_.size() < kFew || coefficient_.is_zero()) toSmall();
            return;
        }
        toSmall();
    }
    small_ = fitted(times(small_, factor));
    toLarge();
}

bool ProductBuilder::multiplyLarge(const GiNaC::ex& factor) {
    // What the factor brings: a number, and bases with their exponents.
    GiNaC::numeric number = 1;
    std::vector<std::pair<GiNaC::ex, GiNaC::numeric>> parts;
    if (GiNaC::is_exactly_a<GiNaC::numeric>(factor)) {
        number = GiNaC::ex_to<GiNaC::numeric>(factor);
    } else if (GiNaC::is_exactly_a<GiNaC::mul>(factor)) {
        const KeptProduct product(GiNaC::ex_to<GiNaC::mul>(factor));
        number = product.coefficient();
        for (const GiNaC::expair& p : product.pairs())
            parts.emplace_back(p.rest, GiNaC::ex_to<GiNaC::numeric>(p.coeff));
    } else if (GiNaC::is_exactly_a<GiNaC::add>(factor)) {
        // A sum alone gives up its content: first the one of a floating-point sum, as times()
        // takes it, then what GiNaC takes from what is left.
        GiNaC::numeric content = 1;
        const auto [sum, rest] = stripped(withoutContent(factor, content));
        number = content * rest;
        parts.emplace_back(sum, 1);
    } else {
        parts.push_back(split(factor));
    }
    // Bases GiNaC treats by rules of their own: numbers (sqrt(2)*sqrt(2) is 2), products, a
    // sum whose exponents come to 1 (which GiNaC then takes the content of), and powers it
    // does not keep as they are.
    for (const auto& [base, exponent] : parts) {
        if (GiNaC::is_exactly_a<GiNaC::numeric>(base) || GiNaC::is_exactly_a<GiNaC::mul>(base)) return false;
        const auto it = factors_.find(base);
        const GiNaC::numeric combined = it == factors_.end() ? exponent : it->second.add(exponent);
        if (GiNaC::is_exactly_a<GiNaC::add>(base) && !exponent.is_equal(1) && combined.is_equal(1))
            return false;
        if (!combined.is_zero() && !keeps(base, combined)) return false;
    }
    // A number beyond the doubles on the way (a sum's content against a floating-point
    // coefficient): times() keeps the sum as it is instead.
    GiNaC::numeric coefficient;
    try {
        coefficient = coefficient_.mul(number);
    } catch (const cln::floating_point_overflow_exception&) {
        return false;
    }
    if (coefficient.is_zero() && !coefficient_.is_zero() && !number.is_zero()) return false;
    coefficient_ = readableNumber(coefficient);
    for (const auto& [base, exponent] : parts) {
        const auto [it, inserted] = factors_.emplace(base, exponent);
        if (inserted) continue;
        const GiNaC::numeric combined = it->second.add(exponent);
        if (combined.is_zero())
            factors_.erase(it);
        else
            it->second = readableNumber(combined);
    }
    if (factors_.empty() && beyondDoubles(coefficient_))
        throw OutOfRange("the value is too large for a double");
    return true;
}

void ProductBuilder::toLarge() {
    if (!GiNaC::is_exactly_a<GiNaC::mul>(small_) || small_.nops() <= kMany) return;
    const KeptProduct product(GiNaC::ex_to<GiNaC::mul>(small_));
    // Pairs GiNaC would change when it next rebuilds the product stay in its hands.
    for (const GiNaC::expair& p : product.pairs())
        if (!keeps(p.rest, GiNaC::ex_to<GiNaC::numeric>(p.coeff))) return;
    for (const GiNaC::expair& p : product.pairs())
        factors_.emplace(p.rest, GiNaC::ex_to<GiNaC::numeric>(p.coeff));
    coefficient_ = product.coefficient();
    large_ = true;
}

void ProductBuilder::toSmall() {
    small_ = result();
    large_ = false;
    factors_.clear();
}

GiNaC::ex ProductBuilder::result() const {
    if (!large_ && factors_.empty()) return small_;
    GiNaC::epvector pairs;
    pairs.reserve(factors_.size());
    for (const auto& [base, exponent] : factors_) pairs.emplace_back(base, exponent);
    return GiNaC::mul(std::move(pairs), coefficient_);
}

}  // namespace vorla::symbolic::detail
