#pragma once
// How messages about a database file quote what is in it: one line of plain text, cut to a
// readable length (a message that carries a 100 KB expression helps nobody).

#include <string>
#include <string_view>
#include <vector>

namespace vorla {

/// A name or key in double quotes, as JSON writes it (control characters escaped), its text cut
/// to 80 characters and "…".
std::string quotedName(std::string_view name);

/// An expression in single quotes, control characters escaped as in JSON, cut to 80 characters
/// and "…".
std::string quotedExpression(std::string_view text);

/// Names quoted as by quotedName and joined as a sentence: "a", "a" and "b", "a", "b" and "c".
std::string listOfNames(const std::vector<std::string>& names);

}  // namespace vorla
