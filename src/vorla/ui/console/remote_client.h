#pragma once
// A console's client of a Jupyter kernel in another process, over ZeroMQ.

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "vorla/ui/console/connection_file.h"
#include "vorla/ui/console/frontend_client.h"
#include "vorla/ui/console/jupyter_wire.h"

class QSocketNotifier;
class QTimer;

namespace vorla::ui::console {

/// Talks to a running Jupyter kernel through the channels of its connection file (shell,
/// control and stdin as DEALER sockets sharing one routing id, iopub as a SUB socket), with
/// HMAC signed messages of protocol 5.3. Messages arrive through the Qt event loop.
///
/// Every received message is checked before use: one whose signature does not match the key
/// (or that is malformed) is dropped and reported by messageRefused; nothing of it is shown or
/// acted on. Interrupts are sent as interrupt_request on the control channel, which kernels
/// whose interrupt_mode is "signal" may ignore (this client does not own the kernel's process).
///
/// The kernel's life is watched as Jupyter's clients do. A ping goes to its heartbeat channel
/// every heartbeat period; a kernel that leaves several pings in a row unanswered has died. A
/// shutdown_reply on iopub (another client shut the kernel down) means death too, or, with
/// restart, that a new kernel is coming on the same ports. A new kernel shows by the session id
/// in its messages' headers, which every kernel process draws afresh; after missed beats or a
/// restart the client asks for kernel_info to learn it. When the kernel dies or restarts, the
/// pending execute requests end (status "aborted"), and no execute request is taken until a
/// kernel answers again: requests are only ever handed to ZeroMQ for a live connection, so
/// none can wait in a queue for a kernel that comes later.
class RemoteKernelClient : public FrontendClient {
    Q_OBJECT

public:
    /// How often the heartbeat is pinged, and after how many unanswered pings in a row the
    /// kernel counts as dead: a few seconds in all, as Jupyter's clients judge.
    static constexpr std::chrono::milliseconds kDefaultHeartbeatPeriod{2000};
    static constexpr int kDefaultMissedBeats = 3;

    /// Connects and waits up to `readyTimeout` for the kernel to answer kernel_info. Throws
    /// vorla::ValueError for an unsupported signature scheme and vorla::RuntimeError when the
    /// kernel does not answer in time, answers without a valid signature, or the endpoints
    /// cannot be connected (texts translated).
    explicit RemoteKernelClient(const ConnectionInfo& info,
                                std::chrono::milliseconds readyTimeout = std::chrono::seconds(10),
                                QObject* parent = nullptr);
    ~RemoteKernelClient() override;

    const ConnectionInfo& connectionInfo() const { return info_; }
    /// The kernel_info reply received while connecting.
    const nlohmann::json& kernelInfoAtConnection() const { return kernelInfo_; }

    /// How long complete(), isComplete() and kernelInfo() wait for their reply (default 2 s).
    std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

    /// How many received messages were refused so far.
    int refusedMessages() const { return refused_; }

    /// Pings every `period`; `missedBeats` (at least 1) unanswered in a row mean death.
    void setHeartbeat(std::chrono::milliseconds period, int missedBeats);
    std::chrono::milliseconds heartbeatPeriod() const;

    RequestId execute(const std::string& code, bool silent, bool storeHistory) override;
    nlohmann::json complete(const std::string& code, int cursorPos) override;
    nlohmann::json isComplete(const std::string& code) override;
    nlohmann::json kernelInfo() override;
    bool interrupt() override;
    bool busy() const override { return !pendingExecutes_.empty(); }
    bool executing() const override { return !pendingExecutes_.empty(); }
    std::string session() const override { return session_; }
    QString kernelDescription() const override;
    KernelState kernelState() const override { return state_; }

private:
    enum Channel { Shell = 0, Control, Stdin, Iopub, ChannelCount };

    /// Throws vorla::RuntimeError when ZeroMQ has no live connection to the kernel's channel.
    std::string send(Channel channel, const std::string& type, nlohmann::json content,
                     const nlohmann::json& parent = nlohmann::json::object());
    /// The verified messages waiting on `channel`; refused ones are reported and left out.
    std::vector<nlohmann::json> receive(Channel channel);
    /// Waits for the shell reply to `msgId`; other shell replies are handled afterwards.
    nlohmann::json awaitReply(const std::string& msgId, const std::string& type,
                              std::chrono::milliseconds timeout);
    nlohmann::json request(const std::string& type, nlohmann::json content);
    void requireAlive(const std::string& what) const;
    void waitUntilReady(std::chrono::milliseconds timeout);
    void readChannel(Channel channel);
    void readAllSoon();
    void handle(Channel channel, const nlohmann::json& message);
    void handleShell(const nlohmann::json& message);
    void handleIopub(const nlohmann::json& message);
    void handleInputRequest(const nlohmann::json& message);
    /// Shows the iopub messages already received, waiting a little for the echo of `msgId`.
    void showOutputBefore(const std::string& msgId);
    /// Ends the execute `msgId` once its reply is in (and its output, see PendingExecute).
    void finishExecute(const std::string& msgId);
    void closeSockets();

    // The kernel's life (see the class comment).
    void beat();
    void probe();
    bool fromNewKernel(const nlohmann::json& message) const;
    void die(const QString& reason);
    void restarting();
    void answersAgain(bool restarted, const std::string& keep = {});
    /// Ends the pending execute requests but `keep` as aborted: their kernel is gone.
    void abandonPending(const std::string& keep = {});

    ConnectionInfo info_;
    MessageSigner signer_;
    std::string session_;
    struct Sockets;
    std::unique_ptr<Sockets> zmq_;
    std::array<QSocketNotifier*, ChannelCount> notifiers_{};
    std::array<bool, ChannelCount> reading_{};
    // Shell and iopub are separate sockets: a reply can overtake the output of its own request.
    // An execute ends when its reply and its "idle" status (published after all its output)
    // have both arrived, or a grace period after the reply if the status never comes.
    struct PendingExecute {
        RequestId request = 0;
        bool silent = false;
        std::optional<nlohmann::json> reply;
        bool idle = false;
        bool echoed = false;  // its execute_input has been shown
    };
    std::map<std::string, PendingExecute> pendingExecutes_;  // by msg_id
    std::set<std::string> silentRequests_;                   // until their "idle" status
    std::deque<nlohmann::json> deferredShell_;
    nlohmann::json kernelInfo_;
    std::chrono::milliseconds requestTimeout_{2000};
    int refused_ = 0;
    int badSignatures_ = 0;
    bool readScheduled_ = false;

    KernelState state_ = KernelState::Alive;
    QTimer* heartbeatTimer_ = nullptr;
    int missedBeatsToDeath_ = kDefaultMissedBeats;
    int missedBeats_ = 0;           // in a row
    bool pinged_ = false;           // a ping has been due since the heartbeat started
    bool unsure_ = false;           // a beat was missed since the kernel last said who it is
    std::set<std::string> probes_;  // kernel_info requests that ask who the kernel is
    std::string kernelSession_;     // the session id in the kernel's headers
    std::set<std::string> pastKernelSessions_;
};

}  // namespace vorla::ui::console
