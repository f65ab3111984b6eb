#include "vorla/ui/console/remote_client.h"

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
// How long an execute whose reply is in waits for its "idle" status before it ends anyway.
constexpr std::chrono::milliseconds kIdleGrace{2000};

const char* channelName(int channel) {
    static const char* const names[] = {"shell", "control", "stdin", "iopub"};
    return names[channel];
}

std::string parentId(const nlohmann::json& message) {
    auto parent = message.find("parent_header");
    if (parent == message.end() || !parent->is_object()) return {};
    return parent->value("msg_id", "");
}

std::string msgType(const nlohmann::json& message) {
    return message.value("/header/msg_type"_json_pointer, std::string());
}

}  // namespace

struct RemoteKernelClient::Sockets {
    zmq::context_t context;
    std::array<zmq::socket_t, ChannelCount> socket;
};

RemoteKernelClient::RemoteKernelClient(const ConnectionInfo& info, std::chrono::milliseconds readyTimeout,
                                       QObject* parent)
    : FrontendClient(parent),
      info_(info),
      signer_(info.key, info.signatureScheme),
      zmq_(std::make_unique<Sockets>()) {
    session_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const int ports[ChannelCount] = {info_.shellPort, info_.controlPort, info_.stdinPort, info_.iopubPort};
    try {
        for (int c = 0; c < ChannelCount; ++c) {
            zmq_->socket[c] =
                zmq::socket_t(zmq_->context, c == Iopub ? zmq::socket_type::sub : zmq::socket_type::dealer);
            zmq_->socket[c].set(zmq::sockopt::linger, 0);
            // The kernel routes input requests to the identity of the shell request's sender,
            // so shell and stdin must share it.
            if (c == Shell || c == Stdin) zmq_->socket[c].set(zmq::sockopt::routing_id, session_);
            if (c == Iopub) zmq_->socket[c].set(zmq::sockopt::subscribe, "");
            zmq_->socket[c].connect(info_.endpoint(ports[c]));
        }
    } catch (const zmq::error_t& e) {
        closeSockets();
        throw RuntimeError(std::string("cannot connect to the kernel: ") + e.what());
    }
    try {
        waitUntilReady(readyTimeout);
    } catch (...) {
        closeSockets();
        throw;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        const auto fd = static_cast<qintptr>(zmq_->socket[c].get(zmq::sockopt::fd));
        notifiers_[c] = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifiers_[c], &QSocketNotifier::activated, this,
                [this, c] { readChannel(static_cast<Channel>(c)); });
    }
    readAllSoon();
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
}

QString RemoteKernelClient::kernelDescription() const {
    const QString name = QString::fromStdString(info_.kernelName);
    const QString file = QFileInfo(QString::fromStdString(info_.source)).fileName();
    if (file.isEmpty()) return name.isEmpty() ? tr("remote kernel") : name;
    return name.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(name, file);
}

std::string RemoteKernelClient::send(Channel channel, const std::string& type, nlohmann::json content,
                                     const nlohmann::json& parent) {
    nlohmann::json message = {{"header", makeHeader(type, session_)},
                              {"parent_header", parent},
                              {"metadata", nlohmann::json::object()},
                              {"content", std::move(content)}};
    const std::vector<std::string> frames = serializeMessage(message, signer_);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto flags = i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none;
        zmq_->socket[channel].send(zmq::buffer(frames[i]), flags);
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
            Q_EMIT messageRefused(QString::fromLatin1(channelName(channel)),
                                  QString::fromUtf8(refusal.what()));
        }
    }
    return received;
}

