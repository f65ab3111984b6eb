#include "vorla/symbolic/detail/printer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace vorla::symbolic::detail {

namespace {

// Whole numbers below this print without a stream.
const GiNaC::numeric kLongTextLimit(1000000000L);

// Binding strength of a printed node; a node printed where a stronger one is needed gets
// parentheses.
enum Level : int { kSum = 1, kProduct = 2, kPower = 3, kAtom = 4 };

struct Text {
    std::string s;
    int level;
};

Text node(const GiNaC::ex& e);

std::string wrapped(const Text& t, int need) {
    return t.level < need ? "(" + t.s + ")" : t.s;
}

std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : separator) + parts[i];
    return out;
}

bool isNegativeReal(const GiNaC::ex& e) {
    if (!GiNaC::is_a<GiNaC::numeric>(e)) return false;
    const auto& n = GiNaC::ex_to<GiNaC::numeric>(e);
    return n.is_real() && n.is_negative();
}

/// Text of a real number; rationals as "p/q", floats through printDouble().
std::string realText(const GiNaC::numeric& n) {
    if (n.is_integer() && GiNaC::abs(n) < kLongTextLimit) return std::to_string(n.to_long());
    if (!n.is_rational()) {
        const double d = toDouble(n);
        if (std::isfinite(d)) return printDouble(d);
    }
    std::ostringstream os;
    os << n;
    return os.str();
}

Text numberText(const GiNaC::numeric& n) {
    if (!n.is_real()) {
        // The imaginary unit prints as sqrt(-1), which reads back as it (I is a plain name).
        const GiNaC::numeric im = GiNaC::abs(n.imag());
        const std::string imText = im.is_equal(1) ? "sqrt(-1)" : realText(im) + "*sqrt(-1)";
        const char* sign = n.imag().is_negative() ? "-" : "";
        if (n.real().is_zero()) return {*sign == 0 && im.is_equal(1) ? imText : std::string("(") + sign + imText + ")", kAtom};
        return {"(" + realText(n.real()) + (*sign != 0 ? " - " : " + ") + imText + ")", kAtom};
    }
    const bool simple = !n.is_negative() && (n.is_integer() || !n.is_rational());
    return {realText(n), simple ? kAtom : kProduct};
}

/// True for a sum with a floating-point number among its coefficients.
bool holdsFloat(const GiNaC::ex& b) {
    if (!GiNaC::is_a<GiNaC::add>(b)) return false;
    for (std::size_t i = 0; i < b.nops(); ++i) {
        const GiNaC::ex t = b.op(i);
        const GiNaC::ex c = GiNaC::is_a<GiNaC::mul>(t) ? t.op(t.nops() - 1) : t;
        if (GiNaC::is_a<GiNaC::numeric>(c) && !GiNaC::ex_to<GiNaC::numeric>(c).is_crational()) return true;
    }
    return false;
}

/// Text of b^p for an exponent that is not a negative number.
Text powerText(const GiNaC::ex& b, const GiNaC::ex& p) {
    if (p.is_equal(GiNaC::ex(1))) return node(b);
    if (p.is_equal(GiNaC::numeric(1, 2))) return {"sqrt(" + node(b).s + ")", kAtom};
    // A power as exponent needs no parentheses (powers group from the right): a^b^c, not
    // a^(b^(c)), whose parentheses would double the nesting of a tower that was read at the
    // deepest nesting allowed.
    return {wrapped(node(b), kAtom) + "^" + wrapped(node(p), kPower), kPower};
}

