#include "data/mine.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "data/chunked_upload.h"
#include "core/format/format.h"
#include "data/attachment_rules.h"
#include "data/json_fields.h"
#include "data/local/chat_database_providers.h"

#include <QDir>
#include <QSaveFile>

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

QCoro::Task<Favorite> MineRepository::addTextFavorite(QString content, QString source)
{
    Json body = Json::object();
    body["kind"] = "text";
    body["content"] = toJson(content);
    body["title"] = "";
    body["source"] = toJson(source);
    body["request_key"] = toJson(newRequestKey());
    co_return Favorite::fromJson(co_await post(QStringLiteral("favorite_add"), std::move(body)));
}

QCoro::Task<Favorite> MineRepository::uploadFavorite(QByteArray bytes, std::optional<std::int64_t> duration,
                                                     std::optional<std::int64_t> height, QString kind, QString name,
                                                     QString source, std::optional<std::int64_t> width)
{
    if (bytes.isEmpty())
        throw ApiException(QStringLiteral("API_UPLOAD_EMPTY"), QStringLiteral("Empty file"));
    const QString digest = co_await sha256HexOffThread(bytes);
    const QString uploadId = QStringLiteral("f") + newRequestKey();
    const QString requestKey = newRequestKey();
    const std::int64_t size = bytes.size();
    std::shared_ptr<ApiClient> client = m_client;
    ChunkedUpload upload;
    upload.operation = favoriteUploadOperation();
    upload.chunkBytes = kFavoriteChunkBytes;
    upload.bodyFor = [=](std::int64_t offset, const QByteArray &chunk) {
        Json body = Json::object();
        body["upload_id"] = toJson(uploadId);
        body["request_key"] = toJson(requestKey);
        body["name"] = toJson(name);
        body["kind"] = toJson(kind);
        body["size"] = size;
        body["sha256"] = toJson(digest);
        body["offset"] = offset;
        body["source"] = toJson(source);
        if (width)
            body["width"] = *width;
        if (height)
            body["height"] = *height;
        if (duration)
            body["duration"] = *duration;
        body["content"] = chunk.toBase64().toStdString();
        return body;
    };
    upload.complete = [](const Json &answer) { return jsonField(answer, "favorite").is_object(); };
    upload.cancel = [client, uploadId] {
        auto cancel = [](std::shared_ptr<ApiClient> c, QString id) -> QCoro::Task<> {
            Json body = Json::object();
            body["upload_id"] = toJson(id);
            try {
                co_await c->call(operation(QStringLiteral("favorite_cancel_upload")), QStringLiteral("POST"),
                                 Json::object(), std::move(body));
            } catch (...) {
            }
        };
        (void)cancel(client, uploadId);
    };
    const Json answer = co_await uploadInChunks(client, std::move(bytes), std::move(upload));
    co_return Favorite::fromJson(jsonField(answer, "favorite"));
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

QCoro::Task<> FavoriteFiles::storeCopy(Favorite favorite, QByteArray bytes)
{
    QString path;
    try {
        path = co_await fileFor(std::move(favorite));
    } catch (const ApiException &) {
        co_return; // the folder could not be made
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
    else
        file.cancelWriting();
}

QCoro::Task<QString> FavoriteFiles::track(std::int64_t favoriteId, std::function<QCoro::Task<QString>()> start)
{
    co_return co_await m_downloads.run(favoriteId, std::move(start));
}

} // namespace velmora
