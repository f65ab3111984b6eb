#include "vorla/ui/console/remote_client.h"

#include <algorithm>

#include <zmq.hpp>
#include <zmq_addon.hpp>

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QUuid>

#include "vorla/core/errors.h"

namespace vorla::ui::console {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// How long an execute whose reply is in waits for its "idle" status before it ends anyway.
constexpr milliseconds kIdleGrace{2000};
// How long an input request of a visible execute waits for that execute's echo on iopub.
constexpr milliseconds kEchoWait{500};
// How long iopub must stay quiet after the echo before an input prompt is shown.
constexpr milliseconds kIopubQuiet{30};

const char* channelName(int channel) {
    static const char* const names[] = {"shell", "control", "stdin", "iopub"};
    return names[channel];
}

}  // namespace

struct RemoteKernelClient::Sockets {
    zmq::context_t context;
    std::array<zmq::socket_t, ChannelCount> socket;
    zmq::socket_t heartbeat;
};

RemoteKernelClient::RemoteKernelClient(const ConnectionInfo& info, milliseconds connectionWait,
                                       QObject* parent)
    : FrontendClient(parent),
      info_(info),
      signer_(info.key, info.signatureScheme),
      zmq_(std::make_unique<Sockets>()) {
    session_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    openSockets();
    heartbeatTimer_ = new QTimer(this);
    heartbeatTimer_->setInterval(kDefaultHeartbeatPeriod);
    connect(heartbeatTimer_, &QTimer::timeout, this, &RemoteKernelClient::beat);
    // Connecting asks and listens from the event loop, often enough that a kernel that answers
    // at once is connected to within a few tens of milliseconds.
    connectDeadline_ = Clock::now() + connectionWait;
    nextAsk_ = Clock::now();
    connectTimer_ = new QTimer(this);
    connectTimer_->setInterval(milliseconds(20));
    connect(connectTimer_, &QTimer::timeout, this, &RemoteKernelClient::connectTick);
    connectTimer_->start();
    QTimer::singleShot(0, this, &RemoteKernelClient::connectTick);
}

void RemoteKernelClient::openSockets() {
    const int ports[ChannelCount] = {info_.shellPort, info_.controlPort, info_.stdinPort, info_.iopubPort};
    try {
        for (int c = 0; c < ChannelCount; ++c) {
            zmq_->socket[c] =
                zmq::socket_t(zmq_->context, c == Iopub ? zmq::socket_type::sub : zmq::socket_type::dealer);
            zmq_->socket[c].set(zmq::sockopt::linger, 0);
            // Requests go only into a live connection: one made while the kernel is gone must
            // fail at once, not wait in a queue and run in whatever kernel comes next.
            if (c != Iopub) zmq_->socket[c].set(zmq::sockopt::immediate, 1);
            // The kernel routes input requests to the identity of the shell request's sender,
            // so shell and stdin must share it.
            if (c == Shell || c == Stdin) zmq_->socket[c].set(zmq::sockopt::routing_id, session_);
            if (c == Iopub) zmq_->socket[c].set(zmq::sockopt::subscribe, "");
            zmq_->socket[c].connect(info_.endpoint(ports[c]));
        }
        zmq_->heartbeat = zmq::socket_t(zmq_->context, zmq::socket_type::dealer);
        zmq_->heartbeat.set(zmq::sockopt::linger, 0);
        zmq_->heartbeat.set(zmq::sockopt::immediate, 1);
        zmq_->heartbeat.connect(info_.endpoint(info_.hbPort));
    } catch (const zmq::error_t& e) {
        closeSockets();
        throw RuntimeError(std::string("cannot connect to the kernel: ") + e.what());
    }
}

void RemoteKernelClient::watchSockets() {
    for (int c = 0; c < ChannelCount; ++c) {
        const auto fd = static_cast<qintptr>(zmq_->socket[c].get(zmq::sockopt::fd));
        notifiers_[c] = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifiers_[c], &QSocketNotifier::activated, this,
                [this, c] { readChannel(static_cast<Channel>(c)); });
    }
}

RemoteKernelClient::~RemoteKernelClient() {
    closeSockets();
}

