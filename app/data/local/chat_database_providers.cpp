#include "data/local/chat_database_providers.h"

#include "core/config/app_config.h"
#include "core/storage/app_folders.h"
#include "data/local/private_files.h"
#include "data/local/transfer_io.h"

#include <QDir>

namespace velmora {

QString accountFolderName(qint64 userId)
{
    QString name = serviceBaseUrl().host() + QLatin1Char('_') + QString::number(userId);
    for (QChar &c : name) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '.' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name;
}

QString AccountFolder::operator()() const
{
    // Only this user may enter the account folder, whatever the umask.
    makePrivateFolder(m_path);
    return m_path;
}

const Provider<std::optional<qint64>> accountUserIdProvider{"accountUserIdProvider",
                                                            [](Ref &) { return std::optional<qint64>(); }};

const Provider<QString> accountSupportFolderProvider{
    "accountSupportFolderProvider",
    [](Ref &) { return productDataFolder(); }};

const Provider<std::optional<AccountFolder>> accountFolderProvider{
    "accountFolderProvider", [](Ref &ref) -> std::optional<AccountFolder> {
        const auto user = ref.watch(accountUserIdProvider);
        if (!user)
            return std::nullopt;
        const QString support = ref.watch(accountSupportFolderProvider);
        return AccountFolder(QDir(support).filePath(QStringLiteral("accounts/") + accountFolderName(*user)));
    }};

const Provider<std::shared_ptr<ChatDatabase>> chatDatabaseProvider{
    "chatDatabaseProvider", [](Ref &ref) -> std::shared_ptr<ChatDatabase> {
        const auto folder = ref.watch(accountFolderProvider);
        if (!folder)
            return nullptr;
        const QString path = (*folder)();
        // Plaintext records and staged entries that a crash left behind go first.
        removeTransferLeftovers(path);
        auto db = std::make_shared<ChatDatabase>(QDir(path).filePath(QStringLiteral("chat.sqlite")));
        ref.onDispose([db] { db->close(); });
        return db;
    }};

// The entry windows below go with their last watcher: each (room, limit) and jump anchor of a
// sign-in would otherwise keep its store watch and re-run on every commit.
namespace {
Stream<QList<ChatEntry>> noEntries()
{
    return Stream<QList<ChatEntry>>::value({});
}
} // namespace

const StreamProviderFamily<QList<ChatEntry>, RoomWindowKey, TupleHash> conversationProvider{
    "conversationProvider", [](Ref &ref, RoomWindowKey key) {
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return noEntries();
        return db->watchLatestEntries(std::get<0>(key), std::get<1>(key)).stream();
    },
    Lifetime::AutoDispose};

const StreamProviderFamily<QList<ChatEntry>, AnchoredWindowKey, TupleHash> entriesUpToProvider{
    "entriesUpToProvider", [](Ref &ref, AnchoredWindowKey key) {
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return noEntries();
        const auto [room, ts, rank, sortId, limit] = key;
        return db->watchEntriesUpTo(room, EntryAnchor{ts, rank, sortId}, limit).stream();
    },
    Lifetime::AutoDispose};

const StreamProviderFamily<QList<ChatEntry>, AnchoredWindowKey, TupleHash> entriesAfterProvider{
    "entriesAfterProvider", [](Ref &ref, AnchoredWindowKey key) {
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return noEntries();
        const auto [room, ts, rank, sortId, limit] = key;
        return db->watchEntriesAfter(room, EntryAnchor{ts, rank, sortId}, limit).stream();
    },
    Lifetime::AutoDispose};

const StreamProvider<QMap<qint64, ConversationSummary>> summariesProvider{
    "summariesProvider", [](Ref &ref) {
        using Map = QMap<qint64, ConversationSummary>;
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return Stream<Map>::value({});
        return db->watchSummaries().stream().map([](const QList<ConversationSummary> &list) {
            Map out;
            for (const auto &s : list)
                out.insert(s.roomId, s);
            return out;
        });
    }};

} // namespace velmora
