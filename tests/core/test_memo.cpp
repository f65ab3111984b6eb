#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <latch>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "vorla/core/memo.h"
#include "vorla/core/work_context.h"

namespace vorla {
namespace {

using namespace std::chrono_literals;

TEST(LRUCache, The129thKeyEvictsTheLeastRecentlyUsed) {
    LRUCache<int, int> cache(128);
    for (int k = 0; k < 128; ++k) cache.put(k, k * 10);
    ASSERT_TRUE(cache.get(0));  // 0 is now the most recently used; 1 the least
    cache.put(128, 1280);
    EXPECT_EQ(cache.size(), 128u);
    EXPECT_TRUE(cache.contains(0));
    EXPECT_FALSE(cache.contains(1));
    EXPECT_TRUE(cache.contains(2));
    EXPECT_EQ(*cache.get(128), 1280);
}

TEST(Memoize, HitReturnsTheStoredObjectAndRunsNoBody) {
    MemoCache<std::string> cache;
    int runs = 0;
    auto body = [&] {
        ++runs;
        return std::string("result");
    };
    CacheOutcome first{}, second{};
    auto a = memoize(cache, hashkey("k"), body, &first);
    auto b = memoize(cache, hashkey("k"), body, &second);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first, CacheOutcome::Miss);
    EXPECT_EQ(second, CacheOutcome::Hit);
}

TEST(Memoize, FailingBodyStoresNothing) {
    MemoCache<int> cache;
    EXPECT_THROW(memoize(cache, hashkey(1), []() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(*memoize(cache, hashkey(1), [] { return 5; }), 5);
}

TEST(Memoize, ThreadsSharingOneCacheAgreeOnEveryEntry) {
    // Two threads hammer overlapping keys of a cache smaller than the key set, so
    // lookups, stores and evictions interleave; run under ThreadSanitizer too.
    MemoCache<int> cache(64);
    std::atomic<int> runs{0};
    constexpr int kKeys = 100;
    constexpr int kRounds = 2000;
    auto work = [&](int t) {
        for (int i = 0; i < kRounds; ++i) {
            const int k = (i * 7 + t) % kKeys;
            auto r = memoize(cache, hashkey(k), [&] {
                ++runs;
                return k;
            });
            EXPECT_EQ(*r, k);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(cache.size(), 64u);
    EXPECT_GE(runs.load(), kKeys);
}

// Concurrent callers of one key. The first caller's body is held at a gate until the second
// caller is seen waiting (MemoCache::waiting), so every test below meets the overlap it is about.
class MemoInFlight : public ::testing::Test {
protected:
    const Key128 key = hashkey("shared");
    MemoCache<std::string> cache;
    std::latch gate{1};
    std::atomic<int> runs{0};

    // A caller on a thread of its own: what it got back.
    struct Caller {
        std::shared_ptr<const std::string> result;
        CacheOutcome outcome{};
        std::exception_ptr error;
        std::jthread thread;
    };
    Caller first, second, third;

    // A failed assertion must not leave a caller held at the gate: the callers join after this.
    ~MemoInFlight() override { open(); }
    void open() {
        if (!opened.exchange(true)) gate.count_down();
    }
    std::atomic<bool> opened{false};

    // Starts `caller` with `body` under `context`.
    void start(Caller& caller, std::function<std::string()> body, WorkContext context = {}) {
        caller.thread = std::jthread([this, &caller, body = std::move(body), context = std::move(context)] {
            const ScopedWorkContext scope(context);
            try {
                caller.result = memoize(cache, key, body, &caller.outcome);
            } catch (...) {
                caller.error = std::current_exception();
            }
        });
    }
    // A body that waits at the gate, then returns `text`.
    std::function<std::string()> heldBody(std::string text) {
        return [this, text] {
            ++runs;
            gate.wait();
            return text;
        };
    }
    std::function<std::string()> countedBody(std::string text) {
        return [this, text] {
            ++runs;
            return text;
        };
    }
    void waitForRuns(int n) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (runs != n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(runs, n);
    }
    void waitForWaiters(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (cache.waiting(key) != n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(cache.waiting(key), n);
    }
};

TEST_F(MemoInFlight, ASecondCallerWaitsForTheComputationAndGetsItsObject) {
    start(first, heldBody("computed"));
    ASSERT_NO_FATAL_FAILURE(waitForRuns(1));
    start(second, countedBody("computed again"));
    ASSERT_NO_FATAL_FAILURE(waitForWaiters(1));
    open();
    first.thread.join();
    second.thread.join();

    ASSERT_TRUE(first.result && second.result);
    EXPECT_EQ(first.result.get(), second.result.get()) << "the very object, not a copy";
    EXPECT_EQ(*second.result, "computed");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first.outcome, CacheOutcome::Miss);
    EXPECT_EQ(second.outcome, CacheOutcome::Shared);
    CacheOutcome later{};
    EXPECT_EQ(memoize(cache, key, countedBody("x"), &later).get(), first.result.get());
    EXPECT_EQ(later, CacheOutcome::Hit);
}

TEST_F(MemoInFlight, WaitersOfAFailedComputationGetItsErrorAndNothingIsStored) {
    start(first, [this]() -> std::string {
        ++runs;
        gate.wait();
        throw ValueError("the calibration failed");
    });
    ASSERT_NO_FATAL_FAILURE(waitForRuns(1));
    start(second, countedBody("second"));
    start(third, countedBody("third"));
    ASSERT_NO_FATAL_FAILURE(waitForWaiters(2));
    open();
    first.thread.join();
    second.thread.join();
    third.thread.join();

    ASSERT_TRUE(first.error);
    EXPECT_EQ(second.error, first.error) << "the same exception object";
    EXPECT_EQ(third.error, first.error);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(*memoize(cache, key, countedBody("after")), "after") << "a later call computes anew";
    EXPECT_EQ(runs, 2);
}

TEST_F(MemoInFlight, AWaiterOfACancelledComputationComputesItself) {
    std::stop_source firstRun;
    start(
        first,
        [this] {
            ++runs;
            gate.wait();
            throwIfStopRequested(currentStopToken());
            return std::string("first");
        },
        WorkContext{firstRun.get_token(), {}});
    ASSERT_NO_FATAL_FAILURE(waitForRuns(1));
    start(second, countedBody("second"));
    ASSERT_NO_FATAL_FAILURE(waitForWaiters(1));
    firstRun.request_stop();
    open();
    first.thread.join();
    second.thread.join();

    ASSERT_TRUE(first.error);
    EXPECT_THROW(std::rethrow_exception(first.error), Cancelled);
    EXPECT_FALSE(second.error) << "the stop was the first run's, not the second's";
    ASSERT_TRUE(second.result);
    EXPECT_EQ(*second.result, "second");
    EXPECT_EQ(second.outcome, CacheOutcome::Miss);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(*cache.lookup(key), "second");
}

TEST_F(MemoInFlight, AWaiterWhoseRunIsStoppedStopsWaitingAndTheComputationGoesOn) {
    std::stop_source secondRun;
    start(first, heldBody("first"));
    ASSERT_NO_FATAL_FAILURE(waitForRuns(1));
    start(second, countedBody("second"), WorkContext{secondRun.get_token(), {}});
    ASSERT_NO_FATAL_FAILURE(waitForWaiters(1));
    secondRun.request_stop();
    second.thread.join();  // returns while the first is still held at the gate
    ASSERT_TRUE(second.error);
    EXPECT_THROW(std::rethrow_exception(second.error), Cancelled);
    EXPECT_EQ(cache.size(), 0u);

    open();
    first.thread.join();
    ASSERT_TRUE(first.result);
    EXPECT_EQ(*cache.lookup(key), "first");
    EXPECT_EQ(runs, 1);
}

TEST(Memoize, ABodyAskingForItsOwnKeyFails) {
    MemoCache<int> cache;
    const Key128 key = hashkey("self");
    EXPECT_THROW(memoize(cache, key, [&] { return *memoize(cache, key, [] { return 1; }) + 1; }),
                 RuntimeError);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(*memoize(cache, key, [] { return 3; }), 3) << "the failed computation left nothing behind";
}

TEST(Memoize, ManyThreadsComputeEveryKeyOnce) {
    // Eight threads ask for twelve slow keys in different orders: with one computation per key
    // under way, each body runs once however the threads meet. Run under ThreadSanitizer too.
    MemoCache<int> cache;
    constexpr int kKeys = 12;
    std::vector<std::atomic<int>> runs(kKeys);
    std::vector<std::vector<const int*>> seen(8, std::vector<const int*>(kKeys));
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kKeys; ++i) {
                    const int k = (i * (t % 2 ? 5 : 7) + t) % kKeys;
                    seen[t][k] = memoize(cache, hashkey(k), [&, k] {
                                     ++runs[k];
                                     std::this_thread::sleep_for(2ms);
                                     return k;
                                 }).get();
                }
            });
        }
    }
    for (int k = 0; k < kKeys; ++k) {
        EXPECT_EQ(runs[k], 1) << "key " << k;
        for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << "key " << k << ", thread " << t;
    }
}

}  // namespace
}  // namespace vorla
