// The distribution model's long work seen from the run that calls it: the steps it reports, one
// calibration shared by concurrent predictions, and stopping when the run is asked to stop.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kovra_test_support.h"
#include "vorla/core/work_context.h"
#include "vorla/models/kovra.h"
#include "vorla/models/optimize/register_optimizers.h"

namespace vorla::models {
namespace {

using namespace std::chrono_literals;
using testing::generatedRecord;
using testing::logRecord;

// The reports of one run, safe to read from the test's thread.
class Reports {
public:
    void add(const Progress& p) {
        std::lock_guard lock(mutex_);
        seen_.push_back(p);
    }
    std::vector<Progress> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Progress> seen_;
};

class KOVRAProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerOptimizers(); }
};

TEST_F(KOVRAProgress, DistReportsEveryVariableInColumnOrderThenTheBootstrap) {
    const KOVRA model(generatedRecord({{"a", "log(a)"}, {"b", "b"}, {"c", "1/c"}}, 200, 0.0, 31));
    Reports reports;
    const WorkContext context{{}, [&](const Progress& p) { reports.add(p); }};
    const ScopedWorkContext scope(context);
    model.dist();
    EXPECT_EQ(reports.seen(), (std::vector<Progress>{{std::string(kCalibrationStage), "log(a)", 1, 3},
                                                     {std::string(kCalibrationStage), "b", 2, 3},
                                                     {std::string(kCalibrationStage), "1/c", 3, 3},
                                                     {std::string(kBootstrapStage), "", 0, 0}}));
    const std::size_t before = reports.seen().size();
    model.predict({{"a", 3.0}});
    EXPECT_EQ(reports.seen().size(), before) << "a fitted model reports nothing";
}

TEST_F(KOVRAProgress, ConcurrentPredictionsShareOneCalibration) {
    const KOVRA model(logRecord(300, 0.0, 32));
    Reports first, second;
    std::shared_ptr<const KOVRAPrediction> a, b;
    std::jthread other;
    {
        // The first run, once calibrating, starts a second prediction (other inputs, so another
        // predict key) and lets it reach the fitted model while the calibration is under way.
        const WorkContext context{
            {}, [&](const Progress& p) {
                first.add(p);
                if (other.joinable()) return;
                other = std::jthread([&] {
                    const WorkContext mine{{}, [&](const Progress& q) { second.add(q); }};
                    const ScopedWorkContext scope(mine);
                    b = model.predict({{"b", 2.0}});
                });
                std::this_thread::sleep_for(200ms);
            }};
        const ScopedWorkContext scope(context);
        a = model.predict({{"a", 3.0}});
    }
    other.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(first.seen().size(), 4u) << "three calibrations and the bootstrap, once";
    EXPECT_TRUE(second.seen().empty()) << "the second prediction calibrated nothing itself";
    EXPECT_TRUE(a->at("c")->unconditioning == b->at("c")->unconditioning);
}

// Runs `work` on a thread of its own whose run is asked to stop `delay` after the first report
// that `when` accepts; returns how it ended. A computation that never stops fails the test after
// a while instead of hanging it (its thread is left to the end of the process).
std::exception_ptr stoppedWhen(std::function<void()> work, std::function<bool(const Progress&)> when,
                               std::chrono::milliseconds delay = 0ms) {
    auto source = std::make_shared<std::stop_source>();
    auto ended = std::make_shared<std::promise<std::exception_ptr>>();
    std::future<std::exception_ptr> outcome = ended->get_future();
    std::thread([source, ended, delay, work = std::move(work), when = std::move(when)] {
        bool asked = false;
        const WorkContext context{source->get_token(), [&](const Progress& p) {
                                      if (asked || !when(p)) return;
                                      asked = true;
                                      if (delay == 0ms) {
                                          source->request_stop();
                                          return;
                                      }
                                      std::thread([source, delay] {
                                          std::this_thread::sleep_for(delay);
                                          source->request_stop();
                                      }).detach();
                                  }};
        const ScopedWorkContext scope(context);
        try {
            work();
            ended->set_value(nullptr);
        } catch (...) {
            ended->set_value(std::current_exception());
        }
    }).detach();
    if (outcome.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the computation did not stop";
        return nullptr;
    }
    return outcome.get();
}

bool isCancelled(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Each heuristic, set to search for minutes, is stopped a moment after the calibration began:
// the objective refuses the next evaluation and the optimizer lets that through, on one worker
// and on several.
TEST_F(KOVRAProgress, EveryHeuristicStopsBetweenObjectiveEvaluations) {
    const DataFrame df = logRecord(2000, 0.0, 33)->database.df_kovra();
    const Johnson johnson;
    for (const char* method : {"SKO-DE", "SKO-GA", "SKO-PSO", "SKO-SA", "SKO-AFSA"}) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(std::string(method) + ", threads " + std::to_string(threads));
            const std::exception_ptr error = stoppedWhen(
                [&] {
                    kovra_detail::calibrate(df, johnson, method, {{"maxiter", 10000000}}, threads);
                },
                [](const Progress&) { return true; }, 30ms);
            EXPECT_TRUE(isCancelled(error));
        }
    }
}

// A stop during the bootstrap (asked for as it begins: at its first chunk) ends dist with
// Cancelled and stores neither the correlation nor the fitted model; the calibration before it
// had ended and stays stored. A later dist computes them.
TEST_F(KOVRAProgress, AStoppedDistStoresNothingOfWhatItStopped) {
    const KOVRA model(logRecord(300, 0.0, 34));
    KOVRACaches& caches = KOVRA::caches();
    const std::size_t optimized = caches.optimize.size(), fitted = caches.fit.size(),
                      correlated = caches.corr_bootstrap.size(), dists = caches.dist.size();
    const std::exception_ptr error =
        stoppedWhen([&] { model.dist(); }, [](const Progress& p) { return p.stage == kBootstrapStage; });
    EXPECT_TRUE(isCancelled(error));
    EXPECT_EQ(caches.optimize.size(), optimized + 1);
    EXPECT_EQ(caches.fit.size(), fitted + 1);
    EXPECT_EQ(caches.corr_bootstrap.size(), correlated);
    EXPECT_EQ(caches.dist.size(), dists);

    const auto fit = model.fit();
    const auto dist = model.dist();
    EXPECT_EQ(caches.dist.size(), dists + 1);
    EXPECT_EQ(dist->corr.size(), 3u);
    EXPECT_EQ(model.fit().get(), fit.get()) << "the calibration stored before the stop serves";
}

}  // namespace
}  // namespace vorla::models
