// The console on kernels in other processes, over ZeroMQ with signed messages: against the
// in-test kernel (scripted answers, forged messages) and against xeus-python's real kernel.
#include "vorla/ui/console/remote_client.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <zmq.hpp>

#include "fake_kernel.h"
#include "kernel_process.h"
#include "remote_console.h"
#include "vorla/core/errors.h"
#include "vorla/ui/console/completion_popup.h"
#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/widgets/cosmane.h"

namespace vorla::ui::console {
namespace {

using namespace std::chrono_literals;
using testing::FakeKernel;
using testing::nobodyAt;
using testing::refusedKey;
using testing::remoteClient;
using testing::remoteConsole;
using testing::unsignedAnswers;
using testing::waitForReplies;

// Member order matters. The kernel comes first because the console is built from the connection
// file it writes, and the spy comes last because it watches the console. Destruction runs the
// other way, so the console is gone before the kernel it talks to. GoogleTest builds a new fixture
// for each test, so no prompt number or counter carries over.
class RemoteConsoleTest : public ::testing::Test {
protected:
    FakeKernel kernel{"a-secret-key"};
    std::unique_ptr<ConsoleWidget> console =
        remoteConsole(ConnectionInfo::fromFile(kernel.writeConnectionFile("vorla-test-fake-kernel.json")));
    // Also records the console's own hidden request for its prompt number, as
    // AForgedReplyDoesNotEndTheRequest shows. Tests that look at a single entry therefore take
    // last() or a known index, or clear the spy first.
    QSignalSpy finished{console.get(), &ConsoleWidget::executeFinished};

