// The whole application, started by the launcher on the built-in database as the executable
// starts it, driven as a user drives it: splash screen, main window, the greeting, a console
// opened from the menu, three distribution predictions from the query tab (the third with the
// inputs of the second, answered from the cache), the first console closed and the
// predictions going on in the consoles that are left, two predictions whose scripts wait behind
// a cell of the user, and the end with figures open.
//
// Set VORLA_SCREENSHOT_PATH to save a picture of the main window after the predictions (the
// Xvfb variant of this test does).
#include <any>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include "app_test_support.h"
#include "vorla/models/kovra.h"
#include "vorla/python/python_runtime.h"
#include "vorla/ui/console/kernel_manager.h"
#include "vorla/version.h"

namespace vorla::apptest {
namespace {

using ResultPointer = std::shared_ptr<const models::KOVRAConditionalResult>;

// Generous: the first prediction calibrates the model, which takes seconds under sanitizers.
constexpr int kPredictionTimeoutMs = 300000;
constexpr int kFigureTimeoutMs = 60000;
constexpr int kShowTimeoutMs = 10000;

// What the running application did, as seen from outside: the results the query tab handed
// to the console, and the status of every request of the first console.
struct Observed {
    QObject receiver;  // a GUI-thread context: the tab's signals reach it queued, in order
    std::vector<ResultPointer> results;
    QStringList statuses;
};

std::size_t calibrations() {
    return models::KOVRA::caches().optimize.size();
}

// The user drags the splitter down as far as the tabs let it without hiding them, and then up
// as far as the consoles let it.
void checkSplitterGivesTheConsoleMostOfTheWindow(ui::VORLAMainWindow& window) {
    QSplitter* splitter = window.splitter();
    const QList<int> before = splitter->sizes();
    const int total = before[0] + before[1];
    splitter->setSizes({1, total - 1});
    EXPECT_GE(splitter->sizes()[1], total * 3 / 4)
        << "the consoles can take most of the height; tabs " << splitter->sizes()[0] << " of " << total;
    splitter->setSizes({total - 1, 1});
    EXPECT_GE(splitter->sizes()[0], total * 3 / 4)
        << "and so can the tabs; consoles " << splitter->sizes()[1] << " of " << total;
    splitter->setSizes(before);
}

void checkStartUp(ui::VORLAApplication& app) {
    ui::widgets::SplashScreen* splash = app.splashScreen();
    ui::VORLAMainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(window->isVisible()) << "the main window waits for the splash screen";
    EXPECT_EQ(splash->pixmap().width(), 1333) << "four thirds of the main window, rounded down";
    EXPECT_EQ(window->size(), QSize(1000, 600));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vorla ") + QString::fromUtf8(vorla::version()));
    EXPECT_FALSE(window->windowIcon().isNull());

    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, kShowTimeoutMs));
    EXPECT_TRUE(splash->hasEnded());
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(window->size(), QSize(1000, 600)) << "shown, the layout's minimum must not make it taller";
    checkSplitterGivesTheConsoleMostOfTheWindow(*window);
    ASSERT_EQ(window->tabWidget()->count(), 2);
    EXPECT_EQ(window->tabWidget()->tabText(0), QStringLiteral("Prediction"));
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("HSS parameters"));

    const QString output = app.console()->outputText();
    EXPECT_EQ(output.count(QStringLiteral("print(\"Welcome to Vorla!\")")), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nWelcome to Vorla!\n"))) << output.toStdString();
    EXPECT_TRUE(app.console()->variables().empty()) << "the greeting pushes nothing";
}

// A console opened from the menu is greeted and wired to nothing.
QPointer<ui::widgets::Cosmane> openSecondConsole(ui::VORLAApplication& app) {
    ui::VORLAMainWindow* window = app.mainWindow();
    window->newConsoleAction()->trigger();
    auto* second = qobject_cast<ui::widgets::Cosmane*>(window->currentConsole());
    EXPECT_NE(second, nullptr) << "every console is a Cosmane";
    EXPECT_NE(second, app.console());
    if (second) {
        EXPECT_TRUE(second->outputText().contains(QStringLiteral("\nWelcome to Vorla!\n")));
    }
    return second;
}

