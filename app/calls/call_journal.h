#pragma once

// A call lease is this client's note that it holds, or held, a call the service must be told
// is over ("voip_end" or "conference_leave"). The journal keeps the account's one current
// lease in the secure store so the call is still closed after a crash, a restart or a lost
// link.

#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class SecureStore;

struct CallLease {
    std::int64_t id = 0; // 0 while the service has not given one
    std::int64_t room = 0;
    bool group = false;
    std::optional<QString> key;    // resume key: 48 hex characters one-to-one, 64 for a group call
    std::optional<QString> reason; // end reason to report
    std::int64_t created = 0;      // milliseconds since the Unix epoch

    CallLease() = default;
    CallLease(bool group, std::int64_t id, std::int64_t room, std::int64_t createdAt,
              std::optional<QString> key = std::nullopt, std::optional<QString> reason = std::nullopt)
        : id(id), room(room), group(group), key(std::move(key)), reason(std::move(reason)), created(createdAt)
    {
    }

    CallLease withId(std::int64_t callId) const
    {
        CallLease copy = *this;
        copy.id = callId;
        return copy;
    }
    // {"id","room","group","key","reason","created"}, absent texts as null.
    Json toJson() const;

    bool operator==(const CallLease &) const = default;
};

class CallJournal {
public:
    CallJournal(std::shared_ptr<SecureStore> store, QString accountKey);

    const QString &accountKey() const { return m_accountKey; }
    // "call_recovery_" + the account key.
    QString recordKey() const;

    // The stored lease; a record that is not valid is deleted and gives none.
    QCoro::Task<std::optional<CallLease>> read();
    QCoro::Task<> write(CallLease lease);
    // Deletes the record only when it belongs to the lease; fails, keeping the record, when
    // the record is not a JSON object.
    QCoro::Task<> remove(CallLease lease);

    // The checks of `read` over a record's text; none when it is not a valid lease.
    static std::optional<CallLease> decode(const QString &text);

private:
    std::shared_ptr<SecureStore> m_store;
    QString m_accountKey;
};

} // namespace velmora
