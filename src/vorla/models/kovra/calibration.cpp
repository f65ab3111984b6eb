#include "vorla/models/kovra/calibration.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "vorla/config.h"
#include "vorla/core/errors.h"
#include "vorla/core/work_context.h"
#include "vorla/models/kovra/calibration_text.h"
#include "vorla/models/kovra/stages.h"
#include "vorla/stats/percentile.h"

namespace vorla::models::kovra_detail {

namespace {

constexpr double kStart = 0.43;
constexpr double kLowerBound = 0.01;
constexpr double kUpperBound = 1.0;
constexpr double kAcceptanceLimit = 1.0;

using optimize::OptimizerResult;
using optimize::Options;

// The outcome of one column, and the texts it wants printed (empty when verbose was off).
struct ColumnOutcome {
    std::shared_ptr<const OptimizerResult> result;
    double statistic = 0;
    double pvalue = 0;
    std::optional<std::string> line;
};

using BlockSink = std::function<void(std::optional<std::string>)>;

// One print: the text and a line break, never split by another calibration's print.
void print(const std::string& text) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << text << '\n' << std::flush;
}

// A whole number beyond a 64-bit integer saturates: no run comes near such a limit.
std::int64_t wholeNumber(const std::string& name, const Value& value) {
    if (!optimize::isOfKind(value, optimize::OptionKind::WholeNumber))
        throw TypeError(name + " must be an integer, got " + pythonText(value));
    return optimize::saturatedWhole(value);
}

// The optimizer's construction arguments. The keyword options that the optimizer contract takes
// as named parameters (maxiter, maxfun, callback) go to those; the fixed ones cannot be given
// twice, as in a call with a repeated keyword.
// The objective checks the run's stop token before each evaluation, so that every optimizer,
// heuristic or not, stops within one evaluation of a stop request.
optimize::OptimizerArguments optimizerArguments(const Johnson& johnson, std::vector<double> column,
                                                const Options& kwargs, const std::stop_token& stop) {
    optimize::OptimizerArguments a;
    a.objective_function = [johnson, stop](std::span<const double> x, const optimize::ObjectiveArgs& args) {
        throwIfStopRequested(stop);
        return johnson(x, args);
    };
    a.x0 = {kStart};
    a.bounds = optimize::Bounds{{kLowerBound, kUpperBound}};
    a.args = {std::move(column)};
    for (const auto& [name, value] : kwargs) {
        if (name == "objective_function" || name == "x0" || name == "bounds" || name == "args") {
            throw TypeError("got multiple values for keyword argument '" + name + "'");
        }
        if (name == "maxiter") {
            a.maxiter = wholeNumber(name, value);
        } else if (name == "maxfun") {
            a.maxfun = wholeNumber(name, value);
        } else if (name == "callback") {
            // Options are data: the only callback they can name is none.
            if (!value.is_null())
                throw TypeError("callback must be callable or None, got " + pythonText(value));
        } else {
            a.options.insert_or_assign(name, value);
        }
    }
    return a;
}

// Steps of one column: look-up, construction, start check, block, optimization, statistics.
ColumnOutcome calibrateColumn(const std::string& col, std::span<const double> column, const Johnson& johnson,
                              const std::string& method, const Options& kwargs, const BlockSink& block,
                              const std::stop_token& stop) {
    throwIfStopRequested(stop);
    const optimize::OptimizerClass* cls = optimize::registry().at(method);
    const std::vector<double> sorted = stats::sortedWithoutNaN(column);
    const std::unique_ptr<optimize::OptimizerBase> optimizer =
        (*cls)(optimizerArguments(johnson, sorted, kwargs, stop));

    const std::vector<double> x0{kStart};
    const double f0 = johnson(x0, std::span<const double>(sorted));
    if (!(f0 < kAcceptanceLimit))
        throw AssertionError(startCheckFailure(col, sorted, kStart, johnson.tolerance));
    std::string text = calibrationBlock(col, method, f0, optimizer->options);
    block(config::verbose() ? std::optional<std::string>(std::move(text)) : std::nullopt);

    const auto start = std::chrono::steady_clock::now();
    ColumnOutcome out;
    out.result = optimizer->optimize();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (out.result->x.empty()) throw IndexError("list index out of range");
    out.statistic = johnson.kstest_statistic(out.result->x, sorted);
    out.pvalue = johnson.kstest_pvalue(out.result->x, sorted);
    if (config::verbose()) {
        out.line = resultLine(col, out.result->x.front(), out.result->y, out.statistic, out.pvalue, seconds);
    }
    return out;
}

// Progress is counted in column order, which is also the order of the printed texts.
void reportColumn(const std::string& col, std::size_t index, std::size_t count) {
    reportProgress({std::string(kCalibrationStage), col, index + 1, count});
}

void store(KOVRAOptimization& into, const std::string& col, ColumnOutcome&& outcome) {
    into.results.insert_or_assign(col, std::move(outcome.result));
    into.statistics.insert_or_assign(col, outcome.statistic);
    into.pvalues.insert_or_assign(col, outcome.pvalue);
}

KOVRAOptimization calibrateInOrder(const DataFrame& df, const Johnson& johnson, const std::string& method,
                                   const Options& kwargs) {
    KOVRAOptimization out;
    const auto printBlock = [](std::optional<std::string> text) {
        if (text) print(*text);
    };
    const std::stop_token stop = currentStopToken();
    const std::vector<std::string> columns = df.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& col = columns[i];
        reportColumn(col, i, columns.size());
        ColumnOutcome outcome =
            calibrateColumn(col, df.column(col), johnson, method, kwargs, printBlock, stop);
        if (outcome.line) print(*outcome.line);
        store(out, col, std::move(outcome));
    }
    return out;
}

