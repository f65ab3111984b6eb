// The JSON library words its syntax errors for programmers ("syntax error while parsing value -
// invalid literal; last read: '0.8], [N'"). Its message has a fixed form, which is taken apart
// here and said again for the user; a form not known here is passed on as the library wrote it.

#include "vorla/database/json_syntax.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "vorla/core/short_text.h"
#include "vorla/database/quoting.h"

namespace vorla::json_detail {

namespace {
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

Place placeOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    Place place;
    // A byte-order mark is no character of the text: an editor shows none.
    std::size_t i = text.starts_with(kUtf8ByteOrderMark) ? std::min(offset, kUtf8ByteOrderMark.size()) : 0;
    for (; i < offset; ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            // Lines end with LF, CR LF or CR alone, as editors on every system read them.
            if (text[i] == '\r' && i + 1 < offset && text[i + 1] == '\n') ++i;
            ++place.line;
            place.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++place.column;  // characters, not UTF-8 continuation bytes
        }
    }
    return place;
}

std::string withoutLibraryTag(const std::string& what) {
    const auto tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

std::string lineAndColumn(std::string_view text, std::size_t offset) {
    const Place place = placeOf(text, offset);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

namespace {

constexpr int kNumberOverflow = 406;
constexpr std::string_view kValueKinds =
    "a value is a number, a text in double quotes, a list in [ ], a map in { }, true, false or null";

bool isWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '+' || c == '-' || c == '.';
}

// Offset and length of the word (letters, digits, signs, points) that holds byte `at`, or that
// ends just before it: the whole of "NaN" or "-Infinity" where the library read only a part.
std::pair<std::size_t, std::size_t> wordAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || !isWordByte(text[at])) {
        if (at == 0 || at > text.size() || !isWordByte(text[at - 1])) return {at, at < text.size() ? 1 : 0};
        --at;
    }
    std::size_t begin = at;
    while (begin > 0 && isWordByte(text[begin - 1])) --begin;
    std::size_t end = at;
    while (end < text.size() && isWordByte(text[end])) ++end;
    return {begin, end - begin};
}

// The library's names of tokens, as what was found ...
std::string foundToken(std::string_view name, const std::string& lastToken) {
    if (name == "end of input") return "the end of the text";
    if (name == "string literal") return "the text " + shortText(lastToken);
    if (name == "number literal") return "the number " + shortText(lastToken);
    if (name == "true literal") return "true";
    if (name == "false literal") return "false";
    if (name == "null literal") return "null";
    return std::string(name);  // a quoted bracket, colon or comma
}

// ... and as what was expected; nullopt for a text that is no name of the library's.
std::optional<std::string> expectedToken(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNames{{
        {"'[', '{', or a literal", "a value"},
        {"string literal", "a key in double quotes"},
        {"':'", "':' after the key"},
        {"']'", "',' or ']'"},
        {"'}'", "',' or '}'"},
        {"end of input", "the end of the text"},
    }};
    for (const auto& [library, plain] : kNames)
        if (name == library) return std::string(plain);
    return std::nullopt;
}

