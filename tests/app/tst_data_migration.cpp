/*
 * Runs migrateWindowsData on temporary data and config trees and checks what reaches the current
 * "Qimu Linli" folder from the older ones, "Mirel Dovra", "Zentarq" and "Velmora". A test lays out
 * older and current files, migrates, then reads the result and the marker, a JSON list of the
 * older folders already dealt with. Present data wins over older data, older folders stay as they
 * were, and a folder that failed in part is left out of the marker so the next start tries it
 * again. Each test and data row gets a new temporary home, so the order of tests does not matter.
 */
#include "data_migration.h"

#include "core/json/json.h"
#include "data/local/chat_database.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Replaces any file at the path and creates the folders above it. The file is closed on return, so
// the migration sees all the bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The placeholder keeps a missing file apart from an empty one when contents are compared.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below the folder with its bytes and modification time.
QMap<QString, QString> snapshot(const QString &folder)
{
    // Keyed by relative path. A file holding "ab" last changed at 5 ms is stored as "6162@5", so a
    // rewrite with the same bytes still shows through its time. Folders carry no time, but one
    // that appears or vanishes changes the map.
    QMap<QString, QString> files;
    // Hidden entries are included because the marker's name starts with a dot.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     info.isDir() ? QStringLiteral("<dir>")
                                  : QString::fromLatin1(readFile(path).toHex()) + QLatin1Char('@') +
                                        QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

} // namespace

