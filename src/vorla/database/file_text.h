#pragma once
// Reading the bytes of a database file, refusing at once what is no file to read: a missing or
// unreadable path, a directory, a device, a pipe or a socket (reading /dev/zero never ends, and
// opening a pipe without a writer waits for one forever), and a file too large to load.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vorla {

/// The largest database file read, in bytes (32 MiB). Loading takes about ten times the file's
/// size in memory and a tenth of a second per MB (a good file of 200 MB took 19 s and 1.9 GB; one
/// of 32 MiB, 465,000 soil tests of ten columns, 4 s and 340 MB on a busy machine), so a file
/// at the limit opens within seconds. The built-in database of 3,000 soil tests is 200 KB: the
/// limit holds 160 such databases in one file.
inline constexpr std::uintmax_t kMaxDatabaseFileBytes = std::uintmax_t{32} << 20;

/// The bytes of the regular file `path` (a symbolic link is followed). Throws ValueError
/// "Cannot open the database file <path>: <why>" for a path that names no file ("no such
/// file"), one that may not be read ("permission denied"), a directory, anything else that is no
/// regular file, and a file above kMaxDatabaseFileBytes; "Cannot read the database file <path>:
/// <why>" for a failure while reading. Never blocks on a pipe, and never reads more than the
/// limit (and one byte), even from a file that grows.
std::string readDatabaseFileText(const std::filesystem::path& path);

}  // namespace vorla
