/*
 * Runs the avatar file cache and its image provider against a small HTTP server inside the test
 * process. A request is met from a file named after the address's hash, by joining a download
 * under way, or by a new download that is then stored; pruning drops the oldest files beyond
 * kKeep. The provider adds decoding to the width in the image id. The server lives on the test's
 * own thread, so it answers only while that thread's event loop runs, as it does during runTask
 * and QSignalSpy::wait.
 */
#include "core/config/app_config.h"
#include "design/avatar.h"
#include "design/avatar_cache.h"
#include "design/avatar_image.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Serves fixed answers by path on 127.0.0.1 and counts the requests.
class AvatarServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool declaresLength = true; // without: the body ends when the connection closes
    };
    AvatarServer()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    // A path without an entry is answered with 404; an entry in redirects takes precedence over
    // one here.
    QHash<QString, Answer> answers;
    QHash<QString, QByteArray> redirects; // path to the Location of a 302
    // Counts requests whose headers arrived whole, whatever the answer, so tests can prove that a
    // download did or did not happen.
    QHash<QString, int> requests;

private:
    void serve(QTcpSocket *s)
    {
        // A request may come in several reads, so its bytes are kept per socket until the blank
        // line that ends the headers.
        QByteArray &buffer = pending[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // "GET /a.png HTTP/1.1" splits into three parts, and value(1) is the path. This has to
        // come before the remove below, which destroys the entry that buffer refers to.
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending.remove(s);
        const QString path = QString::fromLatin1(line.value(1));
        requests[path] += 1;
        const Answer a = redirects.contains(path) ? Answer{302, {}} : answers.value(path, Answer{404, "missing"});
        const QByteArray location =
            redirects.contains(path) ? "Location: " + redirects.value(path) + "\r\n" : QByteArray();
        const QByteArray length =
            a.declaresLength ? "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n" : QByteArray();
        s->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n" + location + length +
                 "Connection: close\r\n\r\n" + a.body);
        // Closes once the written bytes have gone out. For an answer without a length, this close
        // is what marks the end of the body.
        s->disconnectFromHost();
    }
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

void writeFile(const QString &path, const QByteArray &data, const QDateTime &modified)
{
    QFile f(path);
    // WriteOnly also empties an existing file, which is how
    // cacheHitReadsTheFileAndRefreshesItsTime turns a cached picture into an empty one.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    QVERIFY(f.flush()); // a later flush would move the time again
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Hidden files are listed too, so that leftover temporary files show up. A folder that does not
// exist gives an empty list, just like an empty one.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TstAvatarFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { setServiceBaseUrl(builtInServiceBaseUrl()); }
    void fileNameHashesUtf8();
    void concurrentUsersShareOneDownload();
    void cacheHitReadsTheFileAndRefreshesItsTime();
    void failedDownloadLeavesNoFile_data();
    void failedDownloadLeavesNoFile();
    void largeAnswersAreRefused_data();
    void largeAnswersAreRefused();
    void unwritableCacheStillAnswers();
    void the401stDownloadDropsTheOldest();
    void pruneKeepsTheFileJustWritten();
    void pruneSparesYoungTemporaryFiles();
    void imageProviderDecodesAtTheAskedWidth();
    void imageProviderReportsFailures();
    void redirectToThisMachineIsRefused();
    void theFoldersAreOwnerOnly();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AvatarServer> server;
    // Path of the cache folder inside dir. init does not create it, so tests that place files
    // there call mkpath first.
    QString folder;
};

// An avatar address may not send the client on to this machine or the local network.
void TstAvatarFiles::redirectToThisMachineIsRefused()
{
    AvatarFiles files(folder);
    // The inner address would answer with 200, so the error below has to come from refusing the
    // redirect, and the count of zero shows that no request was sent there.
    server->answers[QStringLiteral("/inside.png")] = {200, "local only"};
    server->redirects[QStringLiteral("/moved.png")] = server->url(QStringLiteral("/inside.png")).toLatin1();
    QVERIFY_THROWS_EXCEPTION(AvatarLoadError, runTask(files.load(server->url(QStringLiteral("/moved.png")))));
    QCOMPARE(server->requests.value(QStringLiteral("/moved.png")), 1);
    QCOMPARE(server->requests.value(QStringLiteral("/inside.png")), 0);
}

