#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vorla/database/database_file.h"
#include "vorla/database/file_text.h"
#include "vorla/database/json_syntax.h"

#include "../support/refused_paths.h"

namespace vorla {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::filesystem::path kSmall = std::filesystem::path(VORLA_TEST_DATA_DIR) / "io" / "small-database.json";

TEST(DatabaseFile, ReadsTheRecordTree) {
    const VORLAIO io = loadDatabase(kSmall);
    const DatabaseIO& db = io.database;
    EXPECT_EQ(db.keys(), (std::vector<std::string>{"LL", "su", "LI"}));
    ASSERT_EQ(db.data.size(), 4u);
    EXPECT_FALSE(db.data[1][1].has_value());
    EXPECT_TRUE(std::holds_alternative<Scientific>(db.inputs.at("su").decimals));
    EXPECT_EQ(db.kovra.inputs[1], "log(su)");
    EXPECT_EQ(db.kovra.bootstraps, 1000);
    EXPECT_EQ(db.hss.parameters.keys(), (std::vector<std::string>{"砂土"}));
    EXPECT_EQ(db.ann.equations.at("Cc").equation, "0.009*(LL - 10)");
}

// Each case changes the small database in one place and expects this message.
TEST(DatabaseFile, RefusesBadFilesWithPathQualifiedMessages) {
    const std::string good = readFile(kSmall);
    struct Case {
        const char* what;
        std::string from, to;
        std::string message;
    };
    const Case cases[] = {
        {"not JSON", "\"data\": [", "\"data\": [,",
         "not valid JSON at line 8, column 14: expected a value, found ','"},
        {"number beyond a double", "[60.0, null, 0.5]", "[60.0, 1e400, 0.5]",
         "not valid JSON at line 10, column 14: the number 1e400 is beyond the range of a double (about 1.8e308)"},
        {"missing required field", "\"kovra\": {\"inputs\": [\"LL\", \"log(su)\", \"LI\"]},", "",
         "database.kovra: field required"},
        {"wrong type", "\"unit\": \"kPa\", \"decimals\": \"scientific\"},\n      \"LI\"",
         "\"unit\": 3, \"decimals\": \"scientific\"},\n      \"LI\"", "database.inputs.su.unit: expected a text, got an integer (3)"},
        {"short row", "[60.0, null, 0.5]", "[60.0, null]",
         "database.data[1]: expected 3 values (one per column key), got 2"},
        {"non-numeric cell", "[null, 35.0, 0.3]", "[null, \"35\", 0.3]",
         "database.data[2][1]: expected a number, got a text (\"35\")"},
        {"scientific input decimals", "\"decimals\": 0, \"singleStep\"", "\"decimals\": \"scientific\", \"singleStep\"",
         "database.hss.inputs[0].decimals: expected an integer, got a text (\"scientific\")"},
        {"unknown field", "\"ann\": {", "\"anm\": {}, \"ann\": {", "database.anm: unknown field"},
        {"duplicate key", "\"LI\": {\"name\"", "\"LL\": {\"name\"", "database.inputs: the key \"LL\" is given twice"},
        {"deep nesting", "\"ann\": {", "\"stats\": {\"x\": {\"deep\": " + std::string(300, '[') + std::string(300, ']') + "}}, \"ann\": {",
         "database.stats.x.deep" + [] {
             std::string path;
             for (int i = 0; i < 19; ++i) path += "[0]";
             return path;  // the first 80 characters of the path
         }() + "[0…: lists and maps are nested more than 256 deep, at line 14, column 281"},
        {"model variables per column", "[\"LL\", \"log(su)\", \"LI\"]", "[\"LL\", \"log(su)\"]",
         "database.kovra.inputs: expected one model variable per column key (3), got 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = good;
        const auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        try {
            (void)parseDatabase(text, "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), "bad.json: " + c.message);
        }
    }
}

TEST(DatabaseFile, UnreadableFileIsAValueError) {
    EXPECT_THROW((void)loadDatabase("/nonexistent/database.json"), ValueError);
}

std::string openFailure(const std::filesystem::path& path) {
    try {
        (void)loadDatabase(path);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "opened";
}

// What is no file to read is refused at once, before anything is read, saying why.
TEST(DatabaseFile, RefusesWhatIsNoRegularFileOrTooLargeSayingWhy) {
    const testing::TemporaryFolder folder;
    const testing::RefusedPaths make(folder.path());
    const std::filesystem::path aFile = make.linkTo(kSmall, "link-to-small.json");
    const std::filesystem::path loop = folder.path() / "loop.json";
    std::filesystem::create_symlink(loop, loop);
    const std::string limit = std::to_string(kMaxDatabaseFileBytes);
    struct Case {
        std::filesystem::path path;
        std::string why;
    };
    const Case cases[] = {
        {folder.path() / "missing.json", "no such file"},
        {aFile / "inside-a-file.json", "no such file (a part of its path is not a directory)"},
        {make.directory(), "it is a directory"},
        {make.fifo(), "it is a pipe (FIFO), not a regular file"},
        {make.linkTo("/dev/zero", "zero.json"), "it is a character device, not a regular file"},
        {make.linkTo("/dev/urandom", "urandom.json"), "it is a character device, not a regular file"},
        {loop, "too many levels of symbolic links"},
        {make.sparse(kMaxDatabaseFileBytes + 1), "it has " + std::to_string(kMaxDatabaseFileBytes + 1) +
                                                     " bytes, more than " + limit + " bytes (" +
                                                     std::to_string(kMaxDatabaseFileBytes / (1024 * 1024)) +
                                                     " MiB), the most a database file may have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(openFailure(c.path), "Cannot open the database file " + c.path.string() + ": " + c.why);
    }
    EXPECT_EQ(loadDatabase(aFile).database.keys(), loadDatabase(kSmall).database.keys())
        << "a link is followed";
}

// A file of exactly the largest size is read in full: what it holds is then judged as JSON.
TEST(DatabaseFile, ReadsAFileOfTheLargestSize) {
    const testing::TemporaryFolder folder;
    const auto path = testing::RefusedPaths(folder.path()).sparse(kMaxDatabaseFileBytes);
    EXPECT_EQ(openFailure(path),
              path.string() + ": not valid JSON at line 1, column 1: " + std::string(json_detail::kNulByte));
}

TEST(DatabaseFile, AFileThatMayNotBeReadSaysPermissionDenied) {
    const testing::TemporaryFolder folder;
    const auto path = testing::RefusedPaths(folder.path()).unreadable(readFile(kSmall));
    const testing::OrdinaryFileAccess ordinary;
    if (!ordinary.active()) GTEST_SKIP() << ordinary.reason();
    EXPECT_EQ(openFailure(path), "Cannot open the database file " + path.string() + ": permission denied");
}

TEST(DatabaseFile, BuiltInDatabaseLoads) {
    const VORLAIO io = loadDefaultDatabase();
    EXPECT_FALSE(io.database.inputs.empty());
    EXPECT_EQ(io.database.kovra.inputs.size(), io.database.inputs.size());
}

}  // namespace
}  // namespace vorla
