#pragma once
// One Python runtime, one in-process kernel and its manager for a whole test executable, as in
// the application (each can start once per process); the QApplication comes from
// vorla_qt_test_main.

#include <memory>
#include <string>

#include <QString>
#include <QtTest/QTest>

#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/console/inprocess_client.h"
#include "vorla/ui/console/kernel_manager.h"

namespace vorla::ui::console::testing {

/// The manager of the test process's kernel.
KernelManager& manager();

/// A console of class `Widget` on the shared kernel, shown (headless) and ready for keys.
template <class Widget>
std::unique_ptr<Widget> makeConsole() {
    auto console = std::make_unique<Widget>();
    console->setKernelManager(&manager());
    console->setKernelClient(std::make_unique<InProcessFrontendClient>(manager()));
    console->resize(600, 400);
    console->show();
    return console;
}

/// The text/plain of `expression` evaluated in the console namespace by a client of the test's
/// own ("" when it has no result).
std::string evaluate(const std::string& expression);

/// Runs `code` in the console namespace by a client of the test's own; returns the reply status.
std::string run(const std::string& code);

/// A cell that logs in `tick_log`: a Qt event (a zero timer) posted inside a widget's Python
/// event handler that Qt calls from the cell and that spins for 0.3 s ("event"), the handler's
/// end ("handler") and the cell's end after another 0.3 s ("cell"). Where "event" stands
/// shows when the busy tick processed events.
QString eventInsideHandlerCell();

/// Processes events until `done` holds or `ms` milliseconds have passed; returns `done()`.
template <class Predicate>
bool waitUntil(Predicate done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

}  // namespace vorla::ui::console::testing