// The cache folder, and every parent it had to make, is the user's alone.
void TstAvatarFiles::theFoldersAreOwnerOnly()
{
    // Three levels that do not exist yet, so the check covers the parents made along the way and
    // not just the last folder.
    const QString nested = QDir(dir->path()).filePath(QStringLiteral("cache/Qimu Linli/avatars"));
    AvatarFiles files(nested);
    server->answers[QStringLiteral("/a.png")] = {200, "picture"};
    const QString url = server->url(QStringLiteral("/a.png"));
    QCOMPARE(runTask(files.load(url)), QByteArray("picture"));
    // The stored file is waited for, not assumed to be there as soon as load hands over the bytes.
    QTRY_VERIFY(QFile::exists(files.pathOf(url)));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &path : {nested, QFileInfo(nested).absolutePath(), QDir(dir->path()).filePath("cache"),
                                files.pathOf(url)})
        QVERIFY2(!(QFile::permissions(path) & others), qPrintable(path));
}

void TstAvatarFiles::init()
{
    dir = std::make_unique<QTemporaryDir>();
    folder = QDir(dir->path()).filePath(QStringLiteral("avatars"));
    server = std::make_unique<AvatarServer>();
    // The server speaks plain http, and the image provider would refuse its addresses under an
    // https base.
    setServiceBaseUrl(QUrl(server->url(QString())));
}

// A cache name is the SHA-1 of the address's UTF-8 bytes, in hex. Latin-1 gives the same bytes for
// ASCII, so the first check cannot tell the encodings apart. The pair below can: U+4E00 and U+0100
// both have the low byte 00.
void TstAvatarFiles::fileNameHashesUtf8()
{
    const QString ascii = QStringLiteral("https://cdn.example.cn/a.png");
    QCOMPARE(
        AvatarFiles::fileName(ascii),
        QString::fromLatin1(QCryptographicHash::hash(ascii.toLatin1(), QCryptographicHash::Sha1).toHex()));
    // Two addresses whose characters share their low 8 bits must not share a file.
    const QString a = QStringLiteral("https://cdn.example.cn/\u4E00.png");
    const QString b = QStringLiteral("https://cdn.example.cn/\u0100.png");
    QVERIFY(AvatarFiles::fileName(a) != AvatarFiles::fileName(b));
    QCOMPARE(AvatarFiles::fileName(a),
             QString::fromLatin1(QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha1).toHex()));
    QCOMPARE(AvatarFiles(folder).pathOf(ascii), QDir(folder).filePath(AvatarFiles::fileName(ascii)));
}

void TstAvatarFiles::concurrentUsersShareOneDownload()
{
    AvatarFiles files(folder);
    server->answers[QStringLiteral("/a.png")] = {200, "picture"};
    const QString url = server->url(QStringLiteral("/a.png"));
    // Both calls are made before the event loop can finish the download, so the second has to join
    // the first: one pending entry, two answers, one request.
    auto first = files.bytes(url);
    auto second = files.bytes(url);
    QCOMPARE(files.pendingCount(), 1);
    QCOMPARE(runTask(std::move(first)), QByteArray("picture"));
    QCOMPARE(runTask(std::move(second)), QByteArray("picture"));
    QCOMPARE(server->requests.value(QStringLiteral("/a.png")), 1);
    QCOMPARE(files.pendingCount(), 0);
    QCOMPARE(entries(folder), QStringList{AvatarFiles::fileName(url)});
    // Later users read the file.
    QCOMPARE(runTask(files.bytes(url)), QByteArray("picture"));
    QCOMPARE(server->requests.value(QStringLiteral("/a.png")), 1);
}

void TstAvatarFiles::cacheHitReadsTheFileAndRefreshesItsTime()
{
    AvatarFiles files(folder);
    QVERIFY(QDir().mkpath(folder));
    const QString url = server->url(QStringLiteral("/cached.png"));
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    // The server has no answer for this path, so going to the network would end in a 404 instead
    // of these bytes.
    writeFile(files.pathOf(url), "from disk", old);
    QCOMPARE(runTask(files.bytes(url)), QByteArray("from disk"));
    QCOMPARE(server->requests.value(QStringLiteral("/cached.png")), 0);
    // The stamp was three days old; passing old + 2 days proves that it moved, with a wide margin
    // for coarse file times. Pruning goes by this time, so a picture in use must not look old.
    QVERIFY(QFileInfo(files.pathOf(url)).lastModified() > old.addDays(2));
    // An empty file is a miss.
    writeFile(files.pathOf(url), "", old);
    server->answers[QStringLiteral("/cached.png")] = {200, "fresh"};
    QCOMPARE(runTask(files.bytes(url)), QByteArray("fresh"));
    QCOMPARE(server->requests.value(QStringLiteral("/cached.png")), 1);
}