// Columns are computed by worker threads in any order; the calling thread prints what they
// report in column order and stops at the first column that failed.
class ParallelCalibration {
public:
    ParallelCalibration(const DataFrame& df, const Johnson& johnson, const std::string& method,
                        const Options& kwargs)
        : df_(df),
          johnson_(johnson),
          method_(method),
          kwargs_(kwargs),
          names_(df.columns()),
          states_(names_.size()),
          stop_(currentStopToken()) {}

    KOVRAOptimization run(unsigned threads) {
        std::fegetenv(&environment_);  // the workers compute with the caller's setting
        std::exception_ptr failure;
        KOVRAOptimization out;
        {
            std::vector<std::jthread> workers;
            for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
            failure = printInOrder(out);
            done_ = true;
        }  // joins the workers
        if (failure) std::rethrow_exception(failure);
        return out;
    }

private:
    struct State {
        bool blockReady = false;
        std::optional<std::string> block;
        bool finished = false;
        std::exception_ptr error;
        ColumnOutcome outcome;
    };

    void work() {
        std::fesetenv(&environment_);
        while (!done_) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= names_.size()) break;
            const auto onBlock = [this, i](std::optional<std::string> text) {
                std::lock_guard lock(mutex_);
                states_[i].block = std::move(text);
                states_[i].blockReady = true;
                changed_.notify_all();
            };
            ColumnOutcome outcome;
            std::exception_ptr error;
            try {
                outcome =
                    calibrateColumn(names_[i], df_.column(i), johnson_, method_, kwargs_, onBlock, stop_);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            states_[i].outcome = std::move(outcome);
            states_[i].error = error;
            states_[i].finished = true;
            changed_.notify_all();
        }
    }

    // Prints each column's block, then its line, in column order; returns the first failure.
    std::exception_ptr printInOrder(KOVRAOptimization& out) {
        for (std::size_t i = 0; i < states_.size(); ++i) {
            reportColumn(names_[i], i, names_.size());
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return states_[i].blockReady || states_[i].finished; });
            if (states_[i].block) print(*states_[i].block);
            changed_.wait(lock, [&] { return states_[i].finished; });
            if (states_[i].error) return states_[i].error;
            if (states_[i].outcome.line) print(*states_[i].outcome.line);
            store(out, names_[i], std::move(states_[i].outcome));
        }
        return nullptr;
    }

    const DataFrame& df_;
    const Johnson& johnson_;
    const std::string& method_;
    const Options& kwargs_;
    const std::vector<std::string> names_;
    std::vector<State> states_;
    // The workers are no thread of a run: they get the calling thread's stop token.
    const std::stop_token stop_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> done_{false};
    std::fenv_t environment_{};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace

KOVRAOptimization calibrate(const DataFrame& df, const Johnson& johnson, const std::string& method,
                            const Options& kwargs, unsigned threads) {
    const FloatingPointQuiet quiet;
    const std::size_t columns = df.cols();
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(threads ? threads : usableCores(), columns));
    if (workers <= 1) return calibrateInOrder(df, johnson, method, kwargs);
    return ParallelCalibration(df, johnson, method, kwargs).run(workers);
}

FloatingPointQuiet::FloatingPointQuiet() {
    std::fegetenv(&saved_);
#if defined(__GLIBC__)
    fedisableexcept(FE_DIVBYZERO | FE_INVALID);
#endif
}

FloatingPointQuiet::~FloatingPointQuiet() {
    std::fesetenv(&saved_);
}

unsigned usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vorla::models::kovra_detail
