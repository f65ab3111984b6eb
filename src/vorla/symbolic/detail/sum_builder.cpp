#include "vorla/symbolic/detail/sum_builder.h"

#include <utility>

#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/kept_pairs.h"

namespace vorla::symbolic::detail {

namespace {

/// A term of a sum as GiNaC keeps it: its non-numeric part and its numeric coefficient
/// (3*x*y is x*y and 3; a coefficient equal to 1, 1.0 too, stays with the term).
std::pair<GiNaC::ex, GiNaC::numeric> split(const GiNaC::ex& term) {
    if (GiNaC::is_exactly_a<GiNaC::mul>(term)) {
        const KeptProduct product(GiNaC::ex_to<GiNaC::mul>(term));
        if (!product.coefficient().is_equal(1)) return {GiNaC::mul(product.pairs()), product.coefficient()};
    }
    return {term, GiNaC::numeric(1)};
}

}  // namespace

SumBuilder::SumBuilder(const GiNaC::ex& first) : constant_(0) {
    add(first);
}

void SumBuilder::add(const GiNaC::ex& term) {
    if (GiNaC::is_exactly_a<GiNaC::numeric>(term)) {
        addNumber(GiNaC::ex_to<GiNaC::numeric>(term));
    } else if (GiNaC::is_exactly_a<GiNaC::add>(term)) {
        const KeptSum sum(GiNaC::ex_to<GiNaC::add>(term));
        for (const GiNaC::expair& p : sum.pairs()) addPair(p.rest, GiNaC::ex_to<GiNaC::numeric>(p.coeff));
        addNumber(sum.constant());
    } else {
        const auto [rest, coefficient] = split(term);
        addPair(rest, coefficient);
    }
    // A sum that is a number must be a double, as every number the parser makes.
    if (terms_.empty() && beyondDoubles(constant_)) throw OutOfRange("the value is too large for a double");
}

void SumBuilder::addPair(const GiNaC::ex& rest, const GiNaC::numeric& coefficient) {
    const auto [it, inserted] = terms_.emplace(rest, coefficient);
    if (inserted) return;
    const GiNaC::numeric combined = it->second.add(coefficient);
    if (combined.is_zero())
        terms_.erase(it);
    else
        it->second = readableNumber(combined);
}

void SumBuilder::addNumber(const GiNaC::numeric& n) {
    constant_ = readableNumber(constant_.add(n));
}

GiNaC::ex SumBuilder::result() const {
    GiNaC::epvector pairs;
    pairs.reserve(terms_.size());
    for (const auto& [rest, coefficient] : terms_) pairs.emplace_back(rest, coefficient);
    return GiNaC::add(std::move(pairs), constant_);
}

}  // namespace vorla::symbolic::detail
