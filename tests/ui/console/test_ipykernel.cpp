// The console on ipykernel, the kernel of Jupyter's own tools, each kernel in a process of its
// own: signature schemes and refusals, input() after the output before it, and what the console
// does when its kernel dies or another client restarts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <zmq.hpp>

#include "kernel_process.h"
#include "remote_console.h"
#include "vorla/core/errors.h"
#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/console/jupyter_wire.h"
#include "vorla/ui/console/remote_client.h"

namespace vorla::ui::console {
namespace {

using namespace std::chrono_literals;
using testing::KernelProcess;
using testing::remoteClient;
using testing::remoteConsole;
using testing::waitForReplies;

// A kernel starts in about a second, in many more on a loaded machine.
constexpr auto kStart = 120s;
constexpr int kReplyMs = 60000;
constexpr const char* kNoIpykernel =
    "ipykernel is not installed: /usr/bin/python3 cannot import it (Debian package python3-ipykernel)";

bool ipykernelMissing() {
    static const bool missing = !testing::ipykernelInstalled();
    return missing;
}

std::unique_ptr<KernelProcess> startIpykernel(const ConnectionInfo& info) {
    auto kernel = testing::ipykernel(info);
    EXPECT_TRUE(kernel->start()) << "/usr/bin/python3 -m ipykernel_launcher did not start";
    return kernel;
}

void pressEnter(ConsoleWidget& console, const QString& input) {
    console.setInputText(input);
    QTest::keyClick(console.inputEdit(), Qt::Key_Return);
}

// ---- connecting: signature schemes and refusals, with kernels started side by side ----------

const char* const kSchemes[] = {"sha256", "sha512", "sha384", "sha1", "md5"};

class IpyKernelConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ipykernelMissing()) return;
        for (const char* scheme : kSchemes) {
            kernels()[scheme] = startIpykernel(
                testing::loopbackConnection(std::string("key-for-") + scheme, std::string("hmac-") + scheme));
        }
        kernels()["unsigned"] = startIpykernel(testing::loopbackConnection(""));
    }
    static void TearDownTestSuite() { kernels().clear(); }
    void SetUp() override {
        if (ipykernelMissing()) GTEST_SKIP() << kNoIpykernel;
    }

    static std::map<std::string, std::unique_ptr<KernelProcess>>& kernels() {
        static std::map<std::string, std::unique_ptr<KernelProcess>> started;
        return started;
    }
    static const ConnectionInfo& connection(const std::string& kernel) {
        return kernels().at(kernel)->connection();
    }
};

TEST_F(IpyKernelConnection, SignsAndChecksUnderEachScheme) {
    for (const char* scheme : kSchemes) {
        SCOPED_TRACE(scheme);
        auto console = remoteConsole(connection(scheme), kStart);
        QSignalSpy finished(console.get(), &ConsoleWidget::executeFinished);
        console->execute(QStringLiteral("print(6 * 7)"));
        ASSERT_TRUE(waitForReplies(finished, 1, kReplyMs));
        EXPECT_TRUE(console->outputText().endsWith(QStringLiteral("]: print(6 * 7)\n42\n")))
            << console->outputText().toStdString();
        EXPECT_EQ(remoteClient(*console).refusedMessages(), 0);
    }
}

TEST_F(IpyKernelConnection, RefusesAKernelWhoseMessagesCarryNoValidSignature) {
    ConnectionInfo withKey = connection("unsigned");
    withKey.key = "a-key-the-kernel-does-not-sign-with";
    EXPECT_EQ(testing::connectionOutcome(withKey, kStart).failure, testing::unsignedAnswers(withKey));
    // Without a key, as its connection file says, the same kernel is talked to.
    auto console = remoteConsole(connection("unsigned"), kStart);
    QSignalSpy finished(console.get(), &ConsoleWidget::executeFinished);
    console->execute(QStringLiteral("print('unsigned')"));
    ASSERT_TRUE(waitForReplies(finished, 1, kReplyMs));
    EXPECT_TRUE(console->outputText().endsWith(QStringLiteral("\nunsigned\n")))
        << console->outputText().toStdString();
}

// The kernel drops requests whose signature does not verify, unanswered; its heartbeat echoes
// all the same. Connecting says so once the wait is over, and the event loop runs meanwhile.
TEST_F(IpyKernelConnection, TellsAKernelThatRefusesTheKeyFromNoKernel) {
    const ConnectionInfo& keyed = connection("sha256");
    remoteConsole(keyed, kStart);  // the kernel is up and answers its own key
    ConnectionInfo anotherKey = keyed;
    anotherKey.key = "another-key";
    ConnectionInfo anotherScheme = keyed;
    anotherScheme.signatureScheme = "hmac-sha512";
    ConnectionInfo noKey = keyed;
    noKey.key.clear();
    const std::string refused = testing::refusedKey(keyed);
    ConnectionInfo nothingThere = testing::loopbackConnection("k");
    nothingThere.source = keyed.source;
    const std::string nobody = testing::nobodyAt(nothingThere);
    struct Case {
        const char* name;
        ConnectionInfo info;
        std::string failure;
    };
    for (const Case& c :
         {Case{"another key", anotherKey, refused}, Case{"another scheme", anotherScheme, refused},
          Case{"a keyless console", noKey, refused}, Case{"no kernel", nothingThere, nobody}}) {
        SCOPED_TRACE(c.name);
        const testing::ConnectionOutcome outcome = testing::connectionOutcome(c.info, 3s);
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_GE(outcome.ticksWhileWaiting, 10) << "the event loop stood still while connecting";
    }
}