void TstAvatarFiles::failedDownloadLeavesNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404") << 404 << QByteArray("not here");
    // A good status without a body still counts as a failure, reported as "HTTP 200".
    QTest::newRow("empty 200") << 200 << QByteArray();
    QTest::newRow("500") << 500 << QByteArray("broken");
}

void TstAvatarFiles::failedDownloadLeavesNoFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    AvatarFiles files(folder);
    server->answers[QStringLiteral("/x.png")] = {status, body};
    const QString url = server->url(QStringLiteral("/x.png"));
    try {
        runTask(files.bytes(url));
        QFAIL("the load should fail");
    } catch (const AvatarLoadError &e) {
        QCOMPARE(e.message(), QStringLiteral("HTTP ") + QString::number(status));
        QCOMPARE(e.status, status);
        QCOMPARE(e.url, url);
    }
    QCOMPARE(entries(folder), QStringList());
    // A failed download must leave the pending set, or the retry below could join one that is
    // already over.
    QCOMPARE(files.pendingCount(), 0);
    // The failure is not remembered: the next request asks again.
    server->answers[QStringLiteral("/x.png")] = {200, "now"};
    QCOMPARE(runTask(files.bytes(url)), QByteArray("now"));
    QCOMPARE(server->requests.value(QStringLiteral("/x.png")), 2);
}

void TstAvatarFiles::largeAnswersAreRefused_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("declaresLength");
    QTest::addColumn<bool>("refused");
    // Exactly kMaxBytes is still accepted. One byte more is refused both when Content-Length
    // announces it and when the size shows only as the body arrives.
    QTest::newRow("at the cap") << AvatarFiles::kMaxBytes << true << false;
    QTest::newRow("declared over the cap") << AvatarFiles::kMaxBytes + 1 << true << true;
    QTest::newRow("streamed over the cap") << AvatarFiles::kMaxBytes + 1 << false << true;
}

void TstAvatarFiles::largeAnswersAreRefused()
{
    QFETCH(qint64, size);
    QFETCH(bool, declaresLength);
    QFETCH(bool, refused);
    AvatarFiles files(folder);
    server->answers[QStringLiteral("/big.png")] = {200, QByteArray(size, 'x'), declaresLength};
    const QString url = server->url(QStringLiteral("/big.png"));
    try {
        QCOMPARE(runTask(files.bytes(url)).size(), size);
        QVERIFY(!refused);
        QCOMPARE(entries(folder).size(), 1);
    } catch (const AvatarLoadError &e) {
        QVERIFY(refused);
        QCOMPARE(e.message(), QStringLiteral("Avatar is too large"));
        QCOMPARE(entries(folder), QStringList());
    }
}

void TstAvatarFiles::unwritableCacheStillAnswers()
{
    // The cache folder's place is taken by a file: nothing can be stored.
    QFile blocker(folder);
    // Opening creates an empty file at the path, so no folder of that name can be made and the
    // answer has to come from the download itself, not from a file read back.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AvatarFiles files(folder);
    server->answers[QStringLiteral("/a.png")] = {200, "bytes"};
    QCOMPARE(runTask(files.bytes(server->url(QStringLiteral("/a.png")))), QByteArray("bytes"));
}

void TstAvatarFiles::the401stDownloadDropsTheOldest()
{
    AvatarFiles files(folder);
    QVERIFY(QDir().mkpath(folder));
    // Ten days back keeps the whole set older than the new download. With kKeep at 400, f000 gets
    // base + 24,000 s and f399 gets base + 60 s, so f399 is the oldest and has to go, while f398
    // at 120 s stays.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    // Names run against age, so the order of the listing cannot stand in for the times.
    for (int i = 0; i < AvatarFiles::kKeep; ++i)
        writeFile(QDir(folder).filePath(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))), "x",
                  base.addSecs((AvatarFiles::kKeep - i) * 60));
    server->answers[QStringLiteral("/new.png")] = {200, "new"};
    const QString url = server->url(QStringLiteral("/new.png"));
    QCOMPARE(runTask(files.bytes(url)), QByteArray("new"));
    const QStringList left = entries(folder);
    QCOMPARE(left.size(), AvatarFiles::kKeep);
    QVERIFY(!left.contains(QStringLiteral("f399")));
    QVERIFY(left.contains(QStringLiteral("f398")));
    QVERIFY(left.contains(QStringLiteral("f000")));
    QVERIFY(left.contains(AvatarFiles::fileName(url)));
}

