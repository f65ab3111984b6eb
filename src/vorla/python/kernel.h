#pragma once
// The console's Python kernel, inside the application process. No Python, xeus or Qt types in
// this header.
//
// Threads and the GIL, for every caller:
//  - The kernel lives in the thread that started Python (PythonRuntime), the GUI thread. Create
//    it, destroy it and call it (except interrupt() and the wake-up callback) in that thread
//    only; calls from another thread throw vorla::RuntimeError.
//  - Requests are synchronous: KernelClient::execute() runs the code in the calling thread and
//    returns when it is done; replies, iopub messages and input requests reach the callbacks
//    in the same thread before it returns. The caller must not hold the GIL (the kernel takes it
//    as needed; holding it across a request blocks every other Python thread).
//  - Callbacks may run with the GIL held (output is published from inside Python). They may
//    call into Python through GilGuard, push(), busy() and interrupt(), but a new request while
//    one runs throws vorla::RuntimeError: queue it and send it when the request has returned.
//  - Python threads started by console code may print: their messages are queued and the
//    wake-up callback is called, in that thread; the host then calls deliverPending() in the
//    kernel's thread (for instance through a queued Qt call).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "vorla/core/value.h"
#include "vorla/python/namespace_value.h"

namespace vorla::python {

class KernelClient;

/// Behaviour of the kernel that its host chooses.
struct KernelOptions {
    /// Merge runs of "stream" messages into one message each (see StreamCoalescer): one
    /// print() otherwise publishes one message per write, print(a, b) four. Held output leaves
    /// before any other message, before an input request, at every busy tick and when a request
    /// returns.
    bool coalesceStreams = true;
    /// IPython's colour scheme of tracebacks: "NoColor" gives plain text; "Neutral", "Linux" and
    /// "LightBG" put ANSI colour sequences into the traceback lines, for a console that renders
    /// them.
    std::string tracebackColors = "NoColor";
};

/// The IPython kernel of the consoles (xeus-python's interpreter behind an in-process xeus
/// server). One per process: all consoles share it, each through its own KernelClient.
///
/// Repairs made here to the kernel as it comes: an error reports its class name ("NameError")
/// as ename, not "<class 'NameError'>"; exit() and quit() no longer try to end anything but
/// leave an "ask_exit" payload in the execute reply, which the requesting client hands to its
/// exit handler; sys.stdout and sys.stderr have fileno() (the process's own descriptors).
class InProcessKernel {
public:
    /// Starts the shell (about half a second). Throws vorla::RuntimeError when Python is not
    /// running, when called outside the thread that started Python, or when this process has
    /// had a kernel before: a kernel can be created once per process.
    explicit InProcessKernel(const KernelOptions& options = {});
    /// Detaches the remaining clients (their requests throw from then on), stops the interrupt
    /// helper and hands sys.stdout, sys.stderr and the display hooks back to Python's own.
    ~InProcessKernel();
    InProcessKernel(const InProcessKernel&) = delete;
    InProcessKernel& operator=(const InProcessKernel&) = delete;

    /// Whether a kernel lives in this process now.
    static bool exists();

    /// Whether a request is being handled (the calling thread is inside it).
    bool busy() const;
    /// Whether a client has sent shutdown; every later request throws.
    bool isShutDown() const;

    /// Raises KeyboardInterrupt in the running execute request at its next Python bytecode,
    /// where it is reported as an error ("KeyboardInterrupt") of that request. Any thread;
    /// never blocks. A blocking C call is interrupted when it returns. False when no execute
    /// request runs the user's code (none runs, or the shell is still preparing the cell): then
    /// nothing happens.
    bool interrupt();

    /// While an execute request runs, calls `tick` in the kernel's thread about every `interval`
    /// (between Python bytecodes, GIL held), after handing out the output gathered so far. The
    /// host processes its events there, so that the GUI stays alive and a Stop button can call
    /// interrupt(). An exception from `tick` is raised in the running cell as a RuntimeError,
    /// and that execution gets no more ticks. An empty `tick` or a zero interval turns it off.
    void setBusyTick(std::chrono::milliseconds interval, std::function<void()> tick);

    /// `started` is called in the kernel's thread when an execute request starts running code,
    /// before its first tick (the host notes there what its ticks compare with). It must not
    /// throw. Empty turns it off.
    void setExecutionStarted(std::function<void()> started);

    /// `ended` is called in the kernel's thread each time a request has ended, whichever client
    /// made it, once the kernel is idle again and before the request's caller gets the reply. It
    /// must not throw. Empty turns it off.
    void setRequestEnded(std::function<void()> ended);

    /// `wakeup` is called, from a foreign thread, when messages from that thread wait for
    /// deliverPending(). It must return quickly and must not wait for the kernel's thread.
    void setWakeup(std::function<void()> wakeup);

    /// Hands the messages queued by other threads to the clients. Kernel thread.
    void deliverPending();

    /// Makes each entry a variable of the console namespace, in the given order, replacing an
    /// earlier value of that name (IPython's shell.push). All values are converted before any
    /// is set: a value without a converter throws vorla::TypeError and pushes nothing.
    void push(const NamespaceVariables& variables);

    /// push() of the entries of a JSON object. Throws vorla::TypeError for any other value.
    void push(const Value& variables);

private:
    friend class KernelClient;
    friend class KernelAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorla::python
