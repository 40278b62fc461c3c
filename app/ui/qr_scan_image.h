#pragma once

// Reading QR codes out of pictures the user picks (and camera frames): a bounded loader that
// refuses oversized or hostile files before they are decoded, and the QR-only decoder.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

inline constexpr qint64 kScanFileMaxBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kScanImageMaxPixels = 40'000'000;
inline constexpr int kScanImageMaxSide = 4096;

// The first frame of the bytes, scaled so its long side is at most 4,096; none for more than
// 64 MiB, a header declaring over 40,000,000 pixels, or anything that does not decode.
std::optional<QImage> loadScanImage(const QByteArray &bytes);

// The raw values of the QR codes in the picture (rotated and light-on-dark ones too); empty
// when there is none.
QStringList decodeQrTexts(const QImage &image);

// The picked file's QR values, read and decoded off the UI thread; empty when the file is
// too large (left unread), unreadable, not a picture or holds no QR code.
QCoro::Task<QStringList> decodeQrFile(QString path);

} // namespace velmora
