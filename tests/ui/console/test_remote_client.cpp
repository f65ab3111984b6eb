// The console on kernels in other processes, over ZeroMQ with signed messages: against the
// in-test kernel (scripted answers, forged messages) and against xeus-python's real kernel.
#include "vorla/ui/console/remote_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <zmq.hpp>

#include "fake_kernel.h"
#include "vorla/core/errors.h"
#include "vorla/ui/console/completion_popup.h"
#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/widgets/cosmane.h"

namespace vorla::ui::console {
namespace {

using namespace std::chrono_literals;
using testing::FakeKernel;

template <class Widget = ConsoleWidget>
std::unique_ptr<Widget> remoteConsole(const ConnectionInfo& info, std::chrono::milliseconds timeout = 5s) {
    auto console = std::make_unique<Widget>();
    console->setKernelClient(std::make_unique<RemoteKernelClient>(info, timeout));
    console->resize(600, 400);
    console->show();
    return console;
}

// Waits for `count` replies to visible requests, as recorded by a spy on executeFinished.
bool waitForReplies(QSignalSpy& finished, int count, int ms = 10000) {
    return QTest::qWaitFor(
        [&] {
            int n = 0;
            for (const auto& call : finished) n += call.at(2).toBool() ? 0 : 1;
            return n >= count;
        },
        ms);
}

class RemoteConsoleTest : public ::testing::Test {
protected:
    FakeKernel kernel{"a-secret-key"};
    std::unique_ptr<ConsoleWidget> console =
        remoteConsole(ConnectionInfo::fromFile(kernel.writeConnectionFile("vorla-test-fake-kernel.json")));
    QSignalSpy finished{console.get(), &ConsoleWidget::executeFinished};

