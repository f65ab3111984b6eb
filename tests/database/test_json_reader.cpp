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

// Places are where an editor shows them, whatever ends the lines, and a byte that is not text
// is named for what it is.
TEST(JsonReader, LinesEndWithLfCrLfOrCrAndANulByteIsNamed) {
    using namespace std::string_literals;
    const std::string nul = "a NUL byte (a byte of value 0) is not allowed in JSON text";
    const std::string notAValue = "'x' is not a JSON value "s + kValueKinds;
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"[1,\r2,\r3,\rx]", "line 4, column 1: " + notAValue},
        {"[1,\r\n2,\r\n x]", "line 3, column 2: " + notAValue},
        {"[1,\n\r\n\r\r  x]", "line 5, column 3: " + notAValue},
        {"\xEF\xBB\xBF[1,\r\n x]", "line 2, column 2: " + notAValue},
        {"\xEF\xBB\xBF[1,]", "line 1, column 4: expected a value, found ']'"},  // the mark takes no column
        {"[1,\r\"abc", "line 2, column 1: the text that starts here is not closed by a double quote"},
        // A zero byte where a token belongs: the parser would take it for the end of the text.
        {"\0"s, "line 1, column 1: " + nul},
        {"[1, \0 2]"s, "line 1, column 5: " + nul},
        {"\n[tr\0ue]"s, "line 2, column 4: " + nul},
        {"[1,\r\0]"s, "line 2, column 1: " + nul},
        // After a whole value, where everything following it would be dropped.
        {"{}\0{\"more\": 1}"s, "line 1, column 3: " + nul},
        {"[1]\r\n\0"s, "line 2, column 1: " + nul},
        // In a text it is a control character, and said so.
        {"[\"a\0b\"]"s,
         "line 1, column 4: a text holds the control character U+0000 (NUL), which must be written as "
         "\\u0000"},
        // A zero second byte of a UTF-8 text is no sign of UTF-16 on its own.
        {"[\0 1]"s, "line 1, column 2: " + nul},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(refusal(c.text), "not valid JSON at " + c.message);
    }
}

// `ascii` as UTF-16 or UTF-32 of the given byte order, each character a whole code unit.
std::string encoded(std::string_view ascii, std::size_t unitBytes, bool bigEndian) {
    std::string out;
    for (const char c : ascii) {
        std::string unit(unitBytes, '\0');
        unit[bigEndian ? unitBytes - 1 : 0] = c;
        out += unit;
    }
    return out;
}

TEST(JsonReader, TextInUtf16OrUtf32IsNamedWithWhatToDo) {
    const std::string json = "{\"database\": {}}\r\n";
    struct Case {
        std::string text;
        std::string encoding, evidence;
    };
    const std::string mark = "by its byte-order mark",
                      zeros = "by the zero bytes around its first characters";
    const Case cases[] = {
        {"\xFF\xFE" + encoded(json, 2, false), "UTF-16 (little-endian)", mark},
        {"\xFE\xFF" + encoded(json, 2, true), "UTF-16 (big-endian)", mark},
        {std::string("\xFF\xFE\0\0", 4) + encoded(json, 4, false), "UTF-32 (little-endian)", mark},
        {std::string("\0\0\xFE\xFF", 4) + encoded(json, 4, true), "UTF-32 (big-endian)", mark},
        {encoded(json, 2, false), "UTF-16 (little-endian)", zeros},
        {encoded(json, 2, true), "UTF-16 (big-endian)", zeros},
        {encoded(json, 4, false), "UTF-32 (little-endian)", zeros},
        {encoded(json, 4, true), "UTF-32 (big-endian)", zeros},
        {encoded(" [", 2, false), "UTF-16 (little-endian)", zeros},
        {"\xFF\xFE", "UTF-16 (little-endian)", mark},  // the mark alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(refusal(c.text), "not valid JSON at line 1, column 1: the text is " + c.encoding + ", " +
                                       c.evidence + "; save the file as UTF-8");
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
