#include "vorla/database/database_file.h"

#include <fstream>
#include <sstream>
#include <string>

#include "vorla/database/json_reader.h"

namespace vorla {

namespace {

void checkRows(const DatabaseIO& db) {
    const std::size_t columns = db.inputs.size();
    for (std::size_t r = 0; r < db.data.size(); ++r) {
        if (db.data[r].size() != columns) {
            failValidation(indexPath("database.data", r), "expected " + std::to_string(columns) +
                                                              " values (one per column key), got " +
                                                              std::to_string(db.data[r].size()));
        }
    }
    if (db.kovra.inputs.size() != columns) {
        failValidation("database.kovra.inputs", "expected one model variable per column key (" +
                                                    std::to_string(columns) + "), got " +
                                                    std::to_string(db.kovra.inputs.size()));
    }
}

}  // namespace

VORLAIO parseDatabase(std::string_view json, std::string_view source) {
    const std::string prefix = std::string(source) + ": ";
    try {
        const Value data = readJson(json);
        if (!data.is_object())
            failExpected("the top level", "a map with the field \"database\"", data);
        VORLAIO io = model_validate<VORLAIO>(data, {}, DecodeOptions{.forbidUnknownFields = true});
        checkRows(io.database);
        return io;
    } catch (const ValidationError& e) {
        throw ValidationError(prefix + e.what());
    } catch (const Value::exception& e) {
        // The JSON library's own failures are refused like the others, never passed on bare.
        const std::string what = e.what();
        const auto tag = what.find("] ");
        throw ValidationError(prefix + (tag == std::string::npos ? what : what.substr(tag + 2)));
    }
}

VORLAIO loadDatabase(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ValueError("Cannot open the database file " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ValueError("Cannot read the database file " + path.string());
    return parseDatabase(text.str(), path.string());
}

VORLAIO loadDefaultDatabase() { return parseDatabase(defaultDatabaseText(), "built-in database"); }

}  // namespace vorla
