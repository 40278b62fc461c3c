// The community image cache's disk level: a file answers without the service and is made the
// newest, a new file prunes the oldest past 240 files or 64 MiB and any "-new" leftover, and
// no failing file step fails a fetch.
#include "core/api/api_exception.h"
#include "data/community_image_cache.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

struct Source {
    QByteArray bytes = QByteArrayLiteral("picture");
    int requests = 0;
    bool fail = false;
    CommunityImageCache::Loader loader()
    {
        return [this]() -> QCoro::Task<QByteArray> {
            ++requests;
            if (fail)
                throw ApiException(QStringLiteral("COMMUNITY_IMAGE_UNAVAILABLE"), QStringLiteral("no"));
            co_return QByteArray(bytes); // a copy: the source keeps its bytes
        };
    }
};

void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class TstCommunityCache : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString account() const { return dir.filePath(QStringLiteral("account")); }
    QString images() const { return QDir(account()).filePath(QStringLiteral("community-images")); }
    std::shared_ptr<CommunityImageCache> cache() const
    {
        const QString folder = account();
        return std::make_shared<CommunityImageCache>([folder] { return folder; });
    }

private slots:
    void init()
    {
        QDir(images()).removeRecursively();
    }

    void writtenThenAnsweredFromDisk()
    {
        Source source;
        QCOMPARE(runTask(CommunityImageCache::get(cache(), 7, 31, true, source.loader())), source.bytes);
        QCOMPARE(source.requests, 1);
        const QString file = QDir(images()).filePath(QStringLiteral("7-31-preview"));
        QVERIFY(QFile::exists(file));
        QVERIFY(!QFile::exists(file + QStringLiteral("-new")));

        // A new cache (another run) reads the file, and the file becomes the newest.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        writeFile(file, source.bytes, old);
        auto again = cache();
        QCOMPARE(runTask(CommunityImageCache::get(again, 7, 31, true, source.loader())), source.bytes);
        QCOMPARE(source.requests, 1);
        QVERIFY(QFileInfo(file).lastModified() > old.addDays(1));
        QVERIFY(again->peek(7, 31, true));

        // An empty file counts as missing; empty bytes are neither kept nor written.
        writeFile(file, QByteArray(), old);
        source.bytes.clear();
        auto third = cache();
        QCOMPARE(runTask(CommunityImageCache::get(third, 7, 31, true, source.loader())), QByteArray());
        QCOMPARE(source.requests, 2);
        QVERIFY(!third->peek(7, 31, true));
    }

    void failedLoadLeavesNothing()
    {
        Source source;
        source.fail = true;
        auto c = cache();
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(CommunityImageCache::get(c, 1, 2, false, source.loader())));
        source.fail = false;
        QCOMPARE(runTask(CommunityImageCache::get(c, 1, 2, false, source.loader())), source.bytes);
        QCOMPARE(source.requests, 2);
        QVERIFY(!QFile::exists(QDir(images()).filePath(QStringLiteral("1-2-preview"))));
        QVERIFY(QFile::exists(QDir(images()).filePath(QStringLiteral("1-2-display"))));
    }

    void pruneKeepsTheNewestFiles()
    {
        QVERIFY(QDir().mkpath(images()));
        const QDateTime base = QDateTime::currentDateTime().addDays(-10);
        for (int i = 0; i < CommunityImageCache::kFileLimit; ++i)
            writeFile(QDir(images()).filePath(QStringLiteral("1-%1-preview").arg(i)), "x", base.addSecs(i * 60));
        writeFile(QDir(images()).filePath(QStringLiteral("9-9-preview-new")), QByteArray(10, 'n'), base);
        Source source;
        runTask(CommunityImageCache::get(cache(), 2, 1, true, source.loader()));
        const QStringList left = QDir(images()).entryList(QDir::Files);
        QCOMPARE(left.size(), CommunityImageCache::kFileLimit);
        QVERIFY(!left.contains(QStringLiteral("1-0-preview"))); // the oldest
        QVERIFY(left.contains(QStringLiteral("1-1-preview")));
        QVERIFY(!left.contains(QStringLiteral("9-9-preview-new")));
        QVERIFY(left.contains(QStringLiteral("2-1-preview")));

        // By bytes: two 40 MiB files leave the newest alone.
        QDir(images()).removeRecursively();
        QVERIFY(QDir().mkpath(images()));
        writeFile(QDir(images()).filePath(QStringLiteral("3-1-display")), QByteArray(40 << 20, 'a'), base);
        source.bytes = QByteArray(40 << 20, 'b');
        runTask(CommunityImageCache::get(cache(), 3, 2, false, source.loader()));
        QCOMPARE(QDir(images()).entryList(QDir::Files), QStringList{QStringLiteral("3-2-display")});
    }

    // Mend: a file that cannot be written (a folder stands in its way, which stops root as
    // well), or a cache folder that cannot be made, still answers the service's bytes.
    void unwritableFilesStillAnswer()
    {
        QVERIFY(QDir().mkpath(QDir(images()).filePath(QStringLiteral("4-1-preview-new"))));
        Source source;
        auto c = cache();
        QCOMPARE(runTask(CommunityImageCache::get(c, 4, 1, true, source.loader())), source.bytes);
        QVERIFY(c->peek(4, 1, true));
        QVERIFY(!QFile::exists(QDir(images()).filePath(QStringLiteral("4-1-preview"))));

        QDir(images()).removeRecursively();
        writeFile(images(), "file", QDateTime::currentDateTime());
        QCOMPARE(runTask(CommunityImageCache::get(cache(), 4, 2, true, source.loader())), source.bytes);
        QFile::remove(images());
    }

    // A cached entry that cannot be read: the service is asked instead.
    void unreadableEntryAsksTheService()
    {
        QVERIFY(QDir().mkpath(QDir(images()).filePath(QStringLiteral("5-1-preview"))));
        Source source;
        QCOMPARE(runTask(CommunityImageCache::get(cache(), 5, 1, true, source.loader())), source.bytes);
        QCOMPARE(source.requests, 1);
    }

    void thumbnailsAreCheckedBeforeDecoding()
    {
        QImage wide(1600, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
        const QImage shown = decodeCommunityImage(png, 720);
        QCOMPARE(shown.width(), 720);
        QVERIFY(decodeCommunityImage(png, 720, 100'000).isNull()); // 160,000 pixels
        QVERIFY(decodeCommunityImage(QByteArrayLiteral("not a picture"), 720).isNull());
    }
};

QTEST_MAIN(TstCommunityCache)
#include "tst_community_cache.moc"
