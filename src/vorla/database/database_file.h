#pragma once
// Reading a database file: one JSON object whose structure is the record tree itself
// (field names as keys, null for a missing value in `data`); see docs/database-format.md.
// Everything the record base checks is validated, and more: the JSON text itself
// (json_reader.h: duplicate keys, nesting), unknown fields, and every rule of
// database_rules.h, so that a database that opens can be used. A bad file is refused with a
// ValidationError (a ValueError) whose message names the file and the offending place (a
// path, or a line and column); nothing is silently fixed.

#include <filesystem>
#include <string_view>

#include "vorla/io.h"

namespace vorla {

/// Parses database JSON text. `source` names the text in messages (a file name).
VORLAIO parseDatabase(std::string_view json, std::string_view source = "database");

/// Reads and parses the database file `path`; a path that is no regular file, a file above
/// kMaxDatabaseFileBytes and a file that cannot be read are ValueErrors that say why
/// (file_text.h).
VORLAIO loadDatabase(const std::filesystem::path& path);

/// The database built into the application (a synthetic soil-test database).
VORLAIO loadDefaultDatabase();

/// The JSON text of the built-in database.
std::string_view defaultDatabaseText();

}  // namespace vorla
