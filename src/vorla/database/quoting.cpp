/*
 * Cuts names and expressions with shortText and escapes them through the JSON writer, so that
 * messages quote them alike.
 */
#include "vorla/database/quoting.h"

#include "vorla/core/short_text.h"
#include "vorla/core/value.h"

namespace vorla {

std::string quotedName(std::string_view name) {
    // The replace handler puts U+FFFD for ill-formed UTF-8, where the default one would throw.
    return Value(shortText(name)).dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string quotedExpression(std::string_view text) {
    const std::string json = quotedName(text);
    return "'" + json.substr(1, json.size() - 2) + "'";
}

std::string listOfNames(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string& name : names) quoted.push_back(quotedName(name));
    return joinedAsSentence(quoted);
}

}  // namespace vorla
