/*
 * Turns the service's favourites JSON into value types, sends the favourites requests and keeps
 * local copies of favourite files. Requests go through MineRepository, which adds the operation
 * prefix and hands them to the shared ApiClient. FavoriteFiles asks the repository for a file's
 * address, size and checksum, fetches the bytes, checks them and moves them into place under the
 * path that fileFor builds. Downloads started through path are tracked by favourite id, so that
 * simultaneous requests for one file share a single transfer.
 */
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
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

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
    // The measurements can be none, unlike the plain integers around them, so a missing width
    // stays distinct from a width of 0.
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
    // StrictMode rejects malformed text instead of repairing it: a link with a raw space in it
    // gives none. Empty content is not valid either.
    const QUrl url(content, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

FavoriteUsage FavoriteUsage::fromJson(const Json &map)
{
    FavoriteUsage u;
    u.count = jsonInt(jsonField(map, "count"));
    u.bytes = jsonInt(jsonField(map, "bytes"));
    u.quota = jsonInt(jsonField(map, "quota"));
    u.maxItems = jsonInt(jsonField(map, "max_items"));
    return u;
}

FavoriteUsage FavoriteUsage::without(std::int64_t size) const
{
    FavoriteUsage u = *this;
    u.count = count - 1;
    // A negative size counts as 0, so removing a favourite cannot raise the total. With bytes 100
    // and size 150 the result is 0; with bytes 900, size 100 and quota 500 it is 800, then lowered
    // to 500 below.
    u.bytes = std::max<std::int64_t>(0, bytes - std::max<std::int64_t>(0, size));
    // A missing quota reads 0: it bounds nothing then.
    if (quota > 0)
        u.bytes = std::min(u.bytes, quota);
    return u;
}

FavoritePage FavoritePage::fromJson(const Json &data)
{
    FavoritePage page;
    for (const Json &map : jsonMaps(jsonField(data, "list")))
        page.list.push_back(Favorite::fromJson(map));
    page.next = intOrNull(jsonField(data, "next"));
    // Usage stays none when the answer has no such object, which lets callers tell that from a
    // usage of all zeros.
    const Json &usage = jsonField(data, "usage");
    if (usage.is_object())
        page.usage = FavoriteUsage::fromJson(usage);
    return page;
}

FavoriteFileAccess FavoriteFileAccess::fromJson(const Json &data)
{
    const Json &url = jsonField(data, "url");
    const Json &size = jsonField(data, "size");
    const Json &sha = jsonField(data, "sha256");
    if (!url.is_string() || !size.is_number_integer() || !sha.is_string())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("File access is incomplete"));
    FavoriteFileAccess access;
    access.url = jsonText(url);
    // An unsigned value above the signed 64-bit range is held at INT64_MAX instead of wrapping to
    // a negative number. FavoriteFiles::download then refuses it as larger than kMaxFileBytes.
    access.size = size.is_number_unsigned() && size.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                      ? INT64_MAX
                      : size.get<std::int64_t>();
    access.sha256 = jsonText(sha);
    return access;
}

QString MineRepository::operation(const QString &action)
{
    return QStringLiteral("mine@qel_voip_mine_") + action;
}

// The parameters are taken by value so that they live in the coroutine frame while the call is
// suspended; references could dangle by then.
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
    // A new key is made on each call, so saving the same text twice sends two different keys.
    body["request_key"] = toJson(newRequestKey());
    co_return Favorite::fromJson(co_await post(QStringLiteral("favorite_add"), std::move(body)));
}

QCoro::Task<FavoritePage> MineRepository::favorites(std::int64_t before, QString kind, QString q)
{
    Json query = Json::object();
    query["kind"] = toJson(kind);
    query["q"] = toJson(q);
    query["before"] = before;
    co_return FavoritePage::fromJson(co_await get(QStringLiteral("favorites"), std::move(query)));
}

QCoro::Task<std::int64_t> MineRepository::deleteFavorites(std::vector<std::int64_t> ids)
{
    // The ids are sent as given, duplicates included, and an empty list still makes a request.
    Json list = Json::array();
    for (const std::int64_t id : ids)
        list.push_back(id);
    Json body = Json::object();
    body["ids"] = std::move(list);
    co_return jsonInt(jsonField(co_await post(QStringLiteral("favorite_delete"), std::move(body)), "removed"));
}

QCoro::Task<FavoriteFileAccess> MineRepository::favoriteFile(std::int64_t id)
{
    Json query = Json::object();
    query["id"] = id;
    co_return FavoriteFileAccess::fromJson(co_await get(QStringLiteral("favorite_file"), std::move(query)));
}

