#include "vorla/database/optimizer_options.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vorla/core/number_text.h"
#include "vorla/database/quoting.h"
#include "vorla/models/optimize/optimizer.h"
#include "vorla/models/optimize/register_optimizers.h"

namespace vorla {

namespace {

namespace optimize = models::optimize;
using Kind = optimize::OptionFault::Kind;

constexpr const char* kBase = "database.kovra.optimizer_options";
constexpr std::size_t kLongest = 80;

bool isPlainName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A value of the file as the message shows it: texts quoted, anything else as JSON, cut.
std::string valueText(const Value& value) {
    if (value.is_string()) return quotedName(value.get<std::string>());
    std::string text = value.dump();
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "…";
    return text;
}

// A count in full up to 10^15, beyond as a number with an exponent.
std::string countText(double count) {
    if (count < 1e15 && count == std::trunc(count)) return std::to_string(static_cast<std::int64_t>(count));
    return shortestText(count);
}

// The options a file may give to the optimizer: those it does not set itself.
std::vector<std::string> givableOptions(const optimize::OptionSchema& schema) {
    std::vector<std::string> names;
    for (const auto& rule : schema.rules)
        if (rule.fixedBy.empty()) names.push_back(rule.name);
    return names;
}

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
            std::string text = fault.limit->measure + " comes to " + countText(fault.size) +
                               " objective evaluations per model variable; at most " +
                               countText(fault.limit->maximum) + " are allowed";
            if (fault.largestAllowed) {
                text += ", so " + fault.option + " can be at most " + countText(*fault.largestAllowed) +
                        " with the other settings";
            }
            return text;
        }
        case Kind::Refused:
            return fault.message;
    }
    return fault.message;
}

}  // namespace

void checkOptimizerOptions(const KOVRAIO& kovra) {
    models::registerOptimizers();
    const optimize::OptimizerClass* cls = optimize::registry().at(kovra.optimizer);
    const std::optional<optimize::OptionFault> fault = cls->findOptionFault(kovra.optimizer_options);
    if (!fault) return;
    const std::string path = isPlainName(fault->option) ? joinPath(kBase, fault->option) : kBase;
    failValidation(
        path, reason(*fault, kovra.optimizer, cls->schema(), kovra.optimizer_options.find(fault->option)));
}

}  // namespace vorla
