#include "data/chat_transfer_file.h"

#include "core/api/format_exception.h"
#include "core/async/worker.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <sodium.h>
#include <vector>
#include <zlib.h>

namespace velmora {

using namespace transfer_file;

namespace {

void ensureSodium()
{
    if (sodium_init() < 0)
        throw FormatException(QStringLiteral("Cryptography unavailable"));
}

[[noreturn]] void fail(const char *message)
{
    throw FormatException(QString::fromLatin1(message));
}

void writeAll(QIODevice &out, const void *data, qint64 size)
{
    if (out.write(static_cast<const char *>(data), size) != size)
        fail("Transfer write failed");
}

qint64 readFully(QIODevice &in, char *data, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const qint64 n = in.read(data + total, size - total);
        if (n < 0)
            fail("Transfer read failed");
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

// Cuts the gzip stream into fixed pieces and pushes them through the secret stream. The
// compressor writes straight into the piece being filled.
class PiecePusher {
public:
    PiecePusher(QIODevice &out, const TransferKey &key) : m_out(out)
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
        m_filled += size;
        if (m_filled == static_cast<std::size_t>(kPieceSize))
            push(crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    }
    // The remainder, possibly empty, closes the stream.
    void finish() { push(crypto_secretstream_xchacha20poly1305_TAG_FINAL); }

private:
    void push(unsigned char tag)
    {
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(&m_state, m_cipher.data(), &written, m_piece.data(), m_filled,
                                                   nullptr, 0, tag);
        writeAll(m_out, m_cipher.data(), static_cast<qint64>(written));
        m_filled = 0;
    }

    QIODevice &m_out;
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
            fail("Compression failed");
    }
    ~Deflater() { deflateEnd(&z); }
};

struct Inflater {
    z_stream z{};
    Inflater()
    {
        if (inflateInit2(&z, 15 + 16) != Z_OK)
            fail("Decompression failed");
    }
    ~Inflater() { inflateEnd(&z); }
};

} // namespace

TransferKey::TransferKey() = default;
TransferKey::~TransferKey()
{
    sodium_memzero(m_key.data(), m_key.size());
}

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

void transferKey(TransferKey &key, const QString &password, const QByteArray &salt)
{
    ensureSodium();
    if (salt.size() != crypto_pwhash_SALTBYTES)
        fail("Invalid transfer salt");
    QByteArray utf8 = password.toUtf8();
    const int rc =
        crypto_pwhash(key.data(), 32, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), kOpsLimit, kMemLimit,
                      crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (rc != 0)
        fail("Key derivation failed");
}

void sealTransferFileNow(const QString &recordsPath, const QString &outputPath, const QString &password)
{
    ensureSodium();
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), static_cast<std::size_t>(salt.size()));
    TransferKey key;
    transferKey(key, password, salt);

    QFile in(recordsPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail("Transfer records unreadable");
    // QSaveFile writes beside the target and renames on commit, so a failed seal never
    // leaves a partial file under the final name.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly))
        fail("Transfer file not writable");
    writeAll(out, kMagic, kMagicSize);
    writeAll(out, salt.constData(), salt.size());

    PiecePusher pusher(out, key);
    Deflater deflater;
    std::vector<unsigned char> input(kPieceSize);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 n = readFully(in, reinterpret_cast<char *>(input.data()), kPieceSize);
        flush = n < kPieceSize ? Z_FINISH : Z_NO_FLUSH;
        deflater.z.next_in = input.data();
        deflater.z.avail_in = static_cast<uInt>(n);
        do {
            const std::size_t room = pusher.room();
            deflater.z.next_out = pusher.space();
            deflater.z.avail_out = static_cast<uInt>(room);
            const int rc = deflate(&deflater.z, flush);
            if (rc == Z_STREAM_ERROR)
                fail("Compression failed");
            pusher.filled(room - deflater.z.avail_out);
        } while (deflater.z.avail_out == 0);
    } while (flush != Z_FINISH);
    pusher.finish();
    if (!out.commit())
        fail("Transfer write failed");
}

