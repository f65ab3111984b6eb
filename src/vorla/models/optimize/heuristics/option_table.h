#pragma once
// An engine's options as one table: for each keyword option its rule (name, kind, range) and the
// field of the options struct that it fills. Reading the keyword options and checking their
// ranges both go through the table, and the optimizer adapters publish its rules, so that what an
// engine accepts is written down once.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/heuristics/keywords.h"
#include "vorla/models/optimize/heuristics/objective.h"
#include "vorla/models/optimize/option_rules.h"

namespace vorla::models::optimize::heuristics {

/// A field of options struct O that an option fills.
template <class O>
using OptionMember = std::variant<double O::*, int O::*, std::uint64_t O::*, bool O::*,
                                  std::optional<int> O::*, std::vector<double> O::*,
                                  std::optional<std::vector<double>> O::*, std::vector<Constraint> O::*>;

/// One option of O: its rule and its field.
template <class O>
struct OptionField {
    OptionRule rule;
    OptionMember<O> member;
};

/// Every option of O, in the order the engine documents them.
template <class O>
using OptionTable = std::vector<OptionField<O>>;

/// A default-built O with the options of `keywords` (an object of name -> value, or null) read into
/// their fields. Throws OptionTypeError for a value not of its option's kind or an option the table
/// does not hold, and OptionValueError for an integer beyond an int; messages name `owner`.
template <class O>
O readOptions(const nlohmann::ordered_json& keywords, const std::string& owner, const OptionTable<O>& table) {
    O options;
    KeywordReader reader(keywords, owner);
    for (const auto& field : table)
        std::visit([&](auto member) { reader.read(field.rule, options.*member); }, field.member);
    reader.finish();
    return options;
}

/// Throws OptionValueError "<name> must be <range>, got <value>" for the first numeric field of
/// `options`, in table order, whose value lies outside its rule's range. A field that is none
/// passes.
template <class O>
void checkRanges(const O& options, const OptionTable<O>& table) {
    const auto refuse = [](const OptionRule& rule, const std::string& value) {
        throw OptionValueError(rule.name, rule.name + " must be " + rangePhrase(rule) + ", got " + value);
    };
    for (const auto& field : table) {
        const OptionRule& rule = field.rule;
        if (const auto* d = std::get_if<double O::*>(&field.member)) {
            if (!rule.range.contains(options.**d)) refuse(rule, formatNumber(options.**d));
        } else if (const auto* i = std::get_if<int O::*>(&field.member)) {
            if (!rule.range.contains(options.**i)) refuse(rule, std::to_string(options.**i));
        } else if (const auto* o = std::get_if<std::optional<int> O::*>(&field.member)) {
            const std::optional<int>& value = options.**o;
            if (value && !rule.range.contains(*value)) refuse(rule, std::to_string(*value));
        }
    }
}

/// The rules of `table`, in order.
template <class O>
std::vector<OptionRule> rulesOf(const OptionTable<O>& table) {
    std::vector<OptionRule> rules;
    rules.reserve(table.size());
    for (const auto& field : table) rules.push_back(field.rule);
    return rules;
}

}  // namespace vorla::models::optimize::heuristics
