#pragma once

#include "core/api/shared_future.h"
#include "core/json/json.h"
#include "data/address.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <cstdint>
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
    // Tracks a download so callers asking meanwhile share it; forgotten once it ends.
    SharedFuture<QString> track(std::int64_t favoriteId, QCoro::Task<QString> download);

    const AccountFolder &folder() const { return *m_folder; }
    std::shared_ptr<MineRepository> repository;
    // Favourite id to the local path of a download in progress.
    const QHash<std::int64_t, SharedFuture<QString>> &downloads() const { return *m_downloads; }

private:
    std::shared_ptr<const AccountFolder> m_folder;
    // Shared with the downloads' completion, which may come after this object is gone.
    std::shared_ptr<QHash<std::int64_t, SharedFuture<QString>>> m_downloads =
        std::make_shared<QHash<std::int64_t, SharedFuture<QString>>>();
};

} // namespace velmora
