// The work context of a run: the stop token and the progress observer that model code finds on
// its thread.
#include "vorla/core/work_context.h"

#include <stop_token>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorla {
namespace {

TEST(WorkContext, WithoutAContextNothingStopsAndProgressGoesNowhere) {
    const std::stop_token stop = currentStopToken();
    EXPECT_FALSE(stop.stop_possible());
    EXPECT_NO_THROW(throwIfStopRequested(stop));
    EXPECT_NO_THROW(reportProgress({"calibration", "log(su)", 1, 10}));
}

TEST(WorkContext, ScopesNestAndEndWithTheirThreadsPrevious) {
    std::stop_source outerSource, innerSource;
    std::vector<Progress> outerSeen, innerSeen;
    const WorkContext outer{outerSource.get_token(), [&](const Progress& p) { outerSeen.push_back(p); }};
    const WorkContext inner{innerSource.get_token(), [&](const Progress& p) { innerSeen.push_back(p); }};
    {
        const ScopedWorkContext a(outer);
        reportProgress({"calibration", "w", 1, 2});
        {
            const ScopedWorkContext b(inner);
            reportProgress({"bootstrap"});
            innerSource.request_stop();
            EXPECT_THROW(throwIfStopRequested(currentStopToken()), Cancelled);
        }
        EXPECT_NO_THROW(throwIfStopRequested(currentStopToken())) << "the outer run was not stopped";
        reportProgress({"calibration", "LL", 2, 2});
        // Another thread has no context of its own, whatever this one has.
        std::thread([] { EXPECT_FALSE(currentStopToken().stop_possible()); }).join();
    }
    EXPECT_FALSE(currentStopToken().stop_possible());
    EXPECT_EQ(outerSeen, (std::vector<Progress>{{"calibration", "w", 1, 2}, {"calibration", "LL", 2, 2}}));
    EXPECT_EQ(innerSeen, (std::vector<Progress>{{"bootstrap", "", 0, 0}}));
}

}  // namespace
}  // namespace vorla