class TestDataMigration : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    // The two maker folders, one for data and one for configuration; the product folders, older
    // and current, lie directly below them.
    MakerFolders makers;
    MigrationFiles files;

    QString data(const QString &rel) const { return QDir(makers.data).filePath(rel); }
    QString config(const QString &rel) const { return QDir(makers.config).filePath(rel); }
    QString currentPrefs() const { return config(QStringLiteral("Qimu Linli/preferences.json")); }
    // One marker in the data tree covers preferences too, although those lie in the config tree.
    QString marker() const { return data(QStringLiteral("Qimu Linli/.legacy-migrated")); }
    void migrate() { runTask(migrateWindowsData(makers, files)); }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer deletes the previous test's whole tree.
        home = std::make_unique<QTemporaryDir>();
        makers = {home->filePath(QStringLiteral("data/com.kestrio")),
                  home->filePath(QStringLiteral("config/com.kestrio"))};
        // Back to the default file names, with only the secure store's name set by the test.
        files = {};
        files.secureStore = QStringLiteral("secure.dat");
    }

    void firstStartOnlyCreatesTheCurrentFolders()
    {
        migrate();
        QVERIFY(QFileInfo(data(QStringLiteral("Qimu Linli"))).isDir());
        QVERIFY(QFileInfo(config(QStringLiteral("Qimu Linli"))).isDir());
        QVERIFY(!QFileInfo::exists(marker()));
        // Hidden entries are listed as well, so this also proves that no marker or other dot file
        // was left.
        QCOMPARE(QDir(data(QStringLiteral("Qimu Linli")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void preferences_data()
    {
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("current"); // empty: no current file
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("rewritten");
        // "k" is also in the current files of two rows and shows who wins; "only.old" shows
        // whether a gap is filled.
        const QByteArray older = R"({"k":"old","only.old":3})";
        QTest::newRow("copied unchanged") << older << QByteArray() << older << true;
        // An empty expected value selects the comparison by key, as the layout of merged JSON is
        // not fixed. Here "k" stays "new" and "only.old" arrives as 3.
        QTest::newRow("missing keys filled, present ones kept")
            << older << QByteArray(R"({"k":"new"})") << QByteArray() << true;
        // With each older key already present, the file must not even be written again.
        QTest::newRow("nothing to add") << older << QByteArray(R"({"k":"new","only.old":9})")
                                        << QByteArray(R"({"k":"new","only.old":9})") << false;
        // A current file that cannot be parsed is left byte for byte as it is, not replaced by the
        // older one.
        QTest::newRow("current malformed")
            << older << QByteArray("{not json") << QByteArray("{not json") << false;
        QTest::newRow("older not an object")
            << QByteArray("[1]") << QByteArray(R"({"k":"new"})") << QByteArray(R"({"k":"new"})") << false;
    }
    void preferences()
    {
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, expected);
        QFETCH(bool, rewritten);
        writeFile(config(QStringLiteral("Velmora/preferences.json")), older);
        if (!current.isEmpty())
            writeFile(currentPrefs(), current);
        // Empty when there is no current file, so a newly created one counts as rewritten.
        const QString before = snapshot(makers.config).value(QStringLiteral("Qimu Linli/preferences.json"));
        migrate();
        if (!expected.isEmpty()) {
            QCOMPARE(readFile(currentPrefs()), expected);
        } else {
            const Json merged = parseJson(readFile(currentPrefs()));
            QCOMPARE(merged.value("k", ""), std::string("new"));
            QCOMPARE(merged.value("only.old", 0), 3);
        }
        QCOMPARE(snapshot(makers.config).value(QStringLiteral("Qimu Linli/preferences.json")) != before,
                 rewritten);
        // Holds for each row: malformed or unusable JSON still counts as dealt with and is not
        // tried again.
        QCOMPARE(readFile(marker()), QByteArray(R"(["Velmora"])"));
        QCOMPARE(readFile(config(QStringLiteral("Velmora/preferences.json"))), older);
    }

    void unreadablePreferencesAreRetried()
    {
        // The byte 0xff cannot occur in UTF-8. Unlike malformed JSON, this counts as a failure, so
        // no marker is written.
        writeFile(config(QStringLiteral("Zentarq/preferences.json")), "{\"k\":\"\xff\"}");
        writeFile(currentPrefs(), R"({"a":1})");
        // An expected message has to be announced before the call, and the test fails if it never
        // comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "Windows data migration skipped Zentarq: the preferences are not UTF-8 text");
        migrate();
        QVERIFY(!QFileInfo::exists(marker()));
        QCOMPARE(readFile(currentPrefs()), QByteArray(R"({"a":1})"));
    }

    void secureStoreIsCopiedOnlyIntoAGap()
    {
        // Both older folders hold the file. "Mirel Dovra" is taken first and fills the gap, so
        // "Zentarq" finds it present and leaves it, yet both are recorded.
        writeFile(data(QStringLiteral("Mirel Dovra/secure.dat")), "older");
        writeFile(data(QStringLiteral("Zentarq/secure.dat")), "middle");
        migrate();
        QCOMPARE(readFile(data(QStringLiteral("Qimu Linli/secure.dat"))), QByteArray("older"));
        QCOMPARE(readFile(marker()), QByteArray(R"(["Mirel Dovra","Zentarq"])"));
    }

    void failedAccountLeavesOlderDataAndIsTriedAgain()
    {
        writeFile(data(QStringLiteral("Velmora/accounts/a_1/received/photo.jpg")), "photo");
        const QString olderStore = data(QStringLiteral("Velmora/accounts/b_2/chat.sqlite"));
        // SQLite creates a missing database file but not the folder it lies in.
        QDir().mkpath(QFileInfo(olderStore).absolutePath());
        {
            ChatDatabase store(olderStore);
            runTask(store.ready());
            runTask(store.putValue(QStringLiteral("note"), QStringLiteral("kept")));
            runTask(store.closed()); // the file is closed before it is looked at
        }
        // A plain file among the account folders is neither copied nor counted: the summary below
        // speaks of 1 failure, the one for b_2.
        writeFile(data(QStringLiteral("Velmora/accounts/stray.txt")), "not a folder");
        // The current installation has something in the way of the second account's folder.
        writeFile(data(QStringLiteral("Qimu Linli/accounts/b_2")), "in the way");
        const auto olderBefore = snapshot(data(QStringLiteral("Velmora")));

        const QString failedPath = data(QStringLiteral("Velmora/accounts/b_2"));
        // The path is escaped because its dots and slashes are meant literally, and the reason
        // after the colon is left open.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Windows data migration skipped ") +
                                             QRegularExpression::escape(failedPath) + QStringLiteral(": ")));
        QTest::ignoreMessage(QtWarningMsg,
                             "Windows data migration skipped Velmora: 1 account folder(s) failed to migrate");
        migrate();
        // One account's failure does not hold back the others; it only keeps the whole folder out
        // of the marker.
        QCOMPARE(readFile(data(QStringLiteral("Qimu Linli/accounts/a_1/received/photo.jpg"))),
                 QByteArray("photo"));
        QVERIFY(!QFileInfo::exists(data(QStringLiteral("Qimu Linli/accounts/stray.txt"))));
        QVERIFY(!QFileInfo::exists(marker()));
        QCOMPARE(snapshot(data(QStringLiteral("Velmora"))), olderBefore);

        // Once the way is clear the next start brings the rest over and records the folder.
        QFile::remove(data(QStringLiteral("Qimu Linli/accounts/b_2")));
        // This run meets a_1 already in place, which must not count as a failure.
        migrate();
        {
            ChatDatabase store(data(QStringLiteral("Qimu Linli/accounts/b_2/chat.sqlite")));
            runTask(store.ready());
            // Reading the note back through a real store shows that the copied database is usable,
            // not just present.
            QCOMPARE(runTask(store.readValue(QStringLiteral("note"))),
                     std::optional<QString>(QStringLiteral("kept")));
            runTask(store.closed()); // the file is closed before it is looked at
        }
        QCOMPARE(readFile(marker()), QByteArray(R"(["Velmora"])"));
        QCOMPARE(snapshot(data(QStringLiteral("Velmora"))), olderBefore);
    }

    void secondRunChangesNothing()
    {
        for (const QString &name :
             {QStringLiteral("Mirel Dovra"), QStringLiteral("Zentarq"), QStringLiteral("Velmora")}) {
            // arg() fills both places, so "Velmora" gives {"from.Velmora":true,"k":"Velmora"}: one
            // key of its own and one that all three folders contest.
            writeFile(config(name + QStringLiteral("/preferences.json")),
                      QStringLiteral(R"({"from.%1":true,"k":"%1"})").arg(name).toUtf8());
            writeFile(
                data(name + QStringLiteral("/accounts/") + name.left(1) + QStringLiteral("_1/note.txt")),
                name.toUtf8());
        }
        migrate();
        const Json merged = parseJson(readFile(currentPrefs()));
        // The first folder's "k" stays, since later folders only add keys that are still missing.
        QCOMPARE(merged.value("k", ""), std::string("Mirel Dovra"));
        QVERIFY(merged.value("from.Velmora", false));
        QCOMPARE(readFile(marker()), QByteArray(R"(["Mirel Dovra","Zentarq","Velmora"])"));
        const auto dataAfter = snapshot(makers.data);
        const auto configAfter = snapshot(makers.config);
        migrate();
        // Times are compared along with bytes, so the second run may not rewrite a file even with
        // equal content.
        QCOMPARE(snapshot(makers.data), dataAfter);
        QCOMPARE(snapshot(makers.config), configAfter);
    }

    void recordedFolderIsSkipped()
    {
        // The number is not a folder name, but it does not spoil the record: "Velmora" still
        // counts as done.
        writeFile(marker(), R"(["Velmora", 7])");
        writeFile(config(QStringLiteral("Velmora/preferences.json")), R"({"k":1})");
        migrate();
        QVERIFY(!QFileInfo::exists(currentPrefs()));
        // An unreadable record counts as empty.
        writeFile(marker(), "{");
        // With the record unreadable, "Velmora" is migrated again and the marker is written anew.
        migrate();
        QCOMPARE(readFile(currentPrefs()), QByteArray(R"({"k":1})"));
        QCOMPARE(readFile(marker()), QByteArray(R"(["Velmora"])"));
    }

    void unknownFoldersFailTheWholeMigration()
    {
        // Trouble with one older folder is logged and skipped, but without usable maker folders
        // the task throws.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(migrateWindowsData(MakerFolders{}, files)));
        writeFile(home->filePath(QStringLiteral("file")), "x");
        // A regular file stands where a parent folder is needed, so the current folder cannot be
        // created.
        const MakerFolders blocked{home->filePath(QStringLiteral("file/com.kestrio")), makers.config};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(migrateWindowsData(blocked, files)));
    }
};

// File work and tasks need an event loop but no display, so no GUI application is created.
QTEST_GUILESS_MAIN(TestDataMigration)
#include "tst_data_migration.moc"
