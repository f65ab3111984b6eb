#pragma once
// A console's client of the in-process kernel.

#include <memory>
#include <string>

#include "vorla/python/kernel_client.h"
#include "vorla/ui/console/frontend_client.h"

namespace vorla::ui::console {

class KernelManager;

/// One console's connection to the in-process kernel of `manager`, which must outlive it.
///
/// An execute request runs synchronously, inside execute(), when the kernel is idle and nothing
/// waits; its iopub messages and its reply are emitted before execute() returns. Otherwise it
/// waits in the manager's queue (see KernelManager) and execute() returns at once; a failure to
/// hand it over later is emitted as requestFailed.
class InProcessFrontendClient : public FrontendClient {
    Q_OBJECT

public:
    explicit InProcessFrontendClient(KernelManager& manager, QObject* parent = nullptr);
    ~InProcessFrontendClient() override;

    RequestId execute(const std::string& code, bool silent, bool storeHistory) override;
    nlohmann::json complete(const std::string& code, int cursorPos) override;
    nlohmann::json isComplete(const std::string& code) override;
    nlohmann::json kernelInfo() override;
    bool interrupt() override;
    bool busy() const override;
    bool executing() const override { return running_ || waiting_ > 0; }
    bool runningOnStack() const override { return running_; }
    std::string session() const override { return client_.session(); }
    QString kernelDescription() const override;

    KernelManager& manager() const { return manager_; }

private:
    void run(RequestId id, const std::string& code, bool silent, bool storeHistory);
    void requireIdle(const char* request) const;

    KernelManager& manager_;
    python::KernelClient client_;
    bool running_ = false;
    bool runningSilent_ = false;
    int waiting_ = 0;  // requests of this client in the manager's queue
};

}  // namespace vorla::ui::console