// A kernel busy with another client's request answers on its control channel only: it takes
// the key, and the console connects; its requests wait in the kernel.
TEST_F(IpyKernelConnection, ConnectsToAKernelBusyWithAnotherClientsRequest) {
    auto busy = remoteConsole(connection("sha512"), kStart);
    QSignalSpy finished(busy.get(), &ConsoleWidget::executeFinished);
    busy->execute(QStringLiteral("import time; time.sleep(4)"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return busy->outputText().contains(QStringLiteral("sleep")); }, kReplyMs))
        << "the request runs";
    const testing::ConnectionOutcome outcome = testing::connectionOutcome(connection("sha512"), 1s);
    EXPECT_TRUE(outcome.connected) << outcome.failure;
    const auto visibleReplies = [&] {
        return std::ranges::count_if(finished,
                                     [](const QList<QVariant>& call) { return !call.at(2).toBool(); });
    };
    EXPECT_EQ(visibleReplies(), 0) << "connected while the kernel was still busy";
    ASSERT_TRUE(waitForReplies(finished, 1, kReplyMs));
}

// What connecting with `info` is refused with at once: the text of a `Refusal`, "" when none.
template <class Refusal>
std::string refusalOf(const ConnectionInfo& info) {
    try {
        RemoteKernelClient client(info, kStart);
    } catch (const Refusal& e) {
        return e.what();
    }
    return {};
}

TEST_F(IpyKernelConnection, RefusesAnUnknownScheme) {
    ConnectionInfo unknown = connection("sha256");
    unknown.signatureScheme = "hmac-nonesuch";
    EXPECT_EQ(
        refusalOf<ValueError>(unknown),
        "unsupported signature scheme \"hmac-nonesuch\": it must be \"hmac-\" and a hash algorithm, such as "
        "hmac-sha256");
}

// The input request comes on the stdin channel, the echo and the output before input() on
// iopub: two sockets, and the prompt used to overtake them nearly every time.
TEST_F(IpyKernelConnection, ShowsAnInputPromptAfterTheOutputBeforeIt) {
    auto console = remoteConsole(connection("sha256"), kStart);
    QSignalSpy finished(console.get(), &ConsoleWidget::executeFinished);
    int answered = 0;
    QTimer typist;  // answers each input request once its prompt shows, as a user would
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (console->promptLabel()->text() != QStringLiteral("Input:")) return;
        pressEnter(*console, QStringLiteral("reply %1").arg(answered++));
    });
    typist.start(5);
    QString expected;
    constexpr int kRuns = 12;
    for (int i = 0; i < kRuns; ++i) {
        const QString code =
            QStringLiteral("print('before %1'); answer = input('prompt %1> '); print('after', answer)")
                .arg(i);
        console->execute(code);
        ASSERT_TRUE(waitForReplies(finished, i + 1, kReplyMs));
        expected +=
            QStringLiteral("In: %1\nbefore %2\nprompt %2> reply %2\nafter reply %2\n").arg(code).arg(i);
    }
    QString shown = console->outputText();
    shown.replace(QRegularExpression(QStringLiteral("^In \\[\\d+\\]: "), QRegularExpression::MultilineOption),
                  QStringLiteral("In: "));
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
}

// ---- the kernel's life: each case kills or restarts a kernel of its own --------------------

class IpyKernelLife : public ::testing::Test {
protected:
    void SetUp() override {
        if (ipykernelMissing()) GTEST_SKIP() << kNoIpykernel;
        kernel = startIpykernel(testing::loopbackConnection("a-key-of-the-kernel's-life"));
        console = remoteConsole(kernel->connection(), kStart);
        finished = std::make_unique<QSignalSpy>(console.get(), &ConsoleWidget::executeFinished);
        died = std::make_unique<QSignalSpy>(&client(), &FrontendClient::kernelDied);
        returned = std::make_unique<QSignalSpy>(&client(), &FrontendClient::kernelReturned);
        // A second without a beat means death, rather than Jupyter's several seconds.
        client().setHeartbeat(100ms, 10);
    }

    RemoteKernelClient& client() const { return remoteClient(*console); }
    QString out() const { return console->outputText(); }

