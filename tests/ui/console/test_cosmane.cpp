// Cosmane: `executed` after each execute, requests queued while the kernel is busy, the merge
// rules of push, and the two signals of a worker thread reaching push and execute in order.
#include "vorla/ui/widgets/cosmane.h"

#include <pybind11/embed.h>

#include <thread>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "console_environment.h"
#include "vorla/core/errors.h"
#include "vorla/python/value_conversion.h"

namespace {

// A C++ object shared with the console (bound with a shared_ptr holder, as model results are).
struct Probe {
    // The value is exact in binary, and so is 1.5 * 5 = 7.5, the result that the sharing test
    // reads back from C++.
    double value = 1.5;
};

// Has no Python binding and no registered converter, so a push that holds one has to fail with
// TypeError.
struct Unbound {};

}  // namespace

// Must stand at global scope, as the macro defines functions and a static registration. The module
// name has to match the string given to registerSharedObjectConverter in the sharing test. With
// the shared_ptr holder, Python and C++ own the same Probe together.
PYBIND11_EMBEDDED_MODULE(cosmane_test_probe, module) {
    pybind11::class_<Probe, std::shared_ptr<Probe>>(module, "Probe").def_readwrite("value", &Probe::value);
}

namespace vorla::ui::widgets {
namespace {

using console::testing::evaluate;
using console::testing::makeConsole;
using console::testing::manager;
using console::testing::run;
using console::testing::waitUntil;
using python::NamespaceValue;
using python::NamespaceVariables;

// Counts the finished requests whose third signal argument, the hidden flag, is false. Calls
// flagged false, true, false give 2, so hidden requests do not disturb a wait for visible ones.
int visibleFinished(const QSignalSpy& spy) {
    int n = 0;
    for (const QList<QVariant>& call : spy) n += call.at(2).toBool() ? 0 : 1;
    return n;
}

TEST(CosmaneExecute, EmitsExecutedTrueOnceAfterTheCodeWasHandedOver) {
    auto console = makeConsole<Cosmane>();
    EXPECT_TRUE(console->variables().empty());
    // The output is copied inside the handler, which makes the order testable: a signal emitted
    // before the code had run would have stored a text without the "ran" line.
    std::vector<QString> outputAtSignal;
    QObject::connect(console.get(), &Cosmane::executed, [&](bool handed) {
        EXPECT_TRUE(handed);
        outputAtSignal.push_back(console->outputText());
    });
    console->execute(QStringLiteral("print('ran')"));
    ASSERT_EQ(outputAtSignal.size(), 1u);
    EXPECT_TRUE(outputAtSignal[0].endsWith(QStringLiteral("ran\n"))) << "the base execute had returned";

    // No source: the input area's text, as the user would run it.
    console->setInputText(QStringLiteral("from_input_area = 3"));
    console->execute();
    EXPECT_EQ(outputAtSignal.size(), 2u);
    EXPECT_EQ(evaluate("from_input_area"), "3");
    EXPECT_EQ(console->inputText(), QString());

    // Hidden: run, but neither shown nor counted, and announced all the same.
    const QString before = console->outputText();
    const int prompt = console->promptNumber();
    console->execute(QStringLiteral("hidden_value = 9\nprint('secret')"), /*hidden=*/true);
    EXPECT_EQ(outputAtSignal.size(), 3u);
    EXPECT_EQ(console->outputText(), before);
    EXPECT_EQ(console->promptNumber(), prompt);
    EXPECT_EQ(evaluate("hidden_value"), "9");
}

TEST(CosmaneExecute, InteractiveLeavesIncompleteCodeInTheInput) {
    auto console = makeConsole<Cosmane>();
    QSignalSpy executed(console.get(), &Cosmane::executed);
    EXPECT_EQ(console->execute(QStringLiteral("def twice(x):"), false, /*interactive=*/true), 0u)
        << "no request was made";
    EXPECT_EQ(console->inputText(), QStringLiteral("def twice(x):\n    "));
    // The signal tells that execute returned, not that code ran: it comes even though the return
    // value 0 says no request was made.
    EXPECT_EQ(executed.count(), 1);
    EXPECT_EQ(evaluate("'twice' in globals()"), "False");
}

TEST(CosmaneExecute, AFailureOfTheBaseExecutePropagatesWithoutExecuted) {
    // Without a client the base execute throws, and the exception leaves Cosmane's execute before
    // it reaches the emission.
    Cosmane console;  // no kernel client
    QSignalSpy executed(&console, &Cosmane::executed);
    EXPECT_THROW(console.execute(QStringLiteral("1")), RuntimeError);
    EXPECT_EQ(executed.count(), 0);
}

TEST(CosmaneExecute, ARequestMadeWhileBusyIsQueuedAndRunsAfter) {
    ASSERT_EQ(run("order = []"), "ok");
    auto console = makeConsole<Cosmane>();
    QSignalSpy finished(console.get(), &console::ConsoleWidget::executeFinished);
    std::vector<std::string> log;
    QObject::connect(console.get(), &Cosmane::executed,
                     [&] { log.push_back(manager().busy() ? "executed while busy" : "executed when idle"); });
    // Fires while the first request is still running: that one sleeps 40 times 10 ms, about 400
    // ms, and the timer is due after 100 ms. The second execute is therefore called from inside
    // the first, on the same thread.
    QTimer::singleShot(100, console.get(), [&] {
        console->execute(QStringLiteral("order.append(2)"));
        log.push_back("second call returned");
    });
    console->execute(
        QStringLiteral("import time\nfor _ in range(40):\n    time.sleep(0.01)\norder.append(1)"));
    EXPECT_EQ(evaluate("order"), "[1]") << "the queued request has not run inside the first";
    // The queued request needs the event loop, which runs again in this wait. Both requests are
    // visible, hence the count of 2.
    ASSERT_TRUE(waitUntil([&] { return visibleFinished(finished) == 2; }));
    EXPECT_EQ(evaluate("order"), "[1, 2]");
    // The first entry belongs to the second request: its execute emits as soon as the request is
    // queued, inside the timer handler. The outer execute emits last, once its own code has ended
    // and the kernel is idle.
    EXPECT_EQ(
        log, (std::vector<std::string>{"executed while busy", "second call returned", "executed when idle"}));
    EXPECT_TRUE(console->outputText().contains(QStringLiteral("order.append(2)")));
}

TEST(CosmaneExecute, QueuedRequestsOfAllConsolesAndPushesKeepTheirOrder) {
    ASSERT_EQ(run("events = []"), "ok");
    auto a = makeConsole<Cosmane>();
    auto b = makeConsole<Cosmane>();
    QSignalSpy finishedB(b.get(), &console::ConsoleWidget::executeFinished);
    // Queues three actions from two consoles behind the running request. A push that skipped the
    // queue would set seen_value to 2 early and give ('a', 2) and ('b', 2). In order, the push
    // falls between b's two requests, so they see 1 and then 2.
    QTimer::singleShot(100, a.get(), [&] {
        b->execute(QStringLiteral("events.append(('b', seen_value))"));
        a->push(Value{{"seen_value", 2}});
        b->execute(QStringLiteral("events.append(('b2', seen_value))"));
    });
    a->execute(
        QStringLiteral("seen_value = 1\nimport time\nfor _ in range(40):\n    "
                       "time.sleep(0.01)\nevents.append(('a', seen_value))"));
    ASSERT_TRUE(waitUntil([&] { return visibleFinished(finishedB) == 2; }));
    EXPECT_EQ(evaluate("events"), "[('a', 1), ('b', 1), ('b2', 2)]");
    EXPECT_EQ(a->variables().at("seen_value").json()->get<int>(), 2);
}

// Stands for the query tab: its two signals, emitted from a worker thread.
class ResultSource : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // Crosses threads, so Qt copies the argument into the queued event. The temporaries the worker
    // emits may be gone by the time the slot runs.
    void contextAwaited(const vorla::python::NamespaceVariables& context);
    void codeAwaited(const QString& code);
};

TEST(CosmaneFromAWorkerThread, PushedVariablesAreThereBeforeTheScriptRuns) {
    auto console = makeConsole<Cosmane>();
    ResultSource source;
    Cosmane* target = console.get();
    // Passing target as the context object makes the lambda run in the console's thread; without
    // it the lambda would run in the worker. Both connections share this receiver, so its events
    // arrive in the order they were emitted: context, code, context, code.
    QObject::connect(&source, &ResultSource::contextAwaited, target,
                     [target](const NamespaceVariables& context) { target->push(context); });
    QObject::connect(&source, &ResultSource::codeAwaited, target,
                     [target](const QString& code) { target->execute(code); });
    QSignalSpy executed(target, &Cosmane::executed);
    std::thread worker([&] {
        for (int run = 1; run <= 3; ++run) {
            Q_EMIT source.contextAwaited({{"result", Value(run)}, {"props", Value{{"label", "run"}}}});
            Q_EMIT source.codeAwaited(
                QStringLiteral("seen_runs = globals().get('seen_runs', []) + [(result, props['label'])]"));
        }
    });
    // Cannot deadlock, because queued emissions do not wait for the receiver. After the join all
    // six events are pending, and the wait below delivers them.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return executed.count() == 3; }));
    // Each script reads result when it runs, so a script overtaking its push would record the
    // previous run's number or fail on a missing name.
    EXPECT_EQ(evaluate("seen_runs"), "[(1, 'run'), (2, 'run'), (3, 'run')]");
    EXPECT_EQ(*console->variables().at("result").json(), Value(3));
}

// Records what reaches the shell's push, in the order of its dict. IPython's display hook pushes
// _, __ and _N itself, with interactive=False: those calls are left out.
class CosmanePush : public ::testing::Test {
protected:
    // Wraps the shell's push and keeps the plain one for TearDown. The list is made anew for each
    // test, so counts start from zero. Items are copied into a list in dict order, which lets the
    // tests check the order as well as the values.
    void SetUp() override {
        ASSERT_EQ(run("_push_calls = []\n"
                      "_ip = get_ipython()\n"
                      "_plain_push = _ip.push\n"
                      "def _recording_push(variables, interactive=True):\n"
                      "    if interactive:\n"
                      "        _push_calls.append(list(variables.items()))\n"
                      "    return _plain_push(variables, interactive)\n"
                      "_ip.push = _recording_push"),
                  "ok");
    }
    // The interpreter outlives the test, so the wrapper must go: otherwise the next SetUp would
    // wrap the wrapper.
    void TearDown() override { ASSERT_EQ(run("_ip.push = _plain_push"), "ok"); }

