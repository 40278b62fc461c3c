// Sealing and opening a large chat history against the bare pipeline of the same
// libraries in the same framing (zlib deflate level 6 feeding libsodium's secret stream
// in fixed pieces), without our checks on the stream and our checked file access.
//
//   transfer_bench                         the timing comparison on 64 MiB
//
// Opening is also timed in its two halves, each side by side with the bare libraries: the
// key derivation (Argon2id over 64 MiB, bound by memory bandwidth, so it swings with what
// else the machine does) and the stream (decryption, inflation, the records written) with
// the key given. The whole open's ratio inherits the swing of the first; the stream's is
// the figure of our own code.
//   transfer_bench --rss MiB               seals and opens MiB of records once, prints peak RSS
#include "data/chat_transfer_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sodium.h>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

using namespace velmora;

namespace {

const QString kPassword = QStringLiteral("benchmark password");

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// Entry-like record lines, written once, so the data compresses as a real history does.
QString recordsFile(qint64 bytes)
{
    const QString path = dir().filePath(QStringLiteral("records-%1").arg(bytes));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    qint64 written = 0;
    for (qint64 i = 0; written < bytes; ++i) {
        const QByteArray line =
            QStringLiteral("{\"type\":\"entry\",\"row\":{\"entryKey\":\"message:%1\",\"roomId\":%2,"
                           "\"senderId\":%3,\"body\":\"第%1条消息 message body number %1\","
                           "\"timestamp\":%4,\"rank\":0,\"delivery\":null,\"unread\":false}}\n")
                .arg(i)
                .arg(i % 97)
                .arg(10000 + i % 13)
                .arg(1700000000 + i)
                .toUtf8();
        f.write(line);
        written += line.size();
    }
    return path;
}

// The format's framing with nothing else: magic, salt, header, then the gzip stream cut
// into fixed pieces, the last one FINAL. The pieces must be fixed for the opening to find
// them again, so this is the least any writer of the format does.
bool bareSeal(const QString &recordsPath, const QString &outputPath)
{
    unsigned char salt[16];
    randombytes_buf(salt, sizeof salt);
    unsigned char key[32];
    const QByteArray pw = kPassword.toUtf8();
    if (crypto_pwhash(key, 32, pw.constData(), static_cast<unsigned long long>(pw.size()), salt, 3, 67108864,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    QFile in(recordsPath);
    QFile out(outputPath);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    crypto_secretstream_xchacha20poly1305_state st;
    unsigned char header[24];
    crypto_secretstream_xchacha20poly1305_init_push(&st, header, key);
    out.write("QXCHAT01", 8);
    out.write(reinterpret_cast<char *>(salt), 16);
    out.write(reinterpret_cast<char *>(header), 24);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> inBuf(65536), piece(65536), cipher(65536 + 17);
    std::size_t filled = 0;
    const auto push = [&](unsigned char tag) {
        unsigned long long clen = 0;
        crypto_secretstream_xchacha20poly1305_push(&st, cipher.data(), &clen, piece.data(), filled, nullptr, 0,
                                                   tag);
        filled = 0;
        return out.write(reinterpret_cast<char *>(cipher.data()), static_cast<qint64>(clen)) ==
               static_cast<qint64>(clen);
    };
    int flush = Z_NO_FLUSH;
    do {
        const qint64 n = in.read(reinterpret_cast<char *>(inBuf.data()), 65536);
        if (n < 0)
            return false;
        flush = n < 65536 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = inBuf.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = piece.data() + filled;
            z.avail_out = static_cast<uInt>(65536 - filled);
            if (deflate(&z, flush) == Z_STREAM_ERROR)
                return false;
            filled = 65536 - z.avail_out;
            if (filled == 65536 && !push(crypto_secretstream_xchacha20poly1305_TAG_MESSAGE))
                return false;
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return push(crypto_secretstream_xchacha20poly1305_TAG_FINAL) && out.flush();
}

bool bareKey(unsigned char (&key)[32], const unsigned char *salt)
{
    const QByteArray pw = kPassword.toUtf8();
    return crypto_pwhash(key, 32, pw.constData(), static_cast<unsigned long long>(pw.size()), salt, 3, 67108864,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Decrypts every piece, inflates it and writes the records; false on any failure. With
// `given` the key is not derived from the file's salt.
bool bareOpen(const QString &inputPath, const QString &recordsPath, const unsigned char *given = nullptr)
{
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    char magic[8];
    unsigned char salt[16];
    if (in.read(magic, 8) != 8 || in.read(reinterpret_cast<char *>(salt), 16) != 16)
        return false;
    unsigned char key[32];
    if (given)
        std::memcpy(key, given, 32);
    else if (!bareKey(key, salt))
        return false;
    unsigned char header[24];
    in.read(reinterpret_cast<char *>(header), 24);
    crypto_secretstream_xchacha20poly1305_state st;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&st, header, key) != 0)
        return false;
    QFile out(recordsPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    z_stream z{};
    inflateInit2(&z, 31);
    std::vector<unsigned char> cipher(65536 + 17), plain(65536), records(65536);
    unsigned char tag = 0;
    int rc = Z_OK;
    while (tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        const qint64 n = in.read(reinterpret_cast<char *>(cipher.data()), 65536 + 17);
        unsigned long long plen = 0;
        if (n < 17 || crypto_secretstream_xchacha20poly1305_pull(&st, plain.data(), &plen, &tag, cipher.data(),
                                                                 static_cast<unsigned long long>(n), nullptr, 0) != 0)
            return false;
        z.next_in = plain.data();
        z.avail_in = static_cast<uInt>(plen);
        do {
            z.next_out = records.data();
            z.avail_out = 65536;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return false;
            out.write(reinterpret_cast<char *>(records.data()), 65536 - z.avail_out);
        } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && out.flush();
}

// An opening that did not give back every record did not do the work being timed.
void checkOpened(benchmark::State &state, const QString &recordsPath, const QString &openedPath)
{
    if (QFileInfo(openedPath).size() != QFileInfo(recordsPath).size())
        state.SkipWithError("opened records differ in size from the sealed ones");
}

} // namespace

static void BM_SealOurs(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString records = recordsFile(bytes);
    for (auto _ : state)
        sealTransferFileNow(records, dir().filePath(QStringLiteral("ours.qxchat")), kPassword);
    state.SetBytesProcessed(state.iterations() * bytes);
}

static void BM_SealBare(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString records = recordsFile(bytes);
    for (auto _ : state)
        if (!bareSeal(records, dir().filePath(QStringLiteral("bare.qxchat"))))
            state.SkipWithError("bare seal failed");
    state.SetBytesProcessed(state.iterations() * bytes);
}

static void BM_OpenOurs(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString sealed = dir().filePath(QStringLiteral("open-src.qxchat"));
    const QString records = recordsFile(bytes);
    const QString opened = dir().filePath(QStringLiteral("opened"));
    sealTransferFileNow(records, sealed, kPassword);
    for (auto _ : state)
        openTransferFileNow(sealed, opened, kPassword);
    checkOpened(state, records, opened);
    state.SetBytesProcessed(state.iterations() * bytes);
}

static void BM_OpenBare(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString sealed = dir().filePath(QStringLiteral("open-bare.qxchat"));
    const QString records = recordsFile(bytes);
    const QString opened = dir().filePath(QStringLiteral("opened-bare"));
    if (!bareSeal(records, sealed))
        state.SkipWithError("bare seal failed");
    for (auto _ : state)
        if (!bareOpen(sealed, opened))
            state.SkipWithError("bare open failed");
    checkOpened(state, records, opened);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The two halves of the open. The key of the file's salt is derived once, outside the timing.
static QByteArray fileSalt(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.read(24).mid(8);
}

static void BM_OpenKeyOurs(benchmark::State &state)
{
    const QByteArray salt(16, '\x5a');
    for (auto _ : state) {
        TransferKey key;
        transferKey(key, kPassword, salt);
        benchmark::DoNotOptimize(key.data());
    }
}

static void BM_OpenKeyBare(benchmark::State &state)
{
    const QByteArray salt(16, '\x5a');
    for (auto _ : state) {
        unsigned char key[32];
        if (!bareKey(key, reinterpret_cast<const unsigned char *>(salt.constData())))
            state.SkipWithError("bare key derivation failed");
        benchmark::DoNotOptimize(key);
    }
}

static void BM_OpenStreamOurs(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString sealed = dir().filePath(QStringLiteral("open-src.qxchat"));
    const QString records = recordsFile(bytes);
    const QString opened = dir().filePath(QStringLiteral("opened"));
    sealTransferFileNow(records, sealed, kPassword);
    TransferKey key;
    transferKey(key, kPassword, fileSalt(sealed));
    for (auto _ : state)
        openTransferFileNow(sealed, opened, key);
    checkOpened(state, records, opened);
    state.SetBytesProcessed(state.iterations() * bytes);
}

static void BM_OpenStreamBare(benchmark::State &state)
{
    const qint64 bytes = state.range(0) << 20;
    const QString sealed = dir().filePath(QStringLiteral("open-bare.qxchat"));
    const QString records = recordsFile(bytes);
    const QString opened = dir().filePath(QStringLiteral("opened-bare"));
    if (!bareSeal(records, sealed))
        state.SkipWithError("bare seal failed");
    const QByteArray salt = fileSalt(sealed);
    unsigned char key[32];
    if (!bareKey(key, reinterpret_cast<const unsigned char *>(salt.constData())))
        state.SkipWithError("bare key derivation failed");
    for (auto _ : state)
        if (!bareOpen(sealed, opened, key))
            state.SkipWithError("bare open failed");
    checkOpened(state, records, opened);
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_SealOurs)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SealBare)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenOurs)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenBare)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenKeyOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenKeyBare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenStreamOurs)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenStreamBare)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    if (argc == 3 && std::strcmp(argv[1], "--rss") == 0) {
        const qint64 bytes = std::atoll(argv[2]) << 20;
        const QString records = recordsFile(bytes);
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        sealTransferFileNow(records, dir().filePath(QStringLiteral("rss.qxchat")), kPassword);
        openTransferFileNow(dir().filePath(QStringLiteral("rss.qxchat")),
                            dir().filePath(QStringLiteral("rss.out")), kPassword);
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        std::printf("records %s MiB: peak RSS %ld KiB\n", argv[2], after.ru_maxrss);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