void RemoteKernelClient::waitUntilReady(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    bool shellAnswered = false;
    bool iopubAnswered = false;
    std::set<std::string> requests;
    // The iopub subscription takes effect some time after connecting, and what the kernel
    // publishes before is lost: ask again until a status message shows that it is live.
    while (Clock::now() < deadline && !(shellAnswered && iopubAnswered)) {
        requests.insert(send(Shell, "kernel_info_request", nlohmann::json::object()));
        const auto roundEnd = std::min(deadline, Clock::now() + std::chrono::milliseconds(250));
        while (Clock::now() < roundEnd && !(shellAnswered && iopubAnswered)) {
            zmq::pollitem_t items[] = {{zmq_->socket[Shell].handle(), 0, ZMQ_POLLIN, 0},
                                       {zmq_->socket[Iopub].handle(), 0, ZMQ_POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(roundEnd - Clock::now());
            zmq::poll(items, 2, std::max(left, std::chrono::milliseconds(1)));
            for (const nlohmann::json& reply : receive(Shell)) {
                if (requests.count(parentId(reply)) && msgType(reply) == "kernel_info_reply") {
                    shellAnswered = true;
                    kernelInfo_ = reply["content"];
                }
            }
            // Output of other clients published before this console existed is not its own.
            if (!receive(Iopub).empty()) iopubAnswered = true;
        }
    }
    if (!shellAnswered) {
        throw RuntimeError("the kernel of " +
                           (info_.source.empty() ? info_.endpoint(info_.shellPort) : info_.source) +
                           " does not answer");
    }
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
    switch (channel) {
        case Shell:
            handleShell(message);
            break;
        case Iopub:
            handleIopub(message);
            break;
        case Stdin:
            if (msgType(message) == "input_request") handleInputRequest(message);
            break;
        default:
            break;  // control replies (interrupt_reply) need no action
    }
}

void RemoteKernelClient::handleShell(const nlohmann::json& message) {
    const std::string id = parentId(message);
    auto pending = pendingExecutes_.find(id);
    if (pending == pendingExecutes_.end() || msgType(message) != "execute_reply") return;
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
    const nlohmann::json content = std::move(*pending->second.reply);
    pendingExecutes_.erase(pending);
    if (auto payload = content.find("payload"); payload != content.end() && payload->is_array()) {
        for (const nlohmann::json& entry : *payload) {
            if (entry.is_object() && entry.value("source", "") == "ask_exit") {
                Q_EMIT exitRequested(entry.value("keepkernel", false));
            }
        }
    }
    Q_EMIT executeReplied(content, silent);
}

void RemoteKernelClient::handleIopub(const nlohmann::json& message) {
    const std::string parent = parentId(message);
    MessageOrigin origin = MessageOrigin::Other;
    const bool own = message.value("/parent_header/session"_json_pointer, std::string()) == session_;
    if (own) origin = silentRequests_.count(parent) ? MessageOrigin::OwnHidden : MessageOrigin::Own;
    const bool idle = msgType(message) == "status" &&
                      message.value("/content/execution_state"_json_pointer, std::string()) == "idle";
    if (idle) silentRequests_.erase(parent);
    Q_EMIT iopubReceived(message, origin);
    if (!idle || !own) return;
    if (auto pending = pendingExecutes_.find(parent); pending != pendingExecutes_.end()) {
        pending->second.idle = true;
        finishExecute(parent);
    }
}

void RemoteKernelClient::handleInputRequest(const nlohmann::json& message) {
    const nlohmann::json& content = message["content"];
    const std::string value = readInput(content.value("prompt", ""), content.value("password", false));
    send(Stdin, "input_reply", {{"value", value}}, message["header"]);
}

void RemoteKernelClient::execute(const std::string& code, bool silent, bool storeHistory) {
    if (zmq_->socket[Shell].handle() == nullptr)
        throw RuntimeError("the console is no longer connected to its kernel");
    const std::string id = send(Shell, "execute_request",
                                {{"code", code},
                                 {"silent", silent},
                                 {"store_history", storeHistory && !silent},
                                 {"user_expressions", nlohmann::json::object()},
                                 {"allow_stdin", hasInputHandler()},
                                 {"stop_on_error", false}});
    pendingExecutes_[id] = PendingExecute{.silent = silent};
    if (silent) silentRequests_.insert(id);
}

nlohmann::json RemoteKernelClient::awaitReply(const std::string& msgId, const std::string& type,
                                              std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::optional<nlohmann::json> reply;
    while (!reply) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
    if (pendingExecutes_.empty()) return false;
    send(Control, "interrupt_request", nlohmann::json::object());
    return true;
}

}  // namespace vorla::ui::console