    // Gives the items as Python prints them, or "None" if no push has been recorded, so an empty
    // push, "[]", stays distinct from no push at all.
    static std::string lastPush() { return evaluate("_push_calls[-1] if _push_calls else None"); }
    static std::string pushCount() { return evaluate("len(_push_calls)"); }

    // Built with the fixture, before SetUp installs the recorder, so nothing done while making the
    // console is recorded.
    std::unique_ptr<Cosmane> console = makeConsole<Cosmane>();
};

TEST_F(CosmanePush, MergesContextAndNamedVariables) {
    struct Case {
        const char* name;
        Value context;
        NamespaceVariables named;
        const char* pushed;  // the shell's dict, as Python shows its items
    };
    // The cases run in order on one console without a reset, and the checks after the loop rely on
    // what they leave behind together. In the last one, b is replaced by 20 in its second place
    // and d, new to the context, goes to the end.
    const Case cases[] = {
        {"nothing", Value(), {}, "[]"},
        {"a name given both ways takes the named value", Value{{"x", 1}}, {{"x", Value(2)}}, "[('x', 2)]"},
        {"an empty context adds nothing", Value::object(), {{"only", Value("yes")}}, "[('only', 'yes')]"},
        {"the named value keeps the context's place",
         Value{{"a", 1}, {"b", 2}, {"c", 3}},
         {{"b", Value(20)}, {"d", Value(4)}},
         "[('a', 1), ('b', 20), ('c', 3), ('d', 4)]"},
    };
    for (const Case& c : cases) {
        console->push(c.context, c.named);
        EXPECT_EQ(lastPush(), c.pushed) << c.name;
    }
    EXPECT_EQ(evaluate("(x, only, a, b, c, d)"), "(2, 'yes', 1, 20, 3, 4)");
    // Names stand in the order of their first push, across all four calls.
    EXPECT_EQ(console->variables().keys(), (std::vector<std::string>{"x", "only", "a", "b", "c", "d"}));
    EXPECT_EQ(*console->variables().at("b").json(), Value(20));
}

TEST_F(CosmanePush, ALaterPushReplacesTheValueInPlace) {
    console->push(Value{{"r", 1}, {"s", 1}});
    console->push(NamespaceVariables{{"r", Value(2)}});
    EXPECT_EQ(evaluate("r"), "2");
    // r is pushed again but keeps its place ahead of s; only its value changes, from 1 to 2.
    EXPECT_EQ(console->variables().keys(), (std::vector<std::string>{"r", "s"}));
    EXPECT_EQ(*console->variables().at("r").json(), Value(2));
    console->push();
    EXPECT_EQ(lastPush(), "[]") << "an empty push still reaches the shell";
    EXPECT_EQ(console->variables().size(), 2u);
}

TEST_F(CosmanePush, RefusesAContextThatIsNoMapBeforeAnythingChanges) {
    console->push(Value{{"kept", 1}});
    const std::string calls = pushCount();
    // Each is neither an object nor null. The array is refused too, although it is a container.
    const Value refused[] = {Value("text"), Value(5), Value::array({1, 2}), Value(true)};
    for (const Value& context : refused) {
        // The named value is valid by itself. 99 must still not get through, which shows that the
        // context is checked before the named variables are applied.
        EXPECT_THROW(console->push(context, {{"kept", Value(99)}}), TypeError) << context.dump();
    }
    EXPECT_EQ(pushCount(), calls);
    EXPECT_EQ(evaluate("kept"), "1");
    EXPECT_EQ(*console->variables().at("kept").json(), Value(1));
    console->push(Value(nullptr), {{"from_none", Value(1)}});
    EXPECT_EQ(lastPush(), "[('from_none', 1)]") << "null is no context";
}

TEST_F(CosmanePush, AValueWithoutConverterPushesNothing) {
    const std::string calls = pushCount();
    // The convertible value comes first, so converting and pushing one by one would leave
    // fine_value behind. All values have to be converted before the shell or the console's own
    // record is touched.
    EXPECT_THROW(
        console->push(NamespaceVariables{{"fine_value", Value(1)},
                                         {"unbound", NamespaceValue::shared(std::make_shared<Unbound>())}}),
        TypeError);
    EXPECT_EQ(pushCount(), calls);
    EXPECT_EQ(evaluate("'fine_value' in globals()"), "False");
    EXPECT_TRUE(console->variables().empty());
}

TEST_F(CosmanePush, SharesCppObjectsWithTheConsole) {
    // Has to precede the push: without a converter for Probe the push would throw, as it does for
    // Unbound.
    python::registerSharedObjectConverter<Probe>("cosmane_test_probe");
    auto probe = std::make_shared<Probe>();
    console->push(NamespaceVariables{{"probe", NamespaceValue::shared(probe)}});
    console->execute(QStringLiteral("probe.value = probe.value * 5"));
    EXPECT_DOUBLE_EQ(probe->value, 7.5) << "the console changed the C++ object itself";
    const std::any* held = console->variables().at("probe").object();
    // An assertion rather than an expectation, because the pointer is dereferenced on the next
    // line.
    ASSERT_NE(held, nullptr);
    // The any_cast must name the exact stored type, the shared_ptr and not Probe. Equal addresses
    // show that the record holds the same object, not a copy.
    EXPECT_EQ(std::any_cast<std::shared_ptr<Probe>>(*held).get(), probe.get());
}

TEST_F(CosmanePush, AConsoleWithoutInProcessKernelCannotPush) {
    Cosmane remote;  // as a console of a kernel in another process: no kernel manager
    EXPECT_THROW(remote.push(Value{{"v", 1}}), RuntimeError);
    // The failed push leaves no entry, so the record does not list a variable that no kernel
    // received.
    EXPECT_TRUE(remote.variables().empty());
}

}  // namespace
}  // namespace vorla::ui::widgets

#include "test_cosmane.moc"
