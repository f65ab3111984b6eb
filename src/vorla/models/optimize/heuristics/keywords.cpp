#include "vorla/models/optimize/heuristics/keywords.h"

#include <limits>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"

namespace vorla::models::optimize::heuristics {

namespace {

const nlohmann::ordered_json& emptyObject() {
    static const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    return empty;
}

std::vector<double> numbers(const nlohmann::ordered_json& value) {
    if (value.is_number()) return {value.get<double>()};
    std::vector<double> out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(item.get<double>());
    return out;
}

}  // namespace

KeywordReader::KeywordReader(const nlohmann::ordered_json& keywords, std::string owner)
    : keywords_(keywords.is_null() ? emptyObject() : keywords), owner_(std::move(owner)) {
    if (!keywords_.is_object())
        throw TypeError(owner_ + " keyword options must be a map, got " + formatValue(keywords));
}

const nlohmann::ordered_json* KeywordReader::take(std::string_view name) {
    const auto it = keywords_.find(name);
    if (it == keywords_.end()) return nullptr;
    taken_.emplace(name);
    return &*it;
}

const nlohmann::ordered_json* KeywordReader::takeOfKind(const OptionRule& rule) {
    const auto* value = take(rule.name);
    if (value && !isOfKind(*value, rule.kind)) wrongKind(rule.name, kindText(rule.kind), *value);
    return value;
}

void KeywordReader::wrongKind(std::string_view name, std::string_view what,
                              const nlohmann::ordered_json& value) const {
    throw OptionTypeError(std::string(name), owner_ + " option '" + std::string(name) + "' must be " +
                                                 std::string(what) + ", got " + formatValue(value));
}

int KeywordReader::toInt(std::string_view name, const nlohmann::ordered_json& value) const {
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                          : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) {
        throw OptionValueError(std::string(name), owner_ + " option '" + std::string(name) +
                                                      "' is out of range: " + value.dump());
    }
    return value.get<int>();
}

void KeywordReader::read(const OptionRule& rule, double& field) {
    if (const auto* value = takeOfKind(rule)) field = value->get<double>();
}

void KeywordReader::read(const OptionRule& rule, int& field) {
    if (const auto* value = takeOfKind(rule)) field = toInt(rule.name, *value);
}

void KeywordReader::read(const OptionRule& rule, std::uint64_t& field) {
    if (const auto* value = takeOfKind(rule)) field = value->get<std::uint64_t>();
}

void KeywordReader::read(const OptionRule& rule, bool& field) {
    if (const auto* value = takeOfKind(rule)) field = value->get<bool>();
}

void KeywordReader::read(const OptionRule& rule, std::optional<int>& field) {
    const auto* value = takeOfKind(rule);
    if (!value) return;
    // A boolean counts as the integer it stands for, as in the dynamic-language callers.
    if (value->is_null() || (value->is_boolean() && !value->get<bool>()))
        field.reset();
    else if (value->is_boolean())
        field = 1;
    else
        field = toInt(rule.name, *value);
}

void KeywordReader::read(const OptionRule& rule, std::vector<double>& field) {
    if (const auto* value = takeOfKind(rule)) field = numbers(*value);
}

void KeywordReader::read(const OptionRule& rule, std::optional<std::vector<double>>& field) {
    const auto* value = takeOfKind(rule);
    if (!value) return;
    if (value->is_null())
        field.reset();
    else
        field = numbers(*value);
}

void KeywordReader::read(const OptionRule& rule, std::vector<Constraint>& field) {
    if (takeOfKind(rule)) field.clear();
}

void KeywordReader::finish() const {
    for (const auto& [key, value] : keywords_.items())
        if (!taken_.contains(key))
            throw OptionTypeError(key, owner_ + " got an unexpected keyword option '" + key + "'");
}

}  // namespace vorla::models::optimize::heuristics
