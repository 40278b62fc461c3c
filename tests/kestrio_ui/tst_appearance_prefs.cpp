/*
 * Checks how appearance settings travel between a QSettings store and the values the theme uses.
 * Before each test a new temporary folder is made, and every store is opened on the same file in
 * it, so a second store can act as the reader of what the first one saved. One table goes from
 * stored keys to an appearance, another from a changed appearance to the keys it writes, and the
 * last test goes both ways. A store that stays open after writing is synced before another one
 * reads.
 */
#include "kestrio_ui/appearance_prefs.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::QelArgb)

class TstAppearancePrefs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot before every test function and every data row, so no row sees keys
    // left by another.
    void init();
    void load_data();
    void load();
    void store_data();
    void store();
    void themeModeRoundTrips();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> settings();
};

// Each call makes a separate store, owned by the caller, on one shared file. init() must have run
// first, because m_dir is dereferenced here.
std::unique_ptr<QSettings> TstAppearancePrefs::settings()
{
    return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
}

void TstAppearancePrefs::init()
{
    // Assigning the new folder destroys the old QTemporaryDir, which removes the previous row's
    // file from disk.
    m_dir = std::make_unique<QTemporaryDir>();
}

using Values = QList<QPair<QString, QVariant>>;

void TstAppearancePrefs::load_data()
{
    QTest::addColumn<Values>("stored");
    QTest::addColumn<QelArgb>("seed");
    QTest::addColumn<QelArgb>("bubble"); // 0: none
    QTest::addColumn<bool>("highContrast");
    QTest::addColumn<int>("colorVision");
    QTest::addColumn<int>("themeMode");

    const QelArgb indigo = 0xFF5658E8;
    QTest::newRow("nothing stored") << Values{} << indigo << QelArgb(0) << false << 0 << 0;
    QTest::newRow("built-in palette")
        << Values{{"settings.palette", "ocean"}} << QelArgb(0xFF1677FF) << QelArgb(0) << false << 0 << 0;
    // Palette ids are matched with their case: "Ocean" is not "ocean", so the row falls back to
    // the indigo seed.
    QTest::newRow("palette id case differs")
        << Values{{"settings.palette", "Ocean"}} << indigo << QelArgb(0) << false << 0 << 0;
    // 0xFF112233 is 4279312947, more than a signed 32-bit int can hold, so seeds are stored as
    // 64-bit integers.
    QTest::newRow("custom with seed")
        << Values{{"settings.palette", "custom"}, {"settings.customSeed", qlonglong(0xFF112233)}}
        << QelArgb(0xFF112233) << QelArgb(0) << false << 0 << 0;
    QTest::newRow("custom without seed")
        << Values{{"settings.palette", "custom"}} << indigo << QelArgb(0) << false << 0 << 0;
    // The stored custom seed counts only while the palette is "custom"; here the seed of "rose"
    // wins.
    QTest::newRow("custom seed ignored for built-in")
        << Values{{"settings.palette", "rose"}, {"settings.customSeed", qlonglong(0xFF112233)}}
        << QelArgb(0xFFE8457A) << QelArgb(0) << false << 0 << 0;
    QTest::newRow("unusable custom seed")
        << Values{{"settings.palette", "custom"}, {"settings.customSeed", "purple"}} << indigo << QelArgb(0)
        << false << 0 << 0;
    QTest::newRow("bubble and options") << Values{{"settings.bubbleSeed", qlonglong(0xFFF07C1E)},
                                                  {"settings.highContrast", true},
                                                  {"settings.colorVision", "blueYellow"},
                                                  {"settings.theme", "dark"}}
                                        << indigo << QelArgb(0xFFF07C1E) << true << 2 << 2;
    QTest::newRow("zero bubble is none")
        << Values{{"settings.bubbleSeed", 0}} << indigo << QelArgb(0) << false << 0 << 0;
    // The text "yes" must give false here, although QVariant::toBool() alone would turn it into
    // true.
    QTest::newRow("unknown names give defaults") << Values{{"settings.colorVision", "protanopia"},
                                                           {"settings.theme", "sepia"},
                                                           {"settings.highContrast", "yes"}}
                                                 << indigo << QelArgb(0) << false << 0 << 0;
    QTest::newRow("light theme") << Values{{"settings.theme", "light"}} << indigo << QelArgb(0) << false << 0
                                 << 1;
}

