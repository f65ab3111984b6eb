// The symbolic side of the correspondence between columns and model variables.

#include <algorithm>
#include <cctype>

#include "vorla/io.h"
#include "vorla/io/compiled_tables.h"
#include "vorla/symbolic/parse.h"

namespace vorla {

namespace {
constexpr const char* kOnlyOne = "Only one variable is expected";
}  // namespace

std::vector<std::string> DatabaseIO::keysToDeclare() const {
    std::vector<std::string> out;
    for (const auto& [key, variable] : inputs)
        if (symbolic::isKnownName(key)) out.push_back(key);
    return out;
}

OrderedMap<std::string, SymbolicEntry> DatabaseIO::YX() const { return detail::compiledYX(*this)->table; }

OrderedMap<std::string, SymbolicEntry> DatabaseIO::XY() const { return detail::compiledXY(*this)->table; }

std::string DatabaseIO::X(const std::string& Y) const {
    const auto forward = detail::compiledYX(*this);
    const auto& names = forward->table.at(Y).second;
    if (names.size() != 1) throw AssertionError(kOnlyOne);
    return names.front();
}

std::string DatabaseIO::Y(const std::string& X) const {
    const auto inverse = detail::compiledXY(*this);
    const auto& names = inverse->table.at(X).second;
    if (names.size() != 1) throw AssertionError(kOnlyOne);
    const std::string digits = names.front().substr(1);
    const bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    if (!decimal) throw ValueError("invalid literal for int() with base 10: '" + digits + "'");
    const std::size_t n = std::stoul(digits);
    const auto models = kovra.keys();
    if (n < 1 || n > models.size()) throw IndexError("list index out of range");
    return models[n - 1];
}

}  // namespace vorla
