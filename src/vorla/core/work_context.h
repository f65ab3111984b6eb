#pragma once
// What a long computation needs to know about the run it belongs to: whether the run has been
// asked to stop, and where its progress goes. A runner (the worker of a threaded tab action)
// installs a WorkContext on its thread for the run's lifetime; model code deep below asks the
// calling thread's context, so the model's signatures and memo keys stay as they are.
//
// Model code checks the stop token at points where stopping loses nothing but the work itself
// (between objective evaluations, between bootstrap chunks) and throws Cancelled there. A
// cancelled computation stores nothing (it leaves like any exception) and the runner reports
// nothing for it. Threads that model code starts for itself have no context of their own: it
// hands them the token it took from its calling thread.

#include <cstddef>
#include <exception>
#include <functional>
#include <stop_token>
#include <string>

namespace vorla {

/// Thrown where a computation stops because its run was asked to stop. Deliberately no
/// vorla::Error: no handler of model or user errors takes it for a failure. The runner that
/// asked for the stop takes it as "cancelled" and reports nothing.
class Cancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "the computation was cancelled"; }
};

/// One step of a long computation: a stage name that stays the same in every language (the
/// model names its stages; a user interface translates them), what the step works on (may be
/// empty), and its place: step `step` of `steps`, counted from 1 (both 0 when not counted).
struct Progress {
    std::string stage;
    std::string subject;
    std::size_t step = 0;
    std::size_t steps = 0;

    friend bool operator==(const Progress&, const Progress&) = default;
};

/// Receives a run's progress, on the thread that reports it.
using ProgressObserver = std::function<void(const Progress&)>;

/// What a run carries into the code it calls.
struct WorkContext {
    std::stop_token stop;       ///< asked to stop: the computation throws Cancelled
    ProgressObserver progress;  ///< may be empty
};

/// Makes `context` the calling thread's work context while it lives; the one before comes
/// back afterwards. `context` must outlive it.
class ScopedWorkContext {
public:
    explicit ScopedWorkContext(const WorkContext& context);
    ~ScopedWorkContext();
    ScopedWorkContext(const ScopedWorkContext&) = delete;
    ScopedWorkContext& operator=(const ScopedWorkContext&) = delete;

private:
    const WorkContext* previous_;
};

/// The calling thread's stop token; one that can never be stopped when no context is set.
std::stop_token currentStopToken();

/// Throws Cancelled when `stop` has been asked to stop.
inline void throwIfStopRequested(const std::stop_token& stop) {
    if (stop.stop_requested()) throw Cancelled();
}

/// Passes `progress` to the calling thread's observer; nothing when there is none.
void reportProgress(const Progress& progress);

}  // namespace vorla
