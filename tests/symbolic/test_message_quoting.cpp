// Messages quote what the user wrote (texts, names) and what the facility made (expressions)
// cut to their first 80 characters and "…", however long the original.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vorla/core/errors.h"
#include "vorla/symbolic/numeric_function.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The count is of pieces, not bytes: repeated("φ", 80) is 80 characters in 160 bytes. A count of
// zero gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Runs the call and hands back the text of the Error it throws, so that a test can match the
// message in one expression. An exception of another kind is not caught here and fails the test
// through GoogleTest.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    // FAIL() returns without a value and would not compile in a function that returns a string.
    // The empty result then fails the caller's matcher too.
    ADD_FAILURE() << "no error";
    return {};
}

TEST(MessageQuoting, ParseQuotesTheFirst80CharactersOfTheText) {
    // Fifty pieces of 4 characters and the ")" make 201. The error sits at the last one, so the
    // position refers to the whole text although the quote stops at 80.
    const std::string text = repeated("x + ", 50) + ")";  // 201 characters
    EXPECT_THAT(messageOf([&] { parse(text); }),
                StartsWith("invalid expression '" + text.substr(0, 80) + "…' at position 201: "));
    // A short text is quoted whole.
    EXPECT_THAT(messageOf([] { parse("x + )"); }), StartsWith("invalid expression 'x + )' at position 5: "));
}

TEST(MessageQuoting, CutsCountCharactersNotBytes) {
    // A cut at 80 bytes would keep only 40 of these letters. The text and the function name inside
    // the reason are cut separately, hence the two expectations.
    const std::string name = repeated("φ", 100);  // two bytes each
    const std::string message = messageOf([&] { parse(name + "(1)"); });
    EXPECT_THAT(message, StartsWith("invalid expression '" + repeated("φ", 80) + "…' at position 1: "));
    EXPECT_THAT(message, HasSubstr("unknown function '" + repeated("φ", 80) + "…'"));
}

TEST(MessageQuoting, NamesAndNumbersInParseMessagesAreCut) {
    // The largest double has 309 digits before the decimal point, so 400 nines are out of range.
    const std::string digits = repeated("9", 400);
    EXPECT_THAT(messageOf([&] { parse(digits); }),
                HasSubstr("the number '" + repeated("9", 80) + "…' is out"));
    // The name is declared as well as called, which leads to the message about variables rather
    // than the one about unknown functions.
    const std::string name = repeated("v", 90);
    EXPECT_THAT(messageOf([&] { parse(name + "(2)", {name}); }),
                HasSubstr("'" + repeated("v", 80) + "…' is a variable and cannot be called"));
}

TEST(MessageQuoting, InvertCutsTheEquationAndTheUnknown) {
    // y1 + ... + y30 prints longer than 80 characters and holds no x.
    std::string sum = "y1";
    for (int i = 2; i <= 30; ++i) sum += " + y" + std::to_string(i);
    const std::string message = messageOf([&] { invert(parse(sum), "x", symbol("Y")); });
    // MatchesRegex must match the whole message, and the class accepts the terms of the sum in
    // whatever order they are printed.
    EXPECT_THAT(message, ::testing::MatchesRegex(
                             "cannot solve [^=…]{80}… = Y for 'x': it does not occur on the left"));

    const std::string unknown = repeated("u", 120);
    EXPECT_THAT(messageOf([&] { invert(parse("z + 1"), unknown, symbol("Y")); }),
                HasSubstr(" for '" + repeated("u", 80) + "…':"));
}

TEST(MessageQuoting, SolveAndEvaluationCutNames) {
    const std::string name = repeated("w", 100);
    const std::string cut = "'" + repeated("w", 80) + "…'";
    // The equation holds only a and Y1, so the unknown cannot be found in it and the message has
    // to name it.
    EXPECT_THAT(messageOf([&] { solve({parse("a + 1") - symbol("Y1")}, {name}); }), HasSubstr(cut));
    EXPECT_THAT(messageOf([&] { parse(name + " + 1").evaluate({}); }), HasSubstr(cut));
    // The name is given twice. The expression's own q is not among the parameters either, but the
    // message must quote the repeated name.
    EXPECT_THAT(messageOf([&] { NumericFunction(parse("q"), {name, name}); }), HasSubstr(cut));
    // Finding the cut name does not rule out the full one elsewhere in the message; the absence of
    // 81 letters in a row does.
    EXPECT_THAT(messageOf([&] { parse(name + " + 1").evaluate({}); }), Not(HasSubstr(repeated("w", 81))));
}

}  // namespace
}  // namespace vorla::symbolic
