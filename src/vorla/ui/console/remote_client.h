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
/// Connecting never blocks the event loop: the client starts Connecting and asks the kernel for
/// kernel_info from the event loop until a valid answer comes (kernelConnected, then Alive) or
/// the wait is over (connectionFailed, then NotConnected). The heartbeat channel echoes without
/// any signature, so it tells a kernel that refuses this client's key or signature scheme
/// (which drops the requests unanswered) from no kernel at all. Execute requests made while
/// connecting wait in the client and are handed to the kernel, in order, once it has answered;
/// they fail when none does.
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
/// restart the client asks for kernel_info to learn it. Messages that a replaced kernel sends
/// late are dropped: they tell nothing of the kernel now there. When the kernel dies or
/// restarts, the pending execute requests end (status "aborted"), and no execute request is
/// taken until a kernel answers again: requests are only ever handed to ZeroMQ for a live
/// connection, so none can wait in a queue for a kernel that comes later.
class RemoteKernelClient : public FrontendClient {
    Q_OBJECT

public:
    /// How often the heartbeat is pinged, and after how many unanswered pings in a row the
    /// kernel counts as dead: a few seconds in all, as Jupyter's clients judge.
    static constexpr std::chrono::milliseconds kDefaultHeartbeatPeriod{2000};
    static constexpr int kDefaultMissedBeats = 3;

    /// How long connecting waits for the kernel's answer by default.
    static constexpr std::chrono::milliseconds kDefaultConnectionWait{10000};

    /// Starts connecting and returns at once (Connecting). Within `connectionWait` it reports
    /// kernelConnected, or connectionFailed with one of "no kernel answers at F (ports ...)",
    /// "a kernel is running at F but does not accept the key or signature scheme in F" (the
    /// heartbeat echoed, no valid reply came) and "the kernel of F answered, but its messages
    /// carried no valid signature: ..." (F: kernelLocation()). Throws vorla::ValueError for an
    /// unsupported signature scheme and vorla::RuntimeError when the endpoints cannot be
    /// connected.
    explicit RemoteKernelClient(const ConnectionInfo& info,
                                std::chrono::milliseconds connectionWait = kDefaultConnectionWait,
                                QObject* parent = nullptr);
    ~RemoteKernelClient() override;

    const ConnectionInfo& connectionInfo() const { return info_; }
    /// The kernel_info reply received while connecting (empty before the kernel has answered).
    const nlohmann::json& kernelInfoAtConnection() const { return kernelInfo_; }

    /// How long complete(), isComplete() and kernelInfo() wait for their reply (default 2 s).
    std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

    /// How many received messages were refused so far.
    int refusedMessages() const { return refused_; }

    /// Pings every `period` once connected; `missedBeats` (at least 1) unanswered in a row mean
    /// death.
    void setHeartbeat(std::chrono::milliseconds period, int missedBeats);
    std::chrono::milliseconds heartbeatPeriod() const;

    RequestId execute(const std::string& code, bool silent, bool storeHistory) override;
    nlohmann::json complete(const std::string& code, int cursorPos) override;
    nlohmann::json isComplete(const std::string& code) override;
    nlohmann::json kernelInfo() override;
    bool interrupt() override;
    bool busy() const override { return state_ == KernelState::Connecting || !pendingExecutes_.empty(); }
    bool executing() const override { return !pendingExecutes_.empty() || !waiting_.empty(); }
    std::string session() const override { return session_; }
    QString kernelDescription() const override;
    KernelState kernelState() const override { return state_; }
    QString kernelLocation() const override;

private:
    enum Channel { Shell = 0, Control, Stdin, Iopub, ChannelCount };

    void openSockets();
    /// Reads the sockets from the event loop (once connected).
    void watchSockets();
    /// Hands an execute request to the kernel and records it as pending under `request`.
    void sendExecute(RequestId request, const std::string& code, bool silent, bool storeHistory);
    /// Throws vorla::RuntimeError when ZeroMQ has no live connection to the kernel's channel.
    std::string send(Channel channel, const std::string& type, nlohmann::json content,
                     const nlohmann::json& parent = nlohmann::json::object());
    /// The verified messages waiting on `channel`; refused ones are left out, and reported
    /// except while connecting.
    std::vector<nlohmann::json> receive(Channel channel);
    /// Waits for the shell reply to `msgId`; other shell replies are handled afterwards.
    nlohmann::json awaitReply(const std::string& msgId, const std::string& type,
                              std::chrono::milliseconds timeout);
    nlohmann::json request(const std::string& type, nlohmann::json content);
    void requireAlive(const std::string& what) const;

    // Connecting (remote_client_connect.cpp).
    void connectTick();
    void finishConnecting();
    void failConnecting(const QString& reason);
    QString connectionFailure() const;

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
    void pingHeartbeat();
    /// Whether echoes of pings have come since the last call (all are read).
    bool heartbeatEchoed();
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
    // While connecting: the kernel_info requests sent, what has answered, and the execute
    // requests that wait for the kernel.
    struct WaitingExecute {
        RequestId request = 0;
        std::string code;
        bool silent = false;
        bool storeHistory = false;
    };
    std::deque<WaitingExecute> waiting_;
    QTimer* connectTimer_ = nullptr;
    std::chrono::steady_clock::time_point connectDeadline_;
    std::chrono::steady_clock::time_point nextAsk_;
    std::set<std::string> connectRequests_;
    bool shellAnswered_ = false;
    bool controlAnswered_ = false;
    bool iopubAnswered_ = false;
    bool heartbeatAnswered_ = false;
    std::chrono::milliseconds requestTimeout_{2000};
    int refused_ = 0;
    int badSignatures_ = 0;
    bool readScheduled_ = false;

    KernelState state_ = KernelState::Connecting;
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