/// Text of coefficient * product of base^exponent, negative powers written as a division.
Text productText(const Product& product) {
    struct Factor {
        Text text;
        GiNaC::ex base;
        GiNaC::ex exponent;
    };
    std::vector<Factor> numerator;
    std::vector<std::string> denominator;
    bool sumBelow = false;  // a sum to the power -1
    for (const auto& [b, p] : product.factors) {
        // The exponent -1.0 stays one: below the line it would print as -1 ("1/(x*y)" reads back
        // as x^-1*y^-1, where (x*y)^-1.0 is kept whole).
        if (isNegativeReal(p) &&
            !(p.is_equal(GiNaC::ex(-1)) && !GiNaC::ex_to<GiNaC::numeric>(p).is_rational())) {
            denominator.push_back(wrapped(powerText(b, -p), kPower));
            sumBelow = sumBelow || (p.is_equal(GiNaC::ex(-1)) && holdsFloat(b));
        } else {
            numerator.push_back({powerText(b, p), b, p});
        }
    }
    std::sort(numerator.begin(), numerator.end(),
              [](const Factor& a, const Factor& b) { return a.text.s < b.text.s; });
    std::sort(denominator.begin(), denominator.end());

    GiNaC::numeric coefficient = product.coefficient;
    const bool negative = coefficient.is_real() && coefficient.is_negative();
    if (negative) coefficient = -coefficient;
    // The number written in front of the factors, and what is left of the coefficient.
    std::optional<GiNaC::numeric> lead;
    // The number below the line, where it cannot stand in front of the factors there: reading
    // "x/(2*(y + 0.5)*z)" multiplies the 2 into the sum (the engine takes a whole number back out
    // of a sum only where its numbers are exact), so it is written "x/2/((y + 0.5)*z)".
    std::string divisor;
    if (coefficient.is_rational()) {
        if (!coefficient.numer().is_equal(1)) lead = coefficient.numer();
        if (!coefficient.denom().is_equal(1)) {
            if (sumBelow)
                divisor = "/" + realText(coefficient.denom());
            else
                denominator.insert(denominator.begin(), realText(coefficient.denom()));
        }
    } else if (!coefficient.is_equal(1)) {
        lead = coefficient;
    }
    // Reading "2*(x + 1)*y" multiplies the 2 into the sum before y comes, which changes the
    // expression (and, for 0.1 or 3, the rounding of its value). A number in front of a sum
    // is followed by another factor first ("2*y*(x + 1)"), or, where every factor is a sum, by
    // the whole product in parentheses ("2*((x + 1)*(y + 1))"): both read back as printed.
    auto isSum = [](const Factor& f) { return GiNaC::is_a<GiNaC::add>(f.base) && f.exponent.is_equal(1); };
    bool enclose = false;
    if (lead && !numerator.empty() && isSum(numerator.front())) {
        const auto other = std::find_if_not(numerator.begin(), numerator.end(), isSum);
        if (other != numerator.end())
            std::rotate(numerator.begin(), other, other + 1);
        else
            enclose = numerator.size() > 1 || !denominator.empty();
    }
    std::vector<std::string> parts;
    if (!lead && numerator.empty()) parts.push_back("1");
    for (const Factor& f : numerator) parts.push_back(wrapped(f.text, kPower));
    std::string s = join(parts, "*") + divisor;
    if (!denominator.empty())
        s += "/" + (denominator.size() > 1 ? "(" + join(denominator, "*") + ")" : denominator.front());
    if (lead) {
        // With no factor above the line the number is the numerator: "3/x".
        const std::string number = wrapped(numberText(*lead), kPower);
        s = numerator.empty() ? number + s : number + "*" + (enclose ? "(" + s + ")" : s);
    }
    const bool single = !negative && denominator.empty() && parts.size() == 1 && !lead && !numerator.empty();
    return {(negative ? "-" : "") + s, single ? numerator.front().text.level : kProduct};
}

Text sumText(const GiNaC::ex& e) {
    std::vector<std::string> texts;
    for (SumTerm& t : sortedSumTerms(e)) texts.push_back(std::move(t.text));
    for (std::size_t i = 0; i < e.nops(); ++i)
        if (GiNaC::is_a<GiNaC::numeric>(e.op(i)))
            texts.push_back(numberText(GiNaC::ex_to<GiNaC::numeric>(e.op(i))).s);

    std::string s;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        if (i == 0)
            s = t;
        else if (t[0] == '-')
            s += " - " + t.substr(1);
        else
            s += " + " + t;
    }
    return {s, kSum};
}

