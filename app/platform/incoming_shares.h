#pragma once

// Requests another program hands to the app: content shared into it, and authorization
// requests of external applications. Nothing feeds them on this desktop: `take` answers
// nothing and `changed` never fires.

#include "core/state/providers.h"

#include <QObject>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class PendingRequests : public QObject {
    Q_OBJECT
public:
    // The next pending request, or none.
    virtual QCoro::Task<std::optional<QVariantMap>> take();

Q_SIGNALS:
    // A request may be waiting.
    void changed();
};

class IncomingShares : public PendingRequests {
    Q_OBJECT
};

class ExternalAuthorizations : public PendingRequests {
    Q_OBJECT
public:
    // Answers a taken request with an error ("login_required", "server_error"), echoing its
    // "state" to the application that asked.
    virtual QCoro::Task<> answerError(QVariantMap request, QString error);
};

extern const Provider<std::shared_ptr<IncomingShares>> incomingSharesProvider;
extern const Provider<std::shared_ptr<ExternalAuthorizations>> externalAuthorizationsProvider;

} // namespace velmora
