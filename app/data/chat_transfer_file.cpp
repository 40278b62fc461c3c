/*
 * Seals a records text into a transfer file and opens it again. Sealing streams the text through
 * gzip, cuts the result into fixed pieces and encrypts them in order under one secretstream state;
 * opening checks each piece before inflating it. Each direction has one shared body that gets its
 * key from a callback, so a password or a ready key can drive it. An opened file counts as whole
 * only with both a FINAL piece and a finished gzip stream.
 */
#include "data/chat_transfer_file.h"

#include "core/api/format_exception.h"
#include "core/async/worker.h"
#include "data/format_failure.h"

#include <QSaveFile>
#include <QFile>
#include <sodium.h>
#include <vector>
#include <zlib.h>

namespace velmora {

using namespace transfer_file;

namespace {

void ensureTransferCrypto()
{
    if (sodium_init() < 0)
        throw FormatException(QStringLiteral("Cryptography unavailable"));
}

void writeAll(QFileDevice &out, const void *data, qint64 size)
{
    if (out.write(static_cast<const char *>(data), size) != size)
        transferWriteFailed(out);
}

// Callers take a count below `size` as the end of the input, so a plain read that may return early
// would not do.
qint64 readFully(QFileDevice &in, char *data, qint64 size)
{
    return readChecked(in, data, size);
}

// Cuts the gzip stream into fixed pieces and pushes them through the secret stream. The
// compressor writes straight into the piece being filled.
class PiecePusher {
public:
    // Writes the stream header at once, so magic and salt must already be in `out`. The cipher
    // buffer has room for the 17 bytes that a push adds.
    PiecePusher(QFileDevice &out, const TransferKey &key) : m_out(out)
    {
        unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
        crypto_secretstream_xchacha20poly1305_init_push(&m_state, header, key.data());
        writeAll(m_out, header, sizeof header);
        m_piece.resize(kPieceSize);
        m_cipher.resize(kPieceSize + kPieceOverhead);
    }
    ~PiecePusher() { sodium_memzero(&m_state, sizeof m_state); }

    unsigned char *space() { return m_piece.data() + m_filled; }
    std::size_t room() const { return kPieceSize - m_filled; }
    // `size` bytes were written at space(); a full piece goes out at once.
    void filled(std::size_t size)
    {
        // Pushing as soon as the piece is full keeps m_filled below kPieceSize between calls, so
        // room() is never 0 when the compressor asks for space.
        m_filled += size;
        if (m_filled == static_cast<std::size_t>(kPieceSize))
            push(crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    }
    // The remainder, possibly empty, closes the stream.
    void finish() { push(crypto_secretstream_xchacha20poly1305_TAG_FINAL); }

private:
    // For 70,000 compressed bytes, 65,536 go out as MESSAGE and finish() pushes the other 4,464 as
    // FINAL, 4,481 bytes in the file. Exactly 65,536 give a full MESSAGE piece and an empty FINAL
    // one of 17 bytes.
    void push(unsigned char tag)
    {
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(&m_state, m_cipher.data(), &written, m_piece.data(), m_filled,
                                                   nullptr, 0, tag);
        writeAll(m_out, m_cipher.data(), static_cast<qint64>(written));
        m_filled = 0;
    }

    QFileDevice &m_out;
    crypto_secretstream_xchacha20poly1305_state m_state;
    std::vector<unsigned char> m_piece;
    std::size_t m_filled = 0;
    std::vector<unsigned char> m_cipher;
};

struct Deflater {
    z_stream z{};
    Deflater()
    {
        // gzip wrapper (15 + 16), level 6, memory level 8.
        if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throwFormatError("Compression failed");
    }
    ~Deflater() { deflateEnd(&z); }
};

struct Inflater {
    z_stream z{};
    Inflater()
    {
        // Accepts the gzip wrapper only. inflate also checks the gzip trailer's checksum and
        // length before it reports the end of the stream.
        if (inflateInit2(&z, 15 + 16) != Z_OK)
            throwFormatError("Decompression failed");
    }
    ~Inflater() { inflateEnd(&z); }
};

} // namespace

TransferKey::TransferKey() = default;
TransferKey::~TransferKey()
{
    sodium_memzero(m_key.data(), m_key.size());
}

// A surrogate pair counts once: a plain letter followed by a character stored as a pair has size 3
// and count 2. An unpaired surrogate counts as one.
int codePointCount(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// The passes, memory size and algorithm are not stored in the file, so changing one of them makes
// existing files unopenable with their password.
void transferKey(TransferKey &key, const QString &password, const QByteArray &salt)
{
    ensureTransferCrypto();
    // crypto_pwhash gets the salt as a bare pointer and reads a fixed number of bytes, so a
    // shorter array would be read past its end.
    if (salt.size() != crypto_pwhash_SALTBYTES)
        throwFormatError("Invalid transfer salt");
    QByteArray utf8 = password.toUtf8();
    const int rc =
        crypto_pwhash(key.data(), 32, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), kOpsLimit, kMemLimit,
                      crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is tested, so the throw below does not leave this copy of the
    // password in memory.
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (rc != 0)
        throwFormatError("Key derivation failed");
}

// The sealing with the key made by `deriveKey` from the new salt.
static void sealTransferFileWith(const QString &recordsPath, const QString &outputPath,
                                 const std::function<void(TransferKey &, const QByteArray &)> &deriveKey)
{
    ensureTransferCrypto();
    // A new salt per file gives the same password a different key each time. It is stored
    // unencrypted because opening needs it to derive that key.
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), static_cast<std::size_t>(salt.size()));
    TransferKey key;
    deriveKey(key, salt);

