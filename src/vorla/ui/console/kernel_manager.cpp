#include "vorla/ui/console/kernel_manager.h"

#include <exception>
#include <iostream>
#include <streambuf>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include "vorla/core/errors.h"
#include "vorla/python/kernel_client.h"
#include "vorla/ui/console/event_depth_application.h"

namespace vorla::ui::console {
namespace {

KernelManager* currentManager = nullptr;  // GUI thread only

// xeus announces itself on std::clog when its kernel starts ("Run with XEUS ..."); a GUI
// application has no use for that line on its terminal. Errors go to std::cerr and stay.
class QuietLog {
public:
    QuietLog() : saved_(std::clog.rdbuf(&sink_)) {}
    ~QuietLog() { std::clog.rdbuf(saved_); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    struct Sink : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
    } sink_;
    std::streambuf* saved_;
};

std::unique_ptr<python::InProcessKernel> startKernel(const python::KernelOptions& options) {
    QuietLog quiet;
    return std::make_unique<python::InProcessKernel>(options);
}

}  // namespace

KernelManager::KernelManager(const python::RuntimeOptions& runtime, const python::KernelOptions& kernel,
                             QObject* parent)
    : QObject(parent) {
    runtime_ = std::make_unique<python::PythonRuntime>(runtime);
    ownedKernel_ = startKernel(kernel);
    kernel_ = ownedKernel_.get();
    attach();
}

KernelManager::KernelManager(python::InProcessKernel& kernel, QObject* parent)
    : QObject(parent), kernel_(&kernel) {
    attach();
}

KernelManager::~KernelManager() {
    queue_.clear();
    kernel_->setWakeup(nullptr);
    kernel_->setExecutionStarted(nullptr);
    kernel_->setRequestEnded(nullptr);
    kernel_->setBusyTick(std::chrono::milliseconds(0), nullptr);
    if (currentManager == this) currentManager = nullptr;
    // The documented order: the kernel before Python.
    ownedKernel_.reset();
    runtime_.reset();
}

KernelManager* KernelManager::current() {
    return currentManager;
}

void KernelManager::attach() {
    if (currentManager) throw RuntimeError("a kernel manager already serves the console kernel");
    currentManager = this;
    kernel_->setExecutionStarted([this] { executionEventDepth_ = EventDepthApplication::depth(); });
    kernel_->setRequestEnded([this] { scheduleDrain(); });
    setBusyTickInterval(tickInterval_);
    // Called in a Python thread: post to the application object, which outlives every manager;
    // the manager is looked up again in the GUI thread.
    kernel_->setWakeup([] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [] {
                    if (KernelManager* manager = KernelManager::current()) manager->kernel().deliverPending();
                },
                Qt::QueuedConnection);
        }
    });
}

void KernelManager::setBusyTickInterval(std::chrono::milliseconds interval) {
    tickInterval_ = interval;
    kernel_->setBusyTick(interval, [this] {
        if (!insideEventHandler()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
}

bool KernelManager::insideEventHandler() const {
    // Deeper than where the execution started: Qt called the running Python code back from
    // inside an event (a figure canvas's resize or paint handler). Processing events there
    // re-enters whatever Qt was doing there, a layout or an animation half done, which Qt does
    // not survive; the tick waits until the code has left the handler. Under an application
    // object that counts nothing the tick cannot tell, and takes every place for such a one.
    const std::optional<int> depth = EventDepthApplication::depth();
    return !depth || !executionEventDepth_ || *depth > *executionEventDepth_;
}

void KernelManager::submit(std::function<void()> request,
                           std::function<void(const std::string&)> onQueuedFailure) {
    if (!busy() && queue_.empty()) {
        request();
        return;
    }
    queue_.push_back({std::move(request), std::move(onQueuedFailure)});
    scheduleDrain();
}

void KernelManager::scheduleDrain() {
    if (drainScheduled_ || queue_.empty()) return;
    drainScheduled_ = true;
    // From the event loop rather than from the end of the request that just returned, so that
    // queued requests never pile up on the call stack of the ones before them.
    QTimer::singleShot(0, this, [this] {
        drainScheduled_ = false;
        drain();
    });
}

void KernelManager::drain() {
    while (!queue_.empty() && !busy()) {
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        try {
            next.request();
        } catch (const std::exception& e) {
            if (next.onFailure) next.onFailure(e.what());
        }
    }
    // Still busy: this ran inside a busy tick; the end of the request that holds the kernel,
    // whoever made it, schedules the next drain.
}

bool KernelManager::runHidden(const std::string& code) {
    if (busy()) return false;
    bool ok = false;
    try {
        python::KernelClient client(*kernel_);
        const nlohmann::json reply = client.execute(code, {.silent = true, .storeHistory = false});
        ok = reply.value("status", "") == "ok";
    } catch (const std::exception&) {
        ok = false;
    }
    return ok;
}

}  // namespace vorla::ui::console
