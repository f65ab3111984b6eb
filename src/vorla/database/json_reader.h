#pragma once
// Reading the JSON text of a database file. Everything refused is refused with its place: a
// syntax error with its line and column and the reason in plain words, a key given twice with
// the path of its map, and nesting beyond kMaxJsonNesting with its path, line and column.

#include <cstddef>
#include <string_view>

#include "vorla/core/value.h"

namespace vorla {

/// The deepest nesting of lists and maps that a database file may have. The format itself is a
/// few levels deep; the limit leaves room for any `stats` or optimizer options and keeps every
/// recursive function over a Value (dump, hash, copy, comparison, conversion) far from the end of
/// the stack.
inline constexpr std::size_t kMaxJsonNesting = 256;

/// Parses UTF-8 JSON `text` (a leading byte-order mark is skipped). Throws ValidationError, with
/// a message that names the place, for text that is not JSON (including numbers beyond the range
/// of a double, NaN and Infinity, and a NUL byte anywhere), a key given twice in one map, and
/// lists and maps nested more than kMaxJsonNesting deep; text in UTF-16 or UTF-32 is refused
/// with a message saying so. Maps keep the order of their keys.
Value readJson(std::string_view text);

}  // namespace vorla
