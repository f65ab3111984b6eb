// The whole application during a long calibration: a database that sets a heuristic optimizer
// searching for minutes, a prediction, the busy query tab and the step in the status bar, and
// the window closed in the middle of it. The process must end soon after the close, with no
// sanitizer report.
//
// The application runs in a process of its own (this executable again, one test of it chosen by
// the environment), so that the test can time the end of that process. Set VORLA_SCREENSHOT_PATH
// to save a picture of the main window while it calibrates (the Xvfb variant does).
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "vorla/database/database_file.h"

namespace vorla::apptest {
namespace {

constexpr const char* kDatabaseVariable = "VORLA_LONG_WORK_DATABASE";
constexpr const char* kClosingMarker = "@@ closing the main window @@";
// The process should be gone about a second after the close; two seconds is the bound. The time
// goes to the ordered shutdown itself, mostly Python's finalisation (0.5 to 1 s on the development
// machine; stopping the calibration takes 10 to 30 ms of it), which runs a few times slower under
// the sanitizers and on a loaded test machine: the test allows that much more. A process that
// lives on until its calibration has ended takes minutes.
constexpr qint64 kEndBoundMs = 2000;
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kAllowedMs = 5 * kEndBoundMs;
#else
constexpr qint64 kAllowedMs = 3 * kEndBoundMs;
#endif

// The built-in database with each row 20 times and the largest run of differential evolution that
// a file may ask for: each evaluation of the objective reads 20 times as many values, so the
// calibration takes minutes on a few cores.
std::string slowDatabaseText() {
    nlohmann::ordered_json database = nlohmann::ordered_json::parse(defaultDatabaseText());
    nlohmann::ordered_json& data = database["database"]["data"];
    const nlohmann::ordered_json rows = data;
    for (int copy = 1; copy < 20; ++copy)
        for (const auto& row : rows) data.push_back(row);
    database["database"]["kovra"]["optimizer"] = "SKO-DE";
    database["database"]["kovra"]["optimizer_options"] = {{"size_pop", 50}, {"maxiter", 1999}};
    return database.dump();
}

// In the application's process: a prediction, checks of the busy tab while it calibrates, the
// picture, then the close.
void predictAndCloseWhileCalibrating(ui::VORLAApplication& app) {
    ui::VORLAMainWindow* window = app.mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000));
    ui::tabs::Ostrel* tab = window->ostrel();
    addInput(*tab, QStringLiteral("LL"), 55.0);
    tab->kovraOutputPropertyComboBox()->setCurrentText(QStringLiteral("su"));
    tab->kovraPredictButton()->click();

    EXPECT_EQ(tab->kovraPredictButton()->text(), QStringLiteral("Predicting…"));
    EXPECT_EQ(tab->cursor().shape(), Qt::BusyCursor);
    EXPECT_NE(app.console()->cursor().shape(), Qt::BusyCursor) << "the console stays free to use";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window->statusBar()->currentMessage() == QStringLiteral("Calibrating log(w), 1 of 10");
        },
        60000))
        << window->statusBar()->currentMessage().toStdString();
    test_support::saveScreenshot(*window);
    EXPECT_TRUE(tab->predicting()) << "the calibration is still under way when the window closes";

    std::cout << kClosingMarker << std::endl;
    closeApplication(app);
}

TEST(ApplicationLongWork, InTheApplicationsProcess) {
    const QByteArray database = qgetenv(kDatabaseVariable);
    if (database.isEmpty()) GTEST_SKIP() << "run by ClosingDuringACalibrationEndsTheProcessPromptly";
    bool ran = false;
    const LaunchOutcome outcome =
        launchWith({"--database", database.toStdString()}, [&](ui::VORLAApplication& app) {
            ran = true;
            predictAndCloseWhileCalibrating(app);
        });
    ASSERT_TRUE(ran) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST(ApplicationLongWork, ClosingDuringACalibrationEndsTheProcessPromptly) {
    if (!qgetenv(kDatabaseVariable).isEmpty()) GTEST_SKIP() << "the application's process";
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("slow-calibration.json"));
    std::ofstream(path.toStdString()) << slowDatabaseText();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kDatabaseVariable), path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ApplicationLongWork.InTheApplicationsProcess")});
    ASSERT_TRUE(child.waitForStarted());

    // Up to the close: start-up, the first calibration step, the picture.
    QByteArray out;
    QElapsedTimer sinceClose;
    const QElapsedTimer sinceStart = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    while (!out.contains(kClosingMarker) && child.state() != QProcess::NotRunning &&
           sinceStart.elapsed() < 300000) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains(kClosingMarker))
        << out.toStdString() << child.readAllStandardError().toStdString();
    sinceClose.start();

    const bool ended = child.waitForFinished(static_cast<int>(kAllowedMs + 10000));
    const qint64 elapsed = sinceClose.elapsed();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    out += child.readAllStandardOutput();
    const std::string err = child.readAllStandardError().toStdString();
    EXPECT_TRUE(ended) << "the process lived on after its window closed";
    EXPECT_LT(elapsed, kAllowedMs);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    std::cout << "the process ended " << elapsed << " ms after the close"
              << (elapsed < kEndBoundMs ? "" : ", over the bound of 2 s but within this build's margin")
              << '\n';
}

}  // namespace
}  // namespace vorla::apptest
