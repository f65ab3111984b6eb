/*
 * Turns the first fault that the optimizer class finds in a file's options into a refusal with a
 * path and a reason in words. checkOptimizerOptions asks findOptionFault for the verdict and
 * returns when there is none. Otherwise isPlainName settles how far the path goes, and reason
 * words the fault from its kind, the schema and the value given. Ranges and limits are judged by
 * the optimizer class, not here.
 */
#include "vorla/database/optimizer_options.h"

#include <cctype>
#include <string>
#include <vector>

#include "vorla/core/number_text.h"
#include "vorla/core/short_text.h"
#include "vorla/database/quoting.h"
#include "vorla/models/optimize/optimizer.h"

namespace vorla {

namespace {

namespace optimize = models::optimize;
using Kind = optimize::OptionFault::Kind;

constexpr const char* kBase = "database.kovra.optimizer_options";

// A name such as tol_2 can be appended to the path. An empty name, 2tol or a.b cannot: a.b would
// read as two steps, so the path then stops at kBase.
bool isPlainName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A value of the file as the message shows it: texts quoted, anything else as JSON, cut.
std::string valueText(const Value& value) {
    if (value.is_string()) return quotedName(value.get<std::string>());
    return shortText(value.dump());
}

// The options a file may give to the optimizer: those it does not set itself.
std::vector<std::string> givableOptions(const optimize::OptionSchema& schema) {
    std::vector<std::string> names;
    for (const auto& rule : schema.rules)
        if (rule.fixedBy.empty()) names.push_back(rule.name);
    return names;
}

// Which members of the fault must be set depends on its kind: `rule` for Fixed, WrongKind and
// OutOfRange, `limit` for RunTooLarge. `value` is dereferenced for WrongKind and OutOfRange alone,
// so it may be null for the others.
std::string reason(const optimize::OptionFault& fault, const std::string& optimizer,
                   const optimize::OptionSchema& schema, const Value* value) {
    const std::string name = quotedName(fault.option);
    switch (fault.kind) {
        case Kind::SetByCaller:
            return name + " is set by the calibration itself and is not an option" +
                   (fault.option == "method" ? "; the optimizer is chosen by database.kovra.optimizer" : "");
        case Kind::Unknown:
            return optimizer + " has no option " + name + "; its options are " +
                   listOfNames(givableOptions(schema));
        case Kind::Fixed:
            return name + " cannot be given: " + optimizer + " " + fault.rule->fixedBy;
        case Kind::WrongKind:
        case Kind::OutOfRange:
            return "expected " + optimize::expectation(*fault.rule) + ", got " + valueText(*value);
        case Kind::RunTooLarge: {
            std::string text = fault.limit->measure + " comes to " + wholeOrShortestText(fault.size) +
                               " objective evaluations per model variable; at most " +
                               wholeOrShortestText(fault.limit->maximum) + " are allowed";
            // Without a largestAllowed the message ends at the limit and names no option to lower.
            if (fault.largestAllowed) {
                text += ", so " + fault.option + " can be at most " + wholeOrShortestText(*fault.largestAllowed) +
                        " with the other settings";
            }
            return text;
        }
        case Kind::Refused:
            return fault.message;
    }
    // Reached only for a kind that is none of the cases above.
    return fault.message;
}

}  // namespace

void checkOptimizerOptions(const KOVRAIO& kovra, const optimize::OptimizerClass& optimizer) {
    const std::optional<optimize::OptionFault> fault = optimizer.findOptionFault(kovra.optimizer_options);
    if (!fault) return;
    const std::string path = isPlainName(fault->option) ? joinPath(kBase, fault->option) : kBase;
    failValidation(
        path, reason(*fault, kovra.optimizer, optimizer.schema(), kovra.optimizer_options.find(fault->option)));
}

}  // namespace vorla
