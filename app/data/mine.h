#pragma once

#include "core/async/single_flight.h"
#include "core/json/json.h"
#include "data/address.h"
#include "data/group_codes.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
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

private:
    std::shared_ptr<ApiClient> m_client;
};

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
    bool isDownloading(std::int64_t favoriteId) const { return m_downloads.contains(favoriteId); }
    int downloadCount() const { return int(m_downloads.size()); }

    const AccountFolder &folder() const { return *m_folder; }
    std::shared_ptr<MineRepository> repository;

private:
    std::shared_ptr<const AccountFolder> m_folder;
    SingleFlight<std::int64_t, QString> m_downloads;
};

} // namespace velmora