// Presses Predict and waits for figure number `figures`, then checks the console that the
// prediction went to: `console`, or for nullptr the window's last console.
void predictAndWaitForFigure(ui::VORLAApplication& app, Observed& observed, int figures,
                             ui::widgets::Cosmane* console) {
    ui::VORLAMainWindow* window = app.mainWindow();
    ui::tabs::Ostrel* tab = window->ostrel();
    const std::size_t resultsBefore = observed.results.size();
    tab->kovraPredictButton()->click();
    ui::widgets::Pennar* pennar = tab->calvero()->pennar();
    // The first prediction calibrates the model; the others wait for the plotting script alone.
    const int timeout = figures == 1 ? kPredictionTimeoutMs : kFigureTimeoutMs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pennar->count() == figures; }, timeout))
        << "figures: " << pennar->count()
        << "\nstatus bar: " << window->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(pennar->tabText(figures - 1), QStringLiteral("Figure %1").arg(figures));
    EXPECT_TRUE(tab->calvero()->isVisible());
    EXPECT_EQ(observed.results.size(), resultsBefore + 1);

    if (!console) {
        ASSERT_FALSE(window->consoles().isEmpty());
        console = qobject_cast<ui::widgets::Cosmane*>(window->consoles().last());
        ASSERT_NE(console, nullptr);
    }
    EXPECT_TRUE(window->consoles().contains(console)) << "the prediction went to an open console";
    // The console request that ran the script has ended, which ends the busy look: also when
    // the wiring has moved to another console.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->predicting(); }, kShowTimeoutMs));
    EXPECT_EQ(tab->kovraPredictButton()->text(), QStringLiteral("Predict"));
    EXPECT_EQ(tab->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(window->statusBar()->currentMessage(), QString());
    const QString output = console->outputText();
    EXPECT_FALSE(output.contains(QStringLiteral("Traceback"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Error"))) << output.toStdString();
    EXPECT_TRUE(console->variables().contains("result"));
    EXPECT_TRUE(console->variables().contains("props"));
}

void predictThreeTimes(ui::VORLAApplication& app, Observed& observed) {
    ui::tabs::Ostrel* tab = app.mainWindow()->ostrel();
    addInput(*tab, QStringLiteral("LL"), 55.0);
    addInput(*tab, QStringLiteral("w"), 48.5);
    tab->kovraOutputPropertyComboBox()->setCurrentText(QStringLiteral("qnet"));
    ASSERT_NO_FATAL_FAILURE(predictAndWaitForFigure(app, observed, 1, app.console()));
    EXPECT_GE(calibrations(), 1u) << "the first prediction calibrated the model";

    // Other inputs: a new result and a second figure, on the calibrated model.
    const std::size_t calibrated = calibrations();
    tab->inputListWidget()->setCurrentRow(0);
    test_support::inputRow(*tab, 0)->setValue(40.0);
    ASSERT_NO_FATAL_FAILURE(predictAndWaitForFigure(app, observed, 2, app.console()));
    EXPECT_NE(observed.results[1], observed.results[0]);
    EXPECT_EQ(calibrations(), calibrated) << "one calibration serves every prediction";

    // The same inputs again: the cached result object itself, computed by nothing.
    const std::size_t predictions = models::KOVRA::caches().predict.size();
    const std::size_t fits = models::KOVRA::caches().dist.size();
    ASSERT_NO_FATAL_FAILURE(predictAndWaitForFigure(app, observed, 3, app.console()));
    EXPECT_EQ(observed.results[2], observed.results[1]) << "equal inputs are answered from the cache";
    EXPECT_EQ(models::KOVRA::caches().predict.size(), predictions);
    EXPECT_EQ(models::KOVRA::caches().dist.size(), fits);
    EXPECT_EQ(calibrations(), calibrated);

    // One plotting script per prediction, each run without error in the kernel.
    EXPECT_EQ(observed.statuses, QStringList({"ok", "ok", "ok"}));
}

// The first console goes (its tab closed): the predictions go on in the second console. Then
// exit() in that one, the last console on the in-process kernel (a console of a kernel in
// another process, which cannot take the records, is left): the next prediction opens a console
// of its own, greeted first. Each time the figure arrives in the figure window.
void closeConsolesAndPredictOn(ui::VORLAApplication& app, Observed& observed,
                               QPointer<ui::widgets::Cosmane>& second) {
    ui::VORLAMainWindow* window = app.mainWindow();
    ui::tabs::Ostrel* tab = window->ostrel();
    QPointer<ui::widgets::Cosmane> first = app.console();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    Q_EMIT window->consoleTabs()->tabCloseRequested(window->consoleTabs()->indexOf(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, kShowTimeoutMs));
    ASSERT_EQ(window->consoles(), QList<ui::console::ConsoleWidget*>{second.data()});

    test_support::inputRow(*tab, 0)->setValue(45.0);
    ASSERT_NO_FATAL_FAILURE(predictAndWaitForFigure(app, observed, 4, second));
    EXPECT_EQ(second->outputText().count(QStringLiteral("props.apply(fig, ax)")), 1)
        << "the plotting script ran there";
    test_support::saveScreenshot(*window, "VORLA_SCREENSHOT_PATH", "-first-console-closed");

    second->setInputText(QStringLiteral("exit()"));
    second->execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, kShowTimeoutMs));
    ASSERT_TRUE(window->consoles().isEmpty());
    auto* remote = new ui::widgets::Cosmane();  // no in-process kernel, as a remote one has none
    window->addConsole(remote, QStringLiteral("remote"));

    test_support::inputRow(*tab, 0)->setValue(42.0);
    ASSERT_NO_FATAL_FAILURE(predictAndWaitForFigure(app, observed, 5, nullptr));
    ASSERT_EQ(window->consoles().size(), 2);
    EXPECT_EQ(window->consoles()[0], remote);
    EXPECT_TRUE(remote->variables().empty());
    auto* opened = qobject_cast<ui::widgets::Cosmane*>(window->consoles()[1]);
    ASSERT_NE(opened, nullptr);
    const QString output = opened->outputText();
    const auto greeting = output.indexOf(QStringLiteral("\nWelcome to Vorla!\n"));
    EXPECT_GE(greeting, 0) << output.toStdString();
    EXPECT_GT(output.indexOf(QStringLiteral("props.apply(fig, ax)")), greeting)
        << "greeted before the script";
}

// Two presses while a cell of the user runs in the prediction console: both scripts wait behind
// it, after a cell of the user queued before them and before one queued after them. The console
// redraws the figure window as it is handed each script, long before the script runs; the tab
// stays busy until the second script has run, and the cell after it does not keep it busy.
void predictTwiceBehindAUserCell(ui::VORLAApplication& app, Observed& observed) {
    ui::VORLAMainWindow* window = app.mainWindow();
    ui::tabs::Ostrel* tab = window->ostrel();
    ASSERT_FALSE(window->consoles().isEmpty());
    auto* console = qobject_cast<ui::widgets::Cosmane*>(window->consoles().last());
    ASSERT_NE(console, nullptr);
    ui::console::KernelManager* manager = console->kernel_manager();
    ASSERT_NE(manager, nullptr);
    ui::widgets::Pennar* pennar = tab->calvero()->pennar();
    const int figuresBefore = pennar->count();
    const std::size_t resultsBefore = observed.results.size();

    QObject receiver;
    int scripts = 0;
    int redraws = 0;
    QObject::connect(tab, &ui::tabs::Ostrel::codeAwaited, &receiver, [&] { ++scripts; });
    QObject::connect(tab->calvero(), &ui::widgets::Calvero::drawn, &receiver, [&] { ++redraws; });
    // Whenever the tab goes idle: the figures there are, and whether the cell after the scripts
    // still waits.
    std::vector<std::pair<int, bool>> idle;
    QObject::connect(tab, &ui::tabs::Ostrel::statusChanged, &receiver, [&](const QString& status) {
        if (status.isEmpty()) idle.emplace_back(pennar->count(), console->isExecuting());
    });

    QTemporaryDir flags;
    ASSERT_TRUE(flags.isValid());
    const QString release = flags.filePath(QStringLiteral("release"));
    bool handedWhileCellRan = false;
    bool busyWhileScriptsWaited = false;
    // Delivered by the busy tick of the user's cell below.
    QTimer::singleShot(0, &receiver, [&] {
        console->execute(QStringLiteral("before_scripts = 1"));
        tab->kovraPredictButton()->click();
        test_support::inputRow(*tab, 0)->setValue(44.0);
        tab->kovraPredictButton()->click();
        handedWhileCellRan = QTest::qWaitFor([&] { return scripts == 2; }, kFigureTimeoutMs) &&
                             manager->busy() && manager->queuedRequests() >= 3;
        busyWhileScriptsWaited = redraws >= 2 && tab->predicting() &&
                                 tab->kovraPredictButton()->text() == QStringLiteral("Predicting…") &&
                                 window->statusBar()->currentMessage() == QStringLiteral("Drawing");
        console->execute(QStringLiteral("after_scripts = 1"));
        QFile(release).open(QIODevice::WriteOnly);
    });
    console->execute(QStringLiteral("import os, time\n"
                                    "deadline = time.monotonic() + 120\n"
                                    "while not os.path.exists(r'%1') and time.monotonic() < deadline:\n"
                                    "    time.sleep(0.01)")
                         .arg(release));
    EXPECT_TRUE(handedWhileCellRan) << "both scripts waited behind the cell";
    EXPECT_TRUE(busyWhileScriptsWaited) << "the redraws at the hand-over ended the wait";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !idle.empty() && !console->isExecuting(); }, kFigureTimeoutMs));
    EXPECT_EQ(idle, (std::vector<std::pair<int, bool>>{{figuresBefore + 2, true}}))
        << "idle once: when the second script had drawn, while the cell after it still waited";
    EXPECT_EQ(pennar->count(), figuresBefore + 2);
    EXPECT_EQ(observed.results.size(), resultsBefore + 2);
    const QString output = console->outputText();
    EXPECT_FALSE(output.contains(QStringLiteral("Traceback"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("after_scripts = 1")));
}

