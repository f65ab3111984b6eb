#include "vorla/database/json_reader.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorla/core/record.h"
#include "vorla/core/short_text.h"
#include "vorla/database/json_syntax.h"
#include "vorla/database/quoting.h"
#include "vorla/database/text_encoding.h"

namespace vorla {

namespace {

using json_detail::SyntaxFailure;

// Builds the tree from the parser's events, as the library's own builder does, and refuses what
// that builder would let through. Objects are appended to without a search for the key (the
// key set of each open map has already refused a repeated key), so a map of many keys is read in
// linear time.
class StrictBuilder {
public:
    bool null() { return put(Value(nullptr)) != nullptr; }
    bool boolean(bool v) { return put(Value(v)) != nullptr; }
    bool number_integer(Value::number_integer_t v) { return put(Value(v)) != nullptr; }
    bool number_unsigned(Value::number_unsigned_t v) { return put(Value(v)) != nullptr; }
    bool number_float(Value::number_float_t v, const std::string&) { return put(Value(v)) != nullptr; }
    bool string(std::string& v) { return put(Value(std::move(v))) != nullptr; }
    bool binary(Value::binary_t&) { return false; }  // JSON text has no binary values
    bool start_object(std::size_t) { return open(Value::object()); }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        Frame& map = open_.back();
        if (!map.keys.insert(k).second) {
            duplicate_ = k;
            return false;
        }
        map.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& lastToken, const Value::exception& e) {
        syntax_ = SyntaxFailure{e.what(), e.id, lastToken, position};
        return false;
    }

    Value& result() { return root_; }
    const std::optional<SyntaxFailure>& syntax() const { return syntax_; }
    const std::optional<std::string>& duplicate() const { return duplicate_; }
    bool tooDeep() const { return tooDeep_; }

    // The path of the innermost open list or map; with `child`, of the value being added to it.
    std::string path(bool child) const {
        std::string out;
        const std::size_t through = child ? open_.size() : open_.size() - 1;
        for (std::size_t i = 0; i < through; ++i) {
            const Frame& f = open_[i];
            if (f.value->is_object()) {
                out = joinPath(out, f.key);
            } else {
                // A finished child has been appended; the one being added has not.
                out = indexPath(out, f.value->size() - (i + 1 < open_.size() ? 1 : 0));
            }
        }
        return out;
    }

private:
    struct Frame {
        Value* value;
        std::string key;                       // of a map: the key whose value comes next
        std::unordered_set<std::string> keys;  // of a map: the keys read so far
    };

    // Adds `v` to the innermost open list or map (or makes it the root); returns where it lives.
    Value* put(Value&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& parent = open_.back();
        if (parent.value->is_array()) {
            parent.value->get_ref<Value::array_t&>().push_back(std::move(v));
            return &parent.value->get_ref<Value::array_t&>().back();
        }
        auto& entries = parent.value->get_ref<Value::object_t&>();
        entries.emplace_back(parent.key, std::move(v));  // the key stays for the path of an open child
        return &entries.back().second;
    }

    bool open(Value&& container) {
        if (open_.size() == kMaxJsonNesting) {
            tooDeep_ = true;
            return false;
        }
        // A value that is still open never moves: its parent grows only after it has closed.
        Value* where = put(std::move(container));
        open_.push_back(Frame{where, {}, {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Value root_;
    std::vector<Frame> open_;
    std::optional<SyntaxFailure> syntax_;
    std::optional<std::string> duplicate_;
    bool tooDeep_ = false;
};

// Byte offset of the first '[' or '{' at nesting depth `depth` (from 1). Called only for text
// that the parser has read up to that bracket, so strings and escapes are well formed there.
std::size_t offsetOfDepth(std::string_view text, std::size_t depth) {
    std::size_t level = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++level == depth) return i;
        } else if (c == ']' || c == '}') {
            --level;
        }
    }
    return text.size();
}

std::string placeName(const std::string& path) {
    return path.empty() ? "the top level" : shortText(path);
}

}  // namespace

Value readJson(std::string_view text) {
    if (const auto encoding = json_detail::otherUnicodeEncoding(text))
        throw ValidationError(json_detail::message(text, 0, *encoding));
    StrictBuilder builder;
    if (Value::sax_parse(text.begin(), text.end(), &builder)) {
        // The parser ends at a zero byte as at the end of the text: whatever follows would be lost.
        if (const auto nul = text.find('\0'); nul != std::string_view::npos)
            throw ValidationError(json_detail::message(text, nul, std::string(json_detail::kNulByte)));
        return std::move(builder.result());
    }
    if (builder.tooDeep()) {
        throw ValidationError(placeName(builder.path(true)) + ": lists and maps are nested more than " +
                              std::to_string(kMaxJsonNesting) + " deep, at " +
                              json_detail::lineAndColumn(text, offsetOfDepth(text, kMaxJsonNesting + 1)));
    }
    if (builder.duplicate()) {
        throw ValidationError(placeName(builder.path(false)) + ": the key " +
                              quotedName(*builder.duplicate()) + " is given twice");
    }
    if (builder.syntax()) throw ValidationError(json_detail::syntaxMessage(text, *builder.syntax()));
    throw ValidationError("not valid JSON");  // the parser stops only for the reasons above
}

}  // namespace vorla
