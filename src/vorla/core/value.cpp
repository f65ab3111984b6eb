#include "vorla/core/value.h"

#include <memory>

#include "vorla/core/short_text.h"

namespace vorla {

namespace {

constexpr std::size_t kMaxShown = 40;

// Collects the text of a dump and ends it, by throwing Enough, once it holds more than the
// shown part: describing a value of 200 MB costs no more than describing a short one.
class PrefixOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    struct Enough {};
    explicit PrefixOutput(std::string& text) : text_(text) {}
    void write_character(char c) override {
        text_.push_back(c);
        check();
    }
    void write_characters(const char* s, std::size_t length) override {
        text_.append(s, length);
        check();
    }

private:
    // Enough bytes for kMaxShown characters of four bytes, and one more character.
    void check() const {
        if (text_.size() > 4 * (kMaxShown + 1)) throw Enough{};
    }
    std::string& text_;
};

// The start of the compact JSON text of `v`; bytes that are not UTF-8 are replaced.
std::string dumpStart(const Value& v) {
    std::string text;
    try {
        nlohmann::detail::serializer<Value> serializer(std::make_shared<PrefixOutput>(text), ' ',
                                                       Value::error_handler_t::replace);
        serializer.dump(v, false, false, 0);
    } catch (const PrefixOutput::Enough&) {
    }
    return text;
}

}  // namespace

std::string describeValue(const Value& v) {
    auto shown = [&] { return " (" + shortText(dumpStart(v), kMaxShown, "...") + ")"; };
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return "a boolean" + shown();
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned: return "an integer" + shown();
        case Value::value_t::number_float: return "a number" + shown();
        case Value::value_t::string: return "a text" + shown();
        case Value::value_t::array: return "a list" + shown();
        case Value::value_t::object: return "a map" + shown();
        default: return "a value of another kind";
    }
}

}  // namespace vorla
