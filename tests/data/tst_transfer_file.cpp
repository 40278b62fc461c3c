/*
 * Seals record text into a compressed, encrypted transfer file, opens it again, and checks the
 * framing, the error texts and the line reader that takes the records apart. The result is also
 * examined from outside: pieceTags decrypts the pieces directly with libsodium, while frameByHand
 * builds streams that break the format's rules, such as one without a final piece. Both helpers
 * rely on one layout: 8 bytes of magic, a 16-byte salt, a 24-byte stream header, then the pieces.
 * Errors are compared as text through errorOf.
 */
#include "core/api/format_exception.h"
#include "data/chat_transfer_file.h"
#include "faulty_files.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sodium.h>
#include <future>
#include <thread>
#include <zlib.h>

using namespace velmora;
namespace tf = velmora::transfer_file;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Turns the outcome of a call into text, so that success and failure can be compared with one
// QCOMPARE. Other exception types pass through and fail the test instead of being taken for an
// expected message.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const FormatException &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Measures by compressing for real. The settings must match those in gzip() and give the size the
// sealer gives, because exactMultipleGetsAnEmptyFinalPiece sizes its input here and expects the
// sealed file to hit the piece boundary exactly.
qsizetype gzipSize(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the stream's settings, so it comes after the init. A buffer of that
    // size lets a single Z_FINISH call complete the stream without an output loop.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const auto size = static_cast<qsizetype>(z.total_out);
    deflateEnd(&z);
    return size;
}

// Decrypts every piece of a sealed file and returns their tags and plaintext sizes.
QList<QPair<int, int>> pieceTags(const QString &path, const QString &password)
{
    const QByteArray file = readAll(path);
    TransferKey key;
    transferKey(key, password, file.mid(8, 16));
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_pull(
        &state, reinterpret_cast<const unsigned char *>(file.constData() + 24), key.data());
    QList<QPair<int, int>> tags;
    // 8 + 16 + 24 = 48: the magic, the salt and the stream header come first.
    qsizetype pos = 48;
    std::vector<unsigned char> plain(tf::kPieceSize);
    while (pos < file.size()) {
        // A full piece takes 65,536 + 17 = 65,553 bytes in the file; the last takes what is left.
        // Pieces must be pulled in file order, since each pull moves the cipher state on.
        const qsizetype n = std::min<qsizetype>(tf::kPieceSize + tf::kPieceOverhead, file.size() - pos);
        unsigned long long size = 0;
        unsigned char tag = 0;
        // A failed authentication drops the tags gathered so far, so a damaged file cannot pass
        // for a shorter valid one.
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state, plain.data(), &size, &tag,
                reinterpret_cast<const unsigned char *>(file.constData() + pos),
                static_cast<unsigned long long>(n), nullptr, 0) != 0)
            return {};
        tags.append({tag, static_cast<int>(size)});
        pos += n;
    }
    return tags;
}

// A file framed by hand: gzip plaintext in the given pieces with the given tags.
QByteArray frameByHand(const QByteArray &plain, const QList<QPair<QByteArray, unsigned char>> &pieces,
                       const QString &password)
{
    Q_UNUSED(plain);
    QByteArray salt(16, 'S');
    TransferKey key;
    transferKey(key, password, salt);
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[24];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key.data());
    QByteArray out = QByteArray(tf::kMagic, 8) + salt + QByteArray(reinterpret_cast<char *>(header), 24);
    for (const auto &[bytes, tag] : pieces) {
        // Each piece grows by 17 bytes: the four bytes of "more" become 21. The caller chooses the
        // tag, so a piece can claim to be final wherever it stands.
        QByteArray cipher(bytes.size() + tf::kPieceOverhead, Qt::Uninitialized);
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char *>(cipher.data()), nullptr,
            reinterpret_cast<const unsigned char *>(bytes.constData()),
            static_cast<unsigned long long>(bytes.size()), nullptr, 0, tag);
        out += cipher;
    }
    return out;
}

