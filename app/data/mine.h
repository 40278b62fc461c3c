#pragma once

#include "core/async/single_flight.h"
#include "core/json/json.h"
#include "data/address.h"
#include "data/friend_privacy.h"
#include "data/group_codes.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// A saved favourite of the "mine" group.
struct Favorite {
    std::int64_t id = 0;
    QString kind; // "link", "image", "file", ...
    QString content;
    QString title;
    QString source;
    QString name;
    std::int64_t size = 0;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> duration;
    std::int64_t createdAt = 0; // Unix seconds

    static Favorite fromJson(const Json &map);
    // The link of a "link" favourite; none for other kinds or an unparsable link.
    std::optional<QUrl> linkUri() const;
    bool operator==(const Favorite &) const = default;
};

// The storage the account's favourites take ("usage" of a favourites page).
struct FavoriteUsage {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::int64_t quota = 0;
    std::int64_t maxItems = 0; // kept, not shown
    static FavoriteUsage fromJson(const Json &map);
    // One favourite of `size` bytes fewer: bytes never below 0, nor above a known quota.
    FavoriteUsage without(std::int64_t size) const;
    bool operator==(const FavoriteUsage &) const = default;
};

// One page of the favourites list, in the service's order; `next` is none on the last page.
struct FavoritePage {
    std::vector<Favorite> list;
    std::optional<std::int64_t> next;
    std::optional<FavoriteUsage> usage;
    static FavoritePage fromJson(const Json &data);
};

// Where a favourite's file can be fetched, and what its bytes must be.
struct FavoriteFileAccess {
    QString sha256; // lower-case hex
    std::int64_t size = 0;
    QString url; // a path starting with "/" is relative to the service
    // Fails with API_RESPONSE_INVALID unless "url", "size" and "sha256" are all there.
    static FavoriteFileAccess fromJson(const Json &data);
};

class AccountFolder;
class ApiClient;

// Requests of the "mine" group: favourites, address book, contact card, signature.
class MineRepository {
public:
    explicit MineRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

    ApiClient &client() const { return *m_client; }

    // "mine@qel_voip_mine_" + action.
    static QString operation(const QString &action);
    static QString favoriteUploadOperation() { return QStringLiteral("mine@qel_voip_mine_favorite_upload"); }

    QCoro::Task<Json> get(QString action, Json query = Json::object());
    QCoro::Task<Json> post(QString action, Json body);
    // The bytes behind a download link, as the shared repository fetches them.
    QCoro::Task<QByteArray> download(QString url, std::optional<qint64> maxBytes = std::nullopt);

    static constexpr std::int64_t kFavoriteChunkBytes = 262'144;
    // A text saved as a favourite, under a fresh request key.
    QCoro::Task<Favorite> addTextFavorite(QString content, QString source);
    // Uploads a file favourite in chunks of kFavoriteChunkBytes (standard Base64) under one
    // upload id and one request key. Empty bytes fail with API_UPLOAD_EMPTY before any
    // request; any failure cancels the upload on the service ("favorite_cancel_upload").
    // A page of favourites before the cursor (0: the first page) of a kind ("" all) matching q.
    QCoro::Task<FavoritePage> favorites(std::int64_t before, QString kind, QString q);
    // How many were removed (callers ignore it).
    QCoro::Task<std::int64_t> deleteFavorites(std::vector<std::int64_t> ids);
    QCoro::Task<FavoriteFileAccess> favoriteFile(std::int64_t id);
    QCoro::Task<Favorite> uploadFavorite(QByteArray bytes, std::optional<std::int64_t> duration,
                                         std::optional<std::int64_t> height, QString kind, QString name,
                                         QString source, std::optional<std::int64_t> width);

    // A group's code and what it opens; joining by it. Sent with this client, outside the
    // "mine" operations.
    QCoro::Task<GroupCode> groupCode(qint64 roomId);
    // `days` 7, 30, or 0 for no time limit; the old code stops working.
    QCoro::Task<GroupCode> resetGroupCode(qint64 roomId, int days);
    QCoro::Task<GroupPreview> lookupGroupCode(QString code);
    QCoro::Task<GroupJoinResult> joinGroupByCode(QString code);

    // The profile signature; yields the stored one.
    QCoro::Task<QString> setSignature(QString signature);
    // The personal card's token; a reset makes a new one and the old one stops working.
    QCoro::Task<QString> cardToken();
    QCoro::Task<QString> resetCard();
    // The card's owner, or none when the answer names no user (the caller's own card).
    QCoro::Task<std::optional<FoundUser>> lookupCard(QString code);

private:
    std::shared_ptr<ApiClient> m_client;
};

// What a card lookup answer names: the owner when "user" is an object, else none.
std::optional<FoundUser> cardLookupResult(const Json &answer);

// The local copies of the account's favourite files, under "<account>/favorites". The
// folder is the one `accountFolderProvider` hands out for the signed-in account.
class FavoriteFiles {
public:
    FavoriteFiles(AccountFolder folder, std::shared_ptr<MineRepository> repository);
    ~FavoriteFiles();

    // The path of a favourite's local file, "<id>_<safe name>"; it need not exist yet.
    QCoro::Task<QString> fileFor(Favorite favorite);
    // The local path from the favourite's download in flight, or from a new one made by
    // `start` (called only then); forgotten once it ends, failed or not.
    QCoro::Task<QString> track(std::int64_t favoriteId, std::function<QCoro::Task<QString>()> start);
    // Writes the bytes as the favourite's local file, flushed to disk. A file-system failure
    // is ignored: the favourites pages download the file when they need it.
    QCoro::Task<> storeCopy(Favorite favorite, QByteArray bytes);
    // The local path, from a complete copy or a download; concurrent callers of one
    // favourite share one download.
    QCoro::Task<QString> path(Favorite favorite);
    // A complete copy (length = size) as it is, else the file fetched and verified (size
    // 1 .. kMaxFileBytes, SHA-256); it lands through "<path>.tmp" and a rename, so a partial
    // or corrupt download never replaces the local file.
    QCoro::Task<QString> download(Favorite favorite);
    // The path of a complete local copy, or none; never downloads.
    QCoro::Task<std::optional<QString>> cachedPath(Favorite favorite);
    // Deletes the local copy and its poster; file-system failures end it quietly.
    QCoro::Task<> discard(Favorite favorite);
    static constexpr std::int64_t kMaxFileBytes = 20'971'520;

    bool isDownloading(std::int64_t favoriteId) const { return m_downloads.contains(favoriteId); }
    int downloadCount() const { return int(m_downloads.size()); }

    const AccountFolder &folder() const { return *m_folder; }
    std::shared_ptr<MineRepository> repository;

private:
    std::shared_ptr<const AccountFolder> m_folder;
    SingleFlight<std::int64_t, QString> m_downloads;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::Favorite)
