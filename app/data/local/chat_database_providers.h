#pragma once

// The account-scoped chat store and the chat state read from it.

#include "core/state/providers.h"
#include "data/local/chat_database.h"

#include <QMap>
#include <optional>
#include <tuple>

namespace velmora {

// The signed-in user's id, none while signed out. The session layer overrides it with
// its own user id so that a change of account reopens the store.
extern const Provider<std::optional<qint64>> accountUserIdProvider;

// The application's support folder (the parent of "accounts"); tests override it.
extern const Provider<QString> accountSupportFolderProvider;

// The service host, "_" and the user id, every character outside A-Z a-z 0-9 _ . - as "_".
QString accountFolderName(qint64 userId);

// Yields the account folder, created with its parents on first use.
class AccountFolder {
public:
    explicit AccountFolder(QString path) : m_path(std::move(path)) {}
    QString operator()() const;
    const QString &path() const { return m_path; }
    bool operator==(const AccountFolder &) const = default;

private:
    QString m_path;
};

extern const Provider<std::optional<AccountFolder>> accountFolderProvider;

// The account's store, none without an account folder. Disposal (sign-out, another
// account) closes it.
extern const Provider<std::shared_ptr<ChatDatabase>> chatDatabaseProvider;

using RoomWindowKey = std::tuple<qint64, int>; // room, limit
using AnchoredWindowKey =
    std::tuple<qint64, qint64, qint64, qint64, int>; // room, timestamp, rank, sortId, limit

extern const StreamProviderFamily<QList<ChatEntry>, RoomWindowKey, TupleHash> conversationProvider;
extern const StreamProviderFamily<QList<ChatEntry>, AnchoredWindowKey, TupleHash> entriesUpToProvider;
extern const StreamProviderFamily<QList<ChatEntry>, AnchoredWindowKey, TupleHash> entriesAfterProvider;
extern const StreamProvider<QMap<qint64, ConversationSummary>> summariesProvider;

} // namespace velmora
