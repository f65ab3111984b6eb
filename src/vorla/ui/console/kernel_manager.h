#pragma once
// The manager of the in-process kernel: starts Python and the kernel, keeps the GUI alive while
// console code runs, and orders the requests that arrive while the kernel is busy.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "vorla/python/kernel.h"
#include "vorla/python/python_runtime.h"

namespace vorla::ui::console {

/// Owns (or borrows) the one in-process kernel of the process and serves every console on it.
///
/// The kernel runs console code synchronously in the GUI thread. While code runs, the manager's
/// busy tick processes the GUI's events every `busyTickInterval()` (paints, timers, queued
/// signals, and user input: a console refuses to start a new request from a key while the
/// kernel is busy, and a Stop action or Ctrl+C can interrupt). It does not while Qt has called
/// the running code back from inside an event (a canvas's resize handler in Python, say): that
/// needs the console framework's application object (EventDepthApplication); with another one
/// the tick cannot tell where the code is, and processes no events at all (the GUI then waits for
/// the code to end). Requests made meanwhile — an
/// execute from a queued signal, a console opened during the run — go into one queue per
/// kernel and run after the running request, in the order they were made, whichever console
/// made them. Output of Python threads is handed to the consoles through the Qt event loop.
///
/// GUI thread only: create, use and destroy it in the thread that runs the Qt event loop, after
/// the QApplication exists.
class KernelManager : public QObject {
    Q_OBJECT

public:
    /// Starts Python with `runtime` and then the kernel with `kernel`; both end with the manager,
    /// the kernel first. Throws vorla::RuntimeError when Python or the kernel has already run in
    /// this process (each can start once per process) or cannot start.
    explicit KernelManager(const python::RuntimeOptions& runtime = {},
                           const python::KernelOptions& kernel = {}, QObject* parent = nullptr);
    /// Serves a kernel started by someone else, who destroys it after the manager.
    explicit KernelManager(python::InProcessKernel& kernel, QObject* parent = nullptr);
    /// Takes the busy tick and the wake-up back from the kernel; an owned kernel is then destroyed
    /// and Python finalised. Queued requests are dropped.
    ~KernelManager() override;

    /// The kernel; its push() makes variables of the console namespace.
    python::InProcessKernel& kernel() const { return *kernel_; }

    /// Whether the kernel is handling a request now.
    bool busy() const { return kernel_->busy(); }
    /// Whether requests wait in the queue.
    bool hasQueuedRequests() const { return !queue_.empty(); }
    std::size_t queuedRequests() const { return queue_.size(); }

    /// Runs `request` now when the kernel is idle and nothing waits; its exceptions then reach the
    /// caller. Otherwise queues it: it runs once the kernel is idle, after the requests queued
    /// before it, and an exception it throws then goes to `onQueuedFailure` (the message).
    void submit(std::function<void()> request, std::function<void(const std::string&)> onQueuedFailure = {});

    /// Interrupts the running execute request, if any (whichever console made it).
    bool interrupt() { return kernel_->interrupt(); }

    /// Runs `code` as a hidden request of the manager's own, now. False when the kernel is busy or
    /// the code failed (nothing is shown anywhere).
    bool runHidden(const std::string& code);

    /// Drops the queued requests (at shutdown).
    void clearQueue() { queue_.clear(); }

    std::chrono::milliseconds busyTickInterval() const { return tickInterval_; }
    void setBusyTickInterval(std::chrono::milliseconds interval);

    /// The manager of the running kernel, or nullptr.
    static KernelManager* current();

private:
    struct Queued {
        std::function<void()> request;
        std::function<void(const std::string&)> onFailure;
    };

    void attach();
    /// Whether the running code was called by Qt from inside an event delivered during it, or
    /// may have been (the application object counts no event deliveries).
    bool insideEventHandler() const;
    void scheduleDrain();
    void drain();

    std::unique_ptr<python::PythonRuntime> runtime_;
    std::unique_ptr<python::InProcessKernel> ownedKernel_;
    python::InProcessKernel* kernel_ = nullptr;
    std::deque<Queued> queue_;
    bool drainScheduled_ = false;
    std::chrono::milliseconds tickInterval_{50};
    /// Event deliveries in progress when the running execution started (none counted: empty).
    std::optional<int> executionEventDepth_;
};

}  // namespace vorla::ui::console
