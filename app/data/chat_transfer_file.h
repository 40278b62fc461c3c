#pragma once

#include "data/local/transfer_io.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <qcoro/qcorotask.h>

namespace velmora {

// The framing of a chat-history transfer file:
//   "QXCHAT01" | salt (16) | secretstream header (24) | pieces
// The plaintext (gzip of the records text) is cut into 65,536-byte pieces, each pushed
// as one XChaCha20-Poly1305 secretstream message; the last carries the FINAL tag, and an
// empty FINAL piece follows when the plaintext is an exact multiple of the piece size.
namespace transfer_file {
inline constexpr char kMagic[] = "QXCHAT01";
inline constexpr int kMagicSize = 8;
inline constexpr int kSaltSize = 16;
inline constexpr int kHeaderSize = 24;
inline constexpr int kPieceSize = 65536;
inline constexpr int kPieceOverhead = 17;
inline constexpr int kMinPasswordLength = 12; // code points
inline constexpr unsigned long long kOpsLimit = 3;
inline constexpr std::size_t kMemLimit = 67108864;
inline constexpr std::uint64_t kMaxRecordsBytes = 8589934592ULL;
} // namespace transfer_file

// 32-byte key that wipes itself.
class TransferKey {
public:
    TransferKey();
    ~TransferKey();
    TransferKey(const TransferKey &) = delete;
    TransferKey &operator=(const TransferKey &) = delete;
    unsigned char *data() { return m_key.data(); }
    const unsigned char *data() const { return m_key.data(); }

private:
    std::array<unsigned char, 32> m_key{};
};

// Argon2id v1.3, 3 passes, 64 MiB, over the UTF-8 of the password and the file's salt.
void transferKey(TransferKey &key, const QString &password, const QByteArray &salt);

// Number of Unicode code points of a text.
int codePointCount(const QString &text);

// Compress, encrypt and write; each runs on a new background worker. The output never
// stays under its final name unless it was written completely.
QCoro::Task<> sealTransferFile(QString recordsPath, QString outputPath, QString password);
QCoro::Task<> openTransferFile(QString inputPath, QString recordsPath, QString password);

// The blocking bodies of the two, for the workers and for benchmarks.
void sealTransferFileNow(const QString &recordsPath, const QString &outputPath, const QString &password);
void openTransferFileNow(const QString &inputPath, const QString &recordsPath, const QString &password);

} // namespace velmora