void runScenario(ui::VORLAApplication& app, Observed& observed, QPointer<ui::widgets::Cosmane>& second) {
    ASSERT_NO_FATAL_FAILURE(checkStartUp(app));
    ui::tabs::Ostrel* tab = app.mainWindow()->ostrel();
    QObject::connect(tab, &ui::tabs::Ostrel::contextAwaited, &observed.receiver,
                     [&observed](const python::NamespaceVariables& context) {
                         for (const auto& [name, value] : context)
                             if (name == "result" && value.object())
                                 observed.results.push_back(std::any_cast<ResultPointer>(*value.object()));
                     });
    QObject::connect(app.console(), &ui::console::ConsoleWidget::executeFinished, &observed.receiver,
                     [&observed](int, const QString& status, bool) { observed.statuses << status; });
    second = openSecondConsole(app);
    ASSERT_NO_FATAL_FAILURE(predictThreeTimes(app, observed));
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(second->outputText().contains(QStringLiteral("plt.")))
        << "while the first console is open, the query tab's scripts go there only";
    EXPECT_TRUE(second->variables().empty());
    test_support::saveScreenshot(*app.mainWindow());
    ASSERT_NO_FATAL_FAILURE(closeConsolesAndPredictOn(app, observed, second));
    test_support::saveScreenshot(*app.mainWindow(), "VORLA_SCREENSHOT_PATH", "-console-reopened");
    ASSERT_NO_FATAL_FAILURE(predictTwiceBehindAUserCell(app, observed));
}

TEST(Application, StartsPredictsIntoFiguresAndShutsDownWithFiguresOpen) {
    Observed observed;
    QPointer<ui::widgets::Cosmane> second;
    QPointer<ui::widgets::Cosmane> last;  // the console opened for the last prediction
    bool ran = false;
    const LaunchOutcome outcome = launchWith({}, [&](ui::VORLAApplication& app) {
        ran = true;
        runScenario(app, observed, second);
        if (!app.mainWindow()->consoles().isEmpty())
            last = qobject_cast<ui::widgets::Cosmane*>(app.mainWindow()->consoles().last());
        // Seven figures are open in the figure window when the application ends.
        closeApplication(app);
    });
    ASSERT_TRUE(ran) << "the application never showed its splash screen: " << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ui::console::ConsoleApplication::instance(), nullptr);
    EXPECT_FALSE(python::PythonRuntime::isRunning()) << "Python is finalised at the end";
    EXPECT_TRUE(last.isNull()) << "the consoles are deleted at shutdown";
    EXPECT_EQ(observed.results.size(), 7u);
}

}  // namespace
}  // namespace vorla::apptest
