// The console application framework, from the command line to shutdown, in one process: it
// makes the QApplication, Python and the kernel itself, each of which can start once, so the
// tests run in order on one instance.
#include "vorla/ui/console/console_application.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include "fake_kernel.h"
#include "vorla/python/kernel.h"
#include "vorla/python/kernel_client.h"
#include "vorla/python/python_runtime.h"
#include "vorla/ui/console/kernel_manager.h"
#include "vorla/ui/console/remote_client.h"

namespace vorla::ui::console {
namespace {

class TestConsole : public ConsoleWidget {
public:
    explicit TestConsole(QWidget* parent = nullptr) : ConsoleWidget(parent) { ++made; }
    static inline int made = 0;
};

// The text/plain result of `expression` in the in-process kernel ("" when none).
std::string evaluate(KernelManager& manager, const std::string& expression) {
    python::KernelClient client(manager.kernel());
    std::string result;
    client.setIopubHandler([&](const nlohmann::json& message) {
        if (client.ownsMessage(message) && message["header"].value("msg_type", "") == "execute_result") {
            result = message["content"]["data"].value("text/plain", "");
        }
    });
    const nlohmann::json reply = client.execute(expression, {.storeHistory = false});
    if (reply.value("status", "") != "ok") return reply.dump();
    return result;
}

// Consoles made by the factories and never given a parent: shutdown deletes them.
QList<QPointer<ConsoleWidget>> orphans;

struct FigureCount {
    static inline std::string before;
    static inline std::string after;
};

class TestApp : public ConsoleApplication {
public:
    TestApp() {
        kernel_manager_class = [] {
            python::RuntimeOptions options;
            options.ipythonDir = VORLA_TEST_IPYTHONDIR;
            options.matplotlibBackend = "agg";
            return std::make_unique<KernelManager>(options);
        };
        widget_factory = widgetClass<TestConsole>();
    }

    ConsoleWidget* new_frontend_master() override {
        ConsoleWidget* console = ConsoleApplication::new_frontend_master();
        console->execute(QStringLiteral("print('greeted')"));
        ++mastersMade;
        return console;
    }

