#pragma once

// Account security of the fake service: the summary and phone status of the demo accounts,
// verification of proofs, the protected changes (each checked for its proof's purpose,
// target, verification and expiry, and carried out once per operation id), authenticators
// with RFC 6238 codes, recovery codes, and the security activity paged by "before".

#include "core/json/json.h"

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

namespace velmora::fake {

class FakeService;

struct FakeSecurityEvent {
    qint64 id = 0; // the paging cursor, increasing
    QString kind;
    qint64 createdAt = 0;
};

struct FakeSecurity {
    qint64 proofLifetime = 300; // seconds a verification lasts
    bool smsAvailable = true;
    bool mfaRequired = true;
    int eventsPageSize = 20;
    int deletionDays = 15; // "processing_days" of a deletion request

    struct Proof {
        QString userId;
        QString proof;
        QString purpose;
        QString target;
        qint64 expiresAt = 0;
        int version = 0; // the account's security version when verified
    };
    std::map<QString, Proof> proofs;        // operation id -> verified proof
    std::map<QString, Json> completed;      // operation id -> the answer it got
    std::map<QString, QString> pendingKeys; // user id -> authenticator key being linked
    std::map<QString, int> versions;        // user id -> security version (raised by each change)
    std::map<QString, std::vector<FakeSecurityEvent>> events; // user id -> oldest first
    qint64 nextEventId = 1;
    std::map<QString, Json> deletions; // user id -> the pending deletion request

    void addEvent(const QString &userId, const QString &kind, qint64 createdAt = 0);
};

FakeSecurity &fakeSecurity(FakeService &service);
void registerSecurityHandlers(FakeService &service);

} // namespace velmora::fake