    RemoteKernelClient& client() const { return static_cast<RemoteKernelClient&>(*console->kernel_client()); }
    QString out() const { return console->outputText(); }
};

TEST_F(RemoteConsoleTest, RunsCodeAndShowsItsOutput) {
    EXPECT_EQ(client().kernelInfoAtConnection().value("implementation", ""), "fake");
    console->execute(QStringLiteral("x = 1"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_EQ(out(), QStringLiteral("In [1]: x = 1\npeer ran: x = 1\nOut[1]: 'done'\n"));
    EXPECT_EQ(console->promptNumber(), 2);
    EXPECT_EQ(kernel.badRequests(), 0) << "every request was signed with the connection key";
}

TEST_F(RemoteConsoleTest, ARequestEndsOnlyAfterItsOutputEvenWhenTheReplyCameFirst) {
    QString shownAtTheEnd;
    QObject::connect(console.get(), &ConsoleWidget::executeFinished, console.get(),
                     [&] { shownAtTheEnd = out(); });
    console->execute(QStringLiteral("late-output"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_EQ(shownAtTheEnd, QStringLiteral("late\n")) << "the output belongs to its request";
    EXPECT_FALSE(client().busy());
}

TEST_F(RemoteConsoleTest, ARequestWhoseIdleStatusIsLostEndsAfterAGracePeriod) {
    console->execute(QStringLiteral("no-idle"));
    ASSERT_TRUE(waitForReplies(finished, 1, 6000)) << "the console must not stay busy for ever";
    EXPECT_FALSE(client().busy());
    EXPECT_TRUE(out().contains(QStringLiteral("peer ran: no-idle\n"))) << out().toStdString();
}

TEST_F(RemoteConsoleTest, DropsAndReportsAMessageWithABadSignature) {
    QSignalSpy refused(&client(), &FrontendClient::messageRefused);
    console->execute(QStringLiteral("forge"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_FALSE(out().contains(QStringLiteral("FORGED")));
    EXPECT_TRUE(out().contains(QStringLiteral("genuine\n")));
    EXPECT_TRUE(out().contains(
        QStringLiteral("Refused a message on the iopub channel: the signature does not match")))
        << out().toStdString();
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(client().refusedMessages(), 1);
}

TEST_F(RemoteConsoleTest, AForgedReplyDoesNotEndTheRequest) {
    console->execute(QStringLiteral("forge-reply"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    QTest::qWait(100);
    ASSERT_EQ(finished.count(), 2) << "the hidden prompt request, then the genuine reply only";
    EXPECT_NE(finished.at(1).at(0).toInt(), 999);
    EXPECT_EQ(client().refusedMessages(), 1);
}

TEST_F(RemoteConsoleTest, AnswersInputRequestsOnTheStdinChannel) {
    QTimer::singleShot(100, console.get(), [&] {
        QTest::keyClicks(console->inputEdit(), QStringLiteral("seven"));
        QTest::keyClick(console->inputEdit(), Qt::Key_Return);
    });
    console->execute(QStringLiteral("ask"));
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_TRUE(out().endsWith(QStringLiteral("line? seven\ngot seven\n"))) << out().toStdString();
}

TEST_F(RemoteConsoleTest, ExitAsksTheHostToClose) {
    QSignalSpy close(console.get(), &ConsoleWidget::closeRequested);
    console->execute(QStringLiteral("bye"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return close.count() == 1; }, 10000));
}

TEST_F(RemoteConsoleTest, CtrlCSendsAnInterruptRequest) {
    console->execute(QStringLiteral("spin"));
    EXPECT_TRUE(console->isExecuting());
    EXPECT_TRUE(console->interruptAction()->isEnabled());
    QTest::keyClick(console->inputEdit(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitForReplies(finished, 1));
    EXPECT_EQ(kernel.interrupts(), 1);
    EXPECT_TRUE(out().contains(QStringLiteral("KeyboardInterrupt")));
    EXPECT_FALSE(console->isExecuting());
}

TEST_F(RemoteConsoleTest, CompletesAndWaitsForCompleteInput) {
    // The kernel answers nothing else before the hidden request for the prompt number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->isExecuting(); }, 10000));
    QTest::keyClicks(console->inputEdit(), QStringLiteral("al"));
    QTest::keyClick(console->inputEdit(), Qt::Key_Tab);
    EXPECT_EQ(console->inputText(), QStringLiteral("alpha"));
    EXPECT_EQ(console->completionPopup()->matches(), QStringList({"alpha", "alphabet"}));
    QTest::keyClick(console->inputEdit(), Qt::Key_Escape);

    console->setInputText(QStringLiteral("for x in y:"));
    QTest::keyClick(console->inputEdit(), Qt::Key_Return);
    EXPECT_EQ(console->inputText(), QStringLiteral("for x in y:\n    "));
    QTest::qWait(50);
    EXPECT_EQ(kernel.codes(), std::vector<std::string>{""}) << "only the hidden prompt request ran";
}

TEST(RemoteKernelClient, ThrowsWhenTheKernelDoesNotAnswer) {
    FakeKernel kernel("right-key");
    ConnectionInfo wrongKey = kernel.connection();
    wrongKey.key = "wrong-key";
    EXPECT_THROW(RemoteKernelClient(wrongKey, 500ms), RuntimeError);
    EXPECT_GT(kernel.badRequests(), 0) << "the kernel refused the requests";

    ConnectionInfo nobody = kernel.connection();
    nobody.shellPort = nobody.hbPort;  // a socket that never answers a request
    EXPECT_THROW(RemoteKernelClient(nobody, 300ms), RuntimeError);

    ConnectionInfo unknownScheme = kernel.connection();
    unknownScheme.signatureScheme = "hmac-nonesuch";
    EXPECT_THROW(RemoteKernelClient(unknownScheme, 300ms), ValueError);
}

TEST(RemoteKernelClient, ACosmaneOnARemoteKernelRunsCodeButCannotPush) {
    FakeKernel kernel("k");
    auto console = remoteConsole<widgets::Cosmane>(kernel.connection());
    QSignalSpy executed(console.get(), &widgets::Cosmane::executed);
    console->execute(QStringLiteral("remote run"));
    EXPECT_EQ(executed.count(), 1) << "emitted once the request is sent";
    EXPECT_THROW(console->push(Value{{"v", 1}}), RuntimeError);
    EXPECT_TRUE(console->variables().empty());
}

// Five free TCP ports of the loopback interface (bound once by ZeroMQ, then released).
std::vector<int> freePorts() {
    zmq::context_t context;
    std::vector<zmq::socket_t> sockets;
    std::vector<int> ports;
    for (int i = 0; i < 5; ++i) {
        sockets.emplace_back(context, zmq::socket_type::router);
        sockets.back().set(zmq::sockopt::linger, 0);
        sockets.back().bind("tcp://127.0.0.1:*");
        const std::string endpoint = sockets.back().get(zmq::sockopt::last_endpoint);
        ports.push_back(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
    }
    return ports;
}

TEST(RemoteKernelClient, RunsCodeInARealXeusPythonKernel) {
    ConnectionInfo info;
    const std::vector<int> ports = freePorts();
    info.shellPort = ports[0];
    info.iopubPort = ports[1];
    info.stdinPort = ports[2];
    info.controlPort = ports[3];
    info.hbPort = ports[4];
    info.key = "5a1f3c0e-real-kernel-key";
    info.kernelName = "xpython";
    const std::string file = (std::filesystem::temp_directory_path() / "vorla-test-xpython.json").string();
    std::ofstream(file) << info.toJson().dump();

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(VORLA_TEST_KERNEL), {QString::fromStdString(file)});
    ASSERT_TRUE(process.waitForStarted(10000));
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.kill();
            process.waitForFinished(10000);
        }
    } stop{process};

    auto console = remoteConsole(ConnectionInfo::fromFile(file), 60s);
    QSignalSpy finished(console.get(), &ConsoleWidget::executeFinished);
    console->execute(QStringLiteral("print(1)"));
    console->execute(QStringLiteral("1+1"));
    console->execute(QStringLiteral("undefined_name"));
    ASSERT_TRUE(waitForReplies(finished, 3, 60000));
    const QString out = console->outputText();
    EXPECT_TRUE(out.startsWith(
        QStringLiteral("In [1]: print(1)\n1\nIn [2]: 1+1\nOut[2]: 2\nIn [3]: undefined_name\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("NameError"))) << out.toStdString();

    FrontendClient& client = *console->kernel_client();
    // The first completion loads IPython's completer in the kernel: seconds on a loaded machine.
    auto* remote = dynamic_cast<RemoteKernelClient*>(&client);
    ASSERT_NE(remote, nullptr);
    remote->setRequestTimeout(60s);
    EXPECT_EQ(client.isComplete("for i in range(3):").value("status", ""), "incomplete");
    EXPECT_EQ(client.isComplete("1 + 1").value("status", ""), "complete");
    const nlohmann::json matches = client.complete("impo", 4).value("matches", nlohmann::json::array());
    EXPECT_NE(std::find(matches.begin(), matches.end(), "import"), matches.end()) << matches.dump();
}

}  // namespace
}  // namespace vorla::ui::console
