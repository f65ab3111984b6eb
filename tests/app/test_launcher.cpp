// The launcher: its command line, the saved defaults, the database, and the executable's
// ways of ending without starting (help, version, a database that cannot be opened). Nothing
// here starts the application.
#include "launcher.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "vorla/version.h"

#include "../support/refused_paths.h"

namespace vorla::launcher {
namespace {

using Arguments = std::vector<std::string>;

TEST(LauncherCommandLine, ReadsOptionsAndLeavesTheRestToQt) {
    struct Case {
        Arguments arguments;
        std::optional<std::string> database;
        std::optional<std::string> language;
        std::optional<bool> verbose;
        bool help, version;
        Arguments qt;
    };
    const Case cases[] = {
        {{}, {}, {}, {}, false, false, {}},
        {{"--database", "soil.json"}, "soil.json", {}, {}, false, false, {}},
        {{"--database=soil tests.json"}, "soil tests.json", {}, {}, false, false, {}},
        {{"--database="}, "", {}, {}, false, false, {}},
        {{"--language", "zh_CN", "--verbose"}, {}, "zh_CN", true, false, false, {}},
        {{"--language="}, {}, "", {}, false, false, {}},
        {{"--verbose", "--no-verbose"}, {}, {}, false, false, false, {}},
        {{"--database", "a.json", "--database", "b.json"}, "b.json", {}, {}, false, false, {}},
        {{"-platform", "offscreen", "--database", "x.json", "-reverse"},
         "x.json",
         {},
         {},
         false,
         false,
         {"-platform", "offscreen", "-reverse"}},
        {{"-h"}, {}, {}, {}, true, false, {}},
        {{"--help", "--version"}, {}, {}, {}, true, true, {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.database, c.database) << shown;
        EXPECT_EQ(line.language, c.language) << shown;
        EXPECT_EQ(line.verbose, c.verbose) << shown;
        EXPECT_EQ(line.help, c.help) << shown;
        EXPECT_EQ(line.version, c.version) << shown;
        EXPECT_EQ(line.qtArguments, c.qt) << shown;
    }
}

TEST(LauncherCommandLine, RefusesWhatItCannotUse) {
    struct Case {
        Arguments arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--database"}, "--database needs a value"},
        {{"--database", "--verbose"}, "--database needs a value"},
        {{"--language"}, "--language needs a value"},
        {{"--databse", "x.json"}, "unknown option --databse"},
        {{"--language", "xx_nowhere"}, "names no language"},
    };
    for (const Case& c : cases) {
        try {
            parseCommandLine(c.arguments);
            ADD_FAILURE() << ::testing::PrintToString(c.arguments) << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Settings in a file of a temporary directory, never the user's.
class LauncherSettings : public ::testing::Test {
protected:
    QTemporaryDir directory_;
    QSettings saved_{directory_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::ostringstream out_, err_;

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = directory_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << text;
        return path;
    }
    int run(const Arguments& arguments) { return launcher::run(arguments, saved_, out_, err_); }
};

TEST_F(LauncherSettings, CommandLineWinsOverSavedDefaultsWhichWinOverBuiltInOnes) {
    StartSettings settings = resolveSettings(CommandLine{}, saved_);
    EXPECT_EQ(settings.database, "") << "the built-in database";
    EXPECT_EQ(settings.language, "") << "the system's language";
    EXPECT_FALSE(settings.verbose);

    saved_.setValue("database", "/data/site.json");
    saved_.setValue("language", "zh_CN");
    saved_.setValue("verbose", true);
    settings = resolveSettings(CommandLine{}, saved_);
    EXPECT_EQ(settings.database, "/data/site.json");
    EXPECT_EQ(settings.language, "zh_CN");
    EXPECT_TRUE(settings.verbose);

    settings =
        resolveSettings(parseCommandLine({"--database=", "--language", "en_US", "--no-verbose"}), saved_);
    EXPECT_EQ(settings.database, "");
    EXPECT_EQ(settings.language, "en_US");
    EXPECT_FALSE(settings.verbose);
}

TEST_F(LauncherSettings, SavesOnlyWhatTheCommandLineGaveWithAbsolutePaths) {
    saved_.setValue("language", "zh_CN");
    saveSettings(parseCommandLine({"--database", "sub/../site.json", "--verbose"}), saved_);
    const std::filesystem::path expected = std::filesystem::current_path() / "site.json";
    EXPECT_EQ(saved_.value("database").toString().toStdString(), expected.string());
    EXPECT_EQ(saved_.value("language").toString(), QStringLiteral("zh_CN")) << "not given: kept";
    EXPECT_TRUE(saved_.value("verbose").toBool());

    saveSettings(parseCommandLine({"--database="}), saved_);
    EXPECT_EQ(saved_.value("database").toString(), QString()) << "back to the built-in database";
}

TEST_F(LauncherSettings, HelpAndVersionPrintAndEndWithStatusZero) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out_.str().find("--database PATH"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("--language NAME"), std::string::npos) << out_.str();
    out_.str("");
    EXPECT_EQ(run({"--version", "--database", "ignored.json"}), 0);
    EXPECT_EQ(out_.str(), std::string("vorla ") + vorla::version() + "\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(saved_.allKeys().isEmpty()) << "nothing is saved when nothing starts";
}

TEST_F(LauncherSettings, BadCommandLineOrDatabaseEndsWithAMessage) {
    struct Case {
        std::function<Arguments()> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {[] { return Arguments{"--colour"}; }, 2, "unknown option --colour"},
        {[] {
             return Arguments{"--database", "/no/such/soil.json"};
         },
         1, "/no/such/soil.json"},
        {[this] {
             return Arguments{"--database", file("broken.json", "{\"database\": ")};
         },
         1, "broken.json"},
        {[this] {
             return Arguments{"--database", file("empty.json", "{}")};
         },
         1, "empty.json"},
    };
    for (const Case& c : cases) {
        err_.str("");
        const Arguments arguments = c.arguments();
        EXPECT_EQ(run(arguments), c.status) << ::testing::PrintToString(arguments);
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
    EXPECT_FALSE(saved_.contains("database")) << "a database that did not open is not remembered";

    // A saved default that has gone away: the message says how to get back.
    saved_.setValue("database", "/no/longer/there.json");
    err_.str("");
    EXPECT_EQ(run({}), 1);
    EXPECT_NE(err_.str().find("--database="), std::string::npos) << err_.str();
}

// A path that is no file to read ends the start at once, saying why: a pipe without a writer and
// an endless device included, which would otherwise hold the start forever.
TEST_F(LauncherSettings, WhatIsNoFileToReadEndsTheStartSayingWhy) {
    const std::filesystem::path folder = directory_.path().toStdString();
    const testing::RefusedPaths make(folder);
    struct Case {
        std::filesystem::path path;
        std::string why;
    };
    const Case cases[] = {
        {folder / "missing.json", "no such file"},
        {make.directory(), "it is a directory"},
        {make.fifo(), "it is a pipe (FIFO), not a regular file"},
        {make.linkTo("/dev/zero", "zero.json"), "it is a character device, not a regular file"},
        {make.linkTo("/dev/urandom", "urandom.json"), "it is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        err_.str("");
        EXPECT_EQ(run({"--database", c.path.string()}), 1);
        EXPECT_EQ(err_.str(), "vorla: the database cannot be opened: Cannot open the database file " +
                                  c.path.string() + ": " + c.why + "\n");
    }
    EXPECT_FALSE(saved_.contains("database")) << "a database that did not open is not remembered";
}

TEST_F(LauncherSettings, AFileThatMayNotBeReadEndsTheStartSayingPermissionDenied) {
    const std::filesystem::path path =
        testing::RefusedPaths(directory_.path().toStdString()).unreadable("{\"database\": {}}");
    const testing::OrdinaryFileAccess ordinary;
    if (!ordinary.active()) GTEST_SKIP() << ordinary.reason();
    EXPECT_EQ(run({"--database", path.string()}), 1);
    EXPECT_EQ(err_.str(), "vorla: the database cannot be opened: Cannot open the database file " +
                              path.string() + ": permission denied\n");
}

TEST_F(LauncherSettings, ReadingADatabaseExecutesNothingInIt) {
    // Python in every text field the file has: reading it must run none of it, whether the
    // file is refused or accepted.
    const std::string marker = directory_.filePath(QStringLiteral("ran")).toStdString();
    const std::string code = "__import__('os').system('touch " + marker + "')";
    const std::string path = file("code.json", R"({"database": {"inputs": {"LL": {"name": ")" + code +
                                                   R"(", "unit": "%", "decimals": 1}}, "data": [[40.0]],
        "ann": {"equations": {"Cc": {"inputs": ["LL"], "equation": ")" +
                                                   code + R"("}}},
        "kovra": {"inputs": [")" + code + R"("]}, "hss": {"inputs": [], "outputs": [], "parameters": {}}}})");
    try {
        loadRecord(path);
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_NE(loadRecord(""), nullptr) << "the built-in database";
}

// The executable itself, in a process of its own with a settings directory of the test's.
class LauncherExecutable : public ::testing::Test {
protected:
    struct Outcome {
        int status;
        QProcess::ExitStatus exit;
        std::string out, err;
    };
    Outcome start(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VORLA_EXECUTABLE), arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << "the executable did not end";
        return {process.exitCode(), process.exitStatus(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    QTemporaryDir home_;
};

TEST_F(LauncherExecutable, EndsQuietlyOrWithAMessageWithoutStarting) {
    const Outcome help = start({QStringLiteral("--help")});
    EXPECT_EQ(help.exit, QProcess::NormalExit);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: vorla", 0), 0u) << help.out;

    const Outcome version = start({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vorla ") + vorla::version() + "\n");
    EXPECT_EQ(version.err, "");

    const Outcome bad = start({QStringLiteral("--database"), QStringLiteral("/no/such/soil.json")});
    EXPECT_EQ(bad.exit, QProcess::NormalExit) << "no crash";
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("the database cannot be opened"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("/no/such/soil.json"), std::string::npos) << bad.err;
}

// A pipe nobody writes to and a link to an endless device: the executable ends, it does not wait
// or read forever.
TEST_F(LauncherExecutable, EndsOnAPipeOrAnEndlessDevice) {
    const testing::RefusedPaths make(home_.path().toStdString());
    for (const std::filesystem::path& path : {make.fifo(), make.linkTo("/dev/zero", "zero.json")}) {
        SCOPED_TRACE(path.string());
        const Outcome o = start({QStringLiteral("--database"), QString::fromStdString(path.string())});
        EXPECT_EQ(o.exit, QProcess::NormalExit);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("Cannot open the database file " + path.string() + ": it is a"),
                  std::string::npos)
            << o.err;
    }
}

}  // namespace
}  // namespace vorla::launcher
