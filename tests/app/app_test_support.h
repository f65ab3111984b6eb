#pragma once
// Support of the tests that start the whole application in their own process: running the
// launcher with settings of the test's own, and driving the running application from inside
// its event loop.

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include "../support/screenshot.h"
#include "launcher.h"
#include "vorla/ui/application.h"
#include "vorla/ui/widgets/fendral.h"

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
/// user's own settings are never touched). `inside` runs in the application's
/// event loop once the splash screen shows, with the running application; it ends the
/// application by closing the main window (closeApplication). The launch can happen once per
/// process: Python starts once.
inline LaunchOutcome launchWith(const std::vector<std::string>& arguments,
                                std::function<void(ui::VORLAApplication&)> inside) {
    LaunchOutcome outcome;
    outcome.settingsDirectory = std::make_shared<QTemporaryDir>();
    QSettings settings(outcome.settingsPath(), QSettings::IniFormat);

    // Polled, not single-shot: events are processed before the event loop runs (the kernel's
    // while the greeting runs inside initialize(), the splash screen's while it first paints),
    // and the application can end only from inside its event loop.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* app = dynamic_cast<ui::VORLAApplication*>(ui::console::ConsoleApplication::instance());
        if (!app || !app->splashScreen() || QThread::currentThread()->loopLevel() == 0) return;
        poll.stop();
        inside(*app);
    });
    poll.start();
    std::ostringstream out, err;
    outcome.status = launcher::run(arguments, settings, out, err);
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
    tab.inputPropertyComboBox()->setCurrentText(key);
    tab.addInputPropertyButton()->click();
    QListWidget* list = tab.inputListWidget();
    auto* row = qobject_cast<ui::widgets::Fendral*>(list->itemWidget(list->item(list->count() - 1)));
    ASSERT_NE(row, nullptr) << key.toStdString();
    row->setValue(value);
}

}  // namespace vorla::apptest
