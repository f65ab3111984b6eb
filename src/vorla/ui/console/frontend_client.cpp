#include "vorla/ui/console/frontend_client.h"

#include <QPointer>

namespace vorla::ui::console {
namespace {

FrontendClient::RequestId lastRequest = 0;  // GUI thread only

}  // namespace

FrontendClient::~FrontendClient() = default;

FrontendClient::RequestId FrontendClient::beginRequest() {
    const RequestId id = ++lastRequest;
    pending_.insert(id);
    return id;
}

// A slot may delete the client (its console closed by exit()): the second signal only goes
// out while it lives.
void FrontendClient::replyToRequest(RequestId id, const nlohmann::json& reply, bool silent) {
    const bool wasPending = pending_.erase(id) > 0;
    QPointer<FrontendClient> self(this);
    Q_EMIT executeReplied(reply, silent);
    if (self && wasPending) Q_EMIT requestEnded(id);
}

void FrontendClient::failRequest(RequestId id, const QString& message) {
    const bool wasPending = pending_.erase(id) > 0;
    QPointer<FrontendClient> self(this);
    Q_EMIT requestFailed(message);
    if (self && wasPending) Q_EMIT requestEnded(id);
}

}  // namespace vorla::ui::console
