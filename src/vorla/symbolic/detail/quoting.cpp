/*
 * Shortens names and printed expressions for messages, adding quotes after the cut so the closing
 * one survives.
 */
#include "vorla/symbolic/detail/quoting.h"

#include "vorla/core/short_text.h"
#include "vorla/symbolic/detail/printer.h"

namespace vorla::symbolic::detail {

std::string quotedText(std::string_view text) {
    return "'" + shortText(text) + "'";
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string out;
    // An empty list gives an empty string.
    for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : ", ") + quotedText(names[i]);
    return out;
}

std::string shownExpression(const GiNaC::ex& e) {
    // Prints the whole expression before cutting, so a huge one still costs its full printing.
    return shortText(printExpression(e));
}

}  // namespace vorla::symbolic::detail
