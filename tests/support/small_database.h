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

/// The text of tests/data/io/small-database.json as written, read afresh.
inline std::string smallDatabaseText() {
    std::ifstream in(std::filesystem::path(VORLA_TEST_DATA_DIR) / "io" / "small-database.json",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// tests/data/io/small-database.json, read afresh.
inline Value smallDatabase() {
    return Value::parse(smallDatabaseText());
}

/// Renames column key `from` of `db` (a "database" entry) to `to`, keeping its place.
inline void renameColumn(Value& db, const std::string& from, const std::string& to) {
    Value inputs = Value::object();
    for (const auto& [key, variable] : db["inputs"].items()) inputs[key == from ? to : key] = variable;
    db["inputs"] = inputs;
}

/// The same, and its model variable (the plain key) with it.
inline void renameColumnAndModelVariable(Value& db, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    for (const auto& [key, variable] : db["inputs"].items()) {
        if (key == from) break;
        ++at;
    }
    renameColumn(db, from, to);
    db["kovra"]["inputs"][at] = to;
}

/// The first equation set of the sand soil type.
inline Value& sandSet(Value& db) {
    return db["hss"]["parameters"]["砂土"]["parameters"][0];
}

/// Adds the HSS input E, which the sand set then uses without listing it: E50_ref = 1000*E.
inline void addHssInputE(Value& db) {
    Value e = db["hss"]["inputs"][0];
    e["name"] = "E";
    e["unit"] = "MPa";
    db["hss"]["inputs"].push_back(e);
    sandSet(db)["outputs"]["E50_ref"] = "1000*E";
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
