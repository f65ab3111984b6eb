// A table of database files, each wrong in one way (or right in an unusual one), opened the way
// a user opens them: `vorla --database FILE`, through the launcher. A file that cannot be used
// ends the start with exit status 1, at once, and a message naming the file and the place; the
// others open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "../support/small_database.h"
#include "launcher.h"
#include "vorla/core/value.h"
#include "vorla/models/model.h"

namespace vorla::launcher {
namespace {

// Binary mode hands over the bytes exactly as they lie on disk. A path that cannot be opened
// raises no error here and gives an empty string, so the "truncated" case would then write an
// empty file and get a different message from the one it expects.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& smallText() {
    static const std::string text = testing::smallDatabase().dump();
    return text;
}

// The small database, compact, with `change` made to its "database" entry.
std::string changed(const std::function<void(Value&)>& change) {
    // Parses the shared text anew for each call, then writes it out again, so this can only make
    // files that are still well-formed JSON. Faults a Value cannot hold, such as a repeated key, a
    // NaN literal or a raw NUL byte, go through replaced() instead.
    Value file = Value::parse(smallText());
    // The callback gets the inner object, so a change to db["data"] shows up in messages as
    // "database.data".
    change(file["database"]);
    return file.dump();
}

// The small database's text with the first `from` replaced by `to`.
std::string replaced(const std::string& from, const std::string& to) {
    // Only the first match is edited, so `from` has to be spelt as dump() writes it, without
    // spaces, and must occur first at the intended spot.
    std::string text = smallText();
    const auto at = text.find(from);
    // Without this check, a change to the small database would leave the text untouched and the
    // case would quietly test a good file.
    if (at == std::string::npos) throw std::logic_error("not in the small database: " + from);
    return text.replace(at, from.size(), to);
}

// Zero repetitions give an empty string. Reserving first matters little for short pieces but
// avoids repeated growth when a bracket is written kDeep times.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The small database file as written (many lines), with `lineEnd` ending its lines, and the
// null of its tenth line misspelt.
std::string smallFileWithLineEnds(const std::string& lineEnd) {
    // Uses the many-line text rather than smallText(), because line counting can only be tested
    // where there are lines to count.
    std::string text = testing::smallDatabaseText();
    const auto at = text.find("[60.0, null, 0.5]");
    if (at == std::string::npos) throw std::logic_error("the small database has changed");
    // 17 is the length of the searched text, spaces included; the new text is one character
    // shorter. With the row's bracket in column 7, "[60.0, " takes seven columns and the bad word
    // begins in column 14, the place both line-end cases expect.
    text.replace(at, 17, "[60.0, nul, 0.5]");
    std::string out;
    for (const char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

// ASCII `text` in UTF-16, little-endian.
std::string utf16(const std::string& text) {
    // Follows each byte with a zero byte, so "{" becomes 7B 00. The two-element braces keep the
    // zero, where a plain C string would end at it. No byte-order mark is added; the case that
    // wants one puts it in front.
    std::string out;
    for (const char c : text) out += std::string{c, '\0'};
    return out;
}

using testing::addHssInputE;
using testing::sandSet;

constexpr std::size_t kDeep = 100000;  // as deep as a file made to crash a reader
// A row of "data" as the compact dump spells it; the expected path of "deep-nesting-data" shows it
// at index 1. Cases that compute a column start from its zero-based offset p: the bracket is
// column p + 1, the first number p + 2, and a NUL placed after "[60.0," p + 7. Bytes and columns
// agree only while the text ahead of the row is ASCII.
const std::string kThirdRow = "[60.0,null,0.5]";

// One row of the table. `place` also decides the verdict: empty means the file must open, anything
// else means it must be refused. It is searched for inside the message, so a leading part of a
// path or a quoted word is enough. `calibration` is looked at only for files that open. `name`
// becomes the file's name, so it has to be unique and usable as one.
struct Case {
    std::string name;
    std::function<std::string()> bytes;
    // Refused: the place the message names (a path, or a line and column). Opened: empty.
    std::string place;
    // Opened: what the first distribution prediction says, if it cannot calibrate.
    std::string calibration = {};
};

// Builds the table, but not the files: each `bytes` function runs later, in SetUp(). The expected
// places are worked out here, some of them from offsets in smallText().
std::vector<Case> cases() {
    // The lambda of "truncated" copies this string, because it runs after cases() has returned and
    // a reference would dangle.
    const std::string defaultText =
        readFile(std::filesystem::path(VORLA_SOURCE_DIR) / "data" / "default-database.json");
    // Strings with a NUL inside are given an explicit length, 16 and 12 bytes, since construction
    // from a bare literal would stop at the NUL. For the NUL after the value, the column counts
    // every byte that is not a UTF-8 continuation byte (binary 10xxxxxx), which is one per
    // character, and adds one for the position just past the end.
    return {
        {"good-small", [] { return smallText(); }, ""},
        {"empty", [] { return std::string(); }, "line 1, column 1: the text is empty"},
        {"not-json", [] { return std::string("hello, this is not JSON\n"); }, "line 1, column 1: 'hello'"},
        {"truncated", [defaultText] { return defaultText.substr(0, defaultText.size() / 2); },
         "found the end of the text"},
        {"wrongtype-decimals",
         [] { return changed([](Value& db) { db["inputs"]["LL"]["decimals"] = "many"; }); },
         "database.inputs.LL.decimals: "},
        {"wrongtype-cell-text", [] { return changed([](Value& db) { db["data"][1][0] = "60"; }); },
         "database.data[1][0]: "},
        {"wrongtype-inputs-list",
         [] { return changed([](Value& db) {
                  // A braced list of plain strings makes an array, so the columns lose their keys
                  // and the object expected here is gone.
                  db["inputs"] = {"LL", "su", "LI"};
              }); }, "database.inputs: "},
        {"wrongtype-bootstraps-float",
         [] { return changed([](Value& db) { db["kovra"]["bootstraps"] = 10.5; }); },
         "database.kovra.bootstraps: "},
        {"missing-kovra", [] { return changed([](Value& db) { db.erase("kovra"); }); },
         "database.kovra: field required"},
        {"missing-database",
         [] {
             // The braces make an object with the single key "db". The contents are intact and
             // only the outer key is wrong, so the message must name the absent "database" and
             // nothing inside it.
             return Value{{"db", Value::parse(smallText())["database"]}}.dump();
         },
         "database: field required"},
        {"missing-unit", [] { return changed([](Value& db) { db["inputs"]["su"].erase("unit"); }); },
         "database.inputs.su.unit: field required"},
        {"extra-field", [] { return changed([](Value& db) { db["colour"] = "red"; }); },
         "database.colour: unknown field"},
        {"duplicate-key",
         [] {
             // Puts a second "LL" just before "su" in the text. A parsed object keeps one value
             // per key, so the reader has to notice the repetition while parsing.
             return replaced("\"su\":{", "\"LL\":{\"name\":\"dup\",\"unit\":\"\",\"decimals\":1},\"su\":{");
         },
         "database.inputs: the key \"LL\" is given twice"},
        {"row-too-short", [] { return changed([](Value& db) { db["data"][2].erase(2); }); },
         "database.data[2]: "},
        {"row-too-long", [] { return changed([](Value& db) { db["data"][0].push_back(1.0); }); },
         "database.data[0]: "},
        {"nan-inf-literals", [] { return replaced(kThirdRow, "[NaN,Infinity,-Infinity]"); }, "'NaN'"},
        {"huge-number-1e400", [] { return replaced(kThirdRow, "[1e400,20.0,0.5]"); },
         // The text is one line of ASCII: the number's column is its offset plus one.
         "line 1, column " + std::to_string(smallText().find(kThirdRow) + 2) + ": the number 1e400"},
        {"deep-nesting-data",
         [] { return replaced(kThirdRow, "[60.0," + repeated("[", kDeep) + repeated("]", kDeep) + ",0.5]"); },
         "database.data[1][1][0][0]"},
        {"deep-nesting-stats",
         [] {
             // The brackets balance, so the text is well-formed and only its depth is at fault.
             // The new "stats" entry goes in front of "kovra" and ends with the comma that
             // separates the two.
             return replaced("\"kovra\":{", "\"stats\":{\"x\":{\"deep\":" + repeated("[", kDeep) +
                                                repeated("]", kDeep) + "}},\"kovra\":{");
         },
         "database.stats.x.deep[0]"},
        {"deep-nesting-optimizer-options",
         [] {
             // Opens "kovra" again and places the deep option before its existing fields, which
             // stay as they were.
             return replaced("\"kovra\":{", "\"kovra\":{\"optimizer_options\":{\"deep\":" +
                                                repeated("[", kDeep) + repeated("]", kDeep) + "},");
         },
         "database.kovra.optimizer_options.deep[0]"},
        {"deep-nesting-objects-stats",
         [] {
             // Depth through objects instead of arrays. The innermost value 1 is needed for valid
             // JSON: two levels would read {"a":{"a":1}}.
             return replaced("\"kovra\":{", "\"stats\":{\"x\":{\"deep\":" + repeated("{\"a\":", kDeep) + "1" +
                                                repeated("}", kDeep) + "}},\"kovra\":{");
         },
         "database.stats.x.deep.a.a"},
        {"non-utf8-in-string", [] { return replaced("Liquid limit", "Liquid \xff\xfe limit"); },
         "is not UTF-8"},
        {"utf8-bom", [] { return "\xEF\xBB\xBF" + smallText(); }, ""},
        {"non-utf8-in-key", [] { return replaced("\"database\"", "\"data\xc0\xafz\""); },
         "line 1, column 7: "},
        // The file as written, with CR or CR LF line ends and a fault on its tenth line.
        {"cr-line-ends", [] { return smallFileWithLineEnds("\r"); }, "line 10, column 14: 'nul'"},
        {"crlf-line-ends", [] { return smallFileWithLineEnds("\r\n"); }, "line 10, column 14: 'nul'"},
        {"nul-byte", [] { return replaced(kThirdRow, std::string("[60.0,\0null,0.5]", 16)); },
         "line 1, column " + std::to_string(smallText().find(kThirdRow) + 7) + ": a NUL byte"},
        {"nul-byte-after-the-value", [] { return smallText() + std::string("\0{\"more\": 1}", 12); },
         // Columns count characters; the text holds Chinese ones.
         "line 1, column " +
             std::to_string(
                 std::count_if(smallText().begin(), smallText().end(),
                               [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }) +
                 1) +
             ": a NUL byte"},
        {"utf16-with-byte-order-mark", [] { return "\xFF\xFE" + utf16(smallText()); },
         "the text is UTF-16 (little-endian), by its byte-order mark; save the file as UTF-8"},
        {"utf16-without-byte-order-mark", [] { return utf16(smallText()); },
         "the text is UTF-16 (little-endian), by the zero bytes around its first characters; save the file "
         "as UTF-8"},
        {"kovra-syntax-error", [] { return changed([](Value& db) { db["kovra"]["inputs"][1] = "log(su"; }); },
         "database.kovra.inputs[1]: invalid expression 'log(su'"},
        {"ann-syntax-error",
         [] { return changed([](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL -"; }); },
         "database.ann.equations.Cc.equation: invalid expression"},
        {"hss-syntax-error",
         [] { return changed([](Value& db) { sandSet(db)["outputs"]["E50_ref"] = "60000**RD/"; }); },
         "database.hss.parameters.砂土.parameters[0].outputs.E50_ref: invalid expression"},
        {"kovra-division-by-zero",
         [] { return changed([](Value& db) { db["kovra"]["inputs"][0] = "LL/0"; }); },
         "database.kovra.inputs[0]: "},
        {"ann-division-by-zero",
         [] { return changed([](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "LL/0"; }); },
         "database.ann.equations.Cc.equation: "},
        {"hss-constant-division-by-zero",
         [] { return changed([](Value& db) { sandSet(db)["outputs"]["E50_ref"] = "1/0"; }); },
         "database.hss.parameters.砂土.parameters[0].outputs.E50_ref: "},
        // These open: the equation model and the HSS tab work. The distribution model cannot
        // calibrate, and says why.
        {"all-missing-column",
         [] {
             // Null marks a missing cell, so a whole column of nulls still has the right shape and
             // the file opens. The column is left with 0 values, which stops only the calibration.
             return changed([](Value& db) {
                 for (auto& row : db["data"]) row[1] = nullptr;
             });
         },
         "", "log(su): it has 0 values"},
        {"constant-column",
         [] {
             // Four equal values have no spread to fit a distribution to, though each cell is
             // valid by itself.
             return changed([](Value& db) {
                 for (auto& row : db["data"]) row[0] = 50.0;
             });
         },
         "", "LL: all of its 4 values are equal"},
        {"one-row", [] { return changed([](Value& db) {
                             // The double braces make a list holding one row of three cells;
                             // single braces would make three bare numbers.
                             db["data"] = {{45.0, 20.5, 0.8}};
                         }); }, "",
         "LL: it has 1 value"},
        {"zero-rows", [] { return changed([](Value& db) { db["data"] = Value::array(); }); }, "",
         "LL: it has 0 values"},
        // A value whose model variable is not finite, or that the inverse does not give back.
        {"negative-under-log",
         [] {
             return changed([](Value& db) {
                 // The column holds a null, and reading that as a double would throw inside the
                 // test, so nulls are left alone. Row 0 goes from 20.5 to -20.5, whose logarithm
                 // is nan.
                 for (auto& row : db["data"])
                     if (!row[1].is_null()) row[1] = -row[1].get<double>();
             });
         },
         "database.kovra.inputs[1]: row 0 of the data holds su = -20.5, whose model variable 'log(su)' is "
         "nan"},
        {"kovra-power-overflow",
         [] {
             return changed([](Value& db) {
                 // 149.5^149.5 is about 10^325, beyond the largest double of about 1.8 * 10^308,
                 // so the variable becomes inf. The expression itself is fine; only together with
                 // the value in row 3 does it fail.
                 db["kovra"]["inputs"][0] = "LL^LL";
                 db["data"][3][0] = 149.5;
             });
         },
         "database.kovra.inputs[0]: row 3 of the data holds LL = 149.5, whose model variable 'LL^LL' is inf"},
        {"kovra-square-of-negative-values",
         [] {
             return changed([](Value& db) {
                 // Squaring loses the sign: -0.5 becomes 0.25, and its root is 0.5. A positive 0.5
                 // would survive the round trip, so the negative cell set below is what triggers
                 // the refusal. The case "(LL-50)^2" fails likewise: 45 gives 25, whose root 5
                 // leads back to 55.
                 db["kovra"]["inputs"][2] = "LI^2";
                 db["data"][1][2] = -0.5;
             });
         },
         "database.kovra.inputs[2]: 'LI^2' does not give LI back: row 1 holds LI = -0.5, which comes back as "
         "0.5"},
        {"kovra-sign", [] { return changed([](Value& db) { db["kovra"]["inputs"][0] = "sign(LL)"; }); },
         "database.kovra.inputs[0]: 'sign(LL)' does not give LL back: row 0 holds LL = 45"},
        {"kovra-cos", [] { return changed([](Value& db) { db["kovra"]["inputs"][0] = "cos(LL)"; }); },
         "database.kovra.inputs[0]: 'cos(LL)' does not give LL back: row 0 holds LL = 45"},
        {"kovra-square-about-the-data",
         [] { return changed([](Value& db) { db["kovra"]["inputs"][0] = "(LL-50)^2"; }); },
         "database.kovra.inputs[0]: '(LL-50)^2' does not give LL back: row 0 holds LL = 45, which comes "
         "back as 55"},
        {"kovra-unknown-name",
         [] { return changed([](Value& db) { db["kovra"]["inputs"][1] = "log(XX)"; }); },
         "database.kovra.inputs[1]: "},
        {"kovra-wrong-length",
         [] { return changed([](Value& db) {
                  db["kovra"]["inputs"] = {"LL", "log(su)"};
              }); },
         "database.kovra.inputs: "},
        {"key-not-a-name",
         [] {
             return changed([](Value& db) {
                 // A key cannot be renamed in place, so the columns are copied into a new object,
                 // which replaces the old one once the walk over it is done. "1 bad" starts with a
                 // digit and contains a space.
                 Value inputs = Value::object();
                 for (const auto& [key, v] : db["inputs"].items()) inputs[key == "LL" ? "1 bad" : key] = v;
                 db["inputs"] = inputs;
             });
         },
         "database.inputs: the column key \"1 bad\""},
        {"bootstraps-negative", [] { return changed([](Value& db) { db["kovra"]["bootstraps"] = -5; }); },
         "database.kovra.bootstraps: "},
        {"bootstraps-huge",
         [] { return changed([](Value& db) { db["kovra"]["bootstraps"] = 1'000'000'000'000'000; }); },
         "database.kovra.bootstraps: "},
        {"optimizer-unknown", [] { return changed([](Value& db) { db["kovra"]["optimizer"] = "NoSuch"; }); },
         "database.kovra.optimizer: "},
        {"decimals-negative", [] { return changed([](Value& db) { db["inputs"]["LL"]["decimals"] = -3; }); },
         "database.inputs.LL.decimals: "},
        {"decimals-huge",
         [] { return changed([](Value& db) { db["inputs"]["LL"]["decimals"] = 1'000'000'000'000; }); },
         "database.inputs.LL.decimals: "},
        {"tolerance-nan", [] { return replaced("\"kovra\":{", "\"kovra\":{\"tolerance\":NaN,"); }, "'NaN'"},
        {"tolerance-negative", [] { return changed([](Value& db) { db["kovra"]["tolerance"] = -0.01; }); },
         "database.kovra.tolerance: "},
        {"kovra-circular",
         [] { return changed([](Value& db) {
                  // The first two expressions each use both LL and su, so neither column can be
                  // worked out without the other. The list keeps three entries, so it passes the
                  // length rule that "kovra-wrong-length" breaks, and the message names entry 0
                  // rather than the list.
                  db["kovra"]["inputs"] = {"LL+su", "LL*su", "LI"};
              }); },
         "database.kovra.inputs[0]: "},
        {"hss-decimals-scientific",
         [] { return changed([](Value& db) { db["hss"]["inputs"][0]["decimals"] = "scientific"; }); },
         "database.hss.inputs[0].decimals: "},
        {"top-level-array", [] { return Value::array({Value::parse(smallText())}).dump(); },
         "the top level: "},
        {"data-null", [] { return changed([](Value& db) { db["data"] = nullptr; }); }, "database.data: "},
        {"hss-min-gt-max",
         [] {
             return changed([](Value& db) {
                 // All three values are wrong together, and the message is expected at "minimum".
                 // A bad step by itself is covered by "hss-step-zero".
                 db["hss"]["inputs"][0].update({{"minimum", 100}, {"maximum", 0}, {"singleStep", -5}});
             });
         },
         "database.hss.inputs[0].minimum: "},
        {"hss-step-zero", [] { return changed([](Value& db) { db["hss"]["inputs"][0]["singleStep"] = 0; }); },
         "database.hss.inputs[0].singleStep: "},
        {"bigint-cell", [] { return replaced(kThirdRow, "[123456789012345678901234567890,null,0.5]"); }, ""},
        {"decimals-bigint", [] { return replaced("\"decimals\":1", "\"decimals\":99999999999999999999"); },
         "database.inputs.LL.decimals: "},
        {"nul-in-a-caption", [] { return replaced("Liquid limit", "Liquid\\u0000limit"); }, ""},
        {"lone-surrogate-escape", [] { return replaced("Liquid limit", "Liquid \\ud800 limit"); },
         "UTF-16 surrogate"},
        {"kovra-input-constant-only",
         [] { return changed([](Value& db) { db["kovra"]["inputs"][1] = "2"; }); },
         "database.kovra.inputs[1]: "},
        {"kovra-input-huge-expression",
         [] {
             return changed([](Value& db) {
                 // The parentheses balance around a valid name, 100,002 characters in all, so the
                 // size and depth are the only fault. A parser that recursed once per parenthesis
                 // without a limit could exhaust the stack.
                 db["kovra"]["inputs"][1] = repeated("(", 50000) + "su" + repeated(")", 50000);
             });
         },
         "database.kovra.inputs[1]: "},
        {"ann-input-huge-expression",
         [] {
             return changed([](Value& db) {
                 // The same shape as the case before, sent through the equation model, whose
                 // expressions are reported under a different path.
                 db["ann"]["equations"]["Cc"]["equation"] =
                     repeated("(", 50000) + "LL" + repeated(")", 50000);
             });
         },
         "database.ann.equations.Cc.equation: "},
        {"kovra-power-tower",
         [] {
             // Thirty-nine times "9^" and a last "9" give forty nines, hence forty chained powers
             // after "su". The text is short, so a limit on length alone would not catch it.
             return changed([](Value& db) { db["kovra"]["inputs"][1] = "su^" + repeated("9^", 39) + "9"; });
         },
         "database.kovra.inputs[1]: "},
        {"hss-unknown-set-input", [] { return changed([](Value& db) { sandSet(db)["inputs"] = {"Dr"}; }); },
         "database.hss.parameters.砂土.parameters[0].inputs[0]: "},
        {"ann-unknown-name",
         [] { return changed([](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "LL*XX"; }); },
         "database.ann.equations.Cc.equation: "},
        // A column key is never a constant, and an equation lists every column it uses.
        {"ann-column-E-not-listed",
         [] {
             return changed([](Value& db) {
                 testing::renameColumnAndModelVariable(db, "LL", "E");
                 // The entry is replaced whole, so its inputs list only LI while the equation also
                 // uses the renamed column E. Reading E as the constant e instead would give a
                 // wrong number without any message.
                 db["ann"]["equations"]["Cc"] = {{"inputs", {"LI"}}, {"equation", "0.22*E*LI^0.8"}};
             });
         },
         "database.ann.equations.Cc.equation: '0.22*E*LI^0.8' uses the column key \"E\", which its inputs do "
         "not list; list \"E\" in database.ann.equations.Cc.inputs"},
        {"ann-column-pi-not-listed",
         [] {
             return changed([](Value& db) {
                 testing::renameColumnAndModelVariable(db, "LI", "pi");
                 // Only the equation changes; the entry's own inputs stay, and they do not list
                 // "pi".
                 db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL - 10)*pi";
             });
         },
         "list \"pi\" in database.ann.equations.Cc.inputs"},
        {"ann-column-not-listed",
         [] {
             return changed([](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL - LI)"; });
         },
         "list \"LI\" in database.ann.equations.Cc.inputs"},
        {"ann-calls-a-column",
         [] {
             return changed([](Value& db) {
                 // Once a column is called "exp", that name means the column, so "exp(LL/100)"
                 // calls a variable. The error is at position 1 because the name opens the
                 // expression.
                 testing::renameColumnAndModelVariable(db, "LI", "exp");
                 db["ann"]["equations"]["Cc"]["equation"] = "exp(LL/100)";
             });
         },
         "database.ann.equations.Cc.equation: invalid expression 'exp(LL/100)' at position 1: 'exp' is a "
         "variable"},
        {"key-last-model-variable",
         [] { return changed([](Value& db) { testing::renameColumnAndModelVariable(db, "LI", "Y3"); }); },
         "database.inputs: the column key \"Y3\" is one of the names Y1 to Y3"},
        // An HSS set may use an HSS input it does not list; E is that input, not e.
        {"hss-input-E-not-listed", [] { return changed(addHssInputE); }, ""},
    };
}

// Refused starts take a fraction of a second; the bound catches a hang with room for a loaded
// machine and the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kStartBoundMs = 15000;
#else
// Also sets when the executable test kills a process: at twice this bound, 10 seconds here.
constexpr qint64 kStartBoundMs = 5000;
#endif

// The table, written to files of a temporary folder.
class BadDatabaseFiles : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so each test gets its own folder and a fresh copy of
    // every file.
    void SetUp() override {
        for (const Case& c : table_) {
            const std::string path =
                directory_.filePath(QString::fromStdString(c.name + ".json")).toStdString();
            // Binary mode keeps CR, CR LF and NUL bytes as the case made them. The temporary
            // stream closes at the end of the statement, so the file is complete before anything
            // opens it.
            std::ofstream(path, std::ios::binary) << c.bytes();
            files_[c.name] = path;
        }
    }
    // at() throws for a name that is not in the table, where operator[] would insert an empty
    // path.
    const std::string& file(const std::string& name) const { return files_.at(name); }

    const std::vector<Case> table_ = cases();
    // Database files go into the first folder and settings into the second. Both are deleted with
    // the fixture.
    QTemporaryDir directory_, home_;
    std::map<std::string, std::string> files_;
};

// Every file of the table through the launcher, in this process: a refused one ends the start
// with status 1 before anything else starts.
TEST_F(BadDatabaseFiles, EachIsRefusedAtOnceSayingWhereOrOpens) {
    // A settings file of its own keeps run() from reading or changing the settings of whoever runs
    // the tests.
    QSettings saved(home_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    for (const Case& c : table_) {
        SCOPED_TRACE(c.name);
        const std::string& path = file(c.name);
        if (c.place.empty()) continue;
        // A file that opens would start the whole application here, which runs until closed.
        bool opens = true;
        // Tries the load on its own before going through run(). Only a ValueError counts as a
        // refusal; any other exception leaves the test body and fails it.
        try {
            (void)loadRecord(path);
        } catch (const ValueError&) {
            opens = false;
        }
        if (opens) {
            ADD_FAILURE() << "opens";
            continue;
        }
        std::ostringstream out, err;
        QElapsedTimer timer;
        // Started after the trial load, so only the launcher's own run is timed.
        timer.start();
        // EXPECT rather than ASSERT, so one bad entry does not hide the results of the rest.
        EXPECT_EQ(run({"--database", path}, saved, out, err), 1);
        EXPECT_LT(timer.elapsed(), kStartBoundMs);
        EXPECT_NE(err.str().find("the database cannot be opened: " + path + ": "), std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find(c.place), std::string::npos) << err.str();
    }
    // All refused files share `saved`, so one check after the loop covers every run.
    EXPECT_FALSE(saved.contains(QStringLiteral("database"))) << "a refused database is not remembered";

    // The others open as a start opens them; a database that cannot calibrate says why at the
    // first distribution prediction.
    for (const Case& c : table_) {
        SCOPED_TRACE(c.name);
        if (!c.place.empty()) continue;
        // Declared outside the macro because ASSERT_NO_THROW puts its statement in a scope of its
        // own.
        std::shared_ptr<VORLAIO> io;
        ASSERT_NO_THROW(io = loadRecord(file(c.name)));
        // For files without an expected calibration message, opening is the whole test.
        if (c.calibration.empty()) continue;
        const auto model = models::makeModel(io);
        try {
            (void)model->kovra.dist();
            ADD_FAILURE() << "calibrated";
        } catch (const AssertionError& e) {
            // The fixed words are followed directly by the table's text, so "one-row" looks for
            // "... Johnson distribution for LL: it has 1 value".
            EXPECT_NE(std::string(e.what()).find("Initial guess is not a valid Johnson distribution for " +
                                                 c.calibration),
                      std::string::npos)
                << e.what();
        }
    }
}

// What one process left behind. The finished handler fills it by position, so the field order must
// match there. The status means something only when `exit` is NormalExit.
struct Outcome {
    int status = -1;
    QProcess::ExitStatus exit = QProcess::CrashExit;
    qint64 milliseconds = 0;
    std::string err;
};

// The executable itself on the files that crashed it or that the JSON library reported without a
// place, all started at once, each timed from its start to its end.
TEST_F(BadDatabaseFiles, TheExecutableEndsWithStatusOneAndTheMessage) {
    // Each name has to be a refused entry of the table: file() throws for an unknown one, the
    // search at the end is dereferenced without a check, and a file that opens would keep its
    // process running until it is killed. The names must also differ, because the loop ends when
    // there are as many outcomes as names.
    const std::vector<std::string> names = {"deep-nesting-data", "deep-nesting-optimizer-options",
                                            "huge-number-1e400", "bootstraps-huge", "kovra-syntax-error"};
    // Declared before the loop, which owns the processes, so it outlives the handlers that write
    // to it.
    std::map<std::string, Outcome> outcomes;
    QEventLoop loop;
    for (const std::string& name : names) {
        auto* process = new QProcess(&loop);
        // Shared with the handler, which needs the timer after this iteration has ended. The
        // process pointer and the name are captured by value for the same reason.
        auto timer = std::make_shared<QElapsedTimer>();
        // Starts from the real environment so the executable finds what it needs, then points its
        // configuration at the temporary folder and selects Qt's offscreen platform, which needs
        // no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        QObject::connect(process, &QProcess::finished, &loop,
                         [&, process, timer, name](int code, QProcess::ExitStatus exit) {
                             outcomes[name] = {code, exit, timer->elapsed(),
                                               process->readAllStandardError().toStdString()};
                             // The last process to finish ends the wait, whatever order they end
                             // in.
                             if (outcomes.size() == names.size()) loop.quit();
                         });
        // A start that goes on is ended: a hang shows as a failure, not a test that never ends.
        QTimer::singleShot(2 * kStartBoundMs, process, &QProcess::kill);
        // start() does not wait for the process, so all of them run side by side and each time
        // includes launching the program and sharing the machine with the others.
        timer->start();
        process->start(QStringLiteral(VORLA_EXECUTABLE),
                       {QStringLiteral("--database"), QString::fromStdString(file(name))});
    }
    // The finished signals are delivered in here; it returns once every name has an outcome.
    loop.exec();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Outcome& o = outcomes.at(name);
        // A process killed by the timer fails here as a crash, and again on the time bound below,
        // since it ran for at least twice that long.
        EXPECT_EQ(o.exit, QProcess::NormalExit) << "no crash";
        EXPECT_EQ(o.status, 1);
        EXPECT_LT(o.milliseconds, kStartBoundMs);
        EXPECT_NE(o.err.find("the database cannot be opened: " + file(name) + ": "), std::string::npos)
            << o.err;
        // Fetches the table entry so that both tests hold the message to the same place.
        const auto c =
            std::find_if(table_.begin(), table_.end(), [&](const Case& k) { return k.name == name; });
        EXPECT_NE(o.err.find(c->place), std::string::npos) << o.err;
    }
}

}  // namespace
}  // namespace vorla::launcher
