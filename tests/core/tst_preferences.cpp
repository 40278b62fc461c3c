/*
 * Checks the Preferences store on real files in a temporary directory: typed values across
 * reopening, broken files, file permissions and writes that cannot succeed. Each test works in a
 * folder of its own, given by path(), and mostly opens, changes and reopens the store there.
 * Setters answer whether the write succeeded, and getters give no value when the key is absent or
 * holds another type. Some checks read the file directly to see what was really written.
 */
#include "core/storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// A file that cannot be opened reads as empty, so it shows up as a failed comparison in the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY leaves only this helper; the calling test is marked as failed but runs on. The
// folder must exist already, as opening a file does not create it.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One folder per test: QSettings keeps each file's state in memory for the process.
    QString path() const
    {
        // The name of the running test is part of the path, so calls within one test agree and
        // those of different tests do not.
        return dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                            QStringLiteral("/Qimu Linli/preferences.json"));
    }

private Q_SLOTS:

    void valuesKeepTheirTypesAcrossReopening()
    {
        // This is 2^53 + 1; a trip through double would bring back 9007199254740992.
        const qint64 big = 9007199254740993; // not exact as a double
        {
            // The inner scope destroys this store before the file is opened again below.
            auto prefs = Preferences::open(path());
            QVERIFY(prefs->setString(QStringLiteral("privacy.accepted_version"), QStringLiteral("2024-1")));
            QVERIFY(prefs->setInteger(QStringLiteral("updates.lastCheck"), big));
            QVERIFY(prefs->setBoolean(QStringLiteral("settings.sound"), false));
            QVERIFY(prefs->setReal(QStringLiteral("settings.desktopListWidth"), 412.5));
            QVERIFY(prefs->setReal(QStringLiteral("whole"), 320));
            QVERIFY(prefs->setStringList(QStringLiteral("chat.dialedNumbers"), {QStringLiteral("110")}));
            QVERIFY(prefs->setStringList(QStringLiteral("empty"), {}));
            // Written through QSettings by code that uses it directly.
            prefs->settings().setValue(QStringLiteral("settings.fontStep"), 3);
        }
        auto prefs = Preferences::open(path());
        QCOMPARE(prefs->string(QStringLiteral("privacy.accepted_version")), QStringLiteral("2024-1"));
        QCOMPARE(prefs->integer(QStringLiteral("updates.lastCheck")), big);
        QCOMPARE(prefs->boolean(QStringLiteral("settings.sound")), false);
        QCOMPARE(prefs->real(QStringLiteral("settings.desktopListWidth")), 412.5);
        QCOMPARE(prefs->real(QStringLiteral("whole")), 320.0);
        // The expected value goes through the same conversion to double, so the rounding of the
        // last digit is allowed here.
        QCOMPARE(prefs->real(QStringLiteral("updates.lastCheck")), double(big)); // an integer reads as a number
        // A QVariant would turn false into 0; the store must not accept a boolean as a number.
        QCOMPARE(prefs->real(QStringLiteral("settings.sound")), std::nullopt);
        QCOMPARE(prefs->stringList(QStringLiteral("chat.dialedNumbers")), QStringList{QStringLiteral("110")});
        // A stored empty list is a value and differs from an absent key.
        QCOMPARE(prefs->stringList(QStringLiteral("empty")), QStringList{});
        QCOMPARE(prefs->integer(QStringLiteral("settings.fontStep")), 3);
        // Another type, or nothing, gives none.
        QCOMPARE(prefs->string(QStringLiteral("settings.sound")), std::nullopt);
        QCOMPARE(prefs->boolean(QStringLiteral("updates.lastCheck")), std::nullopt);
        QCOMPARE(prefs->integer(QStringLiteral("absent")), std::nullopt);

        QVERIFY(prefs->remove(QStringLiteral("settings.sound")));
        // Removing a key that was never there counts as success.
        QVERIFY(prefs->remove(QStringLiteral("never.there")));
        // A newly opened store shows that the removal was saved and not just made in memory.
        QVERIFY(!Preferences::open(path())->contains(QStringLiteral("settings.sound")));
        // The file is one JSON object of the keys.
        const QByteArray text = readAll(path());
        QVERIFY(text.trimmed().startsWith('{'));
        // The dotted name must be one flat key, not an object "privacy" with a member inside.
        QVERIFY(text.contains("\"privacy.accepted_version\": \"2024-1\""));
    }

    void unreadableFileIsKeptAsideAndTheStoreStartsEmpty()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // Three ways to be unusable: JSON that is cut off, valid JSON that is not an object, and
        // bytes that are not UTF-8.
        for (const QByteArray &broken :
             {QByteArray("{\"a\": 1"), QByteArray("[1, 2]"), QByteArray("\xff\xfe{}")}) {
            writeAll(path(), broken);
            auto prefs = Preferences::open(path());
            // The first text holds a readable "a": nothing may be salvaged from a broken file.
            QVERIFY(!prefs->contains(QStringLiteral("a")));
            QVERIFY(prefs->setString(QStringLiteral("k"), QStringLiteral("v")));
            QVERIFY(!readAll(path()).contains(broken));
        }
        // Every broken file is still there, the first under the plain name.
        QCOMPARE(readAll(path() + QStringLiteral(".unreadable")), QByteArray("{\"a\": 1"));
        const QStringList kept =
            QDir(QFileInfo(path()).absolutePath())
                .entryList({QStringLiteral("preferences.json.unreadable*")}, QDir::Files);
        // One file for each broken text, so a later one has not overwritten an earlier one.
        QCOMPARE(kept.size(), 3);
    }

    // The file is owner-only from the start, whatever the umask, and stays so across writes;
    // one left readable by an older version is closed on opening.
    void theFileIsOwnerOnly()
    {
        // Only the bits of group and others are compared; those of the owner may vary by platform.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        auto prefs = Preferences::open(path());
        // Opening alone must create the file, before any value is set.
        QVERIFY(QFile::exists(path()));
        QCOMPARE(QFile::permissions(path()) & others, QFileDevice::Permissions());
        // A write that replaces the file could bring back the default permissions, so they are
        // checked again after two writes.
        QVERIFY(prefs->setString(QStringLiteral("settings.locale"), QStringLiteral("zh")));
        QVERIFY(prefs->setBoolean(QStringLiteral("settings.sound"), true));
        QCOMPARE(QFile::permissions(path()) & others, QFileDevice::Permissions());
        QCOMPARE(prefs->string(QStringLiteral("settings.locale")), QStringLiteral("zh"));

        // Opens the file to others, as an existing file might be, so that the next open() has
        // something to close.
        QVERIFY(QFile::setPermissions(path(), QFile::permissions(path()) | QFileDevice::ReadOther));
        prefs = Preferences::open(path());
        QCOMPARE(QFile::permissions(path()) & others, QFileDevice::Permissions());
        QCOMPARE(prefs->boolean(QStringLiteral("settings.sound")), true);
    }

    void refusedWriteAnswersFalseAndChangesNothing()
    {
        // A folder that cannot exist: its parent is a file.
        const QString blocker = QFileInfo(path()).absolutePath();
        // Only the parent folder is created. The name where the store's own folder belongs is then
        // taken by a plain file, so no preferences file can exist below it.
        QDir().mkpath(QFileInfo(blocker).absolutePath());
        writeAll(blocker, "x");
        Preferences prefs(path());
        QVERIFY(!prefs.setString(QStringLiteral("privacy.accepted_version"), QStringLiteral("2")));
        // The refused value must not linger in memory either, or the program would see a setting
        // that is gone after a restart.
        QCOMPARE(prefs.string(QStringLiteral("privacy.accepted_version")), std::nullopt);
        QVERIFY(!prefs.setBoolean(QStringLiteral("settings.sound"), true));
        QVERIFY(!prefs.contains(QStringLiteral("settings.sound")));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