void RemoteKernelClient::closeSockets() {
    // The notifiers watch descriptors of the sockets: they go first.
    for (QSocketNotifier*& notifier : notifiers_) {
        delete notifier;
        notifier = nullptr;
    }
    for (zmq::socket_t& socket : zmq_->socket) {
        if (socket.handle() != nullptr) socket.close();
    }
    if (zmq_->heartbeat.handle() != nullptr) zmq_->heartbeat.close();
}

QString RemoteKernelClient::kernelDescription() const {
    const QString name = QString::fromStdString(info_.kernelName);
    const QString file = QFileInfo(QString::fromStdString(info_.source)).fileName();
    if (file.isEmpty()) return name.isEmpty() ? tr("remote kernel") : name;
    return name.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(name, file);
}

void RemoteKernelClient::setHeartbeat(milliseconds period, int missedBeats) {
    if (period.count() <= 0 || missedBeats < 1) {
        throw ValueError("the heartbeat needs a positive period and at least one missed beat to death");
    }
    missedBeatsToDeath_ = missedBeats;
    // A running timer restarts with it; one not started yet starts once the kernel has answered.
    heartbeatTimer_->setInterval(period);
}

milliseconds RemoteKernelClient::heartbeatPeriod() const {
    return milliseconds(heartbeatTimer_->interval());
}

std::string RemoteKernelClient::send(Channel channel, const std::string& type, nlohmann::json content,
                                     const nlohmann::json& parent) {
    nlohmann::json message = {{"header", makeHeader(type, session_)},
                              {"parent_header", parent},
                              {"metadata", nlohmann::json::object()},
                              {"content", std::move(content)}};
    const std::vector<std::string> frames = serializeMessage(message, signer_);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto more = i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none;
        // Only the first frame can be refused: ZeroMQ takes the rest of a message with it.
        if (!zmq_->socket[channel].send(zmq::buffer(frames[i]), more | zmq::send_flags::dontwait)) {
            throw RuntimeError(std::string("the kernel's ") + channelName(channel) +
                               " channel is not connected");
        }
    }
    // A send can consume the descriptor's edge without a notification for what arrived meanwhile.
    readAllSoon();
    return message["header"].value("msg_id", "");
}

std::vector<nlohmann::json> RemoteKernelClient::receive(Channel channel) {
    std::vector<nlohmann::json> received;
    zmq::socket_t& socket = zmq_->socket[channel];
    while (socket.handle() != nullptr && (socket.get(zmq::sockopt::events) & ZMQ_POLLIN)) {
        std::vector<zmq::message_t> parts;
        if (!zmq::recv_multipart(socket, std::back_inserter(parts), zmq::recv_flags::dontwait)) break;
        std::vector<std::string> frames;
        frames.reserve(parts.size());
        for (const zmq::message_t& part : parts) frames.push_back(part.to_string());
        try {
            received.push_back(deserializeMessage(frames, signer_));
        } catch (const MessageRefused& refusal) {
            ++refused_;
            if (refusal.badSignature()) ++badSignatures_;
            // While connecting, what is refused goes into the outcome (connectTick) instead.
            if (state_ != KernelState::Connecting)
                Q_EMIT messageRefused(QString::fromLatin1(channelName(channel)),
                                      QString::fromUtf8(refusal.what()));
        }
    }
    return received;
}

void RemoteKernelClient::readAllSoon() {
    if (readScheduled_) return;
    readScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        readScheduled_ = false;
        for (int c = 0; c < ChannelCount; ++c) readChannel(static_cast<Channel>(c));
    });
}

void RemoteKernelClient::readChannel(Channel channel) {
    // While connecting, connectTick() reads what comes; after a failed connection nothing is read.
    if (state_ == KernelState::Connecting || state_ == KernelState::NotConnected) return;
    if (reading_[channel]) return;  // a handler of this channel's message waits in a nested loop
    reading_[channel] = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{reading_[channel]};
    // Replies deferred by a synchronous request go first: they arrived before.
    while (channel == Shell && !deferredShell_.empty()) {
        nlohmann::json message = std::move(deferredShell_.front());
        deferredShell_.pop_front();
        handle(Shell, message);
    }
    for (;;) {
        std::vector<nlohmann::json> messages = receive(channel);
        if (messages.empty()) break;
        for (const nlohmann::json& message : messages) handle(channel, message);
    }
}

