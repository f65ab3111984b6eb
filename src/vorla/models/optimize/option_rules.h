#pragma once
// The keyword options an optimizer reads, each described once: its name, the kind of value it
// takes and the range its number must lie in. The heuristic engines and the L-BFGS-B adapter read
// their options through these rules, and the optimizer classes publish them (OptionSchema) so that
// a database file's optimizer options can be checked before anything runs.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "vorla/core/errors.h"
#include "vorla/core/value.h"

namespace vorla::models::optimize {

/// The kinds of value an option takes.
enum class OptionKind {
    Number,                ///< a number; an integer counts as one, a boolean does not
    Integer,               ///< an integer; neither a float nor a boolean
    WholeNumber,           ///< an integer or a float without a fractional part
    Seed,                  ///< a non-negative integer
    Boolean,               ///< true or false
    IntegerOrNull,         ///< an integer, or null for none
    NumberOrList,          ///< one number or a list of numbers
    NumberOrListOrNull,    ///< one number, a list of numbers, or null for none
    NoFunctions,           ///< an empty list or null: functions cannot be written as keyword values
    IntegerBooleanOrNull,  ///< an integer, a boolean (true stands for 1) or null
    Null,                  ///< null only: a function cannot be written as a keyword value
};

/// The numbers an option's value may take: finite ones between `lower` and `upper`, each end
/// included or not. The default range holds every finite number.
struct OptionRange {
    double lower = -std::numeric_limits<double>::infinity();
    bool lowerIncluded = false;
    double upper = std::numeric_limits<double>::infinity();
    bool upperIncluded = false;

    static OptionRange atLeast(double lower) { return {lower, true}; }
    static OptionRange above(double lower) { return {lower, false}; }
    static OptionRange between(double lower, bool lowerIncluded, double upper, bool upperIncluded) {
        return {lower, lowerIncluded, upper, upperIncluded};
    }
    /// This range cut at `maximum` (included).
    OptionRange atMost(double maximum) const;

    /// Whether `value` is finite and within the range; NaN is not.
    bool contains(double value) const;
};

/// One option: its name, kind and range. `fixedBy` is empty for an option that a caller may give;
/// otherwise it says why a value given for it cannot take effect ("sets it from maxiter").
struct OptionRule {
    std::string name;
    OptionKind kind = OptionKind::Number;
    OptionRange range{};  ///< checked for the numeric kinds; list kinds are checked by their reader
    std::string fixedBy;
};

/// Whether `value` is of `kind`.
bool isOfKind(const Value& value, OptionKind kind);

/// The number to hold against the range: the value of a numeric kind (a boolean counts as 1
/// for IntegerBooleanOrNull); nothing for null, lists and the other kinds.
std::optional<double> numberOf(const Value& value, OptionKind kind);

/// The kind in words after "must be" or "expected": "a number", "an integer", "a boolean", ...
std::string kindText(OptionKind kind);

/// The range in words after "<name> must be ": "at least 4", "from 1 to 1000", "a positive
/// number", "a non-negative number", "a finite number", "in (0, 2]". Integer kinds are
/// phrased as counts, numbers with their noun.
std::string rangePhrase(const OptionRule& rule);

/// What the rule asks for, as one phrase after "expected": the kind with its range ("an integer
/// of at least 4", "an integer from 1 to 1000", "a positive number", "a number in (0, 2]") or
/// the kind alone for the kinds without a range.
std::string expectation(const OptionRule& rule);

/// The whole number of a value of kind WholeNumber, saturated at the range of a 64-bit integer
/// (an unsigned integer or a float beyond it cannot be held otherwise).
std::int64_t saturatedWhole(const Value& value);

/// Whether integers of `kind` are counts (ranges then read "at least 4", not "a number ...").
bool isIntegerKind(OptionKind kind);

/// Marks an error about one named option, so that a caller can point at the option.
class OptionError {
public:
    explicit OptionError(std::string option) : option_(std::move(option)) {}
    virtual ~OptionError() = default;
    const std::string& option() const noexcept { return option_; }

private:
    std::string option_;
};

/// A value of the wrong kind, or an option that is not read at all.
class OptionTypeError : public TypeError, public OptionError {
public:
    OptionTypeError(std::string option, const std::string& message)
        : TypeError(message), OptionError(std::move(option)) {}
};

/// A value outside what the option allows.
class OptionValueError : public ValueError, public OptionError {
public:
    OptionValueError(std::string option, const std::string& message)
        : ValueError(message), OptionError(std::move(option)) {}
};

}  // namespace vorla::models::optimize
