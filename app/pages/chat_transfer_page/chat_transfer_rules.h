#pragma once

// The chat-history transfer page's rules: the password's length and the staging copy of a
// picked transfer file.

#include <QString>
#include <QtGlobal>

namespace velmora::chat_transfer {

// The most an import copies: 8 GiB.
inline constexpr qint64 kMaxTransferBytes = 8'589'934'592;
inline constexpr int kMinPasswordLength = 12;

// At least 12 Unicode code points as typed (not trimmed).
bool passwordLongEnough(const QString &password);

// "transfer-input-<µs>.qxchat" in the account folder.
QString stagingPath(const QString &accountFolder, qint64 micros);
// Removes staging files an interrupted import left in the account folder.
void removeStagingLeftovers(const QString &accountFolder);

// Copies `source` to `target` (created owner-only) in chunks; throws "Transfer too large"
// once more than `cap` bytes were read, and on any read or write failure. The target is
// closed in every case; the caller removes it.
void stageCopy(const QString &source, const QString &target, qint64 cap = kMaxTransferBytes);

} // namespace velmora::chat_transfer
