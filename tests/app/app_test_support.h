#pragma once
// Support of the tests that start the whole application in their own process: running the
// launcher with settings of the test's own, and driving the running application from inside
// its event loop.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "../support/launch_driving.h"
#include "../support/query_tab.h"
#include "../support/screenshot.h"
#include "vorla/ui/application.h"

namespace vorla::apptest {

/// What one run of the launcher gave back.
struct LaunchOutcome {
    int status = -1;
    std::string out;
    std::string err;
    /// The settings the launcher read and wrote (a file of its own per launch, so that tests
    /// running at the same time do not share one).
    std::shared_ptr<QTemporaryDir> settingsDirectory;
    QString settingsPath() const { return settingsDirectory->filePath(QStringLiteral("settings.ini")); }
};

/// Runs the launcher in this process with `arguments` and settings in a temporary file (the
/// user's own settings are never touched). `inside` runs in the application's event loop once
/// the splash screen shows, with the running application; it ends the application by closing
/// the main window (closeApplication). The launch can happen once per process: Python starts
/// once.
inline LaunchOutcome launchWith(const std::vector<std::string>& arguments,
                                std::function<void(ui::VORLAApplication&)> inside) {
    LaunchOutcome outcome;
    outcome.settingsDirectory = std::make_shared<QTemporaryDir>();
    QSettings settings(outcome.settingsPath(), QSettings::IniFormat);
    std::ostringstream out, err;
    outcome.status = test_support::launchDriving(arguments, settings, out, err, inside);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

/// Ends the application as a user does: closing its main window ends the event loop.
inline void closeApplication(ui::VORLAApplication& app) {
    if (ui::VORLAMainWindow* window = app.mainWindow()) window->close();
}

/// Adds `key` as an input row of the query tab and sets its value.
inline void addInput(ui::tabs::Ostrel& tab, const QString& key, double value) {
    ASSERT_NE(test_support::addInput(tab, key, value), nullptr) << key.toStdString();
}

}  // namespace vorla::apptest
