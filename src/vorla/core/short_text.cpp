#include "vorla/core/short_text.h"

namespace vorla {

std::string shortText(std::string_view text, std::size_t characters, std::string_view mark) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;  // not a continuation byte
        if (starts && seen++ == characters) return std::string(text.substr(0, i)) + std::string(mark);
    }
    return std::string(text);
}

std::string joinedAsSentence(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

}  // namespace vorla
