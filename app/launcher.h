#pragma once
// The launcher of the desktop application: command line, saved defaults, the database and
// the model container, then VORLAApplication::launch_instance.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/io.h"

class QSettings;

namespace vorla::launcher {

/// A command line the launcher cannot use; what() says why, for the user.
class UsageError : public ValueError {
public:
    using ValueError::ValueError;
};

/// What the command line asks for. Options not given stay empty (nullopt): the saved
/// defaults then hold.
struct CommandLine {
    /// --database PATH: the database file; "" (--database=) asks for the built-in one.
    std::optional<std::string> database;
    /// --language NAME: a locale name (en_US, zh_CN); "" follows the system.
    std::optional<std::string> language;
    /// --verbose (true) or --no-verbose (false).
    std::optional<bool> verbose;
    bool help = false;     // -h, --help
    bool version = false;  // --version
    /// Every other argument, in order, for Qt (-platform offscreen, -style Fusion, ...).
    std::vector<std::string> qtArguments;
};

/// Reads `arguments` (without the program name). Values follow their option as the next
/// argument or after "=" (--database=PATH); a later repetition wins. Arguments with a single
/// dash, and plain words, go to Qt. Throws UsageError for an option of two dashes that is
/// not the launcher's, a missing value, or a language that names no locale.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

/// The settings one start uses.
struct StartSettings {
    std::string database;  // "" for the built-in database
    std::string language;  // "" for the system's
    bool verbose = false;
};

/// The command line's options where given, the saved defaults of `saved` otherwise (keys
/// "database", "language", "verbose"), the built-in defaults where neither has a value.
StartSettings resolveSettings(const CommandLine& commandLine, const QSettings& saved);

/// Saves the options the command line gave as the defaults of later starts; a database path
/// is saved absolute. Options not given keep their saved values.
void saveSettings(const CommandLine& commandLine, QSettings& saved);

/// The record tree of the database file `path`, or of the built-in database for "". Only
/// reads and validates: nothing in the file is executed. Throws vorla::ValueError (with the
/// file and the offending entry in its message) for a file that cannot be read or is no valid
/// database.
std::shared_ptr<VORLAIO> loadRecord(const std::string& path);

/// The launcher: parses `arguments`, prints help or version to `out`, or sets the
/// configuration (verbose, language), loads the database, saves the given options as defaults
/// once the database has loaded, builds the model container and runs the application until
/// it ends. Returns the exit status: the application's; 0 after help or version; 2 for a bad
/// command line and 1 for a database that cannot be opened or an application that cannot
/// start, each with a message on `err`.
int run(const std::vector<std::string>& arguments, QSettings& saved, std::ostream& out, std::ostream& err);

/// run() with the user's saved settings (organisation "Vorla", application "vorla"),
/// std::cout and std::cerr, as the executable does.
int main(int argc, char** argv);

}  // namespace vorla::launcher