void RemoteKernelClient::handle(Channel channel, const nlohmann::json& message) {
    // A kernel that has been replaced may still have had words under way: they would end the
    // requests of the new kernel (a shutdown_reply) or show as its output.
    if (pastKernelSessions_.count(senderSession(message))) return;
    // After a death or a restart only the answer to a probe, which has come through the shell
    // channel, shows a new kernel that can take requests; the new kernel's first words on
    // iopub may come before this client's shell socket has reconnected.
    const bool canReturn = state_ == KernelState::Alive || probes_.count(parentId(message));
    if (canReturn && fromNewKernel(message)) {
        pastKernelSessions_.insert(kernelSession_);
        kernelSession_ = senderSession(message);
        // A request of this client that the new kernel answers was made after the restart.
        answersAgain(/*restarted=*/true,
                     parentSession(message) == session_ ? parentId(message) : std::string());
    }
    switch (channel) {
        case Shell:
            handleShell(message);
            break;
        case Iopub:
            handleIopub(message);
            break;
        case Stdin:
            if (messageType(message) == "input_request") handleInputRequest(message);
            break;
        default:
            break;  // control replies (interrupt_reply) need no action
    }
}

void RemoteKernelClient::handleShell(const nlohmann::json& message) {
    const std::string id = parentId(message);
    if (probes_.count(id)) {
        probes_.clear();
        unsure_ = false;
        // A new kernel has been recognised by its session in handle() already. The same session
        // after a death: the kernel had only stopped answering. During a restart it is the old
        // kernel, not gone yet, unless sessions cannot tell kernels apart.
        const bool sessionsTell = !kernelSession_.empty() && kernelSession_ != session_;
        if (state_ == KernelState::Dead) answersAgain(/*restarted=*/false);
        if (state_ == KernelState::Restarting && !sessionsTell) answersAgain(/*restarted=*/true);
        return;
    }
    auto pending = pendingExecutes_.find(id);
    if (pending == pendingExecutes_.end() || messageType(message) != "execute_reply") return;
    pending->second.reply = message["content"];
    if (pending->second.idle) {
        finishExecute(id);
    } else {
        QTimer::singleShot(kIdleGrace, this, [this, id] { finishExecute(id); });
    }
}

void RemoteKernelClient::finishExecute(const std::string& msgId) {
    auto pending = pendingExecutes_.find(msgId);
    if (pending == pendingExecutes_.end() || !pending->second.reply) return;
    const bool silent = pending->second.silent;
    const RequestId request = pending->second.request;
    const nlohmann::json content = std::move(*pending->second.reply);
    pendingExecutes_.erase(pending);
    if (auto payload = content.find("payload"); payload != content.end() && payload->is_array()) {
        for (const nlohmann::json& entry : *payload) {
            if (entry.is_object() && entry.value("source", "") == "ask_exit") {
                Q_EMIT exitRequested(entry.value("keepkernel", false));
            }
        }
    }
    replyToRequest(request, content, silent);
}

void RemoteKernelClient::handleIopub(const nlohmann::json& message) {
    const std::string parent = parentId(message);
    const std::string type = messageType(message);
    MessageOrigin origin = MessageOrigin::Other;
    const bool own = parentSession(message) == session_;
    if (own) origin = silentRequests_.count(parent) ? MessageOrigin::OwnHidden : MessageOrigin::Own;
    const bool idle =
        type == "status" && message.value("/content/execution_state"_json_pointer, std::string()) == "idle";
    if (idle) silentRequests_.erase(parent);
    Q_EMIT iopubReceived(message, origin);
    if (type == "shutdown_reply" && state_ == KernelState::Alive) {
        if (message.value("/content/restart"_json_pointer, false)) {
            restarting();
        } else {
            die(tr("it was shut down"));
        }
        return;
    }
    auto pending = own ? pendingExecutes_.find(parent) : pendingExecutes_.end();
    if (pending == pendingExecutes_.end()) return;
    if (type == "execute_input") pending->second.echoed = true;
    if (idle) {
        pending->second.idle = true;
        finishExecute(parent);
    }
}

void RemoteKernelClient::handleInputRequest(const nlohmann::json& message) {
    showOutputBefore(parentId(message));
    const nlohmann::json& content = message["content"];
    const std::string value = readInput(content.value("prompt", ""), content.value("password", false));
    // A kernel that died or restarted while the user typed awaits no answer.
    if (state_ != KernelState::Alive) return;
    try {
        send(Stdin, "input_reply", {{"value", value}}, message["header"]);
    } catch (const RuntimeError&) {
        // Gone meanwhile, and not yet noticed: the heartbeat reports it.
    }
}