    std::vector<std::string> hooks;
    int mastersMade = 0;

protected:
    void init_qt_app() override {
        ConsoleApplication::init_qt_app();
        hooks.push_back(app() ? "init_qt_app" : "init_qt_app without app");
    }
    void init_qt_elements() override {
        ConsoleApplication::init_qt_elements();
        hooks.push_back(widget() && window() ? "init_qt_elements" : "init_qt_elements without console");
    }
    std::string version() const override { return "9.8.7"; }
    void closeFigures() override {
        const std::string count = "len(__import__('matplotlib.pyplot').pyplot.get_fignums())";
        FigureCount::before = evaluate(*kernelManager(), count);
        ConsoleApplication::closeFigures();
        FigureCount::after = evaluate(*kernelManager(), count);
    }
};

TEST(ConsoleApplicationCommandLine, HelpAndVersionEndQuietlyBeforeAnythingStarts) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    struct Case {
        std::string argument;
        std::string printed;
    };
    for (const Case& c : {Case{"--help", "Usage: "}, Case{"-h", "--version"}, Case{"--version", "9.8.7\n"}}) {
        TestApp app;
        ::testing::internal::CaptureStdout();
        try {
            app.initialize(std::vector<std::string>{"--flag", c.argument});
            ADD_FAILURE() << c.argument << " started the application";
        } catch (const NoStart& stop) {
            EXPECT_EQ(stop.exitStatus(), 0);
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.argument << ": " << printed;
        EXPECT_TRUE(app.hooks.empty());
        EXPECT_EQ(app.app(), nullptr);
        EXPECT_THROW(app.start(), RuntimeError);
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ConsoleApplication::launch_instance<TestApp>(std::vector<std::string>{"--version"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "9.8.7\n");
    EXPECT_EQ(ConsoleApplication::instance(), nullptr) << "launch_instance cleared its instance";
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(python::PythonRuntime::isRunning());
}

TEST(ConsoleApplicationCommandLine, OneInstancePerProcess) {
    TestApp first;
    EXPECT_EQ(ConsoleApplication::instance(), &first);
    EXPECT_THROW(TestApp(), RuntimeError);
    EXPECT_EQ(&ConsoleApplication::instance<TestApp>(), &first) << "the living instance is the single one";
}

class ConsoleApplicationLife : public ::testing::Test {
protected:
    static TestApp& app() { return ConsoleApplication::instance<TestApp>(); }
    static QTabWidget* tabs() { return app().window()->consoleTabs(); }
};

TEST_F(ConsoleApplicationLife, InitializeRunsBothHooksOnceInOrder) {
    TestApp& application = app();
    EXPECT_EQ(&ConsoleApplication::instance<TestApp>(), &application) << "the single instance";
    application.initialize(std::nullopt);
    EXPECT_EQ(application.hooks, (std::vector<std::string>{"init_qt_app", "init_qt_elements"}));
    ASSERT_NE(application.app(), nullptr);
    EXPECT_EQ(QCoreApplication::instance(), application.app());
    ASSERT_NE(dynamic_cast<TestConsole*>(application.widget()), nullptr);
    EXPECT_EQ(application.window()->consoles(), QList<ConsoleWidget*>{application.widget()});
    EXPECT_FALSE(application.window()->isVisible()) << "the launch shows the window";
    EXPECT_EQ(application.widget()->kernel_manager(), application.kernelManager());
    EXPECT_THROW(application.initialize(std::nullopt), RuntimeError);
    application.widget()->execute(QStringLiteral("first = 1"));
    EXPECT_EQ(evaluate(*application.kernelManager(), "first"), "1");
}

TEST_F(ConsoleApplicationLife, FactoriesMakeConsolesOfTheWidgetClassOnTheSharedKernel) {
    const int made = TestConsole::made;
    ConsoleWidget* master = app().new_frontend_master();
    ConsoleWidget* slave = app().new_frontend_slave(app().widget());
    EXPECT_EQ(TestConsole::made, made + 2);
    for (ConsoleWidget* console : {master, slave}) {
        EXPECT_NE(dynamic_cast<TestConsole*>(console), nullptr);
        EXPECT_EQ(console->kernel_manager(), app().kernelManager()) << "one in-process kernel per process";
        EXPECT_NE(console->kernel_client(), app().widget()->kernel_client());
        console->execute(QStringLiteral("first + 1"));
        EXPECT_TRUE(console->outputText().endsWith(QStringLiteral("]: 2\n")))
            << console->outputText().toStdString();
    }
    EXPECT_THROW(app().new_frontend_slave(nullptr), ValueError);
    EXPECT_THROW(app().new_frontend_connection(QStringLiteral("/no/such/kernel.json")), ValueError);
    // Left without a parent on purpose: shutdown deletes the consoles the framework made.
    orphans << master << slave;
}

TEST_F(ConsoleApplicationLife, TheMenuOpensConsolesThroughTheFactories) {
    const int tabsBefore = tabs()->count();
    app().window()->newConsoleAction()->trigger();
    ASSERT_EQ(tabs()->count(), tabsBefore + 1);
    EXPECT_EQ(app().mastersMade, 2) << "the menu went through the overridden factory";
    EXPECT_TRUE(app().window()->currentConsole()->outputText().contains(QStringLiteral("greeted\n")));
    app().window()->newSlaveConsoleAction()->trigger();
    ASSERT_EQ(tabs()->count(), tabsBefore + 2);
    EXPECT_TRUE(tabs()->tabText(tabs()->currentIndex()).endsWith(QStringLiteral("(shared)")));

    testing::FakeKernel kernel("menu-key");
    ConsoleWidget* remote = app().window()->connectToKernel(
        QString::fromStdString(kernel.writeConnectionFile("vorla-test-app-kernel.json")));
    ASSERT_EQ(tabs()->count(), tabsBefore + 3);
    EXPECT_EQ(remote->kernel_manager(), nullptr);
    EXPECT_TRUE(remote->outputText().startsWith(QStringLiteral("Connecting to "))) << "opened at once";
    ConsoleWidget* remoteSlave = app().window()->newSlaveConsole();
    auto* first = dynamic_cast<RemoteKernelClient*>(remote->kernel_client());
    auto* second = dynamic_cast<RemoteKernelClient*>(remoteSlave->kernel_client());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->connectionInfo().shellPort, first->connectionInfo().shellPort);
    EXPECT_NE(second->session(), first->session());
    // The fake kernel ends with this test: its consoles go too.
    app().window()->closeConsole(remoteSlave);
    app().window()->closeConsole(remote);
    QTest::qWait(10);
    EXPECT_EQ(tabs()->count(), tabsBefore + 2);
}

// Connecting holds nothing: the tab opens at once, the window's timers go on while it waits, it
// says why no kernel took it, and a tab closed while it connects leaves nothing behind.
TEST_F(ConsoleApplicationLife, ConnectingToAKernelThatRefusesTheKeyHoldsNothing) {
    testing::FakeKernel kernel("the-kernel's-key");
    ConnectionInfo info = kernel.connection();
    info.key = "another-key";
    const auto path = std::filesystem::temp_directory_path() / "vorla-test-app-refused.json";
    std::ofstream(path) << info.toJson().dump(2);
    const QString file = QString::fromStdString(path.string());
    app().connection_wait = std::chrono::milliseconds(800);
    const int tabsBefore = tabs()->count();

    ConsoleWidget* refused = app().window()->connectToKernel(file);
    EXPECT_TRUE(refused->outputText().startsWith(QStringLiteral("Connecting to %1…\n").arg(file)))
        << refused->outputText().toStdString();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (refused->kernel_client()->kernelState() == KernelState::Connecting) ++ticks;
    });
    ticker.start(10);
    const QString why =
        QStringLiteral(
            "The console could not connect: a kernel is running at %1 but does not accept the key "
            "or signature scheme in %1.\n")
            .arg(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused->outputText().contains(why); }, 30000))
        << refused->outputText().toStdString();
    EXPECT_GE(ticks, 10) << "the event loop stood still while connecting";
    EXPECT_TRUE(refused->outputText().endsWith(why)) << refused->outputText().toStdString();

    QPointer<ConsoleWidget> closed(app().window()->connectToKernel(file));
    app().window()->closeConsole(closed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 10000));
    QTest::qWait(1000);  // past the wait: a timer or notifier left behind would fire now
    app().window()->closeConsole(refused);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs()->count() == tabsBefore; }, 10000));
    app().connection_wait = RemoteKernelClient::kDefaultConnectionWait;
}