Text functionText(const GiNaC::ex& e) {
    if (is_ex_the_function(e, GiNaC::exp) && e.op(0).is_equal(GiNaC::ex(1))) return {"E", kAtom};
    if (isKeptPower(e)) return powerText(e.op(0), e.op(1));
    if (isRootOf(e)) return {"root_of(" + node(e.op(0)).s + ", " + node(e.op(1)).s + ")", kAtom};
    std::vector<std::string> args;
    for (std::size_t i = 0; i < e.nops(); ++i) args.push_back(node(e.op(i)).s);
    return {GiNaC::ex_to<GiNaC::function>(e).get_name() + "(" + join(args, ", ") + ")", kAtom};
}

Text node(const GiNaC::ex& e) {
    if (GiNaC::is_a<GiNaC::numeric>(e)) return numberText(GiNaC::ex_to<GiNaC::numeric>(e));
    if (GiNaC::is_a<GiNaC::symbol>(e)) return {GiNaC::ex_to<GiNaC::symbol>(e).get_name(), kAtom};
    if (GiNaC::is_a<GiNaC::constant>(e)) {
        if (e.is_equal(GiNaC::Pi)) return {"pi", kAtom};
    } else if (GiNaC::is_a<GiNaC::add>(e)) {
        return sumText(e);
    } else if (GiNaC::is_a<GiNaC::mul>(e) || GiNaC::is_a<GiNaC::power>(e)) {
        return productText(canonicalProduct(e));
    } else if (GiNaC::is_a<GiNaC::function>(e)) {
        return functionText(e);
    }
    std::ostringstream os;
    os << e;
    return {os.str(), kAtom};
}

}  // namespace

std::string printExpression(const GiNaC::ex& e) {
    return node(e).s;
}

std::string printPower(const GiNaC::ex& base, const GiNaC::ex& exponent) {
    return powerText(base, exponent).s;
}

Product rawProduct(const GiNaC::ex& e) {
    Product out{1, {}};
    auto addFactor = [&out](const GiNaC::ex& f) {
        if (GiNaC::is_a<GiNaC::numeric>(f))
            out.coefficient = out.coefficient * GiNaC::ex_to<GiNaC::numeric>(f);
        else if (GiNaC::is_a<GiNaC::power>(f))
            out.factors.emplace_back(f.op(0), f.op(1));
        else
            out.factors.emplace_back(f, GiNaC::ex(1));
    };
    if (GiNaC::is_a<GiNaC::mul>(e)) {
        for (std::size_t i = 0; i < e.nops(); ++i) addFactor(e.op(i));
    } else {
        addFactor(e);
    }
    return out;
}

