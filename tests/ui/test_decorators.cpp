#include "vorla/decorators.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include "vorla/core/errors.h"
#include "vorla/core/work_context.h"

namespace vorla {
namespace {

constexpr int kTimeoutMs = 10000;

std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Collects what reaches Qt's log while it lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    static void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex_);
        lines_.push_back(message.toStdString());
    }
    static inline std::mutex mutex_;
    static inline std::vector<std::string> lines_;
    QtMessageHandler previous_;
};

class ExecuteInThread : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::clear(); }
    void TearDown() override { ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs))); }
    QObject receiver;
    LogCapture log;
};

TEST_F(ExecuteInThread, ResultReachesTheGuiThreadFromAWorker) {
    QThread* const gui = QThread::currentThread();
    std::atomic<QThread*> workThread{nullptr};
    std::optional<int> result;
    QThread* resultThread = nullptr;
    execute_in_thread(
        &receiver,
        [&] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            result = value;
            resultThread = QThread::currentThread();
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kTimeoutMs));
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workThread.load(), gui);
    EXPECT_EQ(resultThread, gui);
}

TEST_F(ExecuteInThread, FailureReachesTheHandlerInTheGuiThread) {
    std::exception_ptr failure;
    QThread* failureThread = nullptr;
    bool resultCalled = false;
    execute_in_thread(
        &receiver, []() -> int { throw ValueError("no such soil"); }, [&](int) { resultCalled = true; },
        [&](std::exception_ptr e) {
            failure = e;
            failureThread = QThread::currentThread();
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure != nullptr; }, kTimeoutMs));
    EXPECT_THROW(std::rethrow_exception(failure), ValueError);
    EXPECT_EQ(messageOf(failure), "no such soil");
    EXPECT_EQ(failureThread, QThread::currentThread());
    EXPECT_FALSE(resultCalled);
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(ExecuteInThread, ActionWithoutResultReportsItsFailure) {
    std::exception_ptr failure;
    execute_in_thread(
        &receiver, [] { throw KeyError("砂土"); }, [&](std::exception_ptr e) { failure = e; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure != nullptr; }, kTimeoutMs));
    EXPECT_THROW(std::rethrow_exception(failure), KeyError);
}

TEST_F(ExecuteInThread, ResultCallbackFailureGoesToTheHandler) {
    std::exception_ptr failure;
    execute_in_thread(
        &receiver, [] { return 1; }, [](int) { throw AssertionError("bad row"); },
        [&](std::exception_ptr e) { failure = e; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure != nullptr; }, kTimeoutMs));
    EXPECT_EQ(messageOf(failure), "bad row");
}

// Wherever a failure cannot be handed to a handler, it reaches the log.
TEST_F(ExecuteInThread, UnreceivedFailuresAreLogged) {
    execute_in_thread(&receiver, [] { throw ValueError("without handler"); });
    execute_in_thread(
        nullptr, [] { throw ValueError("without receiver"); }, [](std::exception_ptr) {});
    execute_in_thread(
        &receiver, [] { throw ValueError("handler throws"); },
        [](std::exception_ptr) { throw TypeError("in the handler"); });
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    const auto lines = LogCapture::lines();
    auto logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("ValueError: without handler"));
    EXPECT_TRUE(logged("ValueError: without receiver"));
    EXPECT_TRUE(logged("TypeError: in the handler"));
}

TEST_F(ExecuteInThread, FailureOutlivingItsReceiverIsLogged) {
    for (bool deleteWhileWorking : {true, false}) {
        LogCapture::clear();
        auto target = std::make_unique<QObject>();
        QSemaphore started, proceed;
        bool handled = false;
        execute_in_thread(
            target.get(),
            [&] {
                started.release();
                proceed.acquire();
                throw ValueError("receiver gone");
            },
            [&](std::exception_ptr) { handled = true; });
        ASSERT_TRUE(started.tryAcquire(1, kTimeoutMs));
        if (deleteWhileWorking) {
            target.reset();
            proceed.release();
            ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
        } else {
            // The delivery is already posted when the receiver goes.
            proceed.release();
            QThread::msleep(200);
            target.reset();
            ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
        }
        EXPECT_FALSE(handled);
        const auto lines = LogCapture::lines();
        ASSERT_EQ(lines.size(), 1u) << deleteWhileWorking;
        EXPECT_NE(lines[0].find("ValueError: receiver gone"), std::string::npos);
    }
}

TEST_F(ExecuteInThread, RunsOverlapAndTheCallReturnsAtOnce) {
    QSemaphore first, second;
    std::atomic<int> met{0};
    execute_in_thread(&receiver, [&] {
        first.release();
        if (second.tryAcquire(1, kTimeoutMs)) ++met;
    });
    execute_in_thread(&receiver, [&] {
        second.release();
        if (first.tryAcquire(1, kTimeoutMs)) ++met;
    });
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(2 * kTimeoutMs)));
    EXPECT_EQ(met.load(), 2);
}