void TstAppearancePrefs::load()
{
    // The alias is needed here: QFETCH is a macro, and the comma in the spelled-out pair type
    // would split its arguments.
    QFETCH(Values, stored);
    QFETCH(QelArgb, seed);
    QFETCH(QelArgb, bubble);
    QFETCH(bool, highContrast);
    QFETCH(int, colorVision);
    QFETCH(int, themeMode);
    {
        // This store is destroyed at the end of the block, which saves the values before the next
        // store opens the file.
        auto s = settings();
        for (const auto &[k, v] : stored)
            s->setValue(k, v);
    }
    // A fresh store reads the file back, as at the next start.
    const auto loaded = QelAppearanceSettings::load(*settings());
    const QelAppearance a = loaded.appearance();
    QCOMPARE(a.seed, seed);
    QCOMPARE(a.bubble.value_or(0), bubble);
    // value_or(0) gives 0 both for an empty optional and for one that holds 0, so presence is
    // compared as well.
    QCOMPARE(a.bubble.has_value(), bubble != 0);
    QCOMPARE(a.highContrast, highContrast);
    QCOMPARE(int(a.colorVision), colorVision);
    QCOMPARE(int(loaded.themeMode), themeMode);
    // No row stores keys for these two options, so they must come out off.
    QVERIFY(!a.pureBlack);
    QVERIFY(!a.reduceTransparency);
}

void TstAppearancePrefs::store_data()
{
    QTest::addColumn<QelArgb>("seed");
    QTest::addColumn<bool>("pureBlack");
    QTest::addColumn<QStringList>("writtenKeys");
    QTest::addColumn<QString>("palette");

    // Listed in sorted order, because store() sorts the keys it finds before comparing.
    const QStringList rest{"settings.bubbleSeed", "settings.colorVision", "settings.highContrast",
                           "settings.pureBlack", "settings.reduceTransparency"};
    QTest::newRow("unchanged writes nothing") << QelArgb(0xFF5658E8) << false << QStringList{} << "indigo";
    QTest::newRow("built-in seed") << QelArgb(0xFF00A3A3) << false << QStringList{"settings.palette"}
                                   << "teal";
    // The palette is found from the seed: a colour equal to a built-in one is saved by id, and no
    // custom seed is written.
    QTest::newRow("custom equal to green is green")
        << QelArgb(0xFF07C160) << false << QStringList{"settings.palette"} << "green";
    QTest::newRow("custom seed") << QelArgb(0xFF123456) << false
                                 << QStringList{"settings.customSeed", "settings.palette"} << "custom";
    QTest::newRow("an option writes all five") << QelArgb(0xFF5658E8) << true << rest << "indigo";
}

void TstAppearancePrefs::store()
{
    QFETCH(QelArgb, seed);
    QFETCH(bool, pureBlack);
    QFETCH(QStringList, writtenKeys);
    QFETCH(QString, palette);

    auto s = settings();
    // The file does not exist yet, so this gives the defaults that the change is measured against.
    QelAppearanceSettings current = QelAppearanceSettings::load(*s);
    QelAppearance next = current.appearance();
    next.seed = seed;
    next.pureBlack = pureBlack;
    storeAppearanceChange(*s, current, next);
    // The state changes at once and matches what was asked.
    QCOMPARE(current.appearance(), next);
    QCOMPARE(current.palette, palette);
    s->sync();
    QStringList keys = s->allKeys();
    keys.sort();
    // Comparing the whole list also catches a key that should not be there, such as a custom seed
    // beside a built-in palette.
    QCOMPARE(keys, writtenKeys);
    QCOMPARE(QelAppearanceSettings::load(*settings()).appearance(), next);
}

void TstAppearancePrefs::themeModeRoundTrips()
{
    auto s = settings();
    QelAppearanceSettings current;
    // System comes last on purpose of the check: if going back to it wrote nothing, "light" would
    // stay in the file and the load would fail the comparison.
    for (auto mode : {QelThemeMode::Dark, QelThemeMode::Light, QelThemeMode::System}) {
        storeThemeMode(*s, current, mode);
        s->sync();
        QCOMPARE(QelAppearanceSettings::load(*settings()).themeMode, mode);
    }
    // A bubble colour, once cleared, is stored as 0 and reads back as none.
    QelAppearance a = current.appearance();
    a.bubble = 0xFF336699;
    // Storing a real colour first makes the clearing below a true change with an old value to
    // overwrite.
    storeAppearanceChange(*s, current, a);
    a.bubble.reset();
    storeAppearanceChange(*s, current, a);
    s->sync();
    QCOMPARE(settings()->value("settings.bubbleSeed").toLongLong(), 0);
    QVERIFY(!QelAppearanceSettings::load(*settings()).appearance().bubble);
}

// Only a QCoreApplication is created, so tests added here cannot use windows, fonts or Quick
// items.
QTEST_GUILESS_MAIN(TstAppearancePrefs)
#include "tst_appearance_prefs.moc"
