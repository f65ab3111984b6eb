// Times what a user waits for, in a process of its own per run:
//   splash_visible       process start -> first paint of the splash screen
//   window_visible       process start -> first paint of the main window
//   calibration          the distribution model's calibration (KOVRA::dist), cold caches
//   first_figure         Predict click -> figure painted in the query tab, on the calibrated
//                        model, the first figure of the process (matplotlib is imported here)
//   figure               Predict click -> figure painted, other inputs: model and matplotlib warm
//   cached_figure        Predict click -> figure painted, the same inputs again (cached result)
//
// Usage: vorla_startup_bench [--runs N]   (default 5; run it on a display, e.g. under xvfb-run,
// or with QT_QPA_PLATFORM=offscreen). Each run starts this program again with --child, which
// starts the application through the launcher as the executable does, on the built-in database,
// drives it and prints its timestamps (steady clock, shared by both processes); the parent
// takes the start time just before it spawns the child, so dynamic loading counts.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "../../tests/support/launch_driving.h"
#include "../../tests/support/query_tab.h"
#include "vorla/ui/application.h"
#include "vorla/ui/console/event_depth_application.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Records the first paint of the splash screen and of the main window.
class FirstPaints : public QObject {
public:
    long long splash = 0;
    long long window = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (!splash && qobject_cast<vorla::ui::widgets::SplashScreen*>(watched)) splash = now();
            if (!window && qobject_cast<vorla::ui::VORLAMainWindow*>(watched)) window = now();
        }
        return false;
    }
};

// Clicks Predict and returns the nanoseconds until the new figure has been painted.
long long timePrediction(vorla::ui::tabs::Ostrel& tab) {
    vorla::ui::widgets::Pennar* pennar = tab.calvero()->pennar();
    const int figures = pennar->count();
    const long long start = now();
    tab.kovraPredictButton()->click();
    if (!QTest::qWaitFor([&] { return pennar->count() > figures; }, 120000)) {
        std::cerr << "no figure arrived\n";
        std::exit(3);
    }
    pennar->currentWidget()->repaint();
    return now() - start;
}

void drive(vorla::ui::VORLAApplication& app, const FirstPaints& paints) {
    vorla::ui::VORLAMainWindow* window = app.mainWindow();
    if (!QTest::qWaitFor([&] { return paints.window != 0; }, 60000)) {
        std::cerr << "the main window was never painted\n";
        std::exit(3);
    }
    std::printf("splash_visible %lld\nwindow_visible %lld\n", paints.splash, paints.window);

    long long start = now();
    app.model()->kovra.dist();
    std::printf("calibration %lld\n", now() - start);

    vorla::ui::tabs::Ostrel& tab = *window->ostrel();
    using vorla::test_support::addInput;
    if (!addInput(tab, QStringLiteral("LL"), 55.0) || !addInput(tab, QStringLiteral("w"), 48.5)) {
        std::cerr << "the inputs could not be added\n";
        std::exit(3);
    }
    tab.kovraOutputPropertyComboBox()->setCurrentText(QStringLiteral("qnet"));
    std::printf("first_figure %lld\n", timePrediction(tab));
    vorla::test_support::inputRow(tab, 0)->setValue(40.0);
    std::printf("figure %lld\n", timePrediction(tab));
    std::printf("cached_figure %lld\n", timePrediction(tab));
    std::fflush(stdout);
    window->close();
}

int child(int argc, char** argv) {
    // The application's own class: its console counts nested event deliveries, so that it never
    // processes events in the middle of a layout that called Python back (a figure canvas's
    // resize handler while a figure tab is inserted). A plain QApplication crashed there now
    // and then.
    vorla::ui::console::EventDepthApplication qtApp(argc, argv);
    FirstPaints paints;
    qtApp.installEventFilter(&paints);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QSettings settings(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    std::ostringstream out, err;
    const int status = vorla::test_support::launchDriving(
        {}, settings, out, err, [&](vorla::ui::VORLAApplication& app) { drive(app, paints); });
    if (status != 0) std::cerr << err.str();
    return status;
}

// One run: spawns the child and returns its timestamps, made relative to the spawn for the two
// start-up ones.
std::map<std::string, double> runOnce(const char* self) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char childFlag[] = "--child";
    char* childArgv[] = {const_cast<char*>(self), childFlag, nullptr};
    pid_t pid = 0;
    const long long spawned = now();
    if (posix_spawn(&pid, self, &actions, nullptr, childArgv, environ) != 0) std::exit(2);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "the child failed (status " << status << ")\n";
        std::exit(2);
    }
    std::map<std::string, double> seconds;
    std::istringstream lines(text);
    for (std::string name; lines >> name;) {
        long long value = 0;
        lines >> value;
        if (name == "splash_visible" || name == "window_visible") value -= spawned;
        seconds[name] = static_cast<double>(value) * 1e-9;
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);
    int runs = 5;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
    const char* order[] = {"splash_visible", "window_visible", "calibration",
                           "first_figure",   "figure",         "cached_figure"};
    std::map<std::string, std::vector<double>> samples;
    for (int i = 0; i < runs; ++i)
        for (const auto& [name, value] : runOnce("/proc/self/exe")) samples[name].push_back(value);
    std::printf("%-16s %10s %10s %10s   (%d runs, seconds)\n", "what", "median", "min", "max", runs);
    for (const char* name : order) {
        std::vector<double>& values = samples[name];
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        std::printf("%-16s %10.3f %10.3f %10.3f\n", name, values[values.size() / 2], values.front(),
                    values.back());
    }
    return 0;
}
