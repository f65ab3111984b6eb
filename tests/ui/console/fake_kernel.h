#pragma once
// A small Jupyter kernel for the tests of the remote client: real ZeroMQ sockets in a thread of
// its own, messages signed and checked with xeus' own HMAC code, and scripted answers.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zmq.hpp>

#include "vorla/ui/console/connection_file.h"

namespace vorla::ui::console::testing {

/// Answers kernel_info, complete ("alpha", "alphabet"), is_complete (incomplete after a
/// trailing colon) and execute requests. What an execute does depends on its code:
///  - "forge": publishes a stream "FORGED\n" signed with a wrong key, then "genuine\n";
///  - "forge-reply": sends an execute_reply signed with a wrong key (count 999), then the real one;
///  - "ask": asks for a line on stdin and prints "got <line>\n";
///  - "bye": replies with the ask_exit payload;
///  - "spin": waits for an interrupt_request, then fails with KeyboardInterrupt;
///  - "late-output": replies first, then publishes "late\n" 200 ms later;
///  - "no-idle": runs as any other code but never publishes its "idle" status;
///  - anything else: echoes it ("peer ran: <code>\n") with the result 'done', counted.
/// Requests whose signature does not verify are counted and left unanswered; requests on the
/// control channel other than interrupt_request too. Heartbeat pings are echoed, signed or not.
///
/// Its life can be scripted: restart() goes on under a new session id, as a new kernel process
/// on the same ports would; publishFromPastSession() sends an iopub message under the session
/// before the last restart, as a replaced kernel's late words; stop() ends it, heartbeat and
/// all, as a crash would.
class FakeKernel {
public:
    explicit FakeKernel(std::string key);
    ~FakeKernel();
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    const ConnectionInfo& connection() const { return info_; }
    /// Writes the connection file into the temporary directory; returns its path.
    std::string writeConnectionFile(const std::string& name) const;

    /// Publishes shutdown_reply with restart (as the kernel asked to restart does), then goes on
    /// as a new kernel: a new session id, the execution count back at 0. A request in progress
    /// ends without anything further (its kernel is gone). Returns once done.
    void restart();
    /// Publishes an iopub message of `type` under the session before the last restart.
    /// Returns once sent.
    void publishFromPastSession(const std::string& type, const nlohmann::json& parent,
                                const nlohmann::json& content);
    /// Ends the kernel: nothing answers on its ports any more, the heartbeat neither.
    void stop();

    int badRequests() const { return badRequests_; }
    int interrupts() const { return interrupts_; }
    /// The codes of the execute requests received, in order.
    std::vector<std::string> codes() const;

private:
    struct Incoming;
    void loop();
    bool receive(zmq::socket_t& socket, Incoming& into);
    void send(zmq::socket_t& socket, const std::vector<std::string>& identities, const std::string& type,
              const nlohmann::json& parent, const nlohmann::json& content, const std::string& key);
    void publish(const std::string& type, const nlohmann::json& parent, const nlohmann::json& content,
                 const std::string& key);
    void execute(const Incoming& request);
    bool waitFor(zmq::socket_t& socket, Incoming& into, int ms);
    void answerHeartbeat();
    nlohmann::json header(const std::string& type, const std::string& session) const;
    /// Runs `command` in the kernel's thread and waits until it has run.
    void inKernelThread(std::function<void()> command);
    void runCommands();

    ConnectionInfo info_;
    zmq::context_t context_;
    zmq::socket_t shell_, control_, stdin_, iopub_, heartbeat_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> badRequests_{0};
    std::atomic<int> interrupts_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> codes_;
    std::deque<std::function<void()>> commands_;  // under mutex_
    // The kernel thread's own:
    int count_ = 0;
    bool interruptPending_ = false;
    std::string session_ = "fake-kernel-session";
    std::string pastSession_;
    int restarts_ = 0;
    bool restartedInRequest_ = false;  // the request in progress has lost its kernel
};

}  // namespace vorla::ui::console::testing