TEST_F(ExecuteInThread, WaitDeliversPendingResults) {
    std::optional<std::string> result;
    execute_in_thread(
        &receiver, [] { return std::string("done"); }, [&](std::string value) { result = value; });
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    EXPECT_EQ(result, "done");
}

// Quitting the event loop waits for the runs and delivers what they left, before the
// application goes on to destroy the receivers.
TEST_F(ExecuteInThread, QuittingDeliversPendingResults) {
    std::optional<int> result;
    execute_in_thread(
        &receiver,
        [] {
            QThread::msleep(100);
            return 7;
        },
        [&](int value) { result = value; });
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    EXPECT_EQ(result, 7);
}

// What the handlers of a run saw, in order, each with the thread it ran in.
struct Seen {
    std::vector<std::string> events;
    std::vector<QThread*> threads;
    void add(std::string event) {
        events.push_back(std::move(event));
        threads.push_back(QThread::currentThread());
    }
};

RunHandlers recording(Seen& seen) {
    return RunHandlers{
        .onEnded = [&seen] { seen.add("ended"); },
        .onFailure = [&seen](std::exception_ptr e) { seen.add("failure: " + messageOf(e)); },
        .onProgress =
            [&seen](const Progress& p) {
                seen.add(p.stage + " " + p.subject + " " + std::to_string(p.step) + "/" +
                         std::to_string(p.steps));
            },
    };
}

TEST_F(ExecuteInThread, ProgressReachesTheGuiThreadInOrderBeforeTheEndAndTheFailure) {
    Seen seen;
    execute_in_thread(
        &receiver,
        [] {
            for (std::size_t i = 1; i <= 3; ++i) reportProgress({"calibration", "log(su)", i, 3});
            reportProgress({"bootstrap"});
            throw ValueError("singular");
        },
        recording(seen));
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    EXPECT_EQ(seen.events, (std::vector<std::string>{"calibration log(su) 1/3", "calibration log(su) 2/3",
                                                     "calibration log(su) 3/3", "bootstrap  0/0", "ended",
                                                     "failure: singular"}));
    for (QThread* thread : seen.threads) EXPECT_EQ(thread, QThread::currentThread());
}

// Work that checks its run's stop token, as model code does between objective evaluations; it
// gives up by itself after a while so that a test that fails does not hang.
bool workUntilStopped(std::atomic<bool>& started) {
    const std::stop_token stop = currentStopToken();
    started = true;
    for (int i = 0; i < 20000; ++i) {
        throwIfStopRequested(stop);
        QThread::msleep(1);
    }
    return false;
}

TEST_F(ExecuteInThread, ACancelledRunReportsNothingAndLaterRunsAreNotCancelled) {
    Seen seen;
    std::atomic<bool> started{false};
    bool finished = false;
    execute_in_thread(
        &receiver, [&] { finished = !workUntilStopped(started); }, recording(seen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, kTimeoutMs));
    cancelThreadedWork();

    std::optional<bool> later;
    execute_in_thread(
        &receiver, [] { return currentStopToken().stop_requested(); },
        [&](bool stopped) { later = stopped; });
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    EXPECT_EQ(seen.events, std::vector<std::string>{"ended"}) << "neither a result nor a failure";
    EXPECT_FALSE(finished);
    EXPECT_EQ(later, false) << "a run started after the request is not stopped";
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(ExecuteInThread, CancelledWithoutAStopRequestIsAFailure) {
    Seen seen;
    execute_in_thread(
        &receiver, [] { throw Cancelled(); }, recording(seen));
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    EXPECT_EQ(seen.events,
              (std::vector<std::string>{"ended", "failure: " + std::string(Cancelled().what())}));
}

// A long computation must not keep the application alive once its event loop has quit.
TEST_F(ExecuteInThread, QuittingCancelsTheRunsUnderWay) {
    Seen seen;
    std::atomic<bool> started{false};
    bool finished = false;
    execute_in_thread(
        &receiver, [&] { finished = !workUntilStopped(started); }, recording(seen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, kTimeoutMs));
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    EXPECT_EQ(seen.events, std::vector<std::string>{"ended"}) << "ended by the quit, before exec returned";
    EXPECT_FALSE(finished);
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST_F(ExecuteInThread, ReceiverMustLiveInTheCallingThread) {
    QThread other;
    QObject elsewhere;
    elsewhere.moveToThread(&other);
    EXPECT_THROW(execute_in_thread(&elsewhere, [] {}), ValueError);
}

}  // namespace
}  // namespace vorla
