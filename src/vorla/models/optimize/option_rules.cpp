#include "vorla/models/optimize/option_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vorla/core/number_text.h"

namespace vorla::models::optimize {

namespace {

bool isWhole(const Value& value) {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    const double d = value.get<double>();
    return std::isfinite(d) && d == std::trunc(d);
}

bool isNumberOrList(const Value& value) {
    if (value.is_number()) return true;
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_number()) return false;
    return true;
}

std::string interval(const OptionRange& r) {
    return std::string(r.lowerIncluded ? "[" : "(") + wholeOrShortestText(r.lower) + ", " + wholeOrShortestText(r.upper) +
           (r.upperIncluded ? "]" : ")");
}

// The noun of the numeric part of a kind, for phrases that add the null or boolean alternatives.
std::string numericNoun(OptionKind kind) {
    if (kind == OptionKind::WholeNumber) return "a whole number";
    return isIntegerKind(kind) ? "an integer" : "a number";
}

}  // namespace

OptionRange OptionRange::atMost(double maximum) const {
    OptionRange cut = *this;
    if (maximum < upper) {
        cut.upper = maximum;
        cut.upperIncluded = true;
    }
    return cut;
}

bool OptionRange::contains(double value) const {
    if (!std::isfinite(value)) return false;
    const bool aboveLower = lowerIncluded ? value >= lower : value > lower;
    const bool belowUpper = upperIncluded ? value <= upper : value < upper;
    return aboveLower && belowUpper;
}

bool isOfKind(const Value& value, OptionKind kind) {
    switch (kind) {
        case OptionKind::Number:
            return value.is_number();
        case OptionKind::Integer:
            return value.is_number_integer();
        case OptionKind::WholeNumber:
            return isWhole(value);
        case OptionKind::Seed:
            return value.is_number_unsigned() ||
                   (value.is_number_integer() && value.get<std::int64_t>() >= 0);
        case OptionKind::Boolean:
            return value.is_boolean();
        case OptionKind::IntegerOrNull:
            return value.is_null() || value.is_number_integer();
        case OptionKind::NumberOrList:
            return isNumberOrList(value);
        case OptionKind::NumberOrListOrNull:
            return value.is_null() || isNumberOrList(value);
        case OptionKind::NoFunctions:
            return value.is_null() || (value.is_array() && value.empty());
        case OptionKind::IntegerBooleanOrNull:
            return value.is_null() || value.is_boolean() || value.is_number_integer();
        case OptionKind::Null:
            return value.is_null();
    }
    return false;
}

std::optional<double> numberOf(const Value& value, OptionKind kind) {
    switch (kind) {
        case OptionKind::Number:
        case OptionKind::Integer:
        case OptionKind::WholeNumber:
        case OptionKind::IntegerOrNull:
            if (value.is_number()) return value.get<double>();
            return std::nullopt;
        case OptionKind::IntegerBooleanOrNull:
            if (value.is_number()) return value.get<double>();
            if (value.is_boolean() && value.get<bool>()) return 1.0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::int64_t saturatedWhole(const Value& value) {
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    constexpr double kLimit = 9.2e18;  // below 2^63, so that the conversion is defined
    return static_cast<std::int64_t>(std::clamp(value.get<double>(), -kLimit, kLimit));
}

bool isIntegerKind(OptionKind kind) {
    return kind == OptionKind::Integer || kind == OptionKind::WholeNumber ||
           kind == OptionKind::IntegerOrNull || kind == OptionKind::IntegerBooleanOrNull;
}

std::string kindText(OptionKind kind) {
    switch (kind) {
        case OptionKind::Number:
            return "a number";
        case OptionKind::Integer:
            return "an integer";
        case OptionKind::WholeNumber:
            return "a whole number";
        case OptionKind::Seed:
            return "a non-negative integer";
        case OptionKind::Boolean:
            return "a boolean";
        case OptionKind::IntegerOrNull:
            return "an integer or null";
        case OptionKind::NumberOrList:
            return "a number or a list of numbers";
        case OptionKind::NumberOrListOrNull:
            return "a number, a list of numbers or null";
        case OptionKind::NoFunctions:
            return "an empty list or null (functions cannot be keyword values)";
        case OptionKind::IntegerBooleanOrNull:
            return "an integer, a boolean or null";
        case OptionKind::Null:
            return "null (a function cannot be a keyword value)";
    }
    return "a value";
}

std::string rangePhrase(const OptionRule& rule) {
    const OptionRange& r = rule.range;
    const bool hasLower = std::isfinite(r.lower), hasUpper = std::isfinite(r.upper);
    if (hasLower && hasUpper) {
        if (isIntegerKind(rule.kind) && r.lowerIncluded && r.upperIncluded)
            return "from " + wholeOrShortestText(r.lower) + " to " + wholeOrShortestText(r.upper);
        return "in " + interval(r);
    }
    if (hasLower) {
        if (!isIntegerKind(rule.kind) && r.lower == 0.0)
            return r.lowerIncluded ? "a non-negative number" : "a positive number";
        return (r.lowerIncluded ? "at least " : "above ") + wholeOrShortestText(r.lower);
    }
    if (hasUpper) return (r.upperIncluded ? "at most " : "below ") + wholeOrShortestText(r.upper);
    return isIntegerKind(rule.kind) ? "an integer" : "a finite number";
}

std::string expectation(const OptionRule& rule) {
    if (!isIntegerKind(rule.kind) && rule.kind != OptionKind::Number) return kindText(rule.kind);
    const std::string phrase = rangePhrase(rule);
    std::string numeric;
    if (phrase.starts_with("a ") || phrase.starts_with("an "))
        numeric = phrase;  // "a positive number", "a finite number", "an integer"
    else if (phrase.starts_with("at "))
        numeric = numericNoun(rule.kind) + " of " + phrase;
    else
        numeric = numericNoun(rule.kind) + " " + phrase;
    if (rule.kind == OptionKind::IntegerOrNull) return numeric + ", or null";
    if (rule.kind == OptionKind::IntegerBooleanOrNull) return numeric + ", a boolean or null";
    return numeric;
}

}  // namespace vorla::models::optimize