void TstAvatarFiles::pruneKeepsTheFileJustWritten()
{
    AvatarFiles files(folder);
    QVERIFY(QDir().mkpath(folder));
    // Here age follows the number: f000 to f400 are 401 files, one over the limit, with f000 the
    // oldest.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    for (int i = 0; i <= AvatarFiles::kKeep; ++i)
        writeFile(QDir(folder).filePath(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))), "x",
                  base.addSecs(i * 60));
    // f000 is the oldest but was just written: the next oldest goes instead.
    files.prune(QDir(folder).filePath(QStringLiteral("f000")));
    const QStringList left = entries(folder);
    QCOMPARE(left.size(), AvatarFiles::kKeep);
    QVERIFY(left.contains(QStringLiteral("f000")));
    QVERIFY(!left.contains(QStringLiteral("f001")));
}

void TstAvatarFiles::pruneSparesYoungTemporaryFiles()
{
    AvatarFiles files(folder);
    QVERIFY(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTime();
    // Names ending in -new are temporary. One five seconds old may belong to a write still going
    // on and is kept; one ten minutes old counts as abandoned and goes, although the folder is far
    // below kKeep.
    writeFile(QDir(folder).filePath(QStringLiteral("abc.AbCdEf-new")), "half", now.addSecs(-5));
    writeFile(QDir(folder).filePath(QStringLiteral("abc.XyZxYz-new")), "left", now.addSecs(-600));
    writeFile(QDir(folder).filePath(QStringLiteral("abc")), "whole", now);
    files.prune(QDir(folder).filePath(QStringLiteral("abc")));
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("abc"), QStringLiteral("abc.AbCdEf-new")}));
}

void TstAvatarFiles::imageProviderDecodesAtTheAskedWidth()
{
    // Declared ahead of the provider, which is given a pointer to it, so that it is destroyed
    // after the provider.
    AvatarFiles files(folder);
    AvatarImageProvider provider(&files);
    server->answers[QStringLiteral("/big.png")] = {200, pngBytes(300, 300)};
    // No size is requested below, so the 48 inside the id decides: 300 x 300 comes out as 48 x 48.
    const QString source = avatarImageUrl(server->url(QStringLiteral("/big.png")), 48);
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QUrl(source).path().mid(1), QSize()));
    // The spy is attached after the request, so the test relies on finished coming later through
    // the event loop and not from within the call.
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(response->errorString(), QString());
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    QCOMPARE(texture->image().size(), QSize(48, 48));
}

void TstAvatarFiles::imageProviderReportsFailures()
{
    AvatarFiles files(folder);
    AvatarImageProvider provider(&files);
    const QString missing = avatarImageUrl(server->url(QStringLiteral("/gone.png")), 48);
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QUrl(missing).path().mid(1), QSize()));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(response->errorString(), QStringLiteral("HTTP 404"));

    // An address the views would never load is refused without a request.
    setServiceBaseUrl(QUrl(QStringLiteral("https://api.example.cn")));
    std::unique_ptr<QQuickImageResponse> refused(
        provider.requestImageResponse(QUrl(missing).path().mid(1), QSize()));
    QSignalSpy refusedDone(refused.get(), &QQuickImageResponse::finished);
    QVERIFY(refusedDone.wait(5000));
    QVERIFY(!refused->errorString().isEmpty());
    // Still the one request from the 404 above: under the https base the same http address was
    // turned down before reaching the server.
    QCOMPARE(server->requests.value(QStringLiteral("/gone.png")), 1);

    // A cancelled response finishes at once; the late answer is dropped.
    server->answers[QStringLiteral("/slow.png")] = {200, pngBytes(10, 10)};
    // Back to the http base, or the id would be refused before it could be cancelled.
    setServiceBaseUrl(QUrl(server->url(QString())));
    std::unique_ptr<QQuickImageResponse> cancelled(provider.requestImageResponse(
        QUrl(avatarImageUrl(server->url(QStringLiteral("/slow.png")), 8)).path().mid(1), QSize()));
    QSignalSpy cancelledDone(cancelled.get(), &QQuickImageResponse::finished);
    cancelled->cancel();
    // finished has to come from within cancel() itself, as the event loop has not run since.
    QCOMPARE(cancelledDone.count(), 1);
    QTRY_COMPARE(server->requests.value(QStringLiteral("/slow.png")), 1);
    // The download goes on to the cache file; the cache must outlive it.
    QTRY_COMPARE(files.pendingCount(), 0);
    // Gives a late second finished signal time to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(cancelledDone.count(), 1);
}

QTEST_MAIN(TstAvatarFiles)
#include "tst_avatar_files.moc"
