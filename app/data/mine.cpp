#include "data/mine.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/attachment_rules.h"
#include "data/json_fields.h"
#include "data/local/chat_database_providers.h"

#include <QDir>

namespace velmora {

Favorite Favorite::fromJson(const Json &map)
{
    Favorite f;
    f.id = jsonInt(jsonField(map, "id"));
    f.kind = textAt(map, "kind");
    f.content = textAt(map, "content");
    f.title = textAt(map, "title");
    f.source = textAt(map, "source");
    f.name = textAt(map, "name");
    f.size = jsonInt(jsonField(map, "size"));
    f.width = intOrNull(jsonField(map, "width"));
    f.height = intOrNull(jsonField(map, "height"));
    f.duration = intOrNull(jsonField(map, "duration"));
    f.createdAt = jsonInt(jsonField(map, "created_at"));
    return f;
}

std::optional<QUrl> Favorite::linkUri() const
{
    if (kind != QLatin1StringView("link"))
        return std::nullopt;
    const QUrl url(content, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString MineRepository::operation(const QString &action)
{
    return QStringLiteral("mine@qel_voip_mine_") + action;
}

QCoro::Task<Json> MineRepository::get(QString action, Json query)
{
    co_return co_await m_client->call(operation(action), QStringLiteral("GET"), std::move(query));
}

QCoro::Task<Json> MineRepository::post(QString action, Json body)
{
    co_return co_await m_client->call(operation(action), QStringLiteral("POST"), Json::object(),
                                      std::move(body));
}

QCoro::Task<QByteArray> MineRepository::download(QString url, std::optional<qint64> maxBytes)
{
    co_return co_await m_client->download(std::move(url), maxBytes);
}

FavoriteFiles::FavoriteFiles(AccountFolder folder, std::shared_ptr<MineRepository> repository)
    : repository(std::move(repository)), m_folder(std::make_shared<const AccountFolder>(std::move(folder)))
{
}

FavoriteFiles::~FavoriteFiles() = default;

QCoro::Task<QString> FavoriteFiles::fileFor(Favorite favorite)
{
    const QString account = (*m_folder)();
    const QString dir = QDir(account).filePath(QStringLiteral("favorites"));
    if (!QDir().mkpath(dir))
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot create ") + dir);
    const QString name = favorite.name.isEmpty() ? QStringLiteral("file") : favorite.name;
    co_return QDir(dir).filePath(QString::number(favorite.id) + QLatin1Char('_') + safeFileName(name));
}

QCoro::Task<QString> FavoriteFiles::track(std::int64_t favoriteId, std::function<QCoro::Task<QString>()> start)
{
    co_return co_await m_downloads.run(favoriteId, std::move(start));
}

} // namespace velmora
