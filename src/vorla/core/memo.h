#pragma once
// Memoised methods. Each cached method of a class owns one MemoCache, a class-level
// member shared by all instances: receivers of equal content share its entries because
// the key is `hashkey` of the receiver and the arguments.
//
// Lookup and store are serialised by the cache's mutex, so worker threads and the GUI
// thread may share a cache; the method body runs unlocked. A hit returns the stored
// object itself; a failing body stores nothing.
//
// One computation per key at a time: a caller that misses a key another thread is computing
// waits for that computation and gets its object, so two predictions that need the same
// calibration run it once. When the computation fails, its waiters get the same error: the
// body is a function of the key alone, so computing again would fail the same way after the
// same time. Only a cancelled computation is not shared: the stop was asked for by its own
// run, not by the key, so a waiter that is not cancelled itself takes the computation over.
// A waiter whose own run is asked to stop stops waiting and throws Cancelled.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/core/hashkey.h"
#include "vorla/core/lru_cache.h"
#include "vorla/core/work_context.h"

namespace vorla {

/// How a memoised call was answered: from the cache, by running the body, or by waiting for
/// another thread that was running it.
enum class CacheOutcome { Hit, Miss, Shared };

/// The number of entries of every memo cache.
inline constexpr std::size_t kMemoCacheSize = 128;

template <class R>
class MemoCache {
public:
    using Result = std::shared_ptr<const R>;

    explicit MemoCache(std::size_t capacity = kMemoCacheSize) : lru_(capacity) {}
    MemoCache(const MemoCache&) = delete;
    MemoCache& operator=(const MemoCache&) = delete;

    /// The stored result, or null on a miss. A hit counts as a use.
    Result lookup(const Key128& key) {
        std::lock_guard lock(mutex_);
        auto hit = lru_.get(key);
        return hit ? *hit : Result{};
    }

    /// Stores `result` unless the key is stored already; returns the stored one.
    Result store(const Key128& key, Result result) {
        std::lock_guard lock(mutex_);
        return storeLocked(key, std::move(result));
    }

    /// The result under `key`: the stored one; else, while another thread computes the key, that
    /// computation's once it ends (its error, if it fails); else `compute()`'s (a Result),
    /// stored. Errors of `compute` pass through and store nothing. Cancelled when the calling
    /// thread's run is asked to stop while it waits. A body that asks for its own key again
    /// would wait for itself: vorla::RuntimeError instead.
    template <class Compute>
    Result obtain(const Key128& key, Compute&& compute, CacheOutcome* outcome = nullptr) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (auto hit = lru_.get(key)) {
                if (outcome) *outcome = CacheOutcome::Hit;
                return *hit;
            }
            const auto found = running_.find(key);
            if (found == running_.end()) break;
            const std::shared_ptr<Computation> running = found->second;
            if (running->owner == std::this_thread::get_id())
                throw RuntimeError("a memoised computation asked for its own result");
            ++running->waiters;
            const bool ended = finished_.wait(lock, currentStopToken(), [&] { return running->ended; });
            --running->waiters;
            if (!ended) throw Cancelled();
            if (running->result) {
                if (outcome) *outcome = CacheOutcome::Shared;
                return running->result;
            }
            if (running->error) std::rethrow_exception(running->error);
            // Cancelled: look again; another waiter may have taken it over already.
        }
        if (outcome) *outcome = CacheOutcome::Miss;
        const auto running = std::make_shared<Computation>();
        running_.emplace(key, running);
        lock.unlock();
        Result result;
        try {
            result = compute();
        } catch (const Cancelled&) {
            end(key, *running, nullptr, nullptr);
            throw;
        } catch (...) {
            end(key, *running, nullptr, std::current_exception());
            throw;
        }
        return end(key, *running, std::move(result), nullptr);
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return lru_.size();
    }
    bool contains(const Key128& key) const {
        std::lock_guard lock(mutex_);
        return lru_.contains(key);
    }
    /// How many callers wait for the computation of `key` under way; 0 when none is under way.
    std::size_t waiting(const Key128& key) const {
        std::lock_guard lock(mutex_);
        const auto found = running_.find(key);
        return found == running_.end() ? 0 : found->second->waiters;
    }
    /// Drops every stored entry; computations under way still store theirs when they end.
    void clear() {
        std::lock_guard lock(mutex_);
        lru_.clear();
    }

private:
    // A key being computed: by whom, and how it ended (a result, an error, or neither when it
    // was cancelled).
    struct Computation {
        std::thread::id owner = std::this_thread::get_id();
        bool ended = false;
        std::size_t waiters = 0;
        Result result;
        std::exception_ptr error;
    };

    Result storeLocked(const Key128& key, Result result) {
        if (auto existing = lru_.get(key)) return *existing;
        lru_.put(key, result);
        return result;
    }

    Result end(const Key128& key, Computation& running, Result result, std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (result) result = storeLocked(key, std::move(result));
            running.result = result;
            running.error = std::move(error);
            running.ended = true;
            running_.erase(key);
        }
        finished_.notify_all();
        return result;
    }

    mutable std::mutex mutex_;
    std::condition_variable_any finished_;
    LRUCache<Key128, Result, Key128Hash> lru_;
    std::unordered_map<Key128, std::shared_ptr<Computation>, Key128Hash> running_;
};

/// Returns the cached result under `key`, or runs `body` (returning R or shared_ptr<const R>)
/// and stores its result; one computation per key at a time (see MemoCache::obtain).
/// Exceptions of `body` pass through and store nothing.
template <class R, class Body>
std::shared_ptr<const R> memoize(MemoCache<R>& cache, const Key128& key, Body&& body,
                                 CacheOutcome* outcome = nullptr) {
    return cache.obtain(
        key,
        [&]() -> std::shared_ptr<const R> {
            using Returned = std::decay_t<decltype(body())>;
            if constexpr (std::is_convertible_v<Returned, std::shared_ptr<const R>>) {
                return std::shared_ptr<const R>(body());
            } else {
                return std::make_shared<const R>(body());
            }
        },
        outcome);
}

}  // namespace vorla
