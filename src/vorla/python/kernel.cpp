#include "vorla/python/kernel.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <xeus/xkernel.hpp>
#include <xeus/xkernel_configuration.hpp>
#include <xeus/xmessage.hpp>

#include "vorla/core/errors.h"
#include "vorla/python/console_interpreter.h"
#include "vorla/python/error_translation.h"
#include "vorla/python/execution_watch.h"
#include "vorla/python/gil.h"
#include "vorla/python/inprocess_server.h"
#include "vorla/python/kernel_access.h"
#include "vorla/python/kernel_client.h"
#include "vorla/python/kernel_impl.h"
#include "vorla/python/python_runtime.h"
#include "vorla/python/stream_coalescer.h"
#include "vorla/python/value_conversion.h"

namespace py = pybind11;

namespace vorla::python {
namespace {

std::atomic<bool> kernelAlive{false};
std::atomic<bool> kernelCreated{false};

nlohmann::json toJson(const xeus::xmessage_base& message) {
    return {{"header", message.header()},
            {"parent_header", message.parent_header()},
            {"metadata", message.metadata()},
            {"content", message.content()}};
}

}  // namespace

InProcessKernel::Impl::Impl(const KernelOptions& kernelOptions)
    : options(kernelOptions), coalescer([this](const nlohmann::json& message) { broadcast(message); }) {}

void InProcessKernel::Impl::requireOwnerThread() const {
    if (std::this_thread::get_id() != ownerThread) {
        throw RuntimeError("the console kernel is used outside the thread that created it");
    }
}

void InProcessKernel::Impl::reply(xeus::xmessage message) {
    if (pending && message.parent_header().value("msg_id", "") == pending->msgId) {
        pending->reply = message.content();
    }
}

void InProcessKernel::Impl::publish(xeus::xpub_message message) {
    nlohmann::json json = toJson(message);
    if (std::this_thread::get_id() == ownerThread) {
        dispatch(std::move(json));
        return;
    }
    std::function<void()> wake;
    {
        std::lock_guard lock(foreignMutex);
        foreign.push_back(std::move(json));
        wake = wakeup;
    }
    if (wake) wake();
}

std::string InProcessKernel::Impl::input(const xeus::xmessage& request) {
    if (std::this_thread::get_id() != ownerThread || !pending) return {};
    coalescer.flush();
    KernelClient* client = pending->client;
    if (!client || !client->inputHandler_) return {};
    try {
        // xeus 2.4 names the flag "pwd"; the protocol's name is "password".
        const nlohmann::json& content = request.content();
        return client->inputHandler_(content.value("prompt", ""),
                                     content.value("password", content.value("pwd", false)));
    } catch (...) {
        keepFirstError(std::current_exception());
        return {};
    }
}

void InProcessKernel::Impl::dispatch(nlohmann::json message) {
    if (options.coalesceStreams) {
        coalescer.add(std::move(message));
    } else {
        broadcast(message);
    }
}

void InProcessKernel::Impl::broadcast(const nlohmann::json& message) {
    const std::vector<KernelClient*> receivers = clients;
    for (KernelClient* client : receivers) {
        // A callback may destroy clients, its own included.
        if (std::find(clients.begin(), clients.end(), client) == clients.end()) continue;
        if (!client->iopubHandler_) continue;
        try {
            client->iopubHandler_(message);
        } catch (...) {
            keepFirstError(std::current_exception());
        }
    }
}

void InProcessKernel::Impl::keepFirstError(std::exception_ptr error) {
    if (!callbackError) callbackError = std::move(error);
}

void InProcessKernel::Impl::rethrowCallbackError() {
    if (std::exception_ptr error = std::exchange(callbackError, nullptr)) std::rethrow_exception(error);
}

void InProcessKernel::Impl::deliverQueued() {
    std::vector<nlohmann::json> queued;
    {
        std::lock_guard lock(foreignMutex);
        queued.swap(foreign);
    }
    for (nlohmann::json& message : queued) dispatch(std::move(message));
    coalescer.flush();
}

void InProcessKernel::Impl::beginExecution() {
    ++executionDepth;
}

void InProcessKernel::Impl::userCodeStarts() {
    // Not at pre_execute: IPython's event trigger catches what is raised inside a callback and
    // only prints it, so an interrupt or a failing tick that struck there was lost and the cell
    // ran on, possibly for ever.
    if (executionDepth == 0 || !watch || watch->running()) return;
    if (executionStarted) executionStarted();
    watch->begin();
}

void InProcessKernel::Impl::endExecution() {
    if (executionDepth > 0 && --executionDepth == 0 && watch) watch->end();
}

void InProcessKernel::Impl::onTick() {
    deliverQueued();
    if (hostTick) hostTick();
}

nlohmann::json InProcessKernel::Impl::request(KernelClient& client, const std::string& type,
                                              nlohmann::json content, bool control) {
    requireOwnerThread();
    if (shutDown) throw RuntimeError("the console kernel has been shut down");
    if (pending) throw RuntimeError("the console kernel is busy with another request");
    deliverQueued();
    nlohmann::json header = xeus::make_header(type, xeus::get_user_name(), client.session());
    const std::string id = header.value("msg_id", "");
    xeus::xmessage message(xeus::xmessage::guid_list{}, std::move(header), nlohmann::json::object(),
                           nlohmann::json::object(), std::move(content), xeus::buffer_sequence{});
    pending = Pending{id, &client, std::nullopt};
    std::exception_ptr failure;
    try {
        if (control) {
            server->deliverControl(std::move(message));
        } else {
            server->deliverShell(std::move(message));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    executionDepth = 0;
    watch->end();  // already ended, unless the core failed half-way
    std::optional<nlohmann::json> reply = std::move(pending->reply);
    pending.reset();
    deliverQueued();
    if (requestEnded) requestEnded();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const py::error_already_set& e) {
            rethrowAsError(e);
        }
    }
    rethrowCallbackError();
    if (!reply) throw RuntimeError("the console kernel did not reply to " + type);
    return std::move(*reply);
}

InProcessKernel::InProcessKernel(const KernelOptions& options) : impl_(std::make_unique<Impl>(options)) {
    if (!PythonRuntime::isStartingThread()) {
        throw RuntimeError("the console kernel must be created in the thread that started Python");
    }
    if (kernelCreated.exchange(true))
        throw RuntimeError("the console kernel can be created once per process");
    Impl& impl = *impl_;
    impl.ownerThread = std::this_thread::get_id();
    {
        GilGuard gil;
        impl.ownerThreadId = PyThread_get_thread_ident();
    }
    try {
        impl.start();
    } catch (...) {
        GilGuard gil;  // the interpreter's Python references need it
        impl.kernel.reset();
        throw;
    }
    impl.watch = std::make_unique<ExecutionWatch>(impl.ownerThreadId, std::chrono::milliseconds(0),
                                                  [&impl] { impl.onTick(); });
    kernelAlive = true;
}

void InProcessKernel::Impl::start() {
    auto made = std::make_unique<ConsoleInterpreter>();
    interpreter = made.get();
    interpreter->setAfterRun([this] { endExecution(); });
    // The kernel's constructor configures the interpreter: it imports IPython and makes the
    // shell, taking the GIL for that itself.
    kernel = std::make_unique<xeus::xkernel>(
        xeus::xconfiguration{}, xeus::get_user_name(), xeus::make_empty_context(), std::move(made),
        &InProcessServer::make, xeus::make_in_memory_history_manager(), nullptr, xeus::make_null_debugger,
        nlohmann::json::object(), nlohmann::json::error_handler_t::replace);
    server = &dynamic_cast<InProcessServer&>(kernel->get_server());
    server->setHost(this);
    kernel->start();
    GilGuard gil;
    try {
        // The window in which an interrupt may strike: from the start of the user's code to
        // IPython's last event of the cell, and nothing of xeus around it.
        py::module_::import("_vorla_console")
            .attr("setup")(interpreter->shell(), options.tracebackColors,
                           py::cpp_function([this] { beginExecution(); }),
                           py::cpp_function([this] { userCodeStarts(); }),
                           py::cpp_function([this] { endExecution(); }));
    } catch (const py::error_already_set& e) {
        rethrowAsError(e);
    }
}

InProcessKernel::~InProcessKernel() {
    Impl& impl = *impl_;
    for (KernelClient* client : impl.clients) client->kernel_ = nullptr;
    impl.clients.clear();
    impl.watch.reset();
    {
        GilGuard gil;
        try {
            py::module_::import("_vorla_console").attr("teardown")(impl.interpreter->shell());
        } catch (const py::error_already_set&) {
            // Nothing more can be done; the interpreter goes all the same.
        }
        impl.server->setHost(nullptr);
        impl.kernel->stop();
        impl.kernel.reset();  // the interpreter's Python references need the GIL
    }
    kernelAlive = false;
}

bool InProcessKernel::exists() {
    return kernelAlive;
}

bool InProcessKernel::busy() const {
    return impl_->pending.has_value();
}

bool InProcessKernel::isShutDown() const {
    return impl_->shutDown;
}

bool InProcessKernel::interrupt() {
    return impl_->watch->interrupt();
}

void InProcessKernel::setBusyTick(std::chrono::milliseconds interval, std::function<void()> tick) {
    impl_->requireOwnerThread();
    impl_->hostTick = tick;
    impl_->watch->setTick(tick ? interval : std::chrono::milliseconds(0),
                          [impl = impl_.get()] { impl->onTick(); });
}

void InProcessKernel::setExecutionStarted(std::function<void()> started) {
    impl_->requireOwnerThread();
    impl_->executionStarted = std::move(started);
}

void InProcessKernel::setRequestEnded(std::function<void()> ended) {
    impl_->requireOwnerThread();
    impl_->requestEnded = std::move(ended);
}

void InProcessKernel::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(impl_->foreignMutex);
    impl_->wakeup = std::move(wakeup);
}

