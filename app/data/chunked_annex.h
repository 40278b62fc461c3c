#pragma once

// The annex upload of the applications and shop services: an image already picked and
// re-encoded goes up in 256 KiB slices, each carrying the whole file's SHA-256, until the
// service answers the stored annex's integer id.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;

struct AnnexUpload {
    // Full operation names: the slices go to `operation`, the cancel {upload_id, cancel 1} to
    // `cancelOperation` (often the same one).
    QString operation;
    QString cancelOperation;
    QString uploadId;
    QString name;
    // Empty bytes or more than this fail before any request with this code and message.
    std::int64_t largestBytes = 0;
    QString tooLargeCode;
    QString tooLargeMessage;
    // Asked before every slice: true (the caller is gone) stops the upload there, with its
    // one cancel, and fails with API_UPLOAD_STOPPED.
    std::function<bool()> stopped;
};

inline constexpr std::int64_t kAnnexChunkBytes = 262'144;

// Fails with API_RESPONSE_INVALID "Upload did not advance" on an answer that neither finishes
// nor moves forward within the file, and "Upload did not finish" once the service has all the
// bytes without naming the annex. Every failure after the size test sends the cancel, not
// awaited and its outcome ignored, and passes the failure on unchanged.
QCoro::Task<std::int64_t> uploadChunked(std::shared_ptr<ApiClient> client, QByteArray bytes, AnnexUpload upload);

} // namespace velmora
