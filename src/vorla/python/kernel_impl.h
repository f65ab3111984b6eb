#pragma once
// The state of InProcessKernel, shared by kernel.cpp and kernel_client.cpp. Internal header:
// it includes xeus and pybind11.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <xeus/xkernel.hpp>

#include "vorla/python/console_interpreter.h"
#include "vorla/python/execution_watch.h"
#include "vorla/python/inprocess_server.h"
#include "vorla/python/kernel.h"
#include "vorla/python/kernel_client.h"
#include "vorla/python/stream_coalescer.h"

namespace vorla::python {

/// Routes what the kernel core sends: the reply to the one request in progress goes back to
/// its caller; iopub messages go to every client (merged by the coalescer, and queued when they
/// come from another thread); an input request goes to the client whose request asked for it.
struct InProcessKernel::Impl final : InProcessServer::Host {
    struct Pending {
        std::string msgId;
        KernelClient* client;
        std::optional<nlohmann::json> reply;
    };

    explicit Impl(const KernelOptions& kernelOptions);

    /// Makes the xeus kernel with its interpreter and mends the shell (see kernel.h).
    void start();

    /// Throws vorla::RuntimeError outside the kernel's thread.
    void requireOwnerThread() const;

    // InProcessServer::Host
    void reply(xeus::xmessage message) override;
    void publish(xeus::xpub_message message) override;
    std::string input(const xeus::xmessage& request) override;
    void stopped() override { shutDown = true; }

    /// Sends one request of `client` through the core and returns its reply's content.
    nlohmann::json request(KernelClient& client, const std::string& type, nlohmann::json content,
                           bool control);

    /// An iopub message of the kernel's thread: through the coalescer (if on) to broadcast().
    void dispatch(nlohmann::json message);
    /// To every client's iopub handler; a handler's exception is kept for rethrowCallbackError().
    void broadcast(const nlohmann::json& message);
    /// Dispatches what other threads published, then flushes the coalescer.
    void deliverQueued();
    /// The busy tick: output so far to the clients, then the host's tick.
    void onTick();
    /// IPython's pre_execute and post_execute events; counted, since code can run cells itself.
    void beginExecution();
    void endExecution();
    /// The shell is about to run the user's code of the execution (each of its statements):
    /// the first time, the watch begins (interrupts and ticks may strike from here on).
    void userCodeStarts();

    void keepFirstError(std::exception_ptr error);
    void rethrowCallbackError();

    KernelOptions options;
    std::thread::id ownerThread;
    unsigned long ownerThreadId = 0;
    std::unique_ptr<xeus::xkernel> kernel;
    InProcessServer* server = nullptr;
    ConsoleInterpreter* interpreter = nullptr;
    std::unique_ptr<ExecutionWatch> watch;
    std::function<void()> hostTick;
    std::function<void()> executionStarted;
    std::function<void()> requestEnded;
    StreamCoalescer coalescer;
    std::vector<KernelClient*> clients;
    std::optional<Pending> pending;
    int executionDepth = 0;
    bool shutDown = false;
    std::exception_ptr callbackError;

    std::mutex foreignMutex;
    std::vector<nlohmann::json> foreign;  // published by other threads, for deliverPending()
    std::function<void()> wakeup;
};

}  // namespace vorla::python