TEST_F(ConsoleApplicationLife, ExitInAConsoleClosesItsTabOnly) {
    const int tabsBefore = tabs()->count();
    ConsoleWidget* console = app().window()->consoles().last();
    ASSERT_NE(console, app().widget());
    console->execute(QStringLiteral("exit()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs()->count() == tabsBefore - 1; }, 5000));
    EXPECT_NE(app().window(), nullptr);
    EXPECT_NE(app().widget(), nullptr);
    EXPECT_EQ(evaluate(*app().kernelManager(), "first"), "1") << "the kernel lives on";
}

TEST_F(ConsoleApplicationLife, ClosingTheWindowEndsTheLoopAlsoWhileCodeRuns) {
    app().showWindow();
    QTimer::singleShot(
        0, [] { app().widget()->execute(QStringLiteral("import time\nwhile True:\n    time.sleep(0.01)")); });
    QTimer::singleShot(300, [] { app().window()->close(); });
    EXPECT_EQ(app().start(), 0);
    EXPECT_TRUE(app().widget()->outputText().contains(QStringLiteral("KeyboardInterrupt")));
}

TEST_F(ConsoleApplicationLife, ShutdownClosesFiguresAndEndsEverythingInOrder) {
    app().widget()->execute(QStringLiteral("import matplotlib.pyplot as plt\nfigure = plt.figure()"));
    QPointer<QApplication> qtApp(app().app());
    QPointer<ConsoleMainWindow> window(app().window());
    QPointer<ConsoleWidget> first(app().widget());
    ConsoleApplication::clearInstance();
    EXPECT_EQ(FigureCount::before, "1");
    EXPECT_EQ(FigureCount::after, "0");
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(qtApp.isNull());
    ASSERT_EQ(orphans.size(), 2);
    for (const QPointer<ConsoleWidget>& orphan : orphans) EXPECT_TRUE(orphan.isNull());
    EXPECT_FALSE(python::InProcessKernel::exists());
    EXPECT_FALSE(python::PythonRuntime::isRunning());
    EXPECT_EQ(ConsoleApplication::instance(), nullptr);
}

}  // namespace
}  // namespace vorla::ui::console
