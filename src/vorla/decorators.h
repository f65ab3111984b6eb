#pragma once
// Running a tab action on a worker thread: `execute_in_thread`. (The other decorator of
// the system, `timing`, wraps the cached model methods; it is in vorla/core/timing.h.)
//
// The work runs on a thread of a pool of its own and the call returns at once. What the
// work produces leaves it through Qt's queued signals, or through the callbacks given
// here, which run in the thread of the receiver (the GUI thread) after the work has
// ended. A failure of the work is never lost: it reaches the failure handler in the GUI
// thread, or, when there is none or the receiver is gone, Qt's log (qCritical).
//
// Each run carries a work context (vorla/core/work_context.h) into the code it calls: a stop
// token, which cancelThreadedWork() (and the application's end) asks to stop, and a progress
// observer whose reports reach the receiver's thread. A run that stops with vorla::Cancelled
// after its stop was asked for was cancelled: it reports nothing, neither result nor failure.

#include <chrono>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "vorla/core/work_context.h"

class QObject;

namespace vorla {

/// Receives the failure of a run, in the receiver's thread: the exception the work threw.
using FailureHandler = std::function<void(std::exception_ptr)>;
/// Receives a run's progress (vorla::reportProgress on the worker), in the receiver's thread.
using ProgressHandler = std::function<void(const Progress&)>;

/// What a run hands back to its receiver. Each is called in the receiver's thread, and none once
/// the receiver is gone.
struct RunHandlers {
    /// The run has ended, whether it succeeded, failed or was cancelled; called before the
    /// failure handler, so that a handler that waits for the user finds the run over.
    std::function<void()> onEnded;
    /// The work failed (a cancelled run does not); see execute_in_thread.
    FailureHandler onFailure;
    /// Each progress report of the work, in order, before onEnded.
    ProgressHandler onProgress;
};

/// Writes a failure that no handler received to Qt's log with qCritical: the error kind
/// (the kindName of a vorla::Error) and its message. Safe from any thread.
void reportUnhandledFailure(std::exception_ptr error) noexcept;

namespace detail {
void startRun(QObject* receiver, std::function<void()> work, std::function<void()> onSuccess,
              RunHandlers handlers);
}  // namespace detail

/// Runs `work` on a worker thread and returns at once; several runs may overlap.
///
/// `receiver` must live in the calling thread (the GUI thread); it may be null. When the
/// work throws, `onFailure` is called in the receiver's thread with the exception. A
/// failure goes to Qt's log instead when no handler is given, when `receiver` is null, or
/// when the receiver is destroyed before the failure could be handed over; an exception
/// thrown by the handler itself goes there too. Anything else the work produces must
/// leave through Qt's signals (queued into the receivers' threads).
void execute_in_thread(QObject* receiver, std::function<void()> work, FailureHandler onFailure = {});

/// Runs `work` as above, with all of `handlers`.
void execute_in_thread(QObject* receiver, std::function<void()> work, RunHandlers handlers);

/// Runs `work` on a worker thread and hands its result to `onResult`, called in the
/// receiver's thread after the work has ended; failures as above, including an exception
/// thrown by `onResult`. Nothing is delivered when the receiver is null or is destroyed
/// first. `work` and `onResult` must be copyable.
template <class Work, class OnResult>
requires(!std::is_void_v<std::invoke_result_t<Work&>> &&
         std::invocable<OnResult&, std::invoke_result_t<Work&>>) void execute_in_thread(QObject* receiver,
                                                                                        Work work,
                                                                                        OnResult onResult,
                                                                                        FailureHandler
                                                                                            onFailure = {}) {
    using Result = std::invoke_result_t<Work&>;
    // Written by the worker, read in the receiver's thread after the queued delivery.
    auto result = std::make_shared<std::optional<Result>>();
    detail::startRun(
        receiver, [result, work = std::move(work)]() mutable { result->emplace(work()); },
        [result, onResult = std::move(onResult)]() mutable { onResult(std::move(**result)); },
        RunHandlers{.onFailure = std::move(onFailure)});
}

/// Asks every run started so far to stop: its work context's stop token is set, and model code
/// that checks it ends with vorla::Cancelled. Work that never checks runs on. Runs started
/// later are not affected. Returns at once; safe from any thread.
void cancelThreadedWork();

/// Waits until every run started so far has ended (at most `timeout`; negative: without
/// limit), then delivers their pending results and failures to the calling thread, which
/// must be the receivers' thread. Returns whether every run had ended. When the application's
/// event loop quits, the runs are cancelled (cancelThreadedWork) and waited for, so that no run
/// outlives the objects it reports to and a long computation does not keep the process alive.
bool waitForThreadedWork(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

}  // namespace vorla
