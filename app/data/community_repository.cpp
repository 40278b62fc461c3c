/*
 * Turns community actions into service calls and their answers into models, JSON or image bytes.
 * Requests go through get or post, apart from the upload cancel, which calls the client directly.
 * Refreshing and uploading may need several requests, sent strictly one after another: a refresh
 * merges the batch answers into one, and an upload takes its next position from each answer. An
 * upload that fails sends a cancel request on the side and then reports the original error.
 */
#include "data/community_repository.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "data/chunked_upload.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace velmora {

namespace {

// Takes the client and the id by value because the caller does not wait: the coroutine frame must
// own what it still uses after uploadImage has ended. Errors are swallowed, since the upload's own
// error is the one to report.
QCoro::Task<> dropCommunityUpload(std::shared_ptr<ApiClient> client, QString uploadId)
{
    Json body{{"upload_id", uploadId.toStdString()}};
    try {
        co_await client->call(CommunityRepository::operation(QStringLiteral("cancel_upload")), QStringLiteral("POST"),
                              Json::object(), std::move(body));
    } catch (...) {
    }
}

} // namespace

QString CommunityRepository::operation(const QString &action)
{
    return QStringLiteral("user@qel_community_user_") + action;
}

QCoro::Task<Json> CommunityRepository::get(QString action, Json query) const
{
    co_return co_await m_client->call(operation(action), QStringLiteral("GET"), std::move(query));
}

QCoro::Task<Json> CommunityRepository::post(QString action, Json body) const
{
    co_return co_await m_client->call(operation(action), QStringLiteral("POST"), Json::object(), std::move(body));
}

QCoro::Task<CommunityBoot> CommunityRepository::bootstrap() const
{
    const Json data = co_await get(QStringLiteral("bootstrap"));
    co_return CommunityBoot::fromJson(data);
}

QCoro::Task<CommunityPost> CommunityRepository::detail(std::int64_t id) const
{
    Json query{{"id", id}};
    const Json data = co_await get(QStringLiteral("detail"), std::move(query));
    co_return CommunityPost::fromJson(data);
}

QCoro::Task<Json> CommunityRepository::like(CommunityPost post) const
{
    Json body{{"id", post.id()}, {"liked", post.liked() ? 0 : 1}};
    // The parameter hides the method of the same name, hence this->.
    co_return co_await this->post(QStringLiteral("like"), std::move(body));
}

QCoro::Task<Json> CommunityRepository::refreshWithIds(QString action, Json query, std::vector<std::int64_t> ids,
                                                      std::function<bool()> keepGoing) const
{
    std::vector<std::int64_t> unique;
    std::unordered_set<std::int64_t> seen;
    // Keeps the first occurrence of each id, in order: 5, 3, 5 becomes 5, 3.
    for (const std::int64_t id : ids)
        if (seen.insert(id).second)
            unique.push_back(id);
    const bool asPost = action == QLatin1String("nearby");
    Json base;
    Json updated = Json::array();
    Json removed = Json::array();
    // At least 1, so an empty id list still sends one request with an empty refresh_ids. With 250
    // ids the offsets are 0, 100 and 200, and the last batch holds 50.
    const std::size_t total = std::max<std::size_t>(1, unique.size());
    for (std::size_t offset = 0; offset < total; offset += 100) {
        Json batch = Json::array();
        for (std::size_t i = offset; i < std::min(unique.size(), offset + 100); ++i)
            batch.push_back(unique[i]);
        // Each batch starts from a fresh copy of the query; the two fields set next replace any
        // the caller put there.
        Json request = query.is_object() ? query : Json::object();
        request["before"] = 0;
        request["refresh_ids"] = compactJson(batch);
        Json answer;
        if (asPost)
            answer = co_await post(action, std::move(request));
        else
            answer = co_await get(action, std::move(request));
        if (base.is_null())
            base = answer;
        for (const Json &entry : jsonMaps(jsonField(answer, "updated")))
            updated.push_back(entry);
        const Json &gone = jsonField(answer, "removed_ids");
        if (gone.is_array())
            for (const Json &id : gone)
                if (id.is_number_integer())
                    removed.push_back(id);
        // Asked after a batch is merged, so stopping early still returns what was collected. An
        // empty function means go on.
        if (keepGoing && !keepGoing())
            break;
    }
    Json result = base.is_object() ? base : Json::object();
    result["updated"] = std::move(updated);
    result["removed_ids"] = std::move(removed);
    co_return result;
}

QCoro::Task<std::int64_t> CommunityRepository::uploadImage(QByteArray bytes, QString fileName) const
{
    // Exactly kImageBytes is still accepted; an empty image is refused before any request.
    if (bytes.isEmpty() || bytes.size() > kImageBytes)
        throw ApiException(QStringLiteral("COMMUNITY_IMAGE_SIZE"), QStringLiteral("图片不能超过 2 MB"));
    const QString digest = co_await sha256HexOffThread(bytes);
    const QString uploadId = QStringLiteral("c") + newRequestKey();
    const std::int64_t size = bytes.size();
    // A handler cannot contain co_await, so the error is kept here and rethrown after the cancel
    // has been started.
    std::exception_ptr failure;
    try {
        std::int64_t offset = 0;
        while (offset < size) {
            // The last slice is shorter: 600,000 bytes go out as 262,144, 262,144 and 75,712 if
            // each answer confirms the whole slice.
            const std::int64_t length = std::min<std::int64_t>(kChunkBytes, size - offset);
            const QByteArray chunk = bytes.mid(qsizetype(offset), qsizetype(length));
            Json body{{"upload_id", uploadId.toStdString()},
                      {"name", fileName.toStdString()},
                      {"size", size},
                      {"offset", offset},
                      {"sha256", digest.toStdString()},
                      {"content", chunk.toBase64().toStdString()}};
            const Json answer = co_await post(QStringLiteral("upload"), std::move(body));
            const Json &imageId = jsonField(answer, "image_id");
            if (imageId.is_number_integer())
                co_return jsonInt(imageId);
            const Json &next = jsonField(answer, "offset");
            // The next offset must grow and stay within the size. Without the first rule an answer
            // repeating the old offset would keep the loop running forever.
            if (!next.is_number_integer() || jsonInt(next) <= offset || jsonInt(next) > size)
                throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Upload did not advance"));
            offset = jsonInt(next);
        }
        // Reached when the answers confirm all bytes but none carried an image id.
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Upload did not finish"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Not awaited; whatever it answers changes nothing.
    (void)dropCommunityUpload(m_client, uploadId);
    std::rethrow_exception(failure);
}

QCoro::Task<QByteArray> CommunityRepository::image(std::int64_t postId, std::int64_t imageId, bool preview) const
{
    Json query{{"post_id", postId}, {"id", imageId}, {"variant", preview ? "preview" : "display"}};
    const Json data = co_await get(QStringLiteral("image"), std::move(query));
    co_return communityImageFromAnswer(data);
}

QByteArray communityImageFromAnswer(const Json &data)
{
    const QByteArray content = jsonText(jsonField(data, "content")).toUtf8();
    // The abort option makes a stray character an error instead of skipping it.
    auto decoded = QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Invalid image content"));
    return *decoded;
}

} // namespace velmora
