#pragma once
// What a console widget needs of a kernel, whether it runs in this process or in another one.

#include <functional>
#include <set>
#include <string>

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace vorla::ui::console {

/// Whose request an iopub message answers, as seen by one client.
enum class MessageOrigin {
    Own,        ///< a request of this client
    OwnHidden,  ///< a hidden (silent) execute request of this client: not to be shown
    Other,      ///< another client's request, or none
};

/// Whether a client's kernel can take requests.
enum class KernelState {
    Connecting,    ///< a kernel in another process has not answered yet: requests wait for it
    NotConnected,  ///< no kernel answered while connecting; requests are refused
    Alive,         ///< it answers
    Restarting,    ///< it was shut down for a restart, and its successor has not answered yet
    Dead,          ///< it stopped answering or was shut down; the console keeps its output
};

/// The client side of one console's connection to a kernel: sends requests and hands back
/// replies and iopub messages. Requests, replies and signals all live in the GUI thread.
///
/// Execute requests are handed over in the order they are made. The kernel of the in-process
/// client runs one request at a time in the GUI thread: a request made while it is busy waits in
/// its kernel manager's queue (see KernelManager). A remote kernel queues requests itself.
/// complete(), isComplete() and kernelInfo() wait for their reply; they throw
/// vorla::RuntimeError when the kernel is busy, does not answer in time or is gone.
class FrontendClient : public QObject {
    Q_OBJECT

public:
    /// Names one execute request: numbered from 1 in the order made, unique in the process.
    using RequestId = quint64;

    /// input() in console code: returns the line the user typed.
    using InputHandler = std::function<std::string(const std::string& prompt, bool password)>;

    using QObject::QObject;
    ~FrontendClient() override;

    /// Hands `code` to the kernel, now or, while the kernel is busy, after the requests before it,
    /// and returns the request's id (see requestEnded). `silent`: a hidden request (no input echo,
    /// no output shown, not counted). Throws vorla::RuntimeError when the kernel is gone or shut
    /// down (nothing is sent then).
    virtual RequestId execute(const std::string& code, bool silent, bool storeHistory) = 0;
    /// Whether execute request `id` of this client has been handed over and has not ended yet.
    bool pending(RequestId id) const { return pending_.contains(id); }

    /// complete_request: {"matches", "cursor_start", "cursor_end", "status"}; positions count
    /// Unicode code points.
    virtual nlohmann::json complete(const std::string& code, int cursorPos) = 0;
    /// is_complete_request: {"status": "complete" | "incomplete" | "invalid" | "unknown", "indent"}.
    virtual nlohmann::json isComplete(const std::string& code) = 0;
    /// kernel_info_request's reply content.
    virtual nlohmann::json kernelInfo() = 0;

    /// Interrupts this client's running execute request. False when none runs (nothing is done).
    virtual bool interrupt() = 0;
    /// Whether a new request would wait: the kernel is running a request (in-process), or this
    /// client awaits the reply to an execute request (remote).
    virtual bool busy() const = 0;
    /// Whether one of this client's execute requests runs or waits.
    virtual bool executing() const = 0;
    /// Whether one of this client's execute requests is running on the GUI thread's call stack
    /// now (the in-process kernel runs them there, also those that waited): the client must not
    /// be deleted until it has ended.
    virtual bool runningOnStack() const { return false; }

    /// The session id in the headers of this client's requests.
    virtual std::string session() const = 0;
    /// A short description of the kernel for titles and messages ("in-process kernel", ...).
    virtual QString kernelDescription() const = 0;
    /// Alive, unless a kernel in another process is being connected to (execute requests wait),
    /// could not be connected to, has died or is restarting (execute requests are refused).
    virtual KernelState kernelState() const { return KernelState::Alive; }
    /// Where the kernel of another process is found, for messages (its connection file, or
    /// its address); empty for the in-process kernel.
    virtual QString kernelLocation() const { return {}; }

    void setInputHandler(InputHandler handler) { inputHandler_ = std::move(handler); }

Q_SIGNALS:
    /// Every iopub message of the kernel: {"header", "parent_header", "metadata", "content"}.
    void iopubReceived(const nlohmann::json& message, vorla::ui::console::MessageOrigin origin);
    /// The reply content of one of this client's execute requests, once it has returned.
    void executeReplied(const nlohmann::json& reply, bool silent);
    /// exit() or quit() ran in one of this client's requests (after its reply).
    void exitRequested(bool keepKernel);
    /// A received message was dropped: its signature did not match, or it was malformed.
    void messageRefused(const QString& channel, const QString& reason);
    /// A request that had waited in the queue could not be handed to the kernel.
    void requestFailed(const QString& message);
    /// Execute request `id` has ended: right after its executeReplied (with any status, also
    /// "aborted" when its kernel died), or after its requestFailed. Once per request; a request
    /// dropped with its client (the console deleted before it ran) ends without a signal.
    void requestEnded(quint64 id);
    /// The kernel has died; `reason` says how that showed (translated). Emitted before this
    /// client's pending execute requests end (with status "aborted").
    void kernelDied(const QString& reason);
    /// The kernel answers again after it died or restarted: `restarted`, a new kernel (its
    /// namespace and execution count start afresh); otherwise the same one, which had only
    /// stopped answering for a while.
    void kernelReturned(bool restarted);
    /// The kernel of another process has answered: the client is connected (Alive), and the
    /// requests made while it connected have been handed to the kernel.
    void kernelConnected();
    /// No kernel answered while connecting; `reason` says what was found (the client is
    /// NotConnected). Emitted before the requests made meanwhile fail.
    void connectionFailed(const QString& reason);

protected:
    /// The line for an input request; an empty text without a handler.
    std::string readInput(const std::string& prompt, bool password) const {
        return inputHandler_ ? inputHandler_(prompt, password) : std::string();
    }
    bool hasInputHandler() const { return static_cast<bool>(inputHandler_); }

    /// Records a new execute request as pending and returns its id.
    RequestId beginRequest();
    /// Ends pending request `id` with its reply: executeReplied, then requestEnded.
    void replyToRequest(RequestId id, const nlohmann::json& reply, bool silent);
    /// Ends pending request `id`, which could not be handed over: requestFailed, then requestEnded.
    void failRequest(RequestId id, const QString& message);
    /// Forgets request `id` without a signal: the execute() that made it throws, so no caller
    /// knows its id.
    void dropRequest(RequestId id) { pending_.erase(id); }

private:
    InputHandler inputHandler_;
    std::set<RequestId> pending_;
};

}  // namespace vorla::ui::console

Q_DECLARE_METATYPE(nlohmann::json)
Q_DECLARE_METATYPE(vorla::ui::console::MessageOrigin)
