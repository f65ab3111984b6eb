// The console on kernels in other processes, over ZeroMQ with signed messages: against the
// in-test kernel (scripted answers, forged messages) and against xeus-python's real kernel.
#include "vorla/ui/console/remote_client.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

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
using testing::remoteClient;
using testing::remoteConsole;
using testing::waitForReplies;

class RemoteConsoleTest : public ::testing::Test {
protected:
    FakeKernel kernel{"a-secret-key"};
    std::unique_ptr<ConsoleWidget> console =
        remoteConsole(ConnectionInfo::fromFile(kernel.writeConnectionFile("vorla-test-fake-kernel.json")));
    QSignalSpy finished{console.get(), &ConsoleWidget::executeFinished};

    RemoteKernelClient& client() const { return remoteClient(*console); }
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
    EXPECT_EQ(std::ranges::count_if(ended, [&](const QList<QVariant>& call) {
                  return call.at(0).toULongLong() == request;
              }),
              1);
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

TEST(RemoteKernelClient, RunsCodeInARealXeusPythonKernel) {
    ConnectionInfo info = testing::loopbackConnection("5a1f3c0e-real-kernel-key");
    info.kernelName = "xpython";
    testing::KernelProcess kernel(QStringLiteral(VORLA_TEST_KERNEL), {}, info);
    ASSERT_TRUE(kernel.start());

    auto console = remoteConsole(ConnectionInfo::fromFile(kernel.connection().source), 60s);
    RemoteKernelClient& client = remoteClient(*console);
    // xeus answers the heartbeat: even a short one finds it alive all along.
    client.setHeartbeat(50ms, 4);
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

    // The first completion loads IPython's completer in the kernel: seconds on a loaded machine.
    client.setRequestTimeout(60s);
    EXPECT_EQ(client.isComplete("for i in range(3):").value("status", ""), "incomplete");
    EXPECT_EQ(client.isComplete("1 + 1").value("status", ""), "complete");
    const nlohmann::json matches = client.complete("impo", 4).value("matches", nlohmann::json::array());
    EXPECT_NE(std::find(matches.begin(), matches.end(), "import"), matches.end()) << matches.dump();
    EXPECT_EQ(client.kernelState(), KernelState::Alive);
    for (const char* notice : {"The kernel died", "Kernel restarted"}) {
        EXPECT_FALSE(console->outputText().contains(QLatin1String(notice))) << notice;
    }
}

}  // namespace
}  // namespace vorla::ui::console