void openTransferFileNow(const QString &inputPath, const QString &recordsPath, const QString &password)
{
    ensureSodium();
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail("Unknown transfer version");
    char lead[kMagicSize + kSaltSize];
    if (readFully(in, lead, sizeof lead) < static_cast<qint64>(sizeof lead) ||
        std::memcmp(lead, kMagic, kMagicSize) != 0)
        fail("Unknown transfer version");
    TransferKey key;
    transferKey(key, password, QByteArray(lead + kMagicSize, kSaltSize));

    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    if (readFully(in, reinterpret_cast<char *>(header), sizeof header) < static_cast<qint64>(sizeof header))
        fail("Truncated transfer file");
    crypto_secretstream_xchacha20poly1305_state state;
    struct StateWiper {
        crypto_secretstream_xchacha20poly1305_state &s;
        ~StateWiper() { sodium_memzero(&s, sizeof s); }
    } wiper{state};
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header, key.data()) != 0)
        fail("Transfer decryption failed");

    // Unbuffered: every write below already hands the kernel a large block, and a second
    // copy through the device's buffer is what made opening slower than the bare pipeline.
    QFile out(recordsPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fail("Transfer records not writable");

    Inflater inflater;
    std::vector<unsigned char> cipher(kPieceSize + kPieceOverhead);
    std::vector<unsigned char> plain(kPieceSize);
    // Records compress about tenfold: one piece inflates in a few large writes.
    std::vector<unsigned char> records(4 * kPieceSize);
    std::uint64_t total = 0;
    bool streamEnded = false;
    for (;;) {
        const qint64 n = readFully(in, reinterpret_cast<char *>(cipher.data()), kPieceSize + kPieceOverhead);
        if (n < kPieceOverhead)
            fail("Truncated transfer file"); // the stream ended before its FINAL piece
        unsigned long long plainSize = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plainSize, &tag, cipher.data(),
                                                       static_cast<unsigned long long>(n), nullptr, 0) != 0)
            fail("Transfer decryption failed");
        inflater.z.next_in = plain.data();
        inflater.z.avail_in = static_cast<uInt>(plainSize);
        if (streamEnded && plainSize > 0)
            fail("Invalid compressed transfer data");
        while (!streamEnded &&
               (inflater.z.avail_in > 0 || tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL)) {
            inflater.z.next_out = records.data();
            inflater.z.avail_out = static_cast<uInt>(records.size());
            const int rc = inflate(&inflater.z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                fail("Invalid compressed transfer data");
            const std::size_t produced = records.size() - inflater.z.avail_out;
            total += produced;
            if (total > kMaxRecordsBytes)
                fail("Transfer exceeds 8 GiB");
            writeAll(out, records.data(), static_cast<qint64>(produced));
            if (rc == Z_STREAM_END) {
                streamEnded = true;
                // A second gzip member or junk after the first is not ours.
                if (inflater.z.avail_in > 0)
                    fail("Invalid compressed transfer data");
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
    if (in.read(&extra, 1) != 0)
        fail("Trailing transfer data");
    if (!streamEnded)
        fail("Invalid compressed transfer data");
    out.close();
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

TransferLineReader::TransferLineReader(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        fail("Transfer records unreadable");
}

void TransferLineReader::fill()
{
    QByteArray chunk = m_pending + m_file.read(kPieceSize);
    m_pending.clear();
    if (m_file.atEnd() && chunk.isEmpty()) {
        m_eof = true;
        return;
    }
    if (!m_file.atEnd()) {
        // Keep a multi-byte sequence that the read cut in two for the next round.
        qsizetype cut = chunk.size();
        for (qsizetype back = 1; back <= 3 && back <= chunk.size(); ++back) {
            const auto byte = static_cast<unsigned char>(chunk.at(chunk.size() - back));
            if ((byte & 0xC0) != 0x80) {
                const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                if (length > back)
                    cut = chunk.size() - back;
                break;
            }
        }
        m_pending = chunk.mid(cut);
        chunk.truncate(cut);
    } else {
        m_eof = true;
    }
    // Drop what earlier lines consumed before growing the buffer.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_buffer += decoder.decode(chunk);
    if (decoder.hasError())
        fail("Invalid UTF-8 in transfer records");
}

bool TransferLineReader::next(QString &line)
{
    for (;;) {
        const qsizetype lf = m_buffer.indexOf(QLatin1Char('\n'), m_scanned);
        if (lf >= 0) {
            if (lf - m_start > kMaxLineLength)
                fail("Oversized transfer record");
            line = m_buffer.mid(m_start, lf - m_start);
            m_start = lf + 1;
            m_scanned = m_start;
            return true;
        }
        m_scanned = m_buffer.size();
        if (m_scanned - m_start > kMaxLineLength)
            fail("Oversized transfer record");
        if (m_eof) {
            if (m_scanned > m_start)
                fail("Truncated transfer record");
            return false;
        }
        fill();
    }
}

} // namespace velmora
