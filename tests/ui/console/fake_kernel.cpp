#include "fake_kernel.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <xeus/xauthentication.hpp>
#include <zmq_addon.hpp>

namespace vorla::ui::console::testing {
namespace {

using nlohmann::json;

int bindToFreePort(zmq::socket_t& socket) {
    socket.bind("tcp://127.0.0.1:*");
    const std::string endpoint = socket.get(zmq::sockopt::last_endpoint);
    return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
}

xeus::xraw_buffer raw(const std::string& text) {
    return xeus::xraw_buffer(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string sign(const std::string& key, const std::string& header, const std::string& parent,
                 const std::string& metadata, const std::string& content) {
    if (key.empty()) return {};
    return xeus::make_xauthentication("hmac-sha256", key)
        ->sign(raw(header), raw(parent), raw(metadata), raw(content));
}

}  // namespace

struct FakeKernel::Incoming {
    std::vector<std::string> identities;
    json header;
    json content;
};

FakeKernel::FakeKernel(std::string key)
    : shell_(context_, zmq::socket_type::router),
      control_(context_, zmq::socket_type::router),
      stdin_(context_, zmq::socket_type::router),
      iopub_(context_, zmq::socket_type::pub),
      heartbeat_(context_, zmq::socket_type::rep) {
    for (zmq::socket_t* socket : {&shell_, &control_, &stdin_, &iopub_, &heartbeat_}) {
        socket->set(zmq::sockopt::linger, 0);
    }
    info_.key = std::move(key);
    info_.kernelName = "fake";
    info_.shellPort = bindToFreePort(shell_);
    info_.controlPort = bindToFreePort(control_);
    info_.stdinPort = bindToFreePort(stdin_);
    info_.iopubPort = bindToFreePort(iopub_);
    info_.hbPort = bindToFreePort(heartbeat_);
    thread_ = std::thread([this] { loop(); });
}

FakeKernel::~FakeKernel() {
    stop();
}

void FakeKernel::stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    for (zmq::socket_t* socket : {&shell_, &control_, &stdin_, &iopub_, &heartbeat_}) socket->close();
}

json FakeKernel::header(const std::string& type, const std::string& session) const {
    static std::atomic<int> serial{0};
    return {{"msg_id", "fake-" + std::to_string(++serial)}, {"session", session}, {"username", "fake"},
            {"date", "2024-01-01T00:00:00.000000Z"},        {"msg_type", type},   {"version", "5.3"}};
}

void FakeKernel::inKernelThread(std::function<void()> command) {
    if (stop_) return;
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    {
        std::lock_guard lock(mutex_);
        commands_.push_back([&] {
            command();
            done.set_value();
        });
    }
    ran.wait();
}

void FakeKernel::runCommands() {
    std::deque<std::function<void()>> commands;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (const auto& command : commands) command();
}

void FakeKernel::restart() {
    inKernelThread([this] {
        publish("shutdown_reply", json::object(), {{"status", "ok"}, {"restart", true}}, info_.key);
        pastSession_ = session_;
        session_ = "fake-kernel-session-" + std::to_string(++restarts_);
        count_ = 0;
        restartedInRequest_ = true;
    });
}

void FakeKernel::publishFromPastSession(const std::string& type, const json& parent, const json& content) {
    inKernelThread([&] {
        std::swap(session_, pastSession_);
        publish(type, parent, content, info_.key);
        std::swap(session_, pastSession_);
    });
}

std::string FakeKernel::writeConnectionFile(const std::string& name) const {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path) << info_.toJson().dump(2);
    return path.string();
}

std::vector<std::string> FakeKernel::codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
}

bool FakeKernel::receive(zmq::socket_t& socket, Incoming& into) {
    std::vector<zmq::message_t> parts;
    if (!zmq::recv_multipart(socket, std::back_inserter(parts), zmq::recv_flags::dontwait)) return false;
    std::vector<std::string> frames;
    for (const auto& part : parts) frames.push_back(part.to_string());
    std::size_t d = 0;
    while (d < frames.size() && frames[d] != "<IDS|MSG>") ++d;
    if (d + 5 >= frames.size()) {
        ++badRequests_;
        return false;
    }
    auto auth = xeus::make_xauthentication("hmac-sha256", info_.key);
    if (!info_.key.empty() && !auth->verify(raw(frames[d + 1]), raw(frames[d + 2]), raw(frames[d + 3]),
                                            raw(frames[d + 4]), raw(frames[d + 5]))) {
        ++badRequests_;
        return false;
    }
    into.identities.assign(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(d));
    into.header = json::parse(frames[d + 2]);
    into.content = json::parse(frames[d + 5]);
    return true;
}

void FakeKernel::send(zmq::socket_t& socket, const std::vector<std::string>& identities,
                      const std::string& type, const json& parent, const json& content,
                      const std::string& key) {
    const std::string h = header(type, session_).dump(), p = parent.dump(), m = "{}", c = content.dump();
    std::vector<std::string> frames = identities;
    frames.insert(frames.end(), {"<IDS|MSG>", sign(key, h, p, m, c), h, p, m, c});
    for (std::size_t i = 0; i < frames.size(); ++i) {
        socket.send(zmq::buffer(frames[i]),
                    i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
}

void FakeKernel::publish(const std::string& type, const json& parent, const json& content,
                         const std::string& key) {
    send(iopub_, {"kernel.fake." + type}, type, parent, content, key);
}

void FakeKernel::answerHeartbeat() {
    zmq::message_t ping;
    while (heartbeat_.recv(ping, zmq::recv_flags::dontwait)) heartbeat_.send(ping, zmq::send_flags::none);
}

bool FakeKernel::waitFor(zmq::socket_t& socket, Incoming& into, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(20));
        answerHeartbeat();  // also while a request runs, as a real kernel's heartbeat thread does
        runCommands();
        if (restartedInRequest_) return false;
        if (receive(socket, into)) return true;
    }
    return false;
}

