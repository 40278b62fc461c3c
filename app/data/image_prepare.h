#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

// The bytes to upload for a picture, the file name that goes with them and their pixel
// size (none when the input could not be decoded and is passed through).
struct PreparedImage {
    QByteArray bytes;
    QString name;
    std::optional<int> width;
    std::optional<int> height;
};

// Re-encodes a picture before upload on a background worker: long side bounded to 1920,
// the smaller of a JPEG and (for PNG input) a PNG form, the input kept when re-encoding
// gains nothing, shrinking until `maxBytes` fits, metadata removed on request.
// Fails with ApiException "IMAGE_INVALID" or "IMAGE_TOO_LARGE".
QCoro::Task<PreparedImage> prepareImage(QByteArray bytes, QString name, std::optional<qint64> maxBytes = {},
                                        bool stripMetadata = false);

// The synchronous computation behind prepareImage (runs on the calling thread).
PreparedImage prepareImageNow(const QByteArray &bytes, const QString &name, std::optional<qint64> maxBytes,
                              bool stripMetadata);

} // namespace velmora
