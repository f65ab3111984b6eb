#pragma once
// Consoles on kernels in other processes, for the tests of the remote client.

#include <chrono>
#include <memory>

#include <QSignalSpy>
#include <QtTest/QTest>

#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/console/remote_client.h"

namespace vorla::ui::console::testing {

/// A console of class `Widget` connected to the kernel of `info`, shown (headless) and ready for
/// keys; `timeout` is how long connecting may wait for the kernel.
template <class Widget = ConsoleWidget>
std::unique_ptr<Widget> remoteConsole(const ConnectionInfo& info,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto console = std::make_unique<Widget>();
    console->setKernelClient(std::make_unique<RemoteKernelClient>(info, timeout));
    console->resize(600, 400);
    console->show();
    return console;
}

/// The remote client of a console made by remoteConsole().
inline RemoteKernelClient& remoteClient(const ConsoleWidget& console) {
    return static_cast<RemoteKernelClient&>(*console.kernel_client());
}

/// Waits for `count` replies to visible requests, as recorded by a spy on executeFinished.
inline bool waitForReplies(QSignalSpy& finished, int count, int ms = 10000) {
    return QTest::qWaitFor(
        [&] {
            int n = 0;
            for (const auto& call : finished) n += call.at(2).toBool() ? 0 : 1;
            return n >= count;
        },
        ms);
}

}  // namespace vorla::ui::console::testing
