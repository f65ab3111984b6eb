#pragma once
// Recognising a JSON text saved in a Unicode encoding other than UTF-8. Read as UTF-8, such a
// text fails at its first byte with a reason about that byte, which tells the user nothing about
// what to do: the encoding is named instead.

#include <optional>
#include <string>
#include <string_view>

namespace vorla::json_detail {

/// For text in UTF-16 or UTF-32 (either byte order), why it cannot be read, ending with what to
/// do ("the text is UTF-16 (little-endian), by its byte-order mark; save the file as UTF-8");
/// nullopt for any other text. Recognised by a byte-order mark, or, without one, by the zero
/// bytes in the first four bytes that the two ASCII characters a JSON text starts with have in
/// these encodings (RFC 4627, section 3).
std::optional<std::string> otherUnicodeEncoding(std::string_view text);

}  // namespace vorla::json_detail
