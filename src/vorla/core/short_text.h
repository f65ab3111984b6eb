#pragma once
// Texts quoted in messages (expressions, values, places in a file) are cut to a readable length:
// a message that carries a 100 KB expression helps nobody.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorla {

/// `text` itself when it has at most `characters` characters, otherwise its first `characters`
/// characters followed by `mark`. Characters are UTF-8 code points, so a cut never splits one.
std::string shortText(std::string_view text, std::size_t characters = 80, std::string_view mark = "…");

/// `items` joined as a sentence lists them: "a", "a and b", "a, b and c"; "" for none.
std::string joinedAsSentence(const std::vector<std::string>& items);

}  // namespace vorla
