#pragma once
// The small database of tests/data/io as a JSON value to change, and what opening a changed copy
// says: the fixture of the tests of what a database file may hold.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "vorla/core/value.h"
#include "vorla/database/database_file.h"

namespace vorla::testing {

/// tests/data/io/small-database.json, read afresh.
inline Value smallDatabase() {
    std::ifstream in(std::filesystem::path(VORLA_TEST_DATA_DIR) / "io" / "small-database.json");
    std::ostringstream text;
    text << in.rdbuf();
    return Value::parse(text.str());
}

/// The message of opening `text` as the file "bad.json", or "opens".
inline std::string openingText(const std::string& text) {
    try {
        (void)parseDatabase(text, "bad.json");
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "opens";
}

/// The message of opening the small database changed by `change` (given its "database"), or "opens".
inline std::string opening(const std::function<void(Value& db)>& change) {
    Value file = smallDatabase();
    change(file["database"]);
    return openingText(file.dump());
}

}  // namespace vorla::testing