namespace {

/// True for a coefficient that reads as negative: a negative real part, or none and a negative
/// imaginary part. Of c and -c exactly one is negative.
bool readsNegative(const GiNaC::numeric& c) {
    return c.real().is_negative() || (c.real().is_zero() && c.imag().is_negative());
}

/// The positive rational that divides every coefficient of the sum `b` (real and imaginary
/// parts alike) to whole numbers without a common factor, or 1 where a coefficient is not exact.
GiNaC::numeric exactContent(const GiNaC::ex& b) {
    GiNaC::numeric numerators = 0;
    GiNaC::numeric denominators = 1;
    auto take = [&](const GiNaC::numeric& part) {
        if (part.is_zero()) return;
        numerators = GiNaC::gcd(numerators, part.numer());
        denominators = GiNaC::lcm(denominators, part.denom());
    };
    for (std::size_t i = 0; i < b.nops(); ++i) {
        const GiNaC::ex t = b.op(i);
        const GiNaC::numeric c =
            GiNaC::is_a<GiNaC::numeric>(t) ? GiNaC::ex_to<GiNaC::numeric>(t)
            : GiNaC::is_a<GiNaC::mul>(t) && GiNaC::is_a<GiNaC::numeric>(t.op(t.nops() - 1))
                ? GiNaC::ex_to<GiNaC::numeric>(t.op(t.nops() - 1))
                : GiNaC::numeric(1);
        if (!c.is_crational()) return 1;
        take(c.real());
        take(c.imag());
    }
    return numerators.is_zero() ? GiNaC::numeric(1) : numerators / denominators;
}

bool hasImaginaryCoefficient(const GiNaC::ex& b) {
    for (std::size_t i = 0; i < b.nops(); ++i) {
        const GiNaC::ex t = b.op(i);
        const GiNaC::ex c = GiNaC::is_a<GiNaC::mul>(t) ? t.op(t.nops() - 1) : t;
        if (GiNaC::is_a<GiNaC::numeric>(c) && !GiNaC::ex_to<GiNaC::numeric>(c).is_real()) return true;
    }
    return false;
}

// A scale whose power would have more bits than this is not applied: the sum keeps GiNaC's form.
constexpr long kMaxScaleBits = 1024;

/// The number the sum `b`, raised to the whole number n, is divided by to reach its printed
/// form (1 where it is in that form already).
GiNaC::numeric sumScale(const GiNaC::ex& b, const GiNaC::numeric& n) {
    const GiNaC::numeric sign = readsNegative(sortedSumTerms(b, false).front().coefficient) ? -1 : 1;
    if (!hasImaginaryCoefficient(b)) return sign;
    const GiNaC::numeric content = exactContent(b);
    const long bits = content.numer().int_length() + content.denom().int_length();
    if (GiNaC::abs(n) > kMaxScaleBits || bits * GiNaC::abs(n).to_long() > kMaxScaleBits) return sign;
    return sign * content;
}

}  // namespace

Product canonicalProduct(const GiNaC::ex& e) {
    Product product = rawProduct(e);
    for (auto& [b, p] : product.factors) {
        if (!GiNaC::is_a<GiNaC::add>(b) || !GiNaC::is_a<GiNaC::numeric>(p)) continue;
        const auto& n = GiNaC::ex_to<GiNaC::numeric>(p);
        if (!n.is_integer()) continue;
        const GiNaC::numeric scale = sumScale(b, n);
        if (scale.is_equal(1)) continue;
        b = b * scale.inverse();  // a lone sum keeps the form it is given
        if (scale.is_equal(-1))
            product.coefficient = n.is_odd() ? -product.coefficient : product.coefficient;
        else
            product.coefficient = product.coefficient * scale.power(n);
    }
    return product;
}

std::vector<SumTerm> sortedSumTerms(const GiNaC::ex& e, bool withText) {
    std::vector<SumTerm> terms;
    std::vector<Product> products;
    for (std::size_t i = 0; i < e.nops(); ++i) {
        const GiNaC::ex& t = e.op(i);
        if (GiNaC::is_a<GiNaC::numeric>(t)) continue;
        Product product = canonicalProduct(t);
        const bool negative = product.coefficient.is_real() && product.coefficient.is_negative();
        std::string text = withText ? productText(product).s : std::string();
        products.push_back(product);
        const GiNaC::numeric coefficient = product.coefficient;
        product.coefficient = 1;
        terms.push_back({productText(product).s, std::move(text), t, negative, coefficient});
    }
    auto byKey = [](const SumTerm& a, const SumTerm& b) { return a.key < b.key; };
    if (!withText) {
        std::vector<std::size_t> order(terms.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return byKey(terms[a], terms[b]); });
        bool tie = false;
        for (std::size_t i = 1; i < order.size(); ++i) tie = tie || terms[order[i - 1]].key == terms[order[i]].key;
        if (!tie) {
            std::vector<SumTerm> sorted;
            for (std::size_t i : order) sorted.push_back(std::move(terms[i]));
            return sorted;
        }
        // Equal keys (rare: distinct terms that print alike without their coefficients) are
        // ordered by their whole text.
        for (std::size_t i = 0; i < terms.size(); ++i) terms[i].text = productText(products[i]).s;
    }
    std::sort(terms.begin(), terms.end(), [](const SumTerm& a, const SumTerm& b) {
        return std::tie(a.key, a.text) < std::tie(b.key, b.text);
    });
    return terms;
}

std::string printDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

}  // namespace vorla::symbolic::detail