void FakeKernel::loop() {
    while (!stop_) {
        zmq::pollitem_t items[] = {{shell_.handle(), 0, ZMQ_POLLIN, 0},
                                   {control_.handle(), 0, ZMQ_POLLIN, 0},
                                   {heartbeat_.handle(), 0, ZMQ_POLLIN, 0}};
        zmq::poll(items, 3, std::chrono::milliseconds(20));
        answerHeartbeat();
        runCommands();
        Incoming request;
        while (receive(control_, request)) {
            if (request.header.value("msg_type", "") == "interrupt_request") {
                ++interrupts_;
                interruptPending_ = true;  // for a "spin" that has not begun yet
            }
        }
        if (!receive(shell_, request)) continue;
        restartedInRequest_ = false;
        const std::string type = request.header.value("msg_type", "");
        publish("status", request.header, {{"execution_state", "busy"}}, info_.key);
        if (type == "kernel_info_request") {
            send(shell_, request.identities, "kernel_info_reply", request.header,
                 {{"status", "ok"}, {"protocol_version", "5.3"}, {"implementation", "fake"}}, info_.key);
        } else if (type == "complete_request") {
            send(shell_, request.identities, "complete_reply", request.header,
                 {{"status", "ok"},
                  {"matches", {"alpha", "alphabet"}},
                  {"cursor_start", 0},
                  {"cursor_end", request.content.value("cursor_pos", 0)},
                  {"metadata", json::object()}},
                 info_.key);
        } else if (type == "is_complete_request") {
            const std::string code = request.content.value("code", "");
            const bool open = !code.empty() && code.back() == ':';
            send(shell_, request.identities, "is_complete_reply", request.header,
                 open ? json{{"status", "incomplete"}, {"indent", "    "}} : json{{"status", "complete"}},
                 info_.key);
        } else if (type == "execute_request") {
            execute(request);
        }
        // A request whose kernel was replaced while it ran ends without a word of the old kernel.
        if (request.content.value("code", "") != "no-idle" && !restartedInRequest_ && !stop_)
            publish("status", request.header, {{"execution_state", "idle"}}, info_.key);
    }
}

void FakeKernel::execute(const Incoming& request) {
    const std::string code = request.content.value("code", "");
    const bool silent = request.content.value("silent", false);
    {
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
    }
    const json& parent = request.header;
    json reply = {{"status", "ok"}, {"execution_count", count_}, {"payload", json::array()}};
    if (code == "forge") {
        publish("stream", parent, {{"name", "stdout"}, {"text", "FORGED\n"}}, "not the key");
        publish("stream", parent, {{"name", "stdout"}, {"text", "genuine\n"}}, info_.key);
    } else if (code == "forge-reply") {
        send(shell_, request.identities, "execute_reply", parent,
             {{"status", "ok"}, {"execution_count", 999}}, "not the key");
    } else if (code == "ask") {
        publish("execute_input", parent, {{"code", code}, {"execution_count", count_ + 1}}, info_.key);
        send(stdin_, request.identities, "input_request", parent, {{"prompt", "line? "}, {"password", false}},
             info_.key);
        Incoming answer;
        const bool answered = waitFor(stdin_, answer, 5000);
        if (restartedInRequest_ || stop_) return;  // its kernel is gone
        const std::string line = answered ? answer.content.value("value", "") : "<none>";
        publish("stream", parent, {{"name", "stdout"}, {"text", "got " + line + "\n"}}, info_.key);
    } else if (code == "late-output") {
        // The reply overtakes the output: shell and iopub are separate sockets.
        send(shell_, request.identities, "execute_reply", parent, reply, info_.key);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        publish("stream", parent, {{"name", "stdout"}, {"text", "late\n"}}, info_.key);
        return;
    } else if (code == "bye") {
        reply["payload"] = json::array({{{"source", "ask_exit"}, {"keepkernel", false}}});
    } else if (code == "spin") {
        Incoming interrupt;
        while (!stop_ && !interruptPending_ && !restartedInRequest_) {
            if (waitFor(control_, interrupt, 100) &&
                interrupt.header.value("msg_type", "") == "interrupt_request") {
                ++interrupts_;
                interruptPending_ = true;
            }
        }
        if (restartedInRequest_ || stop_) return;
        interruptPending_ = false;
        const json error = {
            {"ename", "KeyboardInterrupt"}, {"evalue", ""}, {"traceback", {"KeyboardInterrupt"}}};
        publish("error", parent, error, info_.key);
        reply = error;
        reply["status"] = "error";
        reply["execution_count"] = count_;
    } else if (!silent) {
        ++count_;
        publish("execute_input", parent, {{"code", code}, {"execution_count", count_}}, info_.key);
        publish("stream", parent, {{"name", "stdout"}, {"text", "peer ran: " + code + "\n"}}, info_.key);
        publish(
            "execute_result", parent,
            {{"execution_count", count_}, {"data", {{"text/plain", "'done'"}}}, {"metadata", json::object()}},
            info_.key);
        reply["execution_count"] = count_;
    }
    send(shell_, request.identities, "execute_reply", parent, reply, info_.key);
}

}  // namespace vorla::ui::console::testing