QCoro::Task<Favorite> MineRepository::uploadFavorite(QByteArray bytes, std::optional<std::int64_t> duration,
                                                     std::optional<std::int64_t> height, QString kind, QString name,
                                                     QString source, std::optional<std::int64_t> width)
{
    if (bytes.isEmpty())
        throw ApiException(QStringLiteral("API_UPLOAD_EMPTY"), QStringLiteral("Empty file"));
    // The digest, and the size below, are taken from the whole file before bytes is moved into the
    // upload.
    const QString digest = co_await sha256HexOffThread(bytes);
    // Both keys are made once here, outside bodyFor, so every chunk of this upload carries the
    // same pair. Making them inside the callback would give each chunk a different upload id.
    const QString uploadId = QStringLiteral("f") + newRequestKey();
    const QString requestKey = newRequestKey();
    const std::int64_t size = bytes.size();
    std::shared_ptr<ApiClient> client = m_client;
    ChunkedUpload upload;
    upload.operation = favoriteUploadOperation();
    upload.chunkBytes = kFavoriteChunkBytes;
    // Captures by value, since the callback is handed to the upload and must not depend on
    // references to locals. Each body repeats the file's full description; only offset and content
    // differ between chunks.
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
        // Unknown measurements are left out of the body rather than sent as null or 0.
        if (width)
            body["width"] = *width;
        if (height)
            body["height"] = *height;
        if (duration)
            body["duration"] = *duration;
        // Base64 turns every 3 bytes into 4 characters, so a full chunk of 262,144 bytes becomes
        // 349,528 characters.
        body["content"] = chunk.toBase64().toStdString();
        return body;
    };
    // An answer counts as final once it holds a "favorite" object, the same object the result is
    // parsed from at the end.
    upload.complete = [](const Json &answer) { return jsonField(answer, "favorite").is_object(); };
    upload.cancel = [client, uploadId] {
        // The inner lambda captures nothing and takes the client and id as parameters, so its
        // coroutine frame owns them. Captures would belong to the lambda object, which is gone
        // while the request is still running.
        auto cancel = [](std::shared_ptr<ApiClient> c, QString id) -> QCoro::Task<> {
            Json body = Json::object();
            body["upload_id"] = toJson(id);
            // Nobody awaits this request, so its failure is swallowed; the error that ended the
            // upload is the one that matters to the caller.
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
    // The folder is asked for on each call rather than stored, so the path follows what the
    // provider returns at that moment.
    const QString account = (*m_folder)();
    const QString dir = QDir(account).filePath(QStringLiteral("favorites"));
    if (!QDir().mkpath(dir))
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot create ") + dir);
    const QString name = favorite.name.isEmpty() ? QStringLiteral("file") : favorite.name;
    // The id in front keeps favourites with equal names apart: id 42 named a.png gives "42_"
    // followed by the safe form of a.png.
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
    // QSaveFile writes to a temporary file and puts it in place on commit, so a short write leaves
    // an existing copy untouched.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
    else
        file.cancelWriting();
}

namespace {

// Compares type and length only; the checksum is not computed again for a file already on disk.
bool completeCopy(const QString &path, std::int64_t size)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() == size;
}

} // namespace

QCoro::Task<QString> FavoriteFiles::path(Favorite favorite)
{
    // Read before favorite is moved into the closure below. The closure also holds this, so the
    // object has to outlive the download it starts.
    const std::int64_t id = favorite.id;
    std::function<QCoro::Task<QString>()> start = [this, favorite = std::move(favorite)]() { return download(favorite); };
    co_return co_await track(id, std::move(start));
}

QCoro::Task<QString> FavoriteFiles::download(Favorite favorite)
{
    const QString path = co_await fileFor(favorite);
    if (completeCopy(path, favorite.size))
        co_return path;
    // Holds its own reference across the awaits below, as the public repository member could be
    // replaced meanwhile.
    const std::shared_ptr<MineRepository> repo = repository;
    const FavoriteFileAccess access = co_await repo->favoriteFile(favorite.id);
    // Checked before fetching, because the announced size is also the limit passed to the
    // download.
    if (access.size < 1 || access.size > kMaxFileBytes)
        throw ApiException(QStringLiteral("API_DOWNLOAD_INVALID"), QStringLiteral("Size"));
    // The download stops past the announced size.
    const QByteArray bytes = co_await repo->download(access.url, access.size);
    const auto corrupt = [] { return ApiException(QStringLiteral("API_DOWNLOAD_CORRUPT"), QStringLiteral("Checksum")); };
    // The cheap length test comes before hashing. The checksum comparison after it is
    // case-sensitive.
    if (bytes.size() != access.size)
        throw corrupt();
    if (co_await sha256HexOffThread(bytes) != access.sha256)
        throw corrupt();
    const QString partial = path + QStringLiteral(".tmp");
    QFile file(partial);
    // Closes and removes the partial file, then returns the exception for the caller to throw, so
    // that each failing write step cleans up the same way.
    const auto failed = [&] {
        file.close();
        QFile::remove(partial);
        return ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot write ") + path);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw failed();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Flushed here so that a write error surfaces before the rename, while the old copy is still
    // in place.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw failed();
    file.close();
    // rename(2) replaces the old file in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot write ") + path);
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> FavoriteFiles::cachedPath(Favorite favorite)
{
    QString path;
    try {
        // This creates the favourites folder when it is missing, even though nothing is written;
        // if that fails, the answer is none.
        path = co_await fileFor(favorite);
    } catch (const ApiException &) {
        co_return std::nullopt;
    }
    if (!completeCopy(path, favorite.size))
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<> FavoriteFiles::discard(Favorite favorite)
{
    QString path;
    try {
        path = co_await fileFor(std::move(favorite));
    } catch (const ApiException &) {
        co_return;
    }
    QFile::remove(path);
    // The poster's name is the whole file name plus a suffix, as in "42_a.mp4.poster.jpg".
    // Removing a file that does not exist just returns false.
    QFile::remove(path + QStringLiteral(".poster.jpg"));
}

QCoro::Task<QString> FavoriteFiles::track(std::int64_t favoriteId, std::function<QCoro::Task<QString>()> start)
{
    co_return co_await m_downloads.run(favoriteId, std::move(start));
}

} // namespace velmora
