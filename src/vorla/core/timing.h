#pragma once
// `timing` wraps a cached model method outermost: it receives every call, hits too,
// passes the result and any exception through unchanged, and, when the environment
// variable VORLA_TIMING is set (to anything but "0" or ""), prints one line per call to
// standard error: the method, whether the memo cache hit, missed or shared another thread's
// computation, and the duration.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "vorla/core/memo.h"

namespace vorla {

/// What the wrapped call reports back to `timing`.
struct TimingNote {
    std::optional<CacheOutcome> outcome;
};

bool timingEnabled();
void reportTiming(std::string_view method, const TimingNote& note, std::chrono::nanoseconds elapsed,
                  bool failed);

/// Calls `body(note)` and reports it. `body` may fill `note.outcome`.
template <class Body>
decltype(auto) timing(std::string_view method, Body&& body) {
    if (!timingEnabled()) {
        TimingNote ignored;
        return body(ignored);
    }
    TimingNote note;
    const auto start = std::chrono::steady_clock::now();
    try {
        decltype(auto) result = body(note);
        reportTiming(method, note, std::chrono::steady_clock::now() - start, false);
        return result;
    } catch (...) {
        reportTiming(method, note, std::chrono::steady_clock::now() - start, true);
        throw;
    }
}

/// The usual pairing: `timing` outermost around a memoised body.
template <class R, class Body>
std::shared_ptr<const R> timedMemo(std::string_view method, MemoCache<R>& cache, const Key128& key,
                                   Body&& body) {
    return timing(method, [&](TimingNote& note) {
        CacheOutcome outcome{};
        auto result = memoize(cache, key, std::forward<Body>(body), &outcome);
        note.outcome = outcome;
        return result;
    });
}

}  // namespace vorla
