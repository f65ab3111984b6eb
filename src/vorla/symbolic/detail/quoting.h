#pragma once
// Internal to vorla/symbolic: how messages quote names, texts and expressions. Each is cut to
// its first 80 characters and "…" (vorla::shortText): a message that carries a 100 KB
// expression helps nobody.

#include <string>
#include <string_view>
#include <vector>

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

/// `text` in single quotes, cut.
std::string quotedText(std::string_view text);

/// The names in single quotes, separated by ", ", each cut.
std::string quotedList(const std::vector<std::string>& names);

/// The printed text of `e`, cut. Caller holds GinacLock.
std::string shownExpression(const GiNaC::ex& e);

}  // namespace vorla::symbolic::detail
