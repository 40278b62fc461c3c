/*
 * Sends a byte array as consecutive slices, letting each answer decide where the next one starts,
 * and hashes bytes on the thread pool. The caller's callbacks build the bodies, recognise the
 * final answer, report progress and cancel. A failure inside the loop is kept until the cancel
 * callback has run and is then rethrown.
 */
#include "data/chunked_upload.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "core/format/format.h"

#include <QCryptographicHash>
#include <algorithm>
#include <exception>

namespace velmora {

QCoro::Task<Json> uploadInChunks(std::shared_ptr<ApiClient> client, QByteArray bytes, ChunkedUpload upload)
{
    const std::int64_t size = bytes.size();
    const std::int64_t chunkBytes = std::max<std::int64_t>(1, upload.chunkBytes);
    std::int64_t offset = 0;
    std::exception_ptr failure;
    try {
        for (;;) {
            // The service has every byte yet named no result: another request would carry an
            // empty slice.
            if (offset > 0 && offset >= size)
                throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Upload did not finish"));
            const std::int64_t length = std::min<std::int64_t>(chunkBytes, size - offset);
            // A view into `bytes`, not a copy, so bodyFor must encode it rather than keep it. With
            // 600,000 bytes and slices of 262,144, the third starts at 524,288 and has 75,712.
            const QByteArray chunk = QByteArray::fromRawData(bytes.constData() + offset, qsizetype(length));
            Json body = upload.bodyFor(offset, chunk);
            const Json answer =
                co_await client->call(upload.operation, QStringLiteral("POST"), Json::object(), std::move(body));
            // Tested before the offset, so the finishing answer need not carry one.
            if (upload.complete(answer)) {
                if (upload.progress)
                    upload.progress(1.0);
                co_return answer;
            }
            const std::optional<std::int64_t> next = jsonInteger(jsonField(answer, "offset"));
            // One past the size would slice outside the file; a stalled one would loop.
            if (!next || *next <= offset || *next > size)
                throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Upload did not advance"));
            offset = *next;
            if (upload.progress)
                upload.progress(double(offset) / double(size));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (upload.cancel)
        upload.cancel();
    std::rethrow_exception(failure);
}

QCoro::Task<QString> sha256HexOffThread(QByteArray bytes)
{
    // The capture shares the reference-counted data, keeping it alive for the pool thread without
    // copying the bytes.
    const auto digestOf = [bytes] {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    co_return co_await runOnThreadPool(digestOf);
}

} // namespace velmora
