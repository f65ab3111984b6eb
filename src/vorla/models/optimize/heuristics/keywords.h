#pragma once
// Keyword options of a heuristic given as a JSON object (option name -> value), the form in which
// the optimizer adapters hand over their option maps.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorla/models/optimize/heuristics/objective.h"
#include "vorla/models/optimize/option_rules.h"

namespace vorla::models::optimize::heuristics {

/// Reads keyword options into the fields of an options struct, one read() per field, each by the
/// rule of its option (vorla/models/optimize/option_rules.h); an option that is absent leaves its
/// field at the default. A value that is not of the rule's kind raises OptionTypeError naming the
/// option and the value. finish() raises OptionTypeError for the first option that no field took.
class KeywordReader {
public:
    /// `keywords` must be a JSON object (or null for none) that outlives the reader; `owner` names
    /// the heuristic in messages.
    KeywordReader(const nlohmann::ordered_json& keywords, std::string owner);

    /// Kind Number: integers are taken as doubles.
    void read(const OptionRule& rule, double& field);
    /// Kind Integer: an integer that fits an int (else OptionValueError).
    void read(const OptionRule& rule, int& field);
    /// Kind Seed.
    void read(const OptionRule& rule, std::uint64_t& field);
    /// Kind Boolean.
    void read(const OptionRule& rule, bool& field);
    /// Kind IntegerOrNull (null: none), or IntegerBooleanOrNull (also false: none, true: 1).
    void read(const OptionRule& rule, std::optional<int>& field);
    /// Kind NumberOrList; one number becomes a list of one.
    void read(const OptionRule& rule, std::vector<double>& field);
    /// Kind NumberOrListOrNull.
    void read(const OptionRule& rule, std::optional<std::vector<double>>& field);
    /// Kind NoFunctions: constraint functions cannot be written as JSON, so the field is emptied.
    void read(const OptionRule& rule, std::vector<Constraint>& field);

    /// The raw value of option `name`, marked as taken, or nullptr when absent.
    const nlohmann::ordered_json* take(std::string_view name);
    /// Raises the OptionTypeError of an option of the wrong kind: "<owner> option 'name' must be
    /// <what>, got <value>".
    [[noreturn]] void wrongKind(std::string_view name, std::string_view what,
                                const nlohmann::ordered_json& value) const;

    /// Throws OptionTypeError "<owner> got an unexpected keyword option 'name'" for the first
    /// option that no read() or take() asked for.
    void finish() const;

private:
    /// The value of the rule's option, checked against its kind; nullptr when absent.
    const nlohmann::ordered_json* takeOfKind(const OptionRule& rule);
    int toInt(std::string_view name, const nlohmann::ordered_json& value) const;

    const nlohmann::ordered_json& keywords_;
    std::string owner_;
    std::set<std::string, std::less<>> taken_;
};

}  // namespace vorla::models::optimize::heuristics
