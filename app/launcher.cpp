#include "launcher.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QString>

#include "vorla/config.h"
#include "vorla/database/database_file.h"
#include "vorla/models/model.h"
#include "vorla/ui/application.h"
#include "vorla/version.h"

namespace vorla::launcher {
namespace {

const QString kDatabaseKey = QStringLiteral("database");
const QString kLanguageKey = QStringLiteral("language");
const QString kVerboseKey = QStringLiteral("verbose");

// QLocale falls back to "C" for a name it does not know; "C" itself is a choice.
void checkLanguage(const std::string& name) {
    if (name.empty() || name == "C") return;
    if (QLocale(QString::fromStdString(name)).name() == QLatin1String("C"))
        throw UsageError("--language: \"" + name + "\" names no language (try en_US or zh_CN)");
}

// Reads the value of `option` from "--option=value" or from the next argument.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return index_ >= arguments_.size(); }
    const std::string& next() { return arguments_[index_++]; }

    // Whether `argument` is `option` itself or "option=..."; `value` gets the value.
    bool takesValue(const std::string& argument, std::string_view option, std::string& value) {
        if (argument == option) {
            if (done() || arguments_[index_].starts_with("--"))
                throw UsageError(std::string(option) + " needs a value");
            value = next();
            return true;
        }
        if (argument.size() > option.size() && argument.starts_with(option) &&
            argument[option.size()] == '=') {
            value = argument.substr(option.size() + 1);
            return true;
        }
        return false;
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    ArgumentReader reader(arguments);
    std::string value;
    while (!reader.done()) {
        const std::string& argument = reader.next();
        if (reader.takesValue(argument, "--database", value)) {
            line.database = value;
        } else if (reader.takesValue(argument, "--language", value)) {
            checkLanguage(value);
            line.language = value;
        } else if (argument == "--verbose") {
            line.verbose = true;
        } else if (argument == "--no-verbose") {
            line.verbose = false;
        } else if (argument == "-h" || argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument.starts_with("--")) {
            throw UsageError("unknown option " + argument);
        } else {
            line.qtArguments.push_back(argument);
        }
    }
    return line;
}

StartSettings resolveSettings(const CommandLine& commandLine, const QSettings& saved) {
    StartSettings settings;
    settings.database = commandLine.database.value_or(saved.value(kDatabaseKey).toString().toStdString());
    settings.language = commandLine.language.value_or(saved.value(kLanguageKey).toString().toStdString());
    settings.verbose = commandLine.verbose.value_or(saved.value(kVerboseKey, false).toBool());
    return settings;
}

void saveSettings(const CommandLine& commandLine, QSettings& saved) {
    if (commandLine.database) {
        // Saved absolute, so that a later start from another directory opens the same file.
        const std::string& path = *commandLine.database;
        const std::string absolute =
            path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
        saved.setValue(kDatabaseKey, QString::fromStdString(absolute));
    }
    if (commandLine.language) saved.setValue(kLanguageKey, QString::fromStdString(*commandLine.language));
    if (commandLine.verbose) saved.setValue(kVerboseKey, *commandLine.verbose);
    saved.sync();
}

std::shared_ptr<VORLAIO> loadRecord(const std::string& path) {
    return std::make_shared<VORLAIO>(path.empty() ? loadDefaultDatabase() : loadDatabase(path));
}

int run(const std::vector<std::string>& arguments, QSettings& saved, std::ostream& out, std::ostream& err) {
    CommandLine commandLine;
    try {
        commandLine = parseCommandLine(arguments);
    } catch (const UsageError& e) {
        err << "vorla: " << e.what() << "\nTry 'vorla --help' for the options.\n";
        return 2;
    }
    if (commandLine.help) {
        out << ui::VORLAApplication::usage() << std::flush;
        return 0;
    }
    if (commandLine.version) {
        out << "vorla " << vorla::version() << '\n' << std::flush;
        return 0;
    }

    const StartSettings settings = resolveSettings(commandLine, saved);
    config::setVerbose(settings.verbose);
    config::setLanguage(settings.language);
    std::shared_ptr<VORLAIO> io;
    try {
        io = loadRecord(settings.database);
    } catch (const std::exception& e) {
        err << "vorla: the database cannot be opened: " << e.what() << '\n';
        if (!commandLine.database)
            err << "(it is the saved default; --database= opens the built-in database)\n";
        return 1;
    }
    // Only a command line whose database opened becomes the default: a mistyped path must not
    // spoil every later start.
    saveSettings(commandLine, saved);

    try {
        return ui::VORLAApplication::launch_instance(commandLine.qtArguments,
                                                     models::makeModel(std::move(io)));
    } catch (const std::exception& e) {
        err << "vorla: " << e.what() << '\n';
        return 1;
    }
}

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("Vorla"));
    QCoreApplication::setApplicationName(QStringLiteral("vorla"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(vorla::version()));
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    QSettings saved;
    return run(arguments, saved, std::cout, std::cerr);
}

}  // namespace vorla::launcher
