#pragma once

// The account-security state: the policy, the summary and the phone status, and the proof a
// protected change carries that the user verified their identity moments ago.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Repository;

// The service's security policy ("password_policy", "legal"), kept for the run and
// reloaded when the repository is replaced.
extern const FutureProvider<Json> securityPolicyProvider;
// The account's security summary ("summary"); dropped while nothing shows it, reloaded when
// the signed-in user changes.
extern const FutureProvider<Json> accountSecurityProvider;
// The phone status ("mobile_status"), with the summary's lifetime.
extern const FutureProvider<Json> accountMobileProvider;

// The state of the account's deletion request ("deletion_status"), with the summary's lifetime.
extern const FutureProvider<Json> accountDeletionProvider;

// A flag of a service answer: set only for the JSON value true.
bool securityFlag(const Json &answer, const char *key);

// One protected operation's proof: an operation id and a secret the service binds to a
// verification. Held by the page that asked for it, never stored, never logged.
class SecurityProof {
public:
    explicit SecurityProof(QString purpose, QString target = {});

    const QString &purpose() const { return m_purpose; }
    const QString &target() const { return m_target; }
    const QString &operationId() const { return m_operationId; }
    const QString &proof() const { return m_proof; }
    bool invalidated() const { return m_invalidated; }
    // Unix seconds; set by a successful verification.
    std::optional<qint64> expiresAt() const { return m_expiresAt; }

    // {"operation_id", "proof"}
    Json credentials() const;
    // Invalidated by the service, or verified and past its expiry. A proof never verified is
    // not stale.
    bool isStale() const;
    bool isStaleAt(qint64 nowSeconds) const;

    // Verifies the identity for this proof; fails with the service's error, or with
    // "API_RESPONSE_INVALID" when the answer has no integer "expires_at".
    QCoro::Task<> verify(const Repository &repository, QString password, QString mfaCode);
    // POSTs the action with the credentials and then `body` (a body entry wins). An expired,
    // outdated or missing proof reported by the service invalidates it; every error reaches
    // the caller.
    QCoro::Task<Json> run(const Repository &repository, QString action, Json body = Json::object());
    // `run`; when the failure says nothing about the request itself (network, session, a
    // server fault of 500 or more) asks the service whether the operation completed, and
    // answers {"completed": true, "response_recovered": true} when it did. Otherwise the
    // action's own failure.
    QCoro::Task<Json> perform(const Repository &repository, QString action, Json body = Json::object());

private:
    QString m_purpose;
    QString m_target;
    QString m_operationId;
    QString m_proof;
    bool m_invalidated = false;
    std::optional<qint64> m_expiresAt;
};

// The answer `perform` gives for an operation that completed but whose answer was lost.
bool isRecoveredCompletion(const Json &answer);

} // namespace velmora