void InProcessKernel::deliverPending() {
    impl_->requireOwnerThread();
    impl_->deliverQueued();
    if (!impl_->pending) impl_->rethrowCallbackError();
}

void InProcessKernel::push(const NamespaceVariables& variables) {
    impl_->requireOwnerThread();
    GilGuard gil;
    py::dict dict;
    try {
        for (const auto& [name, value] : variables) dict[py::str(name)] = toPython(value);
    } catch (const py::error_already_set& e) {
        rethrowAsError(e);
    }
    KernelAccess::push(*this, dict);
}

void InProcessKernel::push(const Value& variables) {
    if (!variables.is_object()) {
        throw TypeError(std::string("push takes a map of variable names to values, not ") +
                        variables.type_name());
    }
    NamespaceVariables list;
    list.reserve(variables.size());
    for (const auto& [name, value] : variables.items()) list.emplace_back(name, NamespaceValue(value));
    push(list);
}

py::object KernelAccess::shell(const InProcessKernel& kernel) {
    return kernel.impl_->interpreter->shell();
}

void KernelAccess::push(InProcessKernel& kernel, const py::dict& variables) {
    kernel.impl_->requireOwnerThread();
    GilGuard gil;
    try {
        kernel.impl_->interpreter->shell().attr("push")(variables);
    } catch (const py::error_already_set& e) {
        rethrowAsError(e);
    }
}

}  // namespace vorla::python
