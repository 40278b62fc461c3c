/*
 * Uploads one annex by supplying the annex-specific parts of the generic slice upload: the request
 * body, the test for a finished answer and the cancel request. The size is checked and the digest
 * computed first, because every slice names both. The slice loop itself, with its offsets and
 * failure handling, is in uploadInChunks.
 */
#include "data/chunked_annex.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/chunked_upload.h"

namespace velmora {

namespace {

// Takes its arguments by value because nobody awaits it: the coroutine can still be running after
// the upload that started it has failed and gone.
QCoro::Task<> sendAnnexCancel(std::shared_ptr<ApiClient> client, QString operation, QString uploadId)
{
    Json body = Json::object();
    body["upload_id"] = uploadId.toStdString();
    body["cancel"] = 1;
    try {
        co_await client->call(operation, QStringLiteral("POST"), Json::object(), std::move(body));
    } catch (...) {
        // The failure that stopped the upload is the one the caller hears of.
    }
}

} // namespace

QCoro::Task<std::int64_t> uploadChunked(std::shared_ptr<ApiClient> client, QByteArray bytes, AnnexUpload upload)
{
    const std::int64_t size = bytes.size();
    if (size < 1 || size > upload.largestBytes)
        throw ApiException(upload.tooLargeCode, upload.tooLargeMessage);
    const QString digest = co_await sha256HexOffThread(bytes);
    const std::string uploadId = upload.uploadId.toStdString();
    const std::string name = upload.name.toStdString();
    const std::string sha = digest.toStdString();
    std::function<bool()> stopped = upload.stopped;

    ChunkedUpload chunks;
    chunks.operation = upload.operation;
    chunks.chunkBytes = kAnnexChunkBytes;
    // Asked right before each slice is sent, so a slice is encoded only when it goes out.
    chunks.bodyFor = [=](std::int64_t offset, const QByteArray &chunk) {
        // Throwing here lands in the slice loop's handler, which sends the cancel, so stopping
        // needs no cancel of its own.
        if (stopped && stopped())
            throw ApiException(QStringLiteral("API_UPLOAD_STOPPED"), QStringLiteral("Upload stopped"));
        Json body = Json::object();
        body["upload_id"] = uploadId;
        body["name"] = name;
        body["size"] = size;
        body["offset"] = offset;
        body["sha256"] = sha;
        body["content"] = chunk.toBase64().toStdString();
        return body;
    };
    // Only an integer annex_id counts as finished, which is what makes dereferencing the same
    // field after the upload valid.
    chunks.complete = [](const Json &answer) { return jsonInteger(jsonField(answer, "annex_id")).has_value(); };
    chunks.cancel = [client, operation = upload.cancelOperation, id = upload.uploadId] {
        (void)sendAnnexCancel(client, operation, id);
    };
    const Json answer = co_await uploadInChunks(client, std::move(bytes), std::move(chunks));
    co_return *jsonInteger(jsonField(answer, "annex_id"));
}

} // namespace velmora