    QFile in(recordsPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwFormatError("Transfer records unreadable");
    // QSaveFile writes beside the target and renames on commit, so a failed seal never
    // leaves a partial file under the final name.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly))
        throwFormatError("Transfer file not writable");
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeAll(out, kMagic, kMagicSize);
    writeAll(out, salt.constData(), salt.size());

    PiecePusher pusher(out, key);
    Deflater deflater;
    std::vector<unsigned char> input(kPieceSize);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 n = readFully(in, reinterpret_cast<char *>(input.data()), kPieceSize);
        // A short read marks the last block. For 150,000 bytes the reads give 65,536, 65,536 and
        // 18,928, and the third sets Z_FINISH; an exact multiple of the block size ends with a
        // read of 0 bytes instead.
        flush = n < kPieceSize ? Z_FINISH : Z_NO_FLUSH;
        deflater.z.next_in = input.data();
        deflater.z.avail_in = static_cast<uInt>(n);
        do {
            const std::size_t room = pusher.room();
            deflater.z.next_out = pusher.space();
            deflater.z.avail_out = static_cast<uInt>(room);
            // Repeated while the output space is used up, since more may be waiting; space left
            // over means this block is done. Z_BUF_ERROR here only says there was nothing to do,
            // so it is let through.
            const int rc = deflate(&deflater.z, flush);
            if (rc == Z_STREAM_ERROR)
                throwFormatError("Compression failed");
            pusher.filled(room - deflater.z.avail_out);
        } while (deflater.z.avail_out == 0);
    } while (flush != Z_FINISH);
    pusher.finish();
    if (!out.commit())
        transferWriteFailed(out);
}

// The opening with the key made by `deriveKey` from the file's salt.
static void openTransferFileWith(const QString &inputPath, const QString &recordsPath,
                                 const std::function<void(TransferKey &, const QByteArray &)> &deriveKey)
{
    ensureTransferCrypto();
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwFormatError("Unknown transfer version");
    char lead[kMagicSize + kSaltSize];
    if (readFully(in, lead, sizeof lead) < static_cast<qint64>(sizeof lead) ||
        std::memcmp(lead, kMagic, kMagicSize) != 0)
        throwFormatError("Unknown transfer version");
    TransferKey key;
    deriveKey(key, QByteArray(lead + kMagicSize, kSaltSize));

    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    if (readFully(in, reinterpret_cast<char *>(header), sizeof header) < static_cast<qint64>(sizeof header))
        throwFormatError("Truncated transfer file");
    crypto_secretstream_xchacha20poly1305_state state;
    struct StateWiper {
        crypto_secretstream_xchacha20poly1305_state &s;
        ~StateWiper() { sodium_memzero(&s, sizeof s); }
    } wiper{state};
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header, key.data()) != 0)
        throwFormatError("Transfer decryption failed");

    // Records are written before the FINAL piece has been seen, so the output may be relied on
    // only once this function returns without throwing.
    TransferOutput out(recordsPath);

    Inflater inflater;
    std::vector<unsigned char> cipher(kPieceSize + kPieceOverhead);
    std::vector<unsigned char> plain(kPieceSize);
    // Records compress about tenfold: one piece inflates in a few large writes.
    std::vector<unsigned char> records(4 * kPieceSize);
    std::uint64_t total = 0;
    bool streamEnded = false;
    for (;;) {
        // The read size must match the sealing side's cut, since a pull needs exactly one whole
        // message. Only the last piece may be shorter, and even an empty one has 17 bytes.
        const qint64 n = readFully(in, reinterpret_cast<char *>(cipher.data()), kPieceSize + kPieceOverhead);
        if (n < kPieceOverhead)
            throwFormatError("Truncated transfer file"); // the stream ended before its FINAL piece
        unsigned long long plainSize = 0;
        unsigned char tag = 0;
        // Altered or reordered pieces and a key from the wrong password fail alike here, so the
        // message cannot tell them apart.
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plainSize, &tag, cipher.data(),
                                                       static_cast<unsigned long long>(n), nullptr, 0) != 0)
            throwFormatError("Transfer decryption failed");
        inflater.z.next_in = plain.data();
        inflater.z.avail_in = static_cast<uInt>(plainSize);
        // An empty FINAL piece is still accepted after the gzip stream has ended; it occurs when
        // the compressed size is a multiple of 65,536.
        if (streamEnded && plainSize > 0)
            throwFormatError("Invalid compressed transfer data");
        // On the FINAL piece the loop goes on without input, to drain what inflate still holds. If
        // the gzip data was cut short, a round with no input and no output breaks out, and the
        // streamEnded test further down throws.
        while (!streamEnded &&
               (inflater.z.avail_in > 0 || tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL)) {
            inflater.z.next_out = records.data();
            inflater.z.avail_out = static_cast<uInt>(records.size());
            const int rc = inflate(&inflater.z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throwFormatError("Invalid compressed transfer data");
            const std::size_t produced = records.size() - inflater.z.avail_out;
            // Counted before the write, so no more than the limit reaches the output however far a
            // small file expands.
            total += produced;
            if (total > kMaxRecordsBytes)
                throwFormatError("Transfer exceeds 8 GiB");
            out.write(reinterpret_cast<const char *>(records.data()), static_cast<qint64>(produced));
            if (rc == Z_STREAM_END) {
                streamEnded = true;
                // A second gzip member or junk after the first is not ours.
                if (inflater.z.avail_in > 0)
                    throwFormatError("Invalid compressed transfer data");
            } else if (produced == 0 && inflater.z.avail_in == 0) {
                break; // needs the next piece
            }
        }
        out.flush();
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL)
            break;
    }
    // Nothing may follow the FINAL piece.
    char extra;
    // Extra bytes behind a short FINAL piece are already caught, as they join its read and make
    // decryption fail. This test is for those behind a full-size one.
    if (readFully(in, &extra, 1) != 0)
        throwFormatError("Trailing transfer data");
    if (!streamEnded)
        throwFormatError("Invalid compressed transfer data");
    out.close();
}