void RemoteKernelClient::showOutputBefore(const std::string& msgId) {
    // The echo and the output that came before input() travel on iopub, another socket than the
    // input request: they may not have been read yet. The echo comes for sure, so wait for it;
    // the output printed just before input() was sent before the request but may still be under
    // way on its own connection, so then wait until iopub has been quiet for a moment.
    if (reading_[Iopub]) return;  // an iopub handler waits in a nested loop: it cannot be read now
    const auto deadline = Clock::now() + kEchoWait;
    for (;;) {
        readChannel(Iopub);
        auto pending = pendingExecutes_.find(msgId);
        if (pending == pendingExecutes_.end() || pending->second.silent) return;
        const bool echoed = pending->second.echoed;
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        if (echoed) left = std::min(left, kIopubQuiet);
        zmq::pollitem_t item{zmq_->socket[Iopub].handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, left) == 0 && echoed) return;
    }
}

void RemoteKernelClient::requireAlive(const std::string& what) const {
    switch (state_) {
        case KernelState::Connecting:
            throw RuntimeError("the console is still connecting to its kernel: no " + what + " now");
        case KernelState::NotConnected:
            throw RuntimeError("the console is not connected to a kernel: no " + what + " now");
        case KernelState::Dead:
            throw RuntimeError("the kernel has died: no " + what + " now");
        case KernelState::Restarting:
            throw RuntimeError("the kernel is restarting: no " + what + " now");
        case KernelState::Alive:
            break;
    }
}

RemoteKernelClient::RequestId RemoteKernelClient::execute(const std::string& code, bool silent,
                                                          bool storeHistory) {
    if (state_ == KernelState::Connecting) {
        const RequestId request = beginRequest();
        waiting_.push_back(
            {.request = request, .code = code, .silent = silent, .storeHistory = storeHistory});
        return request;
    }
    requireAlive("execute_request");
    if (zmq_->socket[Shell].handle() == nullptr)
        throw RuntimeError("the console is no longer connected to its kernel");
    const RequestId request = beginRequest();
    try {
        sendExecute(request, code, silent, storeHistory);
    } catch (...) {
        dropRequest(request);
        throw;
    }
    return request;
}

void RemoteKernelClient::sendExecute(RequestId request, const std::string& code, bool silent,
                                     bool storeHistory) {
    const std::string id = send(Shell, "execute_request",
                                {{"code", code},
                                 {"silent", silent},
                                 {"store_history", storeHistory && !silent},
                                 {"user_expressions", nlohmann::json::object()},
                                 {"allow_stdin", hasInputHandler()},
                                 {"stop_on_error", false}});
    pendingExecutes_[id] = PendingExecute{.request = request, .silent = silent};
    if (silent) silentRequests_.insert(id);
}

nlohmann::json RemoteKernelClient::awaitReply(const std::string& msgId, const std::string& type,
                                              milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::optional<nlohmann::json> reply;
    while (!reply) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        zmq::pollitem_t item{zmq_->socket[Shell].handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, left);
        for (nlohmann::json& message : receive(Shell)) {
            if (!reply && parentId(message) == msgId) {
                reply = std::move(message["content"]);
            } else {
                deferredShell_.push_back(std::move(message));
            }
        }
    }
    if (!deferredShell_.empty()) readAllSoon();
    if (!reply) throw RuntimeError("the kernel did not answer " + type + " in time");
    return std::move(*reply);
}

nlohmann::json RemoteKernelClient::request(const std::string& type, nlohmann::json content) {
    requireAlive(type);
    if (busy()) throw RuntimeError("the kernel is busy: no " + type + " now");
    const std::string id = send(Shell, type, std::move(content));
    return awaitReply(id, type, requestTimeout_);
}

nlohmann::json RemoteKernelClient::complete(const std::string& code, int cursorPos) {
    return request("complete_request", {{"code", code}, {"cursor_pos", cursorPos}});
}

nlohmann::json RemoteKernelClient::isComplete(const std::string& code) {
    return request("is_complete_request", {{"code", code}});
}

