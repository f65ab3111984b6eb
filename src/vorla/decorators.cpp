#include "vorla/decorators.h"

#include <algorithm>
#include <mutex>
#include <stop_token>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include "vorla/core/errors.h"

namespace vorla {
namespace {

QThreadPool& workerPool() {
    // At least a few threads, so that a second run need not wait for the first.
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return true;
    }();
    (void)sized;
    return pool;
}

// Runs still working when the event loop quits must not report to objects that the
// application destroys next, nor keep the process alive with work nobody waits for: stop them,
// wait for them and deliver what they left, once per application.
void drainWhenQuitting() {
    static std::mutex mutex;
    static QPointer<QCoreApplication> hooked;
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard lock(mutex);
    if (!app || hooked == app) return;
    hooked = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        cancelThreadedWork();
        waitForThreadedWork();
    });
}

// Every run takes the token of the source current when it starts; cancelling sets that source
// and puts a fresh one in its place for the runs to come.
class StopSources {
public:
    std::stop_token token() {
        std::lock_guard lock(mutex_);
        return source_.get_token();
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        source_.request_stop();
        source_ = std::stop_source();
    }

private:
    std::mutex mutex_;
    std::stop_source source_;
};

StopSources& stopSources() {
    static StopSources sources;
    return sources;
}

// The way from a run back to its receiver. The courier is a child of the receiver, so it
// dies with it; the worker posts to it only under the mutex, which the courier's
// destructor takes before Qt drops the events posted to it.
struct Route {
    std::mutex mutex;
    QObject* courier = nullptr;
};

class Courier final : public QObject {
public:
    Courier(QObject* receiver, std::shared_ptr<Route> route) : QObject(receiver), route_(std::move(route)) {
        route_->courier = this;
    }
    ~Courier() override {
        std::lock_guard lock(route_->mutex);
        route_->courier = nullptr;
    }

private:
    std::shared_ptr<Route> route_;
};

// A failure on its way to a handler. If it is dropped before it gets there (the posted
// delivery is discarded with its receiver), its destructor writes it to the log.
class PendingFailure {
public:
    explicit PendingFailure(std::exception_ptr error) : error_(std::move(error)) {}
    PendingFailure(const PendingFailure&) = delete;
    PendingFailure& operator=(const PendingFailure&) = delete;
    ~PendingFailure() {
        if (error_) reportUnhandledFailure(error_);
    }
    std::exception_ptr take() noexcept { return std::exchange(error_, nullptr); }

private:
    std::exception_ptr error_;
};

void handOver(const FailureHandler& onFailure, std::exception_ptr error) {
    if (!onFailure) {
        reportUnhandledFailure(error);
        return;
    }
    try {
        onFailure(error);
    } catch (...) {
        reportUnhandledFailure(std::current_exception());
    }
}

// Runs in the receiver's thread, with the courier alive. An exception of onEnded is a failure
// of the run's own handling, like one of onSuccess. A cancelled run only ends.
void deliverInReceiverThread(QObject* courier, bool cancelled, const std::function<void()>& onSuccess,
                             const RunHandlers& handlers, const std::shared_ptr<PendingFailure>& failure) {
    courier->deleteLater();
    try {
        if (handlers.onEnded) handlers.onEnded();
    } catch (...) {
        handOver(handlers.onFailure, std::current_exception());
    }
    if (failure) {
        handOver(handlers.onFailure, failure->take());
    } else if (!cancelled && onSuccess) {
        try {
            onSuccess();
        } catch (...) {
            handOver(handlers.onFailure, std::current_exception());
        }
    }
}

// Posts `call` to the run's courier in the receiver's thread; nothing once the receiver is gone.
template <class Call>
void post(const std::shared_ptr<Route>& route, Call&& call) {
    if (!route) return;
    std::lock_guard lock(route->mutex);
    QObject* courier = route->courier;
    if (!courier) return;
    QMetaObject::invokeMethod(
        courier, [courier, call = std::forward<Call>(call)] { call(courier); }, Qt::QueuedConnection);
}

void deliver(const std::shared_ptr<Route>& route, bool cancelled, std::function<void()> onSuccess,
             RunHandlers handlers, std::exception_ptr error) {
    // Made first, so that every way out of here either hands the failure on or logs it.
    auto failure = error ? std::make_shared<PendingFailure>(std::move(error)) : nullptr;
    post(route, [cancelled, onSuccess = std::move(onSuccess), handlers = std::move(handlers),
                 failure](QObject* courier) {
        deliverInReceiverThread(courier, cancelled, onSuccess, handlers, failure);
    });
}

// The work context of a run: its stop token, and its progress posted to the receiver's thread.
WorkContext runContext(const std::shared_ptr<Route>& route, ProgressHandler onProgress) {
    WorkContext context{stopSources().token(), {}};
    if (onProgress) {
        context.progress = [route, onProgress = std::move(onProgress)](const Progress& progress) {
            post(route, [onProgress, progress](QObject*) { onProgress(progress); });
        };
    }
    return context;
}

}  // namespace

void reportUnhandledFailure(std::exception_ptr error) noexcept {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        qCritical("Unhandled failure of work run in a worker thread: %s: %s", e.kindName(), e.what());
    } catch (const std::exception& e) {
        qCritical("Unhandled failure of work run in a worker thread: %s", e.what());
    } catch (...) {
        qCritical("Unhandled failure of work run in a worker thread: an exception of unknown type");
    }
}

namespace detail {

void startRun(QObject* receiver, std::function<void()> work, std::function<void()> onSuccess,
              RunHandlers handlers) {
    std::shared_ptr<Route> route;
    if (receiver) {
        if (receiver->thread() != QThread::currentThread())
            throw ValueError("execute_in_thread: the receiver must live in the calling thread");
        route = std::make_shared<Route>();
        new Courier(receiver, route);
    }
    drainWhenQuitting();
    WorkContext context = runContext(route, std::move(handlers.onProgress));
    workerPool().start([route, context = std::move(context), work = std::move(work),
                        onSuccess = std::move(onSuccess), handlers = std::move(handlers)]() mutable {
        bool cancelled = false;
        std::exception_ptr error;
        try {
            const ScopedWorkContext scope(context);
            work();
        } catch (const Cancelled&) {
            // Cancelled only when this run was asked to stop; otherwise it is a failure like any.
            cancelled = context.stop.stop_requested();
            if (!cancelled) error = std::current_exception();
        } catch (...) {
            error = std::current_exception();
        }
        deliver(route, cancelled, std::move(onSuccess), std::move(handlers), std::move(error));
    });
}

}  // namespace detail

void execute_in_thread(QObject* receiver, std::function<void()> work, FailureHandler onFailure) {
    detail::startRun(receiver, std::move(work), {}, RunHandlers{.onFailure = std::move(onFailure)});
}

void execute_in_thread(QObject* receiver, std::function<void()> work, RunHandlers handlers) {
    detail::startRun(receiver, std::move(work), {}, std::move(handlers));
}

void cancelThreadedWork() {
    stopSources().cancel();
}

bool waitForThreadedWork(std::chrono::milliseconds timeout) {
    const bool ended = workerPool().waitForDone(static_cast<int>(timeout.count()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return ended;
}

}  // namespace vorla