// What the lexer found wrong with the token it was reading; `word` is the word around it.
std::string lexerReason(std::string_view what, std::string_view word) {
    constexpr std::string_view kString = "invalid string: ";
    constexpr std::string_view kNumber = "invalid number; ";
    constexpr std::string_view kControl = "control character ";
    constexpr std::string_view kEscape = " must be escaped to ";
    if (what == "invalid literal")
        return quotedExpression(word) + " is not a JSON value (" + std::string(kValueKinds) + ")";
    if (what.starts_with(kNumber)) {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kExpected{{
            {"expected digit after '-'", "expected a digit after '-'"},
            {"expected digit after '.'", "expected a digit after '.'"},
            {"expected '+', '-', or digit after exponent", "expected '+', '-' or a digit after the e"},
            {"expected digit after exponent sign", "expected a digit after the sign of the exponent"},
        }};
        std::string_view expected = what.substr(kNumber.size());
        for (const auto& [library, plain] : kExpected)
            if (expected == library) expected = plain;
        return quotedExpression(word) + " is not a number: " + std::string(expected);
    }
    if (what.starts_with("invalid BOM"))
        return "the text starts with a broken byte-order mark (UTF-8 has EF BB BF)";
    if (what.starts_with("invalid comment")) return "comments are not part of JSON";
    if (!what.starts_with(kString)) return std::string(what);
    const std::string_view rest = what.substr(kString.size());
    if (rest == "ill-formed UTF-8 byte")
        return "a text holds a byte that is not UTF-8 (save the file as UTF-8)";
    if (rest == "missing closing quote") return "the text that starts here is not closed by a double quote";
    if (rest == "forbidden character after backslash")
        return "a backslash in a text must be followed by one of \" \\ / b f n r t u";
    if (rest.starts_with("'\\u'")) return "\\u in a text must be followed by four hexadecimal digits";
    if (rest.starts_with("surrogate"))
        return "a text holds half of a UTF-16 surrogate pair (\\ud800 to \\udfff) without the other half";
    if (const auto escape = rest.find(kEscape);
        rest.starts_with(kControl) && escape != std::string_view::npos) {
        return "a text holds the control character " +
               std::string(rest.substr(kControl.size(), escape - kControl.size())) +
               ", which must be written as " + std::string(rest.substr(escape + kEscape.size()));
    }
    return std::string(what);
}

bool onlyBlanks(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string message(std::string_view text, std::size_t offset, const std::string& reason) {
    return "not valid JSON at " + lineAndColumn(text, offset) + ": " + reason;
}

std::string syntaxMessage(std::string_view text, const SyntaxFailure& f) {
    const std::size_t last = f.bytesRead == 0 ? 0 : f.bytesRead - 1;  // the byte read last
    if (f.id == kNumberOverflow) {
        return message(
            text, f.bytesRead - std::min(f.bytesRead, f.lastToken.size()),
            "the number " + shortText(f.lastToken) + " is beyond the range of a double (about 1.8e308)");
    }
    if (onlyBlanks(text)) return message(text, 0, "the text is empty");
    // The parser takes a zero byte for the end of the text; in a text (a string) it is a
    // control character, and said so below.
    if (last < text.size() && text[last] == '\0' && f.message.find("control character") == std::string::npos)
        return message(text, last, std::string(kNulByte));

    // "syntax error [while parsing <context> ]- <what>", <what> being "unexpected <token>" or a
    // lexer's complaint with "; last read: '<bytes>'", either followed by "; expected <token>".
    const auto start = f.message.find("syntax error ");
    const auto dash = f.message.find(" - ", start);
    if (start == std::string::npos || dash == std::string::npos) {
        return message(text, last, withoutLibraryTag(f.message));
    }
    std::string_view what = std::string_view(f.message).substr(dash + 3);
    std::optional<std::string> expected;
    if (const auto e = what.rfind("; expected "); e != std::string_view::npos) {
        expected = expectedToken(what.substr(e + 11));
        if (expected) what = what.substr(0, e);
    }
    constexpr std::string_view kUnexpected = "unexpected ";
    if (what.starts_with(kUnexpected)) {
        const std::string_view name = what.substr(kUnexpected.size());
        // The last bytes read are the whole token for a text or a number only.
        const std::size_t length = name == "string literal" || name == "number literal" ? f.lastToken.size()
                                   : name == "false literal"                            ? 5
                                   : name.ends_with("literal")                          ? 4  // true, null
                                                                                        : 1;
        const std::string found = foundToken(name, f.lastToken);
        return message(text, f.bytesRead - std::min(length, f.bytesRead),
                       expected ? "expected " + *expected + ", found " + found : "unexpected " + found);
    }
    const std::string_view complaint = what.substr(0, what.find("; last read: '"));
    const auto [wordStart, wordLength] = wordAt(text, last);
    const bool aboutWord = complaint == "invalid literal" || complaint.starts_with("invalid number");
    // An open text is shown where it starts; the last read bytes are all of it.
    const bool openText = complaint.ends_with("missing closing quote");
    const std::size_t offset = aboutWord  ? wordStart
                               : openText ? last - std::min(last, f.lastToken.size())
                                          : last;
    return message(text, offset,
                   lexerReason(complaint, text.substr(std::min(wordStart, text.size()), wordLength)));
}

}  // namespace vorla::json_detail
