#pragma once
// Consoles on kernels in other processes, for the tests of the remote client.

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/console/remote_client.h"

namespace vorla::ui::console::testing {

/// Waits, processing events, until `client` has connected or failed to (`wait` and a margin for
/// a loaded machine); true when it has connected.
inline bool waitForConnection(const FrontendClient& client, std::chrono::milliseconds wait) {
    const bool ended = QTest::qWaitFor([&] { return client.kernelState() != KernelState::Connecting; },
                                       static_cast<int>(wait.count()) + 30000);
    return ended && client.kernelState() == KernelState::Alive;
}

/// A console of class `Widget` connected to the kernel of `info`, shown (headless) and ready for
/// keys; `timeout` is how long connecting may wait for the kernel. It is returned once the kernel
/// has answered, with the notices of connecting cleared from its output.
template <class Widget = ConsoleWidget>
std::unique_ptr<Widget> remoteConsole(const ConnectionInfo& info,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto console = std::make_unique<Widget>();
    console->setKernelClient(std::make_unique<RemoteKernelClient>(info, timeout));
    console->resize(600, 400);
    console->show();
    EXPECT_TRUE(waitForConnection(*console->kernel_client(), timeout)) << console->outputText().toStdString();
    // Whatever the hidden prompt request waits for is handed over by now.
    console->clearOutput();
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

/// How connecting a client to `info` ended.
struct ConnectionOutcome {
    bool connected = false;
    std::string failure;        ///< the reason of connectionFailed, "" when it connected
    int ticksWhileWaiting = 0;  ///< how often a 10 ms timer fired while the client was connecting
};

/// Connects a client to `info`, waiting at most `wait` for the kernel, and tells how it ended.
/// A timer of the event loop counts its ticks meanwhile: an event loop that kept running while
/// the client waited has many.
inline ConnectionOutcome connectionOutcome(const ConnectionInfo& info, std::chrono::milliseconds wait) {
    ConnectionOutcome outcome;
    RemoteKernelClient client(info, wait);
    QSignalSpy failed(&client, &FrontendClient::connectionFailed);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (client.kernelState() == KernelState::Connecting) ++outcome.ticksWhileWaiting;
    });
    ticker.start(10);
    outcome.connected = waitForConnection(client, wait);
    if (!failed.isEmpty()) outcome.failure = failed.first().at(0).toString().toStdString();
    return outcome;
}

// What connecting to `info` says when a kernel echoes its heartbeat but drops the requests, whose
// signatures it does not accept.
inline std::string refusedKey(const ConnectionInfo& info) {
    return "a kernel is running at " + info.source + " but does not accept the key or signature scheme in " +
           info.source;
}

// What it says when nothing answers at `info`, the heartbeat neither.
inline std::string nobodyAt(const ConnectionInfo& info) {
    return "no kernel answers at " + info.source + " (ports " + std::to_string(info.shellPort) + ", " +
           std::to_string(info.iopubPort) + ", " + std::to_string(info.stdinPort) + ", " +
           std::to_string(info.controlPort) + ", " + std::to_string(info.hbPort) + ")";
}

// What it says when the kernel answers with messages that carry no valid signature.
inline std::string unsignedAnswers(const ConnectionInfo& info) {
    return "the kernel of " + info.source +
           " answered, but its messages carried no valid signature: it signs with another key, or not at all";
}

}  // namespace vorla::ui::console::testing