nlohmann::json RemoteKernelClient::kernelInfo() {
    return request("kernel_info_request", nlohmann::json::object());
}

bool RemoteKernelClient::interrupt() {
    if (pendingExecutes_.empty() || state_ != KernelState::Alive) return false;
    try {
        send(Control, "interrupt_request", nlohmann::json::object());
    } catch (const RuntimeError&) {
        return false;  // not connected: nothing to interrupt; the heartbeat tells why
    }
    return true;
}

// --- the kernel's life ---------------------------------------------------------------------

bool RemoteKernelClient::heartbeatEchoed() {
    bool echoed = false;
    for (;;) {
        std::vector<zmq::message_t> parts;
        if (!zmq::recv_multipart(zmq_->heartbeat, std::back_inserter(parts), zmq::recv_flags::dontwait))
            break;
        echoed = true;
    }
    return echoed;
}

void RemoteKernelClient::pingHeartbeat() {
    // An empty delimiter, then the ping: echoed alike by the ROUTER device of most kernels and
    // by a REP socket. Without a connection the ping is not sent.
    if (zmq_->heartbeat.send(zmq::str_buffer(""), zmq::send_flags::sndmore | zmq::send_flags::dontwait)) {
        zmq_->heartbeat.send(zmq::str_buffer("ping"), zmq::send_flags::dontwait);
    }
}

void RemoteKernelClient::beat() {
    if (heartbeatEchoed()) {
        missedBeats_ = 0;
        // Ask who answers: once after a missed beat, and at every beat while no kernel is known
        // to be there (a question may be lost with a kernel that is going away).
        if (state_ != KernelState::Alive || (unsure_ && probes_.empty())) probe();
    } else if (pinged_) {
        ++missedBeats_;
        unsure_ = true;
        probes_.clear();  // they may have gone with the kernel
        if (missedBeats_ >= missedBeatsToDeath_ && state_ != KernelState::Dead) {
            die(tr("no heartbeat for %1 s").arg(missedBeats_ * heartbeatPeriod().count() / 1000.0));
        }
    }
    pinged_ = true;
    pingHeartbeat();  // a ping that cannot be sent is a miss at the next beat
}

void RemoteKernelClient::probe() {
    try {
        probes_.insert(send(Shell, "kernel_info_request", nlohmann::json::object()));
    } catch (const RuntimeError&) {
        // Not connected yet: the next beat that is answered asks again.
    }
}

bool RemoteKernelClient::fromNewKernel(const nlohmann::json& message) const {
    const std::string sender = senderSession(message);
    if (kernelSession_.empty() || sender.empty() || sender == kernelSession_ || sender == session_ ||
        pastKernelSessions_.count(sender)) {
        return false;
    }
    // Some kernels put the session of the request into their headers: that tells nothing.
    return sender != parentSession(message);
}

void RemoteKernelClient::die(const QString& reason) {
    state_ = KernelState::Dead;
    probes_.clear();
    Q_EMIT kernelDied(reason);
    abandonPending();
}

void RemoteKernelClient::restarting() {
    state_ = KernelState::Restarting;
    missedBeats_ = 0;  // a restart misses a few beats: death is counted from here
    probes_.clear();
    abandonPending();
}

void RemoteKernelClient::answersAgain(bool restarted, const std::string& keep) {
    if (restarted) {
        // The requests that were lost with the old kernel end before the new one is announced,
        // and not as the kernel's own aborts.
        state_ = KernelState::Restarting;
        abandonPending(keep);
    }
    state_ = KernelState::Alive;
    missedBeats_ = 0;
    unsure_ = false;
    probes_.clear();
    Q_EMIT kernelReturned(restarted);
}

void RemoteKernelClient::abandonPending(const std::string& keep) {
    std::vector<std::pair<std::string, PendingExecute>> abandoned;
    for (const auto& [id, pending] : pendingExecutes_) {
        if (id != keep) abandoned.emplace_back(id, pending);
    }
    // In the order they were made, as their replies would have come.
    std::ranges::sort(abandoned, {}, [](const auto& entry) { return entry.second.request; });
    for (const auto& [id, pending] : abandoned) {
        pendingExecutes_.erase(id);
        silentRequests_.erase(id);
        replyToRequest(pending.request, {{"status", "aborted"}}, pending.silent);
    }
}

}  // namespace vorla::ui::console
