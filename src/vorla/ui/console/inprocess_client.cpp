/*
 * Lets a console use a kernel living in its own process. Execute requests go through the kernel
 * manager, which runs them at once or after those already waiting, and each one ends as a reply or
 * a failure signal. Output, input() and exit() come back through handlers set at construction. The
 * other requests bypass the queue and are refused while the kernel is busy.
 */
#include "vorla/ui/console/inprocess_client.h"

#include <QPointer>

#include "vorla/core/errors.h"
#include "vorla/ui/console/kernel_manager.h"

namespace vorla::ui::console {

InProcessFrontendClient::InProcessFrontendClient(KernelManager& manager, QObject* parent)
    : FrontendClient(parent), manager_(manager), client_(manager.kernel()) {
    client_.setIopubHandler([this](const nlohmann::json& message) {
        // Ownership alone cannot tell hidden output apart, so run() keeps runningSilent_ set for
        // as long as a silent request executes.
        MessageOrigin origin = MessageOrigin::Other;
        if (client_.ownsMessage(message))
            origin = runningSilent_ ? MessageOrigin::OwnHidden : MessageOrigin::Own;
        Q_EMIT iopubReceived(message, origin);
    });
    client_.setInputHandler(
        [this](const std::string& prompt, bool password) { return readInput(prompt, password); });
    client_.setExitHandler([this](bool keepKernel) { Q_EMIT exitRequested(keepKernel); });
}

InProcessFrontendClient::~InProcessFrontendClient() = default;

QString InProcessFrontendClient::kernelDescription() const {
    return tr("in-process kernel");
}

InProcessFrontendClient::RequestId InProcessFrontendClient::execute(const std::string& code, bool silent,
                                                                   bool storeHistory) {
    // Checked before beginRequest(), so a refused request leaves no pending id.
    if (manager_.kernel().isShutDown()) throw RuntimeError("the console kernel has been shut down");
    // Must be read before submit(), which may run the request at once; the callback uses the same
    // value to balance waiting_.
    const bool queued = manager_.busy() || manager_.hasQueuedRequests();
    const RequestId id = beginRequest();
    if (queued) ++waiting_;
    QPointer<InProcessFrontendClient> self(this);
    try {
        manager_.submit(
            [self, queued, id, code, silent, storeHistory] {
                if (!self) return;  // the console went away while its request waited
                if (queued) --self->waiting_;
                self->run(id, code, silent, storeHistory);
            },
            [self, id](const std::string& message) {
                if (self) self->failRequest(id, QString::fromStdString(message));
            });
    } catch (...) {
        dropRequest(id);  // it ran now and failed: the failure reaches the caller instead
        throw;
    }
    // If the request ran inside submit(), its requestEnded went out before the caller learns this
    // id, and pending(id) is already false.
    return id;
}

void InProcessFrontendClient::run(RequestId id, const std::string& code, bool silent, bool storeHistory) {
    running_ = true;
    runningSilent_ = silent;
    nlohmann::json reply;
    try {
        reply = client_.execute(code, {.silent = silent, .storeHistory = storeHistory});
    } catch (...) {
        running_ = false;
        runningSilent_ = false;
        throw;
    }
    // Cleared before the reply goes out: its slots may ask for the state or delete this client, so
    // no member is touched afterwards.
    running_ = false;
    runningSilent_ = false;
    replyToRequest(id, reply, silent);
}

void InProcessFrontendClient::requireIdle(const char* request) const {
    if (manager_.busy())
        throw RuntimeError(std::string("the console kernel is busy: no ") + request + " now");
}

nlohmann::json InProcessFrontendClient::complete(const std::string& code, int cursorPos) {
    requireIdle("completion");
    return client_.complete(code, cursorPos);
}

nlohmann::json InProcessFrontendClient::isComplete(const std::string& code) {
    requireIdle("completeness check");
    return client_.isComplete(code);
}

nlohmann::json InProcessFrontendClient::kernelInfo() {
    requireIdle("kernel information");
    return client_.kernelInfo();
}

bool InProcessFrontendClient::interrupt() {
    // Testing running_ first keeps one console from interrupting a request that another console
    // has running.
    return running_ && manager_.interrupt();
}

bool InProcessFrontendClient::busy() const {
    // True for any client's request on this kernel, unlike running_, which covers only this
    // client's.
    return manager_.busy();
}

}  // namespace vorla::ui::console