QByteArray gzip(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// Random bytes barely compress: the longest prefix whose gzip is exactly the target size.
QByteArray randomWithGzipSize(qsizetype target)
{
    QByteArray data(target, Qt::Uninitialized);
    // The fixed seed gives the same data on each run. Gzip framing makes incompressible data
    // longer, so the search starts above the target and drops a byte at a time. It stops at the
    // first size not above the target, which is why exactMultipleGetsAnEmptyFinalPiece checks for
    // equality itself.
    QRandomGenerator rng(7);
    for (auto &c : data)
        c = static_cast<char>(rng.bounded(256));
    qsizetype n = data.size();
    while (n > 0 && gzipSize(data.left(n)) > target)
        --n;
    return data.left(n);
}

QString python()
{
    return QStringLiteral("/usr/bin/python3");
}
QString script()
{
    return velmora::test::fixturePath(u"transfer/qxchat.py");
}

} // namespace

class TestTransferFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // libsodium needs this before its other functions. It returns 0 the first time and 1 when
    // already initialised; a negative result is a failure.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void sealsAndOpensThroughWorkers()
    {
        QTemporaryDir dir;
        const QString records = dir.filePath("records");
        QByteArray text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("{\"type\":\"value\",\"name\":\"n%1\",\"value\":\"邻里 %1\"}\n")
                        .arg(i)
                        .toUtf8();
        writeFile(records, text);
        const QString sealed = dir.filePath("out.qxchat");
        test::runTask(sealTransferFile(records, sealed, kPassword));
        const QByteArray file = readAll(sealed);
        QCOMPARE(file.left(8), QByteArray("QXCHAT01"));
        QVERIFY(file.size() > 48);
        test::runTask(openTransferFile(sealed, dir.filePath("opened"), kPassword));
        QCOMPARE(readAll(dir.filePath("opened")), text);
        // Nothing but the final file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }

    void exactMultipleGetsAnEmptyFinalPiece()
    {
        const QByteArray data = randomWithGzipSize(2 * tf::kPieceSize);
        const qsizetype n = data.size();
        // Guards the premise: had the search ended below 131,072 bytes, the last piece would not
        // be empty and the checks below would cover another case.
        QCOMPARE(gzipSize(data), qsizetype(2 * tf::kPieceSize));
        QTemporaryDir dir;
        writeFile(dir.filePath("records"), data.left(n));
        sealTransferFileNow(dir.filePath("records"), dir.filePath("x.qxchat"), kPassword);
        // 48 + 2 * 65,553 + 17 = 131,171: two full pieces, then a final one that is nothing but
        // overhead. Without it, a complete file would look like one cut at a piece boundary.
        QCOMPARE(QFileInfo(dir.filePath("x.qxchat")).size(), qint64(48 + 2 * 65553 + 17));
        const auto tags = pieceTags(dir.filePath("x.qxchat"), kPassword);
        const int message = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        const int final = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        QCOMPARE(tags, (QList<QPair<int, int>>{{message, 65536}, {message, 65536}, {final, 0}}));
        openTransferFileNow(dir.filePath("x.qxchat"), dir.filePath("back"), kPassword);
        QCOMPARE(readAll(dir.filePath("back")), data.left(n));
    }

    void readerErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong magic") << "magic"
                                     << "Unknown transfer version";
        QTest::newRow("shorter than 24 bytes") << "short"
                                               << "Unknown transfer version";
        // A wrong password and a damaged piece share one text, because a failed authentication
        // does not tell which of the two happened.
        QTest::newRow("wrong password") << "password"
                                        << "Transfer decryption failed";
        QTest::newRow("last piece cut") << "cut"
                                        << "Transfer decryption failed";
        // The piece itself authenticates; what gives the file away is reaching its end without a
        // FINAL tag.
        QTest::newRow("no final piece") << "nofinal"
                                        << "Truncated transfer file";
        // Bytes appended to a short FINAL piece become part of it and fail authentication.
        QTest::newRow("bytes after final") << "trailing"
                                           << "Transfer decryption failed";
        QTest::newRow("piece after final") << "afterfinal"
                                           << "Trailing transfer data";
        // This row and the next carry a proper FINAL tag, so decryption succeeds and the error
        // comes from decompression. The cut one loses four bytes, the length field that closes the
        // gzip trailer: the compressed data is whole, yet the stream must not count as finished.
        QTest::newRow("not gzip") << "notgzip"
                                  << "Invalid compressed transfer data";
        QTest::newRow("gzip cut short") << "gzipcut"
                                        << "Invalid compressed transfer data";
    }
    void readerErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QByteArray text = "{\"type\":\"header\",\"scope\":\"s\",\"version\":1}\n{\"type\":\"end\"}\n";
        writeFile(dir.filePath("records"), text);
        const QString sealed = dir.filePath("in.qxchat");
        sealTransferFileNow(dir.filePath("records"), sealed, kPassword);
        QByteArray file = readAll(sealed);
        QString password = kPassword;
        const auto message = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        const auto final = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        const QByteArray z = gzip(text);
        // Makes QXCHAT01 into QXCHAT02 and leaves the rest intact, so the magic alone causes the
        // refusal. The 23 bytes of the next case are one less than magic plus salt.
        if (kind == "magic")
            file[7] = '2';
        else if (kind == "short")
            file = file.left(23);
        else if (kind == "password")
            password = QStringLiteral("another password!");
        else if (kind == "cut")
            file.chop(1);
        else if (kind == "nofinal")
            file = frameByHand(z, {{z, message}}, password);
        else if (kind == "trailing")
            file += 'x';
        else if (kind == "afterfinal") {
            // The final piece has to be exactly full. Pieces are cut by size, so after a short one
            // the extra bytes would be read as its tail and fail authentication, as in the
            // trailing case.
            const QByteArray full = gzip(randomWithGzipSize(tf::kPieceSize));
            file = frameByHand(full, {{full, final}, {QByteArray("more"), message}}, password);
        } else if (kind == "notgzip")
            file = frameByHand(z, {{QByteArray("plain text"), final}}, password);
        else if (kind == "gzipcut")
            file = frameByHand(z, {{z.left(z.size() - 4), final}}, password);
        writeFile(sealed, file);
        QCOMPARE(errorOf([&] { openTransferFileNow(sealed, dir.filePath("out"), password); }), expected);
    }

    void independentImplementationInBothDirections()
    {
        if (!QFileInfo::exists(python()))
            QSKIP("no system python3");
        QTemporaryDir dir;
        // A file sealed by the independent writer opens here.
        openTransferFileNow(velmora::test::fixturePath(u"transfer/python_sealed.qxchat"),
                            dir.filePath("a"), QStringLiteral("correct horse battery"));
        QCOMPARE(readAll(dir.filePath("a")),
                 readAll(velmora::test::fixturePath(u"transfer/python_sealed.records")));

        // A file sealed here opens in the independent reader.
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("{\"type\":\"chunk\",\"data\":\"%1\"}\n").arg(i * 7919).toUtf8();
        writeFile(dir.filePath("records"), text);
        // A non-ASCII password makes both implementations agree on how its characters become key
        // bytes, which the fixture's ASCII password cannot show.
        sealTransferFileNow(dir.filePath("records"), dir.filePath("b.qxchat"),
                            QStringLiteral("密码密码密码密码密码密码"));
        QProcess p;
        p.start(python(), {script(), "open", dir.filePath("b.qxchat"), dir.filePath("b.records"),
                           QStringLiteral("密码密码密码密码密码密码")});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(readAll(dir.filePath("b.records")), text);
    }

    void codePoints()
    {
        QCOMPARE(codePointCount(QStringLiteral("密码密码密码密码密码密码")), 12);
        // The four bytes encode one character beyond U+FFFF, held by QString as two UTF-16 units:
        // with the "a" that makes three units but two code points. The literal is split because
        // "\x80a" would be read as one long hex escape.
        QCOMPARE(codePointCount(QString::fromUtf8("\xF0\x9F\x98\x80"
                                                  "a")),
                 2);
    }

    void lineReader_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("lines") << QByteArray("a\nb\n\nc\n") << QStringList{"a", "b", "", "c"} << "";
        QTest::newRow("carriage return kept") << QByteArray("a\r\n") << QStringList{"a\r"} << "";
        QTest::newRow("empty file") << QByteArray() << QStringList{} << "";
        QTest::newRow("no final line feed")
            << QByteArray("a\nb") << QStringList{"a"} << "Truncated transfer record";
        QTest::newRow("longest line") << QByteArray(262144, 'x') + "\n"
                                      << QStringList{QString(262144, 'x')} << "";
        QTest::newRow("oversized line") << QByteArray(262145, 'x') + "\n"
                                        << QStringList{} << "Oversized transfer record";
        // Length is judged before the ending: 400,000 bytes without a line feed are reported as
        // too long, not as a cut record.
        QTest::newRow("oversized without line feed")
            << QByteArray(400000, 'x') << QStringList{} << "Oversized transfer record";
        // A three-byte character across the reader's 65,536-byte block boundary.
        QTest::newRow("split character") << QByteArray(65535, 'y') + "邻\n"
                                         << QStringList{QString(65535, 'y') + "邻"} << "";
        // The good first line is not delivered either: the expected list is empty, so bad bytes
        // further on also hold back the lines ahead of them. The next row expects the same for two
        // bytes that begin a three-byte character.
        QTest::newRow("malformed utf-8")
            << QByteArray("ok\n\xff\xfe\n") << QStringList{} << "Invalid UTF-8 in transfer records";
        QTest::newRow("cut character at end")
            << QByteArray("ok\n\xe9\x82") << QStringList{} << "Invalid UTF-8 in transfer records";
    }
    void lineReader()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        QTemporaryDir dir;
        writeFile(dir.filePath("r"), content);
        TransferLineReader reader(dir.filePath("r"));
        // Declared outside the call so that lines read before an error survive it: the row without
        // a final line feed expects "a" and then the error.
        QStringList got;
        const QString err = errorOf([&] {
            QString line;
            while (reader.next(line))
                got << line;
        });
        QCOMPARE(got, lines);
        QCOMPARE(err, error.isEmpty() ? QStringLiteral("<no error>") : error);
    }

    // A read error ends the reader with an error, at once: it runs on the store's worker,
    // where a loop would freeze every store operation.
    void lineReaderFailsOnReadError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.records");
        writeFile(path, "a\nb\n");
        // Shared, and captured by value like the path, because a hung reader's thread is detached
        // and outlives the locals of this function.
        auto broken = std::make_shared<test::FaultyFiles>();
        broken->unreadableSuffix = QStringLiteral(".records");
        std::packaged_task<QString()> read([path, broken] {
            return errorOf([&] {
                TransferLineReader reader(path, *broken);
                QString line;
                while (reader.next(line)) {
                }
            });
        });
        // The future has to be taken before the task moves into the thread. Unlike one from
        // std::async, it does not wait in its destructor, so a hung reader cannot keep the failing
        // test from returning.
        std::future<QString> result = read.get_future();
        std::thread reading(std::move(read));
        if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
            // Destroying a thread that is still joinable ends the whole program, so it is let go
            // before QFAIL returns.
            reading.detach();
            QFAIL("the reader did not end within a second");
        }
        reading.join();
        QCOMPARE(result.get(), QStringLiteral("Transfer read failed"));
    }
};

QTEST_GUILESS_MAIN(TestTransferFile)
#include "tst_transfer_file.moc"