    RemoteKernelClient& client() const { return remoteClient(*console); }
    QString out() const { return console->outputText(); }
};

TEST_F(RemoteConsoleTest, RunsCodeAndShowsItsOutput) {
    EXPECT_EQ(client().kernelInfoAtConnection().value("implementation", ""), "fake");
    console->execute(QStringLiteral("x = 1"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    // The whole text is compared, so a stray notice or a line out of order fails the test too.
    EXPECT_EQ(out(), QStringLiteral("In [1]: x = 1\npeer ran: x = 1\nOut[1]: 'done'\n"));
    EXPECT_EQ(console->promptNumber(), 2);
    EXPECT_EQ(kernel.badRequests(), 0) << "every request was signed with the connection key";
}

TEST_F(RemoteConsoleTest, ARequestEndsOnlyAfterItsOutputEvenWhenTheReplyCameFirst) {
    QString shownAtTheEnd;
    // Copies the output at the moment the signal is emitted. Reading out() after the wait would
    // also pass if the output had come after the end of the request, which is the very mistake to
    // catch.
    QObject::connect(console.get(), &ConsoleWidget::executeFinished, console.get(),
                     [&] { shownAtTheEnd = out(); });
    QSignalSpy ended(console.get(), &ConsoleWidget::requestEnded);
    const FrontendClient::RequestId request = console->execute(QStringLiteral("late-output"));
    EXPECT_TRUE(console->isPending(request));
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_EQ(shownAtTheEnd, QStringLiteral("late\n")) << "the output belongs to its request";
    EXPECT_FALSE(client().busy());
    EXPECT_FALSE(console->isPending(request));
    // The console's silent request for its prompt number may end here too.
    ASSERT_FALSE(ended.isEmpty());
    EXPECT_EQ(ended.last().at(0).toULongLong(), request) << "right after its executeFinished";
    // Reply and output arrive on different channels, in either order, and each could be taken for
    // the end. Counting by id shows that this request ended once, whatever other ids the spy
    // holds.
    EXPECT_EQ(std::ranges::count_if(
                  ended, [&](const QList<QVariant>& call) { return call.at(0).toULongLong() == request; }),
              1);
}

TEST_F(RemoteConsoleTest, ARequestWhoseIdleStatusIsLostEndsAfterAGracePeriod) {
    console->execute(QStringLiteral("no-idle"));
    // With no idle status to wait for, the client has to end the request by itself. The grace
    // period must fit within this limit of 6000 ms.
    ASSERT_TRUE(waitForReplies(finished, 1, 6000)) << "the console must not stay busy for ever";
    EXPECT_FALSE(client().busy());
    EXPECT_TRUE(out().contains(QStringLiteral("peer ran: no-idle\n"))) << out().toStdString();
}

TEST_F(RemoteConsoleTest, DropsAndReportsAMessageWithABadSignature) {
    // Attached before the code runs, so the refusal cannot slip by unrecorded.
    QSignalSpy refused(&client(), &FrontendClient::messageRefused);
    console->execute(QStringLiteral("forge"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_FALSE(out().contains(QStringLiteral("FORGED")));
    EXPECT_TRUE(out().contains(QStringLiteral("genuine\n")));
    EXPECT_TRUE(out().contains(
        QStringLiteral("Refused a message on the iopub channel: the signature does not match")))
        << out().toStdString();
    // The signal and the client's counter must agree on one refusal, and the genuine output
    // checked above shows that the channel goes on working after it.
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(client().refusedMessages(), 1);
}

TEST_F(RemoteConsoleTest, AForgedReplyDoesNotEndTheRequest) {
    console->execute(QStringLiteral("forge-reply"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    // Gives a second reply, wrongly accepted, time to show up. Without the pause the count below
    // could be read before it arrived.
    QTest::qWait(100);
    ASSERT_EQ(finished.count(), 2) << "the hidden prompt request, then the genuine reply only";
    EXPECT_NE(finished.at(1).at(0).toInt(), 999);
    EXPECT_EQ(client().refusedMessages(), 1);
}

TEST_F(RemoteConsoleTest, AnswersInputRequestsOnTheStdinChannel) {
    // Set up before execute() because the answer has to be typed while the test is inside the wait
    // below: the events of that wait bring the input request, and the request ends once it is
    // answered.
    QTimer::singleShot(100, console.get(), [&] {
        QTest::keyClicks(console->inputEdit(), QStringLiteral("seven"));
        QTest::keyClick(console->inputEdit(), Qt::Key_Return);
    });
    console->execute(QStringLiteral("ask"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    // The typed answer is echoed on the prompt's own line, "line? " and "seven" giving "line?
    // seven". What the kernel made of it follows on the next line.
    EXPECT_TRUE(out().endsWith(QStringLiteral("line? seven\ngot seven\n"))) << out().toStdString();
}

TEST_F(RemoteConsoleTest, ExitAsksTheHostToClose) {
    QSignalSpy close(console.get(), &ConsoleWidget::closeRequested);
    console->execute(QStringLiteral("bye"));
    // Waits for the signal itself, so the test makes no claim about whether the request's end
    // comes before or after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return close.count() == 1; }, 10000));
}

TEST_F(RemoteConsoleTest, CtrlCSendsAnInterruptRequest) {
    console->execute(QStringLiteral("spin"));
    // No events are handled between execute() and these two checks, so the console must count as
    // executing, with its interrupt action enabled, before the kernel has said anything about the
    // request.
    EXPECT_TRUE(console->isExecuting());
    EXPECT_TRUE(console->interruptAction()->isEnabled());
    QTest::keyClick(console->inputEdit(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitForReplies(finished, 1));
    // Counted by the kernel, so this shows that the key press reached it as one request; the
    // KeyboardInterrupt in the output shows that the answer came back.
    EXPECT_EQ(kernel.interrupts(), 1);
    EXPECT_TRUE(out().contains(QStringLiteral("KeyboardInterrupt")));
    EXPECT_FALSE(console->isExecuting());
}

TEST_F(RemoteConsoleTest, CompletesAndWaitsForCompleteInput) {
    // The kernel answers nothing else before the hidden request for the prompt number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->isExecuting(); }, 10000));
    QTest::keyClicks(console->inputEdit(), QStringLiteral("al"));
    QTest::keyClick(console->inputEdit(), Qt::Key_Tab);
    // "alpha" is the longest common prefix of both matches, so Tab can insert it while the popup
    // still offers the two. Nothing waits between the key and this check: the kernel's answer has
    // to be in by the time the key press returns.
    EXPECT_EQ(console->inputText(), QStringLiteral("alpha"));
    EXPECT_EQ(console->completionPopup()->matches(), QStringList({"alpha", "alphabet"}));
    // Closes the popup, which could otherwise take the Return below as a choice from its list.
    QTest::keyClick(console->inputEdit(), Qt::Key_Escape);

    console->setInputText(QStringLiteral("for x in y:"));
    QTest::keyClick(console->inputEdit(), Qt::Key_Return);
    // The kernel calls the line incomplete, so Return adds a line break and an indent of four
    // spaces instead of running the code.
    EXPECT_EQ(console->inputText(), QStringLiteral("for x in y:\n    "));
    // Time for a request sent by mistake to reach the kernel. The one entry expected below is the
    // empty code of the hidden prompt request.
    QTest::qWait(50);
    EXPECT_EQ(kernel.codes(), std::vector<std::string>{""}) << "only the hidden prompt request ran";
}

// ---- the kernel's life: input() and restarts, with the in-test kernel ----------------------

// input() waits, the user has typed half an answer, and the kernel goes: the half answer stays
// in the input as refused code does, and no empty answer line follows the notice. input() waits
// in a loop of its own, so the typing and the kernel's end come from a timer.
class HalfTypedAnswer : public RemoteConsoleTest {
protected:
    // Call this before execute(): it merely starts the timer, and the rest happens while the test
    // waits for replies. `kernelGoes` is captured by value because the caller's function object is
    // gone by the time the timer fires.
    void typeHalfThen(const std::function<void()>& kernelGoes) {
        QObject::connect(&typist_, &QTimer::timeout, console.get(), [this, kernelGoes] {
            // Looks again every 5 ms until the prompt asks for input. A fixed delay could type too
            // early, and "half" would then land in the code input instead of the answer.
            if (console->promptLabel()->text() != QStringLiteral("Input:")) return;
            // Stopped before anything else, so that "half" is typed once and the kernel goes once,
            // even if events are handled during the lines below.
            typist_.stop();
            QTest::keyClicks(console->inputEdit(), QStringLiteral("half"));
            kernelGoes();
        });
        typist_.start(5);
    }

private:
    // A member of the derived class, so it is destroyed before the console and the kernel of the
    // base: no tick can reach them afterwards.
    QTimer typist_;
};

TEST_F(HalfTypedAnswer, StaysWhenTheKernelDies) {
    client().setHeartbeat(50ms, 4);
    // Code the user had begun before input() took over the input line. It must survive next to the
    // half answer, as the check of the input text below shows.
    console->setInputText(QStringLiteral("draft"));
    typeHalfThen([this] { kernel.stop(); });
    console->execute(QStringLiteral("ask"));
    ASSERT_TRUE(waitForReplies(finished, 1)) << out().toStdString();
    // The second argument of executeFinished is the status. No reply can come from a dead kernel,
    // so the client ends the request itself, as "aborted".
    EXPECT_EQ(finished.last().at(1).toString().toStdString(), "aborted");
    EXPECT_EQ(client().kernelState(), KernelState::Dead);
    // The prompt line is closed by a bare line break: the half answer must not appear after "line?
    // " as though it had been sent. The number of seconds varies, so the notice is checked up to
    // it and from the " s." after it.
    EXPECT_TRUE(out().contains(QStringLiteral("line? \nThe kernel died: no heartbeat for ")))
        << out().toStdString();
    EXPECT_TRUE(out().endsWith(QStringLiteral(" s.\n")))
        << "no answer line after the notice: " << out().toStdString();
    // The earlier draft comes first and the half answer follows on a line of its own. In the
    // restart test below there is no draft, and "half" stands alone.
    EXPECT_EQ(console->inputText().toStdString(), "draft\nhalf");
    // The console has left input mode, so the next Return is taken as code and not as an answer to
    // a request that has ended.
    EXPECT_NE(console->promptLabel()->text(), QStringLiteral("Input:"));
}

TEST_F(HalfTypedAnswer, StaysWhenTheKernelRestarts) {
    // With 100 here against 4 in the test above, the client puts up with a much longer silence, so
    // the gap of a restart is not taken for a death.
    client().setHeartbeat(50ms, 100);
    QSignalSpy returned(&client(), &FrontendClient::kernelReturned);
    typeHalfThen([this] { kernel.restart(); });
    console->execute(QStringLiteral("ask"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.count() == 1; }, 10000)) << out().toStdString();
    ASSERT_TRUE(waitForReplies(finished, 1)) << out().toStdString();
    EXPECT_TRUE(out().endsWith(QStringLiteral("line? \nKernel restarted\n"))) << out().toStdString();
    EXPECT_EQ(console->inputText().toStdString(), "half");
    // A new kernel counts from one again, and the prompt has to follow it.
    EXPECT_EQ(console->promptLabel()->text().toStdString(), "In [1]:");
}

// A kernel restarted under a new session is announced once. What the replaced kernel still had
// under way, a shutdown_reply with restart and output included, arrives afterwards and changes
// nothing: the request running in the new kernel goes on to its own end.
TEST_F(RemoteConsoleTest, LateWordsOfARestartedKernelChangeNothing) {
    client().setHeartbeat(50ms, 100);
    QSignalSpy returned(&client(), &FrontendClient::kernelReturned);
    console->execute(QStringLiteral("before"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    kernel.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.count() == 1; }, 10000));
    EXPECT_TRUE(returned.first().at(0).toBool()) << "a new kernel";
    // Lets the hidden prompt request to the new kernel end first. Otherwise its executeFinished
    // could arrive after the clear() below and be mistaken for the end of "spin".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->isExecuting(); }, 10000));

    finished.clear();
    console->execute(QStringLiteral("spin"));  // runs in the new kernel until interrupted
    // The parent names this client's own session, so the client cannot dismiss these messages as
    // answers to another frontend. It has to notice that the kernel session sending them is a past
    // one.
    const nlohmann::json oldRequest = {{"msg_id", "a-request-of-the-old-kernel"},
                                       {"session", client().session()}};
    kernel.publishFromPastSession("stream", oldRequest,
                                  {{"name", "stdout"}, {"text", "from the old kernel\n"}});
    // Taken at face value, this would announce a second restart and abort "spin". The checks below
    // rule out both: the status is "error" and kernelReturned stays at one.
    kernel.publishFromPastSession("shutdown_reply", nlohmann::json::object(),
                                  {{"status", "ok"}, {"restart", true}});
    // An idle status normally ends a request. This one belongs to a request of the replaced kernel
    // and must leave "spin" running.
    kernel.publishFromPastSession("status", oldRequest, {{"execution_state", "idle"}});
    // What the interrupt brings (the error, the idle status) comes after the late words on the
    // same socket: the request ends after they have been handled.
    console->interruptKernel();
    ASSERT_TRUE(waitForReplies(finished, 1)) << out().toStdString();
    EXPECT_EQ(finished.last().at(1).toString().toStdString(), "error")
        << "ended by its interrupt, not aborted";
    EXPECT_EQ(kernel.interrupts(), 1);
    EXPECT_EQ(client().kernelState(), KernelState::Alive);
    EXPECT_EQ(returned.count(), 1);
    EXPECT_EQ(out().count(QStringLiteral("Kernel restarted")), 1) << out().toStdString();
    EXPECT_FALSE(out().contains(QStringLiteral("from the old kernel"))) << out().toStdString();
    EXPECT_TRUE(out().endsWith(QStringLiteral("KeyboardInterrupt\n"))) << out().toStdString();

    finished.clear();
    console->execute(QStringLiteral("after"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    // The console is still usable: the late messages have neither left it busy nor upset the
    // output of the next request.
    EXPECT_TRUE(out().endsWith(QStringLiteral("In [1]: after\npeer ran: after\nOut[1]: 'done'\n")))
        << out().toStdString();
}

// ---- connecting, from the event loop --------------------------------------------------------

// `info` as read back from a connection file of its own (its source is the file).
ConnectionInfo throughFile(const ConnectionInfo& info, const std::string& name) {
    // The name is fixed and an existing file is overwritten, so callers whose files must exist
    // side by side need different names.
    const auto path = std::filesystem::temp_directory_path() / name;
    // The stream is a temporary, closed at the end of this statement. The text is therefore
    // flushed to disk before fromFile() reads it.
    std::ofstream(path) << info.toJson().dump(2);
    return ConnectionInfo::fromFile(path.string());
}

// Kernel ports that take connections and never answer anything, the heartbeat neither.
class SilentPorts {
public:
    SilentPorts() {
        for (zmq::socket_t& socket : sockets_) {
            // A router socket accepts peers and queues what they send. No code here reads from it,
            // so a console can connect to all five ports and still wait in vain, unlike with ports
            // where nobody listens.
            socket = zmq::socket_t(context_, zmq::socket_type::router);
            // Unsent messages are dropped on close, so they cannot hold up the end of the context.
            socket.set(zmq::sockopt::linger, 0);
            // The asterisk lets the system choose a free port, which port() then has to read back.
            socket.bind("tcp://127.0.0.1:*");
        }
        info_.shellPort = port(0);
        info_.iopubPort = port(1);
        info_.stdinPort = port(2);
        info_.controlPort = port(3);
        info_.hbPort = port(4);
        info_.key = "silent-key";
    }
    const ConnectionInfo& connection() const { return info_; }

private:
    int port(int i) const {
        const std::string endpoint = sockets_[i].get(zmq::sockopt::last_endpoint);
        return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
    }
    // Declared before the sockets and so destroyed after them. ZeroMQ's context waits on
    // destruction until its sockets are closed, and the other order would hang.
    zmq::context_t context_;
    std::array<zmq::socket_t, 5> sockets_;
    ConnectionInfo info_;
};

// Whatever answers, connecting waits in the event loop (a timer keeps firing), and the outcome
// tells a kernel that refuses the key or scheme (its heartbeat echoes) from no kernel at all.
TEST(RemoteKernelClientConnecting, TellsWhatAnswersWhileTheEventLoopRuns) {
    FakeKernel keyed("right-key");
    FakeKernel keyless("");
    SilentPorts silent;
    const ConnectionInfo good = throughFile(keyed.connection(), "vorla-test-connect-keyed.json");
    // The copies keep the source of `good`, and the failure text names that file. This is why
    // refusedKey(good) fits all three cases made from it.
    ConnectionInfo anotherKey = good;
    anotherKey.key = "wrong-key";
    ConnectionInfo anotherScheme = good;
    anotherScheme.signatureScheme = "hmac-sha512";
    ConnectionInfo noKey = good;
    noKey.key.clear();
    ConnectionInfo keyOnKeyless = throughFile(keyless.connection(), "vorla-test-connect-keyless.json");
    // The reverse mismatch: this kernel does answer, but without a signature. The console can tell
    // so from the answer and gives a reason different from that of a refused key.
    keyOnKeyless.key = "a-key-the-kernel-does-not-sign-with";
    const ConnectionInfo silentPorts = throughFile(silent.connection(), "vorla-test-connect-silent.json");
    const ConnectionInfo nothingThere =
        throughFile(testing::loopbackConnection("k"), "vorla-test-connect-none.json");

    struct Case {
        const char* name;
        ConnectionInfo info;
        std::string failure;  // "" for a connection
    };
    const Case cases[] = {
        {"the right key", good, ""},
        {"another key", anotherKey, refusedKey(good)},
        {"another signature scheme", anotherScheme, refusedKey(good)},
        {"a keyless console on a keyed kernel", noKey, refusedKey(good)},
        {"a keyed console on a keyless kernel", keyOnKeyless, unsignedAnswers(keyOnKeyless)},
        {"ports that never answer", silentPorts, nobodyAt(silentPorts)},
        {"ports nobody listens on", nothingThere, nobodyAt(nothingThere)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ConnectionOutcome outcome = testing::connectionOutcome(c.info, 1s);
        EXPECT_EQ(outcome.connected, c.failure.empty());
        EXPECT_EQ(outcome.failure, c.failure);
        // A refused key is known only when the wait is over: a second of 10 ms ticks.
        if (c.failure == refusedKey(good) || c.failure.starts_with("no kernel")) {
            // A second would hold about 100 ticks. Asking for 10 leaves room for a loaded machine
            // and still fails if connecting blocks the event loop.
            EXPECT_GE(outcome.ticksWhileWaiting, 10) << "the event loop stood still while connecting";
        }
    }
    EXPECT_GT(keyed.badRequests(), 0) << "the kernel refused the requests of the wrong keys";

    ConnectionInfo unknownScheme = good;
    unknownScheme.signatureScheme = "hmac-nonesuch";
    EXPECT_THROW(RemoteKernelClient(unknownScheme, 300ms), ValueError) << "known without asking anyone";
}

TEST(RemoteKernelClientConnecting, AConsoleOpensAtOnceAndRunsWhatWaitedOnceTheKernelAnswers) {
    FakeKernel kernel("k");
    const ConnectionInfo info = throughFile(kernel.connection(), "vorla-test-connect-console.json");
    ConsoleWidget console;
    console.setKernelClient(std::make_unique<RemoteKernelClient>(info, 10s));
    const QString connecting = QStringLiteral("Connecting to %1…\n").arg(QString::fromStdString(info.source));
    // No events have been handled yet, so even with a kernel ready to answer, the notice of
    // connecting is all there can be.
    EXPECT_EQ(console.outputText().toStdString(), connecting.toStdString());
    EXPECT_EQ(console.kernel_client()->kernelState(), KernelState::Connecting);
    QSignalSpy finished(&console, &ConsoleWidget::executeFinished);
    const FrontendClient::RequestId request = console.execute(QStringLiteral("x = 1"));
    EXPECT_TRUE(console.isPending(request)) << "it waits for the kernel";
    ASSERT_TRUE(waitForReplies(finished, 1));
    // "In [1]:" stands after "Connected to": waiting code is shown when it runs, not when it was
    // handed in.
    EXPECT_EQ(
        console.outputText().toStdString(),
        (connecting + QStringLiteral("Connected to %1.\nIn [1]: x = 1\npeer ran: x = 1\nOut[1]: 'done'\n")
                          .arg(QString::fromStdString(info.source)))
            .toStdString());
    EXPECT_EQ(console.kernel_client()->kernelState(), KernelState::Alive);
}

TEST(RemoteKernelClientConnecting, AConsoleThatCannotConnectSaysWhyAndKeepsRefusedCode) {
    FakeKernel kernel("right-key");
    ConnectionInfo info = throughFile(kernel.connection(), "vorla-test-connect-refused.json");
    info.key = "wrong-key";
    ConsoleWidget console;
    console.setKernelClient(std::make_unique<RemoteKernelClient>(info, 500ms));
    QSignalSpy ended(&console, &ConsoleWidget::requestEnded);
    const FrontendClient::RequestId waiting = console.execute(QStringLiteral("print('greeting')"));
    // Failure is the expected outcome here. The state checked next tells a finished attempt from
    // one that is still under way.
    ASSERT_TRUE(testing::waitForConnection(*console.kernel_client(), 500ms) == false);
    EXPECT_EQ(console.kernel_client()->kernelState(), KernelState::NotConnected);
    const QString source = QString::fromStdString(info.source);
    // arg() replaces every %1, so the one call fills in the file's name three times. The last line
    // accounts for the request that was waiting, so its caller is not left without an answer.
    EXPECT_EQ(
        console.outputText().toStdString(),
        QStringLiteral("Connecting to %1…\n"
                       "The console could not connect: a kernel is running at %1 but does not accept the "
                       "key or signature scheme in %1.\n"
                       "A waiting request could not run: the console is not connected to a kernel\n")
            .arg(source)
            .toStdString());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.first().at(0).toULongLong(), waiting);

    console.setInputText(QStringLiteral("1 + 1"));
    QTest::keyClick(console.inputEdit(), Qt::Key_Return);
    // Code typed by the user stays in the input, with a notice, so that it can be run later. The
    // same refusal reaches a caller of execute() as an exception, as checked below.
    EXPECT_EQ(console.inputText().toStdString(), "1 + 1");
    EXPECT_TRUE(
        console.outputText().endsWith(QStringLiteral("No kernel is connected: the code was not run.\n")));
    EXPECT_THROW(console.execute(QStringLiteral("2 + 2")), RuntimeError);
    EXPECT_TRUE(kernel.codes().empty());
}

// Its tab closed while it waits, a console goes with its client: nothing of it runs later.
TEST(RemoteKernelClientConnecting, AConsoleDeletedWhileItConnectsLeavesNothingBehind) {
    SilentPorts silent;
    FakeKernel kernel("k");
    // The two peers differ in what the client is doing when the console goes: with the first it
    // waits for answers that do not come, with the second an answer may be on its way.
    for (const ConnectionInfo& info : {silent.connection(), kernel.connection()}) {
        QPointer<ConsoleWidget> console(new ConsoleWidget);
        console->setKernelClient(std::make_unique<RemoteKernelClient>(info, 200ms));
        console->execute(QStringLiteral("waits"));
        // Deletion is left to the event loop, as when a tab closes, so it happens inside the wait
        // below. The QPointer turns null once the console is destroyed.
        console->deleteLater();
        ASSERT_TRUE(QTest::qWaitFor([&] { return console.isNull(); }, 10000));
        QTest::qWait(400);  // past the wait: a timer or notifier left behind would fire now
    }
    EXPECT_TRUE(kernel.codes().empty()) << "nothing was handed over for a console that has gone";
}

TEST(RemoteKernelClient, ACosmaneOnARemoteKernelRunsCodeButCannotPush) {
    FakeKernel kernel("k");
    auto console = remoteConsole<widgets::Cosmane>(kernel.connection());
    QSignalSpy executed(console.get(), &widgets::Cosmane::executed);
    console->execute(QStringLiteral("remote run"));
    EXPECT_EQ(executed.count(), 1) << "emitted once the request is sent";
    // The push has to fail aloud and leave no trace: the list of variables stays empty, so the
    // console does not claim a value that the kernel lacks.
    EXPECT_THROW(console->push(Value{{"v", 1}}), RuntimeError);
    EXPECT_TRUE(console->variables().empty());
}

TEST(RemoteKernelClient, RunsCodeInARealXeusPythonKernel) {
    ConnectionInfo info = testing::loopbackConnection("5a1f3c0e-real-kernel-key");
    info.kernelName = "xpython";
    testing::KernelProcess kernel(QStringLiteral(VORLA_TEST_KERNEL), {}, info);
    ASSERT_TRUE(kernel.start());

    // Connects through the file and not through `info`, so writing and reading the connection file
    // are tested too. The 60 seconds allow for a real interpreter starting up.
    auto console = remoteConsole(ConnectionInfo::fromFile(kernel.connection().source), 60s);
    RemoteKernelClient& client = remoteClient(*console);
    // xeus answers the heartbeat: even a short one finds it alive all along.
    client.setHeartbeat(50ms, 4);
    QSignalSpy finished(console.get(), &ConsoleWidget::executeFinished);
    // Three requests are handed in without waiting between them. The output below shows that they
    // run in order, each with its own number and its output directly after its own prompt.
    console->execute(QStringLiteral("print(1)"));
    console->execute(QStringLiteral("1+1"));
    console->execute(QStringLiteral("undefined_name"));
    ASSERT_TRUE(waitForReplies(finished, 3, 60000));
    const QString out = console->outputText();
    // Compared up to the failing line and no further: the traceback depends on the interpreter, so
    // the name of the error is all that is checked of it.
    EXPECT_TRUE(out.startsWith(
        QStringLiteral("In [1]: print(1)\n1\nIn [2]: 1+1\nOut[2]: 2\nIn [3]: undefined_name\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("NameError"))) << out.toStdString();

    // The first completion loads IPython's completer in the kernel: seconds on a loaded machine.
    client.setRequestTimeout(60s);
    EXPECT_EQ(client.isComplete("for i in range(3):").value("status", ""), "incomplete");
    EXPECT_EQ(client.isComplete("1 + 1").value("status", ""), "complete");
    // 4 is the cursor position, the end of "impo". A reply without matches gives an empty array,
    // which fails the check below instead of throwing.
    const nlohmann::json matches = client.complete("impo", 4).value("matches", nlohmann::json::array());
    EXPECT_NE(std::find(matches.begin(), matches.end(), "import"), matches.end()) << matches.dump();
    EXPECT_EQ(client.kernelState(), KernelState::Alive);
    // Checked at the end, after the slow first completion: a kernel busy for seconds must not be
    // declared dead or restarted under the short heartbeat set above.
    for (const char* notice : {"The kernel died", "Kernel restarted"}) {
        EXPECT_FALSE(console->outputText().contains(QLatin1String(notice))) << notice;
    }
}

}  // namespace
}  // namespace vorla::ui::console
