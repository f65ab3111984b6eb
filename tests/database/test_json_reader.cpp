// Reading the JSON text of a database file: every refusal says where, and in plain words.
#include "vorla/database/json_reader.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "vorla/core/hashkey.h"
#include "vorla/core/record.h"
#include "vorla/models/kovra/calibration_text.h"

namespace vorla {
namespace {

std::string refusal(std::string_view text) {
    try {
        (void)readJson(text);
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

constexpr const char* kValueKinds =
    "(a value is a number, a text in double quotes, a list in [ ], a map in { }, true, false or null)";

TEST(JsonReader, SyntaxErrorsSayWhereAndWhyInPlainWords) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "line 1, column 1: the text is empty"},
        {" \n\t", "line 1, column 1: the text is empty"},
        {"hello, world", std::string("line 1, column 1: 'hello' is not a JSON value ") + kValueKinds},
        {"[1, NaN]", std::string("line 1, column 5: 'NaN' is not a JSON value ") + kValueKinds},
        {"{\"a\":\n  -Infinity}",
         "line 2, column 3: '-Infinity' is not a number: expected a digit after '-'"},
        {"[1.]", "line 1, column 2: '1.' is not a number: expected a digit after '.'"},
        {"[2e]", "line 1, column 2: '2e' is not a number: expected '+', '-' or a digit after the e"},
        {"[2e+]", "line 1, column 2: '2e+' is not a number: expected a digit after the sign of the exponent"},
        {"[1, 2 3]", "line 1, column 7: expected ',' or ']', found the number 3"},
        {"[true false]", "line 1, column 7: expected ',' or ']', found false"},
        {"[\"x\" \"y\"]", "line 1, column 6: expected ',' or ']', found the text \"y\""},
        {"[1", "line 1, column 3: expected ',' or ']', found the end of the text"},
        {"{\"a\" 1}", "line 1, column 6: expected ':' after the key, found the number 1"},
        {"{\"a\": 1 \"b\": 2}", "line 1, column 9: expected ',' or '}', found the text \"b\""},
        {"{1: 2}", "line 1, column 2: expected a key in double quotes, found the number 1"},
        {"[1,]", "line 1, column 4: expected a value, found ']'"},
        {"{} []", "line 1, column 4: expected the end of the text, found '['"},
        {"[\"abc", "line 1, column 2: the text that starts here is not closed by a double quote"},
        {"[\"a\tb\"]",
         "line 1, column 4: a text holds the control character U+0009 (HT), which must be written as \\u0009 "
         "or \\t"},
        {"[\"\\x\"]",
         "line 1, column 4: a backslash in a text must be followed by one of \" \\ / b f n r t u"},
        {"[\"\\u12\"]", "line 1, column 7: \\u in a text must be followed by four hexadecimal digits"},
        {"[\"\\ud800\"]",
         "line 1, column 9: a text holds half of a UTF-16 surrogate pair (\\ud800 to \\udfff) without the "
         "other half"},
        {"[\"a\xff\"]", "line 1, column 4: a text holds a byte that is not UTF-8 (save the file as UTF-8)"},
        // Columns count characters: é is two bytes and one column.
        {"[\"\xC3\xA9\", x]", std::string("line 1, column 7: 'x' is not a JSON value ") + kValueKinds},
        {"[1e400]", "line 1, column 2: the number 1e400 is beyond the range of a double (about 1.8e308)"},
        {"\n\n  [-1e999]",
         "line 3, column 4: the number -1e999 is beyond the range of a double (about 1.8e308)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal(c.text), "not valid JSON at " + c.message);
    }
}

TEST(JsonReader, AcceptsJsonWithAByteOrderMarkAndKeepsKeyOrder) {
    const Value v = readJson("\xEF\xBB\xBF{\"z\": 1, \"a\": [null, 2.5, \"t\"], \"m\": {}}");
    ASSERT_TRUE(v.is_object());
    EXPECT_EQ(v.begin().key(), "z");
    EXPECT_EQ(v.dump(), R"({"z":1,"a":[null,2.5,"t"],"m":{}})");
}

TEST(JsonReader, KeyGivenTwiceInOneMapNamesTheMap) {
    EXPECT_EQ(refusal(R"({"a": 1, "a": 2})"), "the top level: the key \"a\" is given twice");
    EXPECT_EQ(refusal(R"({"a": [{"b": 1}, {"c": {}, "b": 1, "b": 2}]})"),
              "a[1]: the key \"b\" is given twice");
    EXPECT_EQ(refusal(R"({"a": {"b": 1}, "c": {"b": 2}})"), "accepted") << "the same key in two maps";
}

// Lists and maps nested `depth` deep, alternating, around a number.
std::string nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"k\": ";
    text += "1";
    for (std::size_t i = depth; i-- > 0;) text += i % 2 == 0 ? "]" : "}";
    return text;
}

TEST(JsonReader, NestingBeyondTheLimitIsRefusedWithPathLineAndColumn) {
    EXPECT_EQ(refusal(nested(kMaxJsonNesting)), "accepted");

    const std::string lists = std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']');
    const std::string message = refusal(lists);
    EXPECT_EQ(message.rfind("[0][0][0][0]", 0), 0u) << message;
    EXPECT_NE(message.find("…: lists and maps are nested more than 256 deep, at line 1, column 257"),
              std::string::npos)
        << message;

    // A hundred thousand levels, as in a file made to crash a reader, cost nothing more.
    const std::string deep = R"({"database": {"stats": {"x": )" + nested(100000) + "}}}";
    EXPECT_NE(refusal(deep).find("database.stats.x[0].k[0].k"), std::string::npos) << refusal(deep);
}

// Runs `f` on a thread with a stack of `bytes`.
void onSmallStack(std::size_t bytes, const std::function<void()>& f) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Every recursive function over a Value, on the deepest value the reader accepts, fits a quarter of
// the 8 MB stack that the application's threads get, also under the sanitizers (whose frames are
// several times larger: there the functions need about 700 KB).
TEST(JsonReader, EveryFunctionOverTheDeepestValueFitsASmallStack) {
    const std::string text = nested(kMaxJsonNesting);
    std::string described, dumped, optionsText;
    bool equal = false;
    Key128 key, keyOfCopy;
    onSmallStack(2048 * 1024, [&] {
        const Value v = readJson(text);
        described = describeValue(v);
        dumped = v.dump();
        key = hashkey(v);
        const Value copy = v;
        equal = copy == v;
        keyOfCopy = hashkey(copy);
        optionsText = models::kovra_detail::pythonText(v);  // the options line of a calibration
    });
    EXPECT_EQ(described, "a list ([{\"k\":[{\"k\":[{\"k\":[{\"k\":[{\"k\":[{\"k\":[{\"k...)");
    EXPECT_EQ(dumped, [&] {
        std::string compact = text;
        std::erase(compact, ' ');
        return compact;
    }());
    EXPECT_TRUE(equal);
    EXPECT_EQ(key, keyOfCopy);
    EXPECT_EQ(optionsText.substr(0, 12), "[{'k': [{'k'");
}

}  // namespace
}  // namespace vorla
