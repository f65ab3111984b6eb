#pragma once
// The JSON library's syntax errors, said in plain words.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorla::json_detail {

/// What the JSON library reported: its message, its error number, the bytes of the token it read
/// last, and how many bytes of the text it had read.
struct SyntaxFailure {
    std::string message;
    int id = 0;
    std::string lastToken;
    std::size_t bytesRead = 0;
};

/// Line and column (both from 1, the column counted in characters) of byte `offset` of `text`.
/// A line ends with LF, CR LF or CR; a UTF-8 byte-order mark at the start takes no column.
struct Place {
    std::size_t line = 1;
    std::size_t column = 1;
};
Place placeOf(std::string_view text, std::size_t offset);

/// `what` of an exception of the JSON library without its "[json.exception.<kind>.<id>] " tag.
std::string withoutLibraryTag(const std::string& what);

/// "line L, column C" of byte `offset`.
std::string lineAndColumn(std::string_view text, std::size_t offset);

/// "not valid JSON at line L, column C: <reason>", the place that of byte `offset`.
std::string message(std::string_view text, std::size_t offset, const std::string& reason);

/// Why a zero byte outside a text (a string) is refused.
inline constexpr std::string_view kNulByte = "a NUL byte (a byte of value 0) is not allowed in JSON text";

/// "not valid JSON at line L, column C: <reason>", the reason in plain words (what was expected
/// and what was found, or what is wrong with a text, a number or a word).
std::string syntaxMessage(std::string_view text, const SyntaxFailure& failure);

}  // namespace vorla::json_detail
