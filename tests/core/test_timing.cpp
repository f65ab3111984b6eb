#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "../support/comma_locale.h"
#include "vorla/core/timing.h"

namespace vorla {
namespace {

TEST(Timing, PassesResultsAndErrorsThroughAndHitsRunNoBody) {
    // Read once per process, on the first timed call: this binary holds the timing tests only.
    ::setenv("VORLA_TIMING", "1", 1);
    MemoCache<int> cache;
    int runs = 0;
    auto call = [&] {
        return timedMemo("Model.method", cache, hashkey(1), [&] {
            ++runs;
            return 42;
        });
    };
    ::testing::internal::CaptureStderr();
    auto a = call();
    auto b = call();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Model.method: miss, "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Model.method: hit, "), std::string::npos) << printed;
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(timing("Model.fails", [](TimingNote&) -> int { throw std::logic_error("x"); }), std::logic_error);
}

TEST(Timing, DurationKeepsAFullStopUnderACommaLocale) {
    ::setenv("VORLA_TIMING", "1", 1);
    const testing::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.reason();
    ::testing::internal::CaptureStderr();
    (void)timing("Model.timed", [](TimingNote&) { return 1; });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, ::testing::MatchesRegex("\\[timing\\] Model\\.timed: call, [0-9]+\\.[0-9]{3} ms\n"));
}

}  // namespace
}  // namespace vorla
