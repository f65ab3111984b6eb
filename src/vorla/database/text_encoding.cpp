#include "vorla/database/text_encoding.h"

#include <array>

namespace vorla::json_detail {

namespace {

struct Encoding {
    std::string_view mark;  // its byte-order mark
    std::string_view name;
};

// UTF-32LE's mark begins with UTF-16LE's, so it comes first.
constexpr std::array<Encoding, 4> kEncodings{{
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
    {"\xFF\xFE", "UTF-16 (little-endian)"},
    {"\xFE\xFF", "UTF-16 (big-endian)"},
}};

std::string saveAsUtf8(std::string_view encoding, std::string_view evidence) {
    return "the text is " + std::string(encoding) + ", by " + std::string(evidence) +
           "; save the file as UTF-8";
}

// The zero bytes of the first four bytes, as a pattern: bit i set for a zero byte i.
unsigned zeroPattern(std::string_view text) {
    unsigned pattern = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (text[i] == '\0') pattern |= 1u << i;
    return pattern;
}

}  // namespace

std::optional<std::string> otherUnicodeEncoding(std::string_view text) {
    for (const Encoding& e : kEncodings)
        if (text.starts_with(e.mark)) return saveAsUtf8(e.name, "its byte-order mark");
    if (text.size() < 4) return std::nullopt;
    // Two ASCII characters, each a nonzero byte with zero bytes before or after it.
    constexpr std::string_view kEvidence = "the zero bytes around its first characters";
    switch (zeroPattern(text)) {
        case 0b0111:
            return saveAsUtf8(kEncodings[1].name, kEvidence);  // 00 00 00 xx
        case 0b1110:
            return saveAsUtf8(kEncodings[0].name, kEvidence);  // xx 00 00 00
        case 0b0101:
            return saveAsUtf8(kEncodings[3].name, kEvidence);  // 00 xx 00 xx
        case 0b1010:
            return saveAsUtf8(kEncodings[2].name, kEvidence);  // xx 00 xx 00
        default:
            return std::nullopt;
    }
}

}  // namespace vorla::json_detail
