#pragma once

// The chunk loop shared by the service's resumable uploads (favourites, errand annexes): one
// slice of the file per request, continuing from the offset the service answers until it
// answers the finished item.

#include "core/json/json.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;

struct ChunkedUpload {
    QString operation;
    std::int64_t chunkBytes = 262'144;
    // The request body for the slice at `offset` (its bytes are `chunk`).
    std::function<Json(std::int64_t offset, const QByteArray &chunk)> bodyFor;
    // True when the answer completes the upload; it is then the upload's result.
    std::function<bool(const Json &answer)> complete;
    // Fraction sent (0..1), after each acknowledged slice; may be empty.
    std::function<void(double)> progress;
    // Started on any failure, not awaited; its own outcome is ignored.
    std::function<void()> cancel;
};

// POSTs the slices in order. Only an answered offset with current < offset <= size moves on:
// a stalled, backwards or out-of-range offset (or none) fails with API_RESPONSE_INVALID
// "Upload did not advance", so a bad answer can neither loop nor slice outside the file; an
// offset equal to the size without the finished item fails with "Upload did not finish" before
// any empty slice goes out. Every failure starts `cancel` and is rethrown.
QCoro::Task<Json> uploadInChunks(std::shared_ptr<ApiClient> client, QByteArray bytes, ChunkedUpload upload);

// The lower-case hex SHA-256 of the bytes, computed off the UI thread.
QCoro::Task<QString> sha256HexOffThread(QByteArray bytes);

} // namespace velmora
