// Control of the kernel around requests: exit, interrupt, the busy tick, re-entry, input,
// several clients, other threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "python_environment.h"
#include "vorla/core/errors.h"

namespace vorla::python {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kernel;
using testing::RecordingClient;

// Sets the busy tick for one scope, so that a failing test leaves none behind.
class ScopedBusyTick {
public:
    ScopedBusyTick(std::chrono::milliseconds interval, std::function<void()> tick) {
        kernel().setBusyTick(interval, std::move(tick));
    }
    ~ScopedBusyTick() { kernel().setBusyTick(0ms, nullptr); }
};

TEST(KernelExit, ExitAndQuitAskTheHostInsteadOfEndingTheProcess) {
    struct Case {
        const char* code;
        bool keepKernel;
    };
    const Case cases[] = {
        {"exit()", false}, {"quit()", false}, {"exit", false}, {"exit(keep_kernel=True)", true}};
    for (const Case& test : cases) {
        RecordingClient c;
        int calls = 0;
        bool keep = !test.keepKernel;
        c.client.setExitHandler([&](bool keepKernel) {
            ++calls;
            keep = keepKernel;
        });
        const json reply = c.run(test.code);
        EXPECT_EQ(reply.value("status", ""), "ok") << test.code << ": " << reply.dump();
        EXPECT_EQ(calls, 1) << test.code;
        EXPECT_EQ(keep, test.keepKernel) << test.code;
        EXPECT_EQ(c.evaluate("'alive'"), "'alive'");
        EXPECT_EQ(calls, 1) << "only the request that asked";
    }
}

TEST(KernelInterrupt, FromAnotherThreadStopsALoop) {
    RecordingClient c;
    EXPECT_FALSE(kernel().interrupt()) << "nothing runs";
    std::jthread interrupter([](std::stop_token stop) {
        // Retry until the execution has begun; then one request suffices.
        while (!stop.stop_requested() && !kernel().interrupt()) std::this_thread::sleep_for(5ms);
    });
    const json reply = c.run("while True:\n    pass");
    interrupter.join();
    EXPECT_EQ(reply.value("status", ""), "error");
    EXPECT_EQ(reply.value("ename", ""), "KeyboardInterrupt");
    ASSERT_EQ(c.ofType("error").size(), 1u);
    // A late interrupt must not strike the next request.
    EXPECT_FALSE(kernel().interrupt());
    EXPECT_EQ(c.evaluate("sum(range(100000))"), "4999950000");
}

// IPython catches and only prints what is raised in its event callbacks: an interrupt that
// struck while they ran was lost and the cell ran on. It strikes the user's code instead.
TEST(KernelInterrupt, StrikesTheUsersCodeNotTheShellsStartOfTheCell) {
    RecordingClient c;
    ASSERT_EQ(c.run("import time\n"
                    "def _slow_start():\n"
                    "    end = time.monotonic() + 0.3\n"
                    "    while time.monotonic() < end:\n"
                    "        pass\n"
                    "get_ipython().events.register('pre_execute', _slow_start)")
                  .value("status", ""),
              "ok");
    std::jthread interrupter([](std::stop_token stop) {
        while (!stop.stop_requested() && !kernel().interrupt()) std::this_thread::sleep_for(1ms);
    });
    const json reply = c.run("end = time.monotonic() + 2\nwhile time.monotonic() < end:\n    pass\nran_to_the_end = True");
    interrupter.request_stop();
    interrupter.join();
    c.run("get_ipython().events.unregister('pre_execute', _slow_start)");
    EXPECT_EQ(reply.value("ename", ""), "KeyboardInterrupt") << reply.dump();
    EXPECT_EQ(c.evaluate("'ran_to_the_end' in globals()"), "False");
}

TEST(KernelBusyTick, RunsDuringExecutionAndShowsOutputSoFar) {
    RecordingClient c;
    int ticks = 0;
    std::size_t streamsSeenInTicks = 0;
    {
        ScopedBusyTick busyTick(10ms, [&] {
            ++ticks;
            streamsSeenInTicks = c.ofType("stream").size();
            EXPECT_TRUE(kernel().busy());
            if (ticks == 5) kernel().interrupt();  // a Stop button in the host's event loop
        });
        const json reply = c.run("import time\nprint('started')\nwhile True:\n    time.sleep(0.001)");
        EXPECT_EQ(reply.value("ename", ""), "KeyboardInterrupt");
        EXPECT_GE(ticks, 5);
        EXPECT_GE(streamsSeenInTicks, 1u) << "output reaches the client while the code still runs";
    }
    const int before = ticks;
    c.run("import time; time.sleep(0.05)");
    EXPECT_EQ(ticks, before) << "no ticks once turned off";
}

TEST(KernelBusyTick, ExceptionFromTickIsRaisedInTheCell) {
    RecordingClient c;
    int ticks = 0;
    ScopedBusyTick busyTick(5ms, [&] {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    const json reply = c.run("while True:\n    pass");
    EXPECT_EQ(reply.value("ename", ""), "RuntimeError");
    EXPECT_EQ(reply.value("evalue", ""), "tick failed");
    EXPECT_EQ(ticks, 1) << "no more ticks in an execution once one failed";
}

TEST(KernelReentry, RequestFromACallbackIsRefusedAndTheOuterOneCompletes) {
    RecordingClient c;
    bool refused = false;
    c.client.setIopubHandler([&](const json& m) {
        if (m["header"].value("msg_type", "") != "stream" || refused) return;
        try {
            c.client.isComplete("1");
        } catch (const RuntimeError&) {
            refused = true;
        }
    });
    const json reply = c.client.execute("print('x')\n41 + 1");
    EXPECT_TRUE(refused);
    EXPECT_EQ(reply.value("status", ""), "ok");
    EXPECT_FALSE(kernel().busy());
}

TEST(KernelReentry, CallbackExceptionReachesTheCallerAfterTheRequest) {
    RecordingClient c;
    c.client.setIopubHandler([](const json& m) {
        if (m["header"].value("msg_type", "") == "execute_result") throw ValueError("widget failed");
    });
    EXPECT_THROW(c.client.execute("callback_ran = 1\n1"), ValueError);
    c.client.setIopubHandler(nullptr);
    EXPECT_FALSE(kernel().busy());
    RecordingClient other;
    EXPECT_EQ(other.evaluate("callback_ran"), "1") << "the code itself ran to its end";
}

TEST(KernelInput, InputGoesToTheRequestingClient) {
    RecordingClient asking;
    RecordingClient bystander;
    std::string prompt;
    asking.client.setInputHandler([&](const std::string& p, bool password) {
        prompt = p;
        return std::string(password ? "secret" : "42");
    });
    bystander.client.setInputHandler([](const std::string&, bool) -> std::string {
        ADD_FAILURE() << "input went to the wrong client";
        return "";
    });
    asking.run("print('before')\nanswer = input('value? ')\nprint('got', answer)");
    EXPECT_EQ(prompt, "value? ");
    EXPECT_EQ(asking.streamText(), "before\ngot 42\n");
    EXPECT_EQ(asking.evaluate("import getpass; getpass.getpass('pw: ')"), "'secret'");
}

TEST(KernelInput, WithoutHandlerInputFails) {
    RecordingClient c;
    const json reply = c.run("input('value? ')");
    EXPECT_EQ(reply.value("status", ""), "error") << reply.dump();
}

TEST(KernelClients, RepliesGoToTheSenderAndIopubToAll) {
    RecordingClient a;
    RecordingClient b;
    const json reply = a.run("'from a'");
    EXPECT_EQ(reply.value("status", ""), "ok");
    ASSERT_EQ(b.ofType("execute_result").size(), 1u) << "every client sees the output";
    EXPECT_EQ(b.ofType("execute_result")[0]["content"]["data"].value("text/plain", ""), "'from a'");
    for (const auto& m : b.messages) {
        EXPECT_FALSE(b.client.ownsMessage(m));
        EXPECT_TRUE(a.client.ownsMessage(m));
    }
    EXPECT_NE(a.client.session(), b.client.session());
}

TEST(KernelClients, DestroyingAClientInACallbackIsSafe) {
    RecordingClient a;
    auto b = std::make_unique<RecordingClient>();
    b->client.setIopubHandler([&](const json&) { b.reset(); });
    EXPECT_EQ(a.evaluate("'x'"), "'x'");
    EXPECT_EQ(b, nullptr);
}

TEST(KernelThreads, OutputOfPythonThreadsIsQueuedForTheKernelThread) {
    RecordingClient c;
    std::mutex mutex;
    std::condition_variable woken;
    bool wakeups = false;
    std::thread::id wakeThread;
    kernel().setWakeup([&] {
        std::lock_guard lock(mutex);
        wakeups = true;
        wakeThread = std::this_thread::get_id();
        woken.notify_all();
    });
    // Printed in a Python thread during the request: delivered when the request returns.
    c.run("import threading\nt = threading.Thread(target=lambda: print('inside'))\nt.start(); t.join()");
    EXPECT_EQ(c.streamText(), "inside\n");
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(wakeups) << "the thread's output was queued";
        wakeups = false;
    }
    // Printed after the request: waits for deliverPending().
    c.run("threading.Timer(0.05, lambda: print('later')).start()");
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, 5s, [&] { return wakeups; }));
    }
    EXPECT_NE(wakeThread, std::this_thread::get_id());
    // print() writes twice; the second write may still be on its way.
    c.messages.clear();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (c.streamText() != "later\n" && std::chrono::steady_clock::now() < deadline) {
        kernel().deliverPending();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(c.streamText(), "later\n");
    kernel().setWakeup(nullptr);
}

TEST(KernelThreads, KernelRefusesOtherThreadsAndASecondKernel) {
    RecordingClient c;
    std::jthread other([&] {
        EXPECT_THROW(c.client.execute("1"), RuntimeError);
        EXPECT_THROW(kernel().push(Value{{"x", 1}}), RuntimeError);
        EXPECT_THROW(InProcessKernel(), RuntimeError);
    });
    other.join();
    EXPECT_THROW(InProcessKernel(), RuntimeError) << "one kernel per process";
    EXPECT_TRUE(InProcessKernel::exists());
}

}  // namespace
}  // namespace vorla::python
