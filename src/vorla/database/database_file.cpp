#include "vorla/database/database_file.h"

#include <string>

#include "vorla/database/database_rules.h"
#include "vorla/database/file_text.h"
#include "vorla/database/json_reader.h"
#include "vorla/database/json_syntax.h"

namespace vorla {

VORLAIO parseDatabase(std::string_view json, std::string_view source) {
    const std::string prefix = std::string(source) + ": ";
    try {
        const Value data = readJson(json);
        if (!data.is_object()) failExpected("the top level", "a map with the field \"database\"", data);
        VORLAIO io = model_validate<VORLAIO>(data, {}, DecodeOptions{.forbidUnknownFields = true});
        checkDatabaseRules(io.database);
        return io;
    } catch (const ValidationError& e) {
        throw ValidationError(prefix + e.what());
    } catch (const Value::exception& e) {
        // The JSON library's own failures are refused like the others, never passed on bare.
        throw ValidationError(prefix + json_detail::withoutLibraryTag(e.what()));
    }
}

VORLAIO loadDatabase(const std::filesystem::path& path) {
    return parseDatabase(readDatabaseFileText(path), path.string());
}

VORLAIO loadDefaultDatabase() {
    return parseDatabase(defaultDatabaseText(), "built-in database");
}

}  // namespace vorla
