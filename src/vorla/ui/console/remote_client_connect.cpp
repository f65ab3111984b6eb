// Connecting RemoteKernelClient to its kernel from the event loop: ask for kernel_info until a
// valid answer comes or the wait is over, and tell what was found at the other end.
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "vorla/ui/console/remote_client.h"

namespace vorla::ui::console {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a kernel that has not answered is asked again (and its heartbeat pinged): the
// iopub subscription takes effect some time after connecting, and what the kernel publishes
// before is lost, so the question is repeated until a status message shows that it is live.
constexpr milliseconds kAskAgain{250};

}  // namespace

QString RemoteKernelClient::kernelLocation() const {
    if (!info_.source.empty()) return QString::fromStdString(info_.source);
    return QString::fromStdString(info_.transport + "://" + info_.ip);
}

void RemoteKernelClient::connectTick() {
    if (state_ != KernelState::Connecting) return;
    const auto now = Clock::now();
    if (now >= nextAsk_) {
        // Asked on control too: a kernel busy with another client's request answers there, which
        // shows that it takes this client's key.
        bool askedShell = false;
        for (Channel channel : {Shell, Control}) {
            try {
                connectRequests_.insert(send(channel, "kernel_info_request", nlohmann::json::object()));
                askedShell = askedShell || channel == Shell;
            } catch (const RuntimeError&) {
                // Not connected yet: asked again at the next tick.
            }
        }
        pingHeartbeat();
        if (askedShell) nextAsk_ = now + kAskAgain;
    }
    const int badBefore = badSignatures_;
    for (Channel channel : {Shell, Control}) {
        for (const nlohmann::json& reply : receive(channel)) {
            if (connectRequests_.count(parentId(reply)) && messageType(reply) == "kernel_info_reply") {
                (channel == Shell ? shellAnswered_ : controlAnswered_) = true;
                kernelInfo_ = reply["content"];
                kernelSession_ = senderSession(reply);
            }
        }
    }
    // Only a refused reply counts: on iopub come the messages of every client of the kernel.
    const bool replyRefused = badSignatures_ > badBefore;
    // Output of other clients published before this console existed is not its own.
    if (!receive(Iopub).empty()) iopubAnswered_ = true;
    if (heartbeatEchoed()) heartbeatAnswered_ = true;

    // Requests go through the shell channel: connected is a kernel that has answered there.
    if (shellAnswered_ && iopubAnswered_) {
        finishConnecting();
    } else if (!shellAnswered_ && !controlAnswered_ && replyRefused) {
        // The kernel answered this client but cannot be trusted: no need to wait any longer.
        failConnecting(tr("the kernel of %1 answered, but its messages carried no valid signature: it signs "
                          "with another key, or not at all")
                           .arg(kernelLocation()));
    } else if (Clock::now() >= connectDeadline_) {
        // Its status messages may have been lost, or its shell is busy with another client's
        // request (which the answer on control shows): its requests wait in the kernel.
        if (shellAnswered_ || controlAnswered_) {
            finishConnecting();
        } else {
            failConnecting(connectionFailure());
        }
    }
}

QString RemoteKernelClient::connectionFailure() const {
    if (heartbeatAnswered_) {
        // The heartbeat echoes without any signature: a kernel is there, and it drops this
        // client's requests because their signatures do not verify.
        return tr("a kernel is running at %1 but does not accept the key or signature scheme in %1")
            .arg(kernelLocation());
    }
    QStringList ports;
    for (int port : {info_.shellPort, info_.iopubPort, info_.stdinPort, info_.controlPort, info_.hbPort}) {
        ports << QString::number(port);
    }
    return tr("no kernel answers at %1 (ports %2)").arg(kernelLocation(), ports.join(QStringLiteral(", ")));
}

void RemoteKernelClient::finishConnecting() {
    connectTimer_->stop();
    connectRequests_.clear();
    state_ = KernelState::Alive;
    watchSockets();
    heartbeatTimer_->start();
    beat();  // the first ping
    // The requests made meanwhile go to the kernel in the order they were made.
    QPointer<RemoteKernelClient> self(this);
    std::deque<WaitingExecute> waiting;
    waiting.swap(waiting_);
    for (const WaitingExecute& request : waiting) {
        try {
            sendExecute(request.request, request.code, request.silent, request.storeHistory);
        } catch (const RuntimeError& e) {
            failRequest(request.request, QString::fromUtf8(e.what()));
            if (!self) return;
        }
    }
    readAllSoon();
    Q_EMIT kernelConnected();
}

void RemoteKernelClient::failConnecting(const QString& reason) {
    connectTimer_->stop();
    connectRequests_.clear();
    state_ = KernelState::NotConnected;
    closeSockets();
    QPointer<RemoteKernelClient> self(this);
    Q_EMIT connectionFailed(reason);
    std::deque<WaitingExecute> waiting;
    waiting.swap(waiting_);
    for (const WaitingExecute& request : waiting) {
        if (!self) return;
        failRequest(request.request, tr("the console is not connected to a kernel"));
    }
}

}  // namespace vorla::ui::console