    // New code finds the kernel gone: it is not run, and what the user typed stays.
    void expectCodeRefused(const QString& notice) {
        pressEnter(*console, QStringLiteral("1 + 1"));
        EXPECT_EQ(console->inputText(), QStringLiteral("1 + 1"));
        EXPECT_TRUE(out().endsWith(notice + QStringLiteral("\n"))) << out().toStdString();
        EXPECT_THROW(console->execute(QStringLiteral("2 + 2")), RuntimeError);
        EXPECT_FALSE(console->isExecuting());
    }

    std::unique_ptr<KernelProcess> kernel;
    std::unique_ptr<ConsoleWidget> console;
    std::unique_ptr<QSignalSpy> finished, died, returned;
};

TEST_F(IpyKernelLife, DiesInsideARequest) {
    console->execute(QStringLiteral("import os; os._exit(1)"));
    ASSERT_TRUE(waitForReplies(*finished, 1, kReplyMs)) << "the request ends with its kernel";
    EXPECT_EQ(finished->last().at(1).toString(), QStringLiteral("aborted"));
    ASSERT_EQ(died->count(), 1);
    EXPECT_EQ(client().kernelState(), KernelState::Dead);
    EXPECT_FALSE(console->isExecuting());
    EXPECT_FALSE(console->interruptAction()->isEnabled());
    EXPECT_TRUE(out().endsWith(QStringLiteral("The kernel died: no heartbeat for 1 s.\n")))
        << out().toStdString();
    EXPECT_FALSE(out().contains(QStringLiteral("aborted"))) << "the death explains the end";
    expectCodeRefused(QStringLiteral("The kernel has died: the code was not run."));
    EXPECT_TRUE(kernel->waitForExit(10s));
}

TEST_F(IpyKernelLife, DiesWhileIdle) {
    console->execute(QStringLiteral("x = 1"));
    ASSERT_TRUE(waitForReplies(*finished, 1, kReplyMs));
    kernel->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return died->count() == 1; }, kReplyMs));
    EXPECT_EQ(out(), QStringLiteral("In [1]: x = 1\nThe kernel died: no heartbeat for 1 s.\n"))
        << "the console keeps its output";
    expectCodeRefused(QStringLiteral("The kernel has died: the code was not run."));
    QTest::qWait(300);
    EXPECT_EQ(died->count(), 1) << "said once";
}

// Another client restarts the kernel as Jupyter's kernel managers do: shutdown_request with
// restart on the control channel, then, once the old process has ended (or been killed after a
// while), a new kernel on the same ports.
TEST_F(IpyKernelLife, RestartedByAnotherClient) {
    client().setHeartbeat(100ms, 1200);  // no death however slowly the new kernel starts
    console->execute(QStringLiteral("x = 'old kernel'"));
    ASSERT_TRUE(waitForReplies(*finished, 1, kReplyMs));
    console->execute(QStringLiteral("import time; time.sleep(60)"));
    console->execute(QStringLiteral("y = 'queued in the old kernel'"));
    ASSERT_TRUE(console->isExecuting());

    {
        const ConnectionInfo& info = kernel->connection();
        zmq::context_t context;
        zmq::socket_t control(context, zmq::socket_type::dealer);
        control.set(zmq::sockopt::linger, 5000);  // the request goes out before the socket closes
        control.connect(info.endpoint(info.controlPort));
        const nlohmann::json request = {{"header", makeHeader("shutdown_request", "another-client")},
                                        {"content", {{"restart", true}}}};
        const std::vector<std::string> frames =
            serializeMessage(request, MessageSigner(info.key, info.signatureScheme));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            control.send(zmq::buffer(frames[i]),
                         i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().kernelState() == KernelState::Restarting; }, kReplyMs));
    EXPECT_FALSE(console->isExecuting()) << "the requests lost with the old kernel have ended";
    EXPECT_EQ(died->count(), 0);
    expectCodeRefused(QStringLiteral("The kernel is restarting: the code was not run."));

    // The old kernel sleeps in its request and cannot end by itself.
    if (!kernel->waitForExit(1s)) kernel->kill();
    ASSERT_TRUE(kernel->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned->count() == 1; }, kReplyMs));
    EXPECT_TRUE(returned->first().at(0).toBool()) << "a new kernel";
    EXPECT_EQ(client().kernelState(), KernelState::Alive);
    EXPECT_TRUE(out().endsWith(QStringLiteral("Kernel restarted\n"))) << out().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->isExecuting(); }, kReplyMs));
    EXPECT_EQ(console->promptLabel()->text(), QStringLiteral("In [1]:"));

    // Nothing made before the restart has run in the new kernel.
    finished->clear();
    pressEnter(*console, QStringLiteral("print(sorted(n for n in ('x', 'y') if n in globals()))"));
    ASSERT_TRUE(waitForReplies(*finished, 1, kReplyMs)) << out().toStdString();
    EXPECT_TRUE(out().endsWith(QStringLiteral(
        "Kernel restarted\nIn [1]: print(sorted(n for n in ('x', 'y') if n in globals()))\n[]\n")))
        << out().toStdString();
    EXPECT_EQ(died->count(), 0);
}

}  // namespace
}  // namespace vorla::ui::console