void sealTransferFileNow(const QString &recordsPath, const QString &outputPath, const QString &password)
{
    sealTransferFileWith(recordsPath, outputPath, [&password](TransferKey &key, const QByteArray &salt) {
        transferKey(key, password, salt);
    });
}

// The file still carries a random salt, but this key does not come from it, so the result opens
// with the key and not with a password.
void sealTransferFileNow(const QString &recordsPath, const QString &outputPath, const TransferKey &key)
{
    sealTransferFileWith(recordsPath, outputPath, [&key](TransferKey &into, const QByteArray &) {
        std::memcpy(into.data(), key.data(), 32);
    });
}

void openTransferFileNow(const QString &inputPath, const QString &recordsPath, const QString &password)
{
    openTransferFileWith(inputPath, recordsPath, [&password](TransferKey &key, const QByteArray &salt) {
        transferKey(key, password, salt);
    });
}

void openTransferFileNow(const QString &inputPath, const QString &recordsPath, const TransferKey &key)
{
    openTransferFileWith(inputPath, recordsPath, [&key](TransferKey &into, const QByteArray &) {
        std::memcpy(into.data(), key.data(), 32);
    });
}

QCoro::Task<> sealTransferFile(QString recordsPath, QString outputPath, QString password)
{
    return runOnNewWorker(
        [recordsPath, outputPath, password] { sealTransferFileNow(recordsPath, outputPath, password); });
}

QCoro::Task<> openTransferFile(QString inputPath, QString recordsPath, QString password)
{
    return runOnNewWorker(
        [inputPath, recordsPath, password] { openTransferFileNow(inputPath, recordsPath, password); });
}

} // namespace velmora
