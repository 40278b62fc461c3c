// Files and folders dropped from the file manager: paths compared the way this system names
// them, folders packed into ZIP files that ordinary tools read, every refusal with its reason and
// name, and no packing folder left behind in the temporary folder, whatever happens.
#include "platform/dropped_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora;

namespace {

// The fixed seed gives the same bytes on each run, and random bytes barely compress. The size must
// be a multiple of 4, because the generator fills whole 32-bit words: 64 * 1024 bytes are 16,384
// words.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// What an ordinary unpacking tool reads from the archive: "zipinfo" output and one entry's bytes.
QString zipTool(const QStringList &arguments)
{
    // The first list element is the program and the rest are its arguments. A tool that cannot
    // start yields an empty string, which then fails the caller's comparison.
    QProcess tool;
    tool.start(arguments.front(), arguments.mid(1));
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

// The outer temporary folder lives for the whole run and takes the place of the system's. Inside
// it, init() makes a new items folder for each test, and cleanup() first looks for forgotten
// packing folders and then deletes the items.
class TestDroppedFiles : public QObject {
    Q_OBJECT

    QTemporaryDir temporary; // the system's temporary folder for this test
    std::unique_ptr<QTemporaryDir> dir;

    // Only joins the names. Parts such as "./" or a doubled slash stay in the result, which
    // pathsAreThisSystemsOwn() relies on.
    QString path(const QString &relative) const { return dir->filePath(relative); }
    QString put(const QString &relative, const QByteArray &bytes = "x") const
    {
        const QString file = path(relative);
        // Creates the parent folders too, so a test can name a nested file directly.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        // A QVERIFY cannot be used in a function that returns a value, so a failed write aborts
        // the run instead.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }
    QString folder(const QString &relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    QStringList leftovers() const
    {
        // Hidden is needed for names that start with a dot, which a plain listing leaves out.
        return QDir(temporary.path()).entryList({DroppedFiles::temporaryPrefix() + QLatin1Char('*')},
                                                QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    // The archive's entry names in order, as zipinfo lists them.
    QStringList entriesOf(const DroppedFile &file) const
    {
        // Only for a packed folder, since a loose file has no bytes to write out. The archive
        // stays on disk as out.zip, so a test can examine it further, until the next call
        // overwrites it.
        const QString zip = path(QStringLiteral("out.zip"));
        QFile out(zip);
        out.open(QIODevice::WriteOnly);
        out.write(*file.bytes);
        // Closing flushes the buffered bytes; without it the tool could read a cut-off archive.
        out.close();
        return zipTool({QStringLiteral("zipinfo"), QStringLiteral("-1"), zip}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(temporary.isValid());
        // Has to come before anything is packed. The comparison below proves that Qt takes its
        // temporary folder from here, without which leftovers() would search the wrong place and
        // find nothing.
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QCOMPARE(QDir::tempPath(), temporary.path());
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>(temporary.filePath(QStringLiteral("items-XXXXXX")));
        QVERIFY(dir->isValid());
    }
    void cleanup()
    {
        // Runs after each test and each data row, so refused drops are checked for leftovers as
        // well. On failure it returns before the reset, and the next init() replaces the folder.
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(u' ')));
        dir.reset();
    }

    void pathsAreThisSystemsOwn()
    {
        const QString b = put(QStringLiteral("a/b.txt"), "bee");
        put(QStringLiteral("A/b.txt"), "other bee");
        // Three spellings of one file must come back as a single item under its tidy path.
        QList<DroppedFile> files = DroppedFiles::prepare(
            {path(QStringLiteral("a/./b.txt")), path(QStringLiteral("a//b.txt")), b}, 20);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.front().path, b);
        QCOMPARE(files.front().name, QStringLiteral("b.txt"));
        QCOMPARE(files.front().size, 3);
        // A loose file is handed on by path and size; only packed folders carry bytes.
        QVERIFY(!files.front().bytes);
        // Letter case makes two files here.
        files = DroppedFiles::prepare({path(QStringLiteral("A/b.txt")), b}, 20);
        QCOMPARE(files.size(), 2);
        // The 9 bytes of "other bee" show that the upper-case folder's file comes first, in the
        // order of the drop.
        QCOMPARE(files.at(0).size, 9);
        // A folder with a file inside it: only the folder's ZIP, in the folder's place.
        const QString other = put(QStringLiteral("c.txt"));
        // Three items pass a limit of 2, because the file inside the dropped folder is folded into
        // it before the count. What remains is c.txt and then a.zip.
        files = DroppedFiles::prepare({b, other, path(QStringLiteral("a"))}, 2);
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).name, QStringLiteral("c.txt"));
        QCOMPARE(files.at(1).name, QStringLiteral("a.zip"));
        QVERIFY(files.at(1).bytes);
    }

    void packsTheFolderWithItsStructure()
    {
        const QByteArray photo = randomBytes(64 * 1024);
        put(QStringLiteral("Photos/2024/a.jpg"), photo);
        put(QStringLiteral("Photos/notes.txt"), "notes");
        put(QStringLiteral("Photos/.hidden"), "h");
        folder(QStringLiteral("Photos/empty"));
        const QList<DroppedFile> files = DroppedFiles::prepare({path(QStringLiteral("Photos"))}, 1);
        QCOMPARE(files.size(), 1);
        const DroppedFile &zip = files.front();
        QCOMPARE(zip.name, QStringLiteral("Photos.zip"));
        // The archive is handed over in memory, so there is no path to give.
        QVERIFY(zip.path.isEmpty());
        QCOMPARE(zip.size, zip.bytes->size());
        // Entries are in character order, with "." before "2" before the letters. Folders end in a
        // slash, and the empty one has an entry of its own, or it would vanish on unpacking.
        QCOMPARE(entriesOf(zip), (QStringList{"Photos/", "Photos/.hidden", "Photos/2024/", "Photos/2024/a.jpg",
                                              "Photos/empty/", "Photos/notes.txt"}));
        const QString archive = path(QStringLiteral("out.zip"));
        const QString listing = zipTool({QStringLiteral("unzip"), QStringLiteral("-l"), archive});
        QVERIFY(listing.contains(QLatin1String("Photos/2024/a.jpg")));
        QVERIFY2(zipTool({QStringLiteral("zipinfo"), archive, QStringLiteral("Photos/2024/a.jpg")})
                     .startsWith(QLatin1String("-rw-r--r--")),
                 "files are packed with mode 0644");
        QVERIFY(zipTool({QStringLiteral("zipinfo"), archive, QStringLiteral("Photos/2024/")})
                    .startsWith(QLatin1String("drwxr-xr-x")));
        // Runs the tool directly, because zipTool() decodes its output as UTF-8 text and would
        // damage the photo's random bytes.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("Photos/2024/a.jpg")});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.readAllStandardOutput(), photo);
    }

    void folderNames()
    {
        folder(QStringLiteral("Empty"));
        QList<DroppedFile> files = DroppedFiles::prepare({path(QStringLiteral("Empty"))}, 1);
        // An empty folder is accepted and gives an archive with one entry, the folder itself.
        QCOMPARE(entriesOf(files.front()), QStringList{QStringLiteral("Empty/")});
        // The name has 14 + 116 = 130 characters. The packed name drops the first 14 and keeps the
        // end, giving 116 plus ".zip", 120 in all.
        const QString longName = QString(14, QLatin1Char('x')) + QString(116, QLatin1Char('y'));
        put(longName + QStringLiteral("/a.txt"));
        files = DroppedFiles::prepare({path(longName)}, 1);
        QCOMPARE(files.front().name, QString(116, QLatin1Char('y')) + QStringLiteral(".zip"));
    }

    void limitsHoldUpToTheirValue()
    {
        QString deep = folder(QStringLiteral("Deep"));
        // Counts the levels below Deep itself. The "deep" case in refusals() goes one level
        // further and must fail.
        for (int depth = 1; depth <= DroppedFiles::kMaxDepth; ++depth)
            deep += QStringLiteral("/d");
        QDir().mkpath(deep);
        QCOMPARE(DroppedFiles::prepare({path(QStringLiteral("Deep"))}, 1).size(), 1);
        // The folder itself and 9,999 files: 10,000 entries.
        folder(QStringLiteral("Many"));
        // Starts at 1 because the folder takes one entry. Each unnamed QFile closes at the end of
        // its statement, so thousands of files never use up the open handles.
        for (int i = 1; i < DroppedFiles::kMaxEntries; ++i)
            QFile(path(QStringLiteral("Many/%1").arg(i))).open(QIODevice::WriteOnly);
        QCOMPARE(DroppedFiles::prepare({path(QStringLiteral("Many"))}, 1).size(), 1);
    }

    void refusals_data()
    {
        // The setup text picks the branch in refusals() and must match it letter for letter.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("name");
        QTest::newRow("a link dropped") << "link" << "unreadable" << "link.txt";
        QTest::newRow("a missing path") << "missing" << "unreadable" << "gone.txt";
        QTest::newRow("a web address") << "url" << "unreadable" << "a.txt";
        QTest::newRow("a pipe dropped") << "fifo" << "unreadable" << "pipe";
        QTest::newRow("an empty file") << "empty" << "empty" << "empty.txt";
        // The count is judged before the single items: the empty first file would otherwise give
        // the reason "empty". No one item is to blame, so the name is blank.
        QTest::newRow("21 items, the first empty") << "count" << "count" << "";
        // For trouble inside a folder the name is that of the archive, not of the entry that
        // caused it.
        QTest::newRow("a link inside") << "link inside" << "folderLink" << "Docs.zip";
        QTest::newRow("a folder link inside") << "folder link inside" << "folderLink" << "Docs.zip";
        QTest::newRow("a pipe inside") << "fifo inside" << "folderLink" << "Docs.zip";
        QTest::newRow("a socket inside") << "socket inside" << "folderLink" << "Docs.zip";
        QTest::newRow("65 levels") << "deep" << "folderLimit" << "Deep.zip";
        QTest::newRow("10,001 entries") << "many" << "folderLimit" << "Many.zip";
        QTest::newRow("250 MB of files") << "big" << "folderLimit" << "Big.zip";
        QTest::newRow("a backslash in a name") << "backslash" << "name" << "Docs.zip";
        QTest::newRow("a control character in a name") << "control" << "name" << "Docs.zip";
        QTest::newRow("50 MB that does not compress") << "random" << "tooLarge" << "Random";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QFETCH(QString, name);
        QStringList dropped;
        // Gives the folder one ordinary file, so the item added afterwards is the only cause for
        // refusal.
        const auto docs = [&] {
            put(QStringLiteral("Docs/a.txt"));
            dropped << path(QStringLiteral("Docs"));
        };
        if (setup == QLatin1String("link")) {
            // The target is an ordinary file with content, so it is the link itself that gets
            // refused.
            QVERIFY(QFile::link(put(QStringLiteral("target.txt")), path(QStringLiteral("link.txt"))));
            dropped << path(QStringLiteral("link.txt"));
        } else if (setup == QLatin1String("missing")) {
            dropped << path(QStringLiteral("gone.txt"));
        } else if (setup == QLatin1String("url")) {
            dropped << QUrl(QStringLiteral("https://example.com/a.txt")).toString();
        } else if (setup == QLatin1String("fifo")) {
            // Opening a pipe for reading waits until someone writes to it, so it has to be
            // recognised by its type before any read.
            QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
            dropped << path(QStringLiteral("pipe"));
        } else if (setup == QLatin1String("empty")) {
            dropped << put(QStringLiteral("empty.txt"), QByteArray());
        } else if (setup == QLatin1String("count")) {
            dropped << put(QStringLiteral("empty.txt"), QByteArray());
            for (int i = 0; i < 20; ++i)
                dropped << put(QStringLiteral("f%1.txt").arg(i));
        } else if (setup == QLatin1String("link inside")) {
            docs();
            // The target lies outside Docs; following the link would pack a file that was never
            // dropped.
            QVERIFY(QFile::link(put(QStringLiteral("secret.txt")), path(QStringLiteral("Docs/link.txt"))));
        } else if (setup == QLatin1String("folder link inside")) {
            docs();
            QVERIFY(QFile::link(folder(QStringLiteral("elsewhere")), path(QStringLiteral("Docs/b"))));
        } else if (setup == QLatin1String("fifo inside")) {
            docs();
            QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("Docs/pipe"))).constData(), 0600), 0);
        } else if (setup == QLatin1String("socket inside")) {
            docs();
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray where = QFile::encodeName(path(QStringLiteral("Docs/s")));
            // The socket address holds only a short path. Strictly less leaves room for the
            // closing zero, which the zeroed structure already supplies.
            QVERIFY(size_t(where.size()) < sizeof address.sun_path);
            std::copy(where.begin(), where.end(), address.sun_path);
            // Binding creates the socket's entry in the folder, and closing the descriptor does
            // not remove it.
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        } else if (setup == QLatin1String("deep")) {
            QString deep = folder(QStringLiteral("Deep"));
            for (int depth = 1; depth <= DroppedFiles::kMaxDepth + 1; ++depth)
                deep += QStringLiteral("/d");
            QDir().mkpath(deep);
            dropped << path(QStringLiteral("Deep"));
        } else if (setup == QLatin1String("many")) {
            folder(QStringLiteral("Many"));
            // Starts at 0, so the files alone reach the limit and the folder itself goes one over.
            for (int i = 0; i < DroppedFiles::kMaxEntries; ++i)
                QFile(path(QStringLiteral("Many/%1").arg(i))).open(QIODevice::WriteOnly);
            dropped << path(QStringLiteral("Many"));
        } else if (setup == QLatin1String("big")) {
            // Sparse: the walk counts sizes, nothing is read.
            for (const char *part : {"Big/a.bin", "Big/b.bin"}) {
                QFile file(put(QString::fromLatin1(part)));
                // Each file grows to 125,000,000 bytes, 250,000,000 together, while taking almost
                // no disk space.
                QVERIFY(file.resize(125'000'000));
            }
            dropped << path(QStringLiteral("Big"));
        } else if (setup == QLatin1String("backslash")) {
            docs();
            // A backslash is an ordinary character in a file name here, but some unpacking tools
            // take it for a folder separator. The file sits one folder down, so the check must
            // cover nested names too.
            put(QStringLiteral("Docs/sub/a\\b.txt"));
        } else if (setup == QLatin1String("control")) {
            docs();
            put(QStringLiteral("Docs/a\u0001b.txt"));
        } else if (setup == QLatin1String("random")) {
            // Compression cannot shrink random data, so the archive with its headers ends up
            // larger than the 50,000,000 bytes put in.
            put(QStringLiteral("Random/noise.bin"), randomBytes(50'000'000));
            dropped << path(QStringLiteral("Random"));
        }
        try {
            DroppedFiles::prepare(dropped, 20);
            QFAIL("accepted");
        } catch (const DropRejected &rejected) {
            QCOMPARE(rejected.reason(), reason);
            QCOMPARE(rejected.name(), name);
        }
    }

    void packsOnAWorkerWhileTheWindowRuns()
    {
        // 200 files of 49,152 bytes make about 9.8 MB, enough work for the 5 ms timer to fire
        // during packing.
        for (int i = 0; i < 200; ++i)
            put(QStringLiteral("Album/%1.bin").arg(i, 3, 10, QLatin1Char('0')), randomBytes(48 * 1024));
        const QString loose = put(QStringLiteral("loose.txt"), "loose");
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        // The timer belongs to the test's own thread, so the counter rises only while that
        // thread's event loop is free to run.
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start();
        const QList<DroppedFile> files =
            test::runTask(DroppedFiles::collect({loose, path(QStringLiteral("Album"))}, 20), 60000);
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).path, loose);
        QCOMPARE(files.at(1).name, QStringLiteral("Album.zip"));
        // 200 files and the entry for the folder itself.
        QCOMPARE(entriesOf(files.at(1)).size(), 201);
        QVERIFY2(ticks > 0, "the UI thread's timer ran while the folder was packed");
        // Refusals come back from the worker unchanged.
        try {
            // The exception must cross from the worker to the awaiting thread with its type
            // intact, or the catch below would miss it.
            test::runTask(DroppedFiles::collect({path(QStringLiteral("nothing"))}, 20));
            QFAIL("accepted");
        } catch (const DropRejected &rejected) {
            QCOMPARE(rejected.reason(), QStringLiteral("unreadable"));
        }
    }
};

// Needs no display, but still creates the application object that the timer and the awaited tasks
// depend on.
QTEST_GUILESS_MAIN(TestDroppedFiles)
#include "tst_dropped_files.moc"
