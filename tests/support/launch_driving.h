#pragma once
// Starting the whole application in this process through the launcher, as the executable
// does, and driving it from inside its event loop: for the application tests and the start-up
// benchmark.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QSettings>
#include <QThread>
#include <QTimer>

#include "launcher.h"
#include "vorla/ui/application.h"

namespace vorla::test_support {

/// Runs launcher::run(arguments, settings, out, err); `inside` runs once in the application's
/// event loop, as soon as the splash screen shows, with the running application, and ends it
/// by closing the main window. Returns the launcher's exit status. The launch can happen once
/// per process: Python starts once.
inline int launchDriving(const std::vector<std::string>& arguments, QSettings& settings, std::ostream& out,
                         std::ostream& err, const std::function<void(ui::VORLAApplication&)>& inside) {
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
    return launcher::run(arguments, settings, out, err);
}

}  // namespace vorla::test_support
