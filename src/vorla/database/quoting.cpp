#include "vorla/database/quoting.h"

#include "vorla/core/short_text.h"
#include "vorla/core/value.h"

namespace vorla {

std::string quotedName(std::string_view name) {
    return Value(shortText(name)).dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string quotedExpression(std::string_view text) {
    const std::string json = quotedName(text);
    return "'" + json.substr(1, json.size() - 2) + "'";
}

std::string listOfNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += quotedName(names[i]);
    }
    return out;
}

}  // namespace vorla
