/*
 * Checks how the settings state and the list of dialed numbers load from, change and write to a
 * preferences file. A typical test opens a container over a new file, calls a setter, then
 * compares three things: the state read back, the stored values, and the ordered list of keys an
 * observer saw written. Some tests put raw values into the file before the container opens, to see
 * what loading makes of them, and others open the same file a second time to prove that the data
 * got there. Since the recorded keys pile up, a test that has already made changes clears the list
 * before the step it wants to measure.
 */
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "state/settings/settings_controller.h"
#include "support/test_support.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;
using velmora::test::runTask;

namespace {

// A container over one preferences file; every write that reaches the file is recorded.
struct Fixture {
    // Shared with the container through the override, so a test can look at stored values directly
    // while the controller works on the same object.
    std::shared_ptr<Preferences> prefs;
    ProviderContainer container;
    // Keys in the order they were reported, duplicates included. A removed key is reported here
    // just like a stored one.
    QStringList writes;

    explicit Fixture(const QString &path) : prefs(std::make_shared<Preferences>(path))
    {
        // The observer holds a pointer to this Fixture, so the object must stay where it was
        // built; a copied or moved one would still record into the old list.
        prefs->setWriteObserver([this](const QString &key) { writes << key; });
        // Done in the constructor so that the override is in place before settings() or
        // controller() first touches the container.
        container.overrideWithValue(preferencesProvider, prefs);
    }
    // Returns a copy, which lets tests keep a "before" value that later setter calls don't alter.
    AppSettings settings() { return container.read(settingsProvider); }
    SettingsController &controller() { return *container.notifier(settingsProvider); }
};

} // namespace

// Qt Test runs the private slots one after another on a single instance, so the temporary
// directory and the file counter are shared between tests. They stay independent because they take
// new file names from freshPath().
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int files = 0;
    // The counter goes up before use, giving prefs-1.json, prefs-2.json and so on. No name comes
    // back during a run, so one test's stored values can't leak into another.
    QString freshPath() { return dir.filePath(QStringLiteral("prefs-%1.json").arg(++files)); }

private Q_SLOTS:
    // Pins the defaults that other tests rely on, such as width 320 and seed 0xFF5658E8. Changing
    // a default means updating those tests too.
    void emptyStoreGivesTheDefaults()
    {
        Fixture f(freshPath());
        const AppSettings s = f.settings();
        QCOMPARE(s.themeMode, QelThemeMode::System);
        QCOMPARE(s.locale, std::nullopt);
        QVERIFY(s.notify && s.preview && s.sound && !s.importantAlerts && s.background);
        QCOMPARE(s.fontStep, 1);
        QCOMPARE(s.shareQuality, ShareQuality::Auto);
        QCOMPARE(s.watchQuality, WatchQuality::Auto);
        QCOMPARE(s.desktopListWidth, 320.0);
        QCOMPARE(s.palette, QStringLiteral("indigo"));
        QCOMPARE(s.customSeed, QelArgb(0xFF5658E8));
        QCOMPARE(s.bubbleSeed, QelArgb(0));
        QVERIFY(!s.highContrast && !s.pureBlack && !s.reduceTransparency && !s.reduceMotion && !s.boldText);
        QCOMPARE(s.colorVision, QelColorVision::Standard);
        QVERIFY(s.haptics);
        // Ties two sets of defaults together: settings with nothing stored must map to a
        // default-constructed QelAppearance.
        QCOMPARE(s.appearance(), QelAppearance{});
        // Loading must not write the defaults back, so an untouched store stays empty.
        QVERIFY(f.writes.isEmpty());
    }

    // Runs a table of raw stored values through loading. Each row gets its own file, and the one
    // field named by the row is compared with the expected result.
    void storedValuesAreCorrectedOnLoad()
    {
        using Field = std::function<QVariant(const AppSettings &)>;
        // These accessors turn differently typed fields into a QVariant so that one loop can
        // compare them. Enums are cast to int to match the expected column.
        const Field fontStep = [](const AppSettings &s) { return s.fontStep; };
        const Field palette = [](const AppSettings &s) { return s.palette; };
        const Field width = [](const AppSettings &s) { return s.desktopListWidth; };
        const Field theme = [](const AppSettings &s) { return int(s.themeMode); };
        const Field share = [](const AppSettings &s) { return int(s.shareQuality); };
        const Field watch = [](const AppSettings &s) { return int(s.watchQuality); };
        const Field vision = [](const AppSettings &s) { return int(s.colorVision); };
        // A colour with full alpha, such as 0xFF112233, is larger than a signed 32-bit int can
        // hold, hence the 64-bit type here and in the rows.
        const Field custom = [](const AppSettings &s) { return qlonglong(s.customSeed); };
        const Field locale = [](const AppSettings &s) { return s.locale.value_or(QStringLiteral("-")); };
        const Field notify = [](const AppSettings &s) { return s.notify; };
        struct Row {
            const char *key;
            QVariant stored;
            Field field;
            QVariant expected;
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Bad values are handled in two ways. A width outside 280 to 520 is clamped (600 becomes
        // 520, 100 becomes 280), while other bad values fall back to the default: fontStep 9
        // becomes 1, not 7, and a NaN or infinite width becomes 320. Strings aren't parsed as
        // numbers or booleans, so "3" gives fontStep 1 and "false" leaves notify true. An integer
        // is accepted as a width, and names are case-sensitive. Locales are reduced to a current
        // language code, and a blank one counts as none.
        const Row rows[] = {
            {"settings.fontStep", 9, fontStep, 1},
            {"settings.fontStep", -1, fontStep, 1},
            {"settings.fontStep", 7, fontStep, 7},
            {"settings.fontStep", QStringLiteral("3"), fontStep, 1},
            {"settings.palette", QStringLiteral("pink"), palette, QStringLiteral("indigo")},
            {"settings.palette", QStringLiteral("Teal"), palette, QStringLiteral("indigo")},
            {"settings.palette", QStringLiteral("custom"), palette, QStringLiteral("custom")},
            {"settings.palette", QStringLiteral("graphite"), palette, QStringLiteral("graphite")},
            {"settings.desktopListWidth", 600.0, width, 520.0},
            {"settings.desktopListWidth", 1000, width, 520.0},
            {"settings.desktopListWidth", 100.0, width, 280.0},
            {"settings.desktopListWidth", 412.5, width, 412.5},
            {"settings.desktopListWidth", nan, width, 320.0},
            {"settings.desktopListWidth", inf, width, 320.0},
            {"settings.desktopListWidth", QStringLiteral("400"), width, 320.0},
            {"settings.theme", QStringLiteral("dark"), theme, int(QelThemeMode::Dark)},
            {"settings.theme", QStringLiteral("Dark"), theme, int(QelThemeMode::System)},
            {"settings.shareQuality", QStringLiteral("smooth"), share, int(ShareQuality::Smooth)},
            {"settings.shareQuality", QStringLiteral("ultra"), share, int(ShareQuality::Auto)},
            {"settings.watchQuality", QStringLiteral("high"), watch, int(WatchQuality::Auto)},
            {"settings.watchQuality", QStringLiteral("saver"), watch, int(WatchQuality::Saver)},
            {"settings.colorVision", QStringLiteral("blueYellow"), vision, int(QelColorVision::BlueYellow)},
            {"settings.colorVision", QStringLiteral("deuteranopia"), vision, int(QelColorVision::Standard)},
            {"settings.customSeed", -5, custom, qlonglong(0xFF5658E8)},
            {"settings.customSeed", qlonglong(0x1FFFFFFFF), custom, qlonglong(0xFF5658E8)},
            {"settings.customSeed", qlonglong(0xFF112233), custom, qlonglong(0xFF112233)},
            {"settings.locale", QStringLiteral("zh-CN"), locale, QStringLiteral("zh")},
            {"settings.locale", QStringLiteral("iw"), locale, QStringLiteral("he")},
            {"settings.locale", QStringLiteral(" "), locale, QStringLiteral("-")},
            {"settings.notify", QStringLiteral("false"), notify, true},
        };
        for (const Row &row : rows) {
            const QString path = freshPath();
            // Writes through the underlying settings object, which lets wrong types and
            // out-of-range values into the file. The temporary is destroyed at the end of this
            // statement, before the Fixture opens the same path.
            Preferences(path).settings().setValue(QString::fromLatin1(row.key), row.stored);
            Fixture f(path);
            // The loop has no Qt Test row names, so the key and the stored value go into the
            // failure message to identify the row.
            const QByteArray what = QByteArray(row.key) + " = " + row.stored.toString().toUtf8();
            QVERIFY2(row.field(f.settings()) == row.expected, what.constData());
        }
    }

    // Every value set here differs from its default, so one that got lost on the way to the file
    // would come back as the default and break the comparison.
    void valuesKeepTheirTypesAcrossARestart()
    {
        const QString path = freshPath();
        AppSettings written;
        {
            // The inner scope destroys the first container and its Preferences before the file is
            // reopened, so the second Fixture has to load from disk.
            Fixture f(path);
            SettingsController &c = f.controller();
            QVERIFY(c.setThemeMode(QelThemeMode::Dark));
            QVERIFY(c.setLocale(QStringLiteral("en")));
            QVERIFY(c.setFontStep(6));
            QVERIFY(c.setAlerts(false, false, false, true));
            QVERIFY(c.setQualities(ShareQuality::Saver, WatchQuality::Saver));
            QVERIFY(c.setDesktopListWidth(333.5));
            QVERIFY(c.setCustomSeed(0xFF123456));
            // C++20 wants designated initializers in the order the members are declared, which is
            // not the order in which the keys are written.
            QVERIFY(c.setDisplayOptions({.bubbleSeed = 0xFF00FF00,
                                         .highContrast = true,
                                         .pureBlack = true,
                                         .colorVision = QelColorVision::RedGreen,
                                         .reduceTransparency = true,
                                         .reduceMotion = true,
                                         .boldText = true,
                                         .haptics = false}));
            written = f.settings();
        }
        Fixture reopened(path);
        QCOMPARE(reopened.settings(), written);
        // The typed reads check the stored form as well as the loaded state: numbers and booleans
        // keep their types, and enums are stored by name, such as "redGreen".
        QCOMPARE(reopened.prefs->integer(QStringLiteral("settings.fontStep")), 6);
        QCOMPARE(reopened.prefs->real(QStringLiteral("settings.desktopListWidth")), 333.5);
        QCOMPARE(reopened.prefs->boolean(QStringLiteral("settings.boldText")), true);
        QCOMPARE(reopened.prefs->string(QStringLiteral("settings.colorVision")), QStringLiteral("redGreen"));
        QCOMPARE(reopened.prefs->string(QStringLiteral("settings.theme")), QStringLiteral("dark"));
    }

    // The number in the first column picks the case in the switch of
    // settersWriteTheirKeysInOrder(), so rows and cases must be changed together. The second
    // column is the exact sequence of writes expected from that case.
    void settersWriteTheirKeysInOrder_data()
    {
        QTest::addColumn<int>("setter");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("display options") << 0
            << QStringList{"settings.bubbleSeed", "settings.pureBlack", "settings.highContrast",
                           "settings.colorVision", "settings.reduceTransparency", "settings.reduceMotion",
                           "settings.boldText", "settings.haptics"};
        // Picking a custom colour touches two keys, the palette first and then the seed.
        QTest::newRow("custom seed") << 1 << QStringList{"settings.palette", "settings.customSeed"};
        QTest::newRow("two alerts") << 2 << QStringList{"settings.preview", "settings.sound"};
        QTest::newRow("share quality only") << 3 << QStringList{"settings.shareQuality"};
        QTest::newRow("watch quality only") << 4 << QStringList{"settings.watchQuality"};
        QTest::newRow("width clamped") << 5 << QStringList{"settings.desktopListWidth"};
    }
    void settersWriteTheirKeysInOrder()
    {
        QFETCH(int, setter);
        QFETCH(QStringList, keys);
        Fixture f(freshPath());
        SettingsController &c = f.controller();
        // Taken before the setter runs, so the quality cases can show that the setting they leave
        // out keeps its value.
        const AppSettings before = f.settings();
        switch (setter) {
        case 0:
            QVERIFY(c.setDisplayOptions({.bubbleSeed = 1,
                                         .highContrast = true,
                                         .pureBlack = true,
                                         .colorVision = QelColorVision::BlueYellow,
                                         .reduceTransparency = true,
                                         .reduceMotion = true,
                                         .boldText = true,
                                         .haptics = false}));
            break;
        case 1:
            QVERIFY(c.setCustomSeed(0xFF010203));
            QCOMPARE(f.settings().palette, QStringLiteral("custom"));
            QCOMPARE(f.settings().appearance().seed, QelArgb(0xFF010203));
            break;
        case 2:
            // An empty optional means "leave as it is": notify stays true and its key is missing
            // from the expected writes.
            QVERIFY(c.setAlerts(std::nullopt, false, false));
            QVERIFY(f.settings().notify);
            QVERIFY(!f.settings().preview && !f.settings().sound);
            break;
        case 3:
            QVERIFY(c.setQualities(ShareQuality::High));
            QCOMPARE(f.settings().watchQuality, before.watchQuality);
            break;
        case 4:
            QVERIFY(c.setQualities(std::nullopt, WatchQuality::Saver));
            QCOMPARE(f.settings().shareQuality, before.shareQuality);
            break;
        case 5:
            // 100 is below the minimum, so 280 is stored. The second call clamps to 280 again,
            // finds no change and writes nothing, which is why the row expects the key just once.
            QVERIFY(c.setDesktopListWidth(100));
            QCOMPARE(f.prefs->real(QStringLiteral("settings.desktopListWidth")), 280.0);
            QVERIFY(c.setDesktopListWidth(100)); // the same clamped width again
            break;
        }
        QCOMPARE(f.writes, keys);
    }

    // A setter given a rejected or unchanged value still returns true; false is kept for a failed
    // write, as aFailedWriteFailsTheSetterAndKeepsTheNewState() shows.
    void settersThatChangeNothingWriteNothing()
    {
        Fixture f(freshPath());
        SettingsController &c = f.controller();
        // Moves fontStep off its default of 1 first. If a rejected 8 or -1 reset it to the default
        // instead of being ignored, the state comparison below would notice.
        QVERIFY(c.setFontStep(3));
        f.writes.clear();
        const AppSettings before = f.settings();
        // Unlike loading, which replaces a bad value with the default, the setters ignore it and
        // keep the current one. Setting the width to 320 writes nothing either, although the key
        // isn't stored yet, because the comparison is with the current state.
        const std::function<bool()> calls[] = {
            [&] { return c.setFontStep(3); },
            [&] { return c.setFontStep(8); },
            [&] { return c.setFontStep(-1); },
            [&] { return c.setDesktopListWidth(std::numeric_limits<double>::quiet_NaN()); },
            [&] { return c.setDesktopListWidth(-std::numeric_limits<double>::infinity()); },
            [&] { return c.setDesktopListWidth(320); },
            [&] { return c.setDesktopListWidth(319.0 + 1.0); },
            [&] { return c.setPalette(QStringLiteral("purple")); },
            [&] { return c.setPalette(QStringLiteral("Custom")); },
        };
        for (const auto &call : calls)
            QVERIFY(call());
        QCOMPARE(f.writes, QStringList{});
        QCOMPARE(f.settings(), before);
        // "custom" selects the stored custom colour.
        QVERIFY(c.setPalette(QStringLiteral("custom")));
        // No custom seed was set in this test, so the default one is used and the palette is the
        // one key written.
        QCOMPARE(f.settings().appearance().seed, QelArgb(0xFF5658E8));
        QCOMPARE(f.writes, QStringList{QStringLiteral("settings.palette")});
    }

    // Sets both appearance settings and unrelated ones, then checks that the reset drops the first
    // group and leaves the second alone, in memory and in the file.
    void resetAppearanceRemovesItsTenKeysOnly()
    {
        const QString path = freshPath();
        Fixture f(path);
        SettingsController &c = f.controller();
        QVERIFY(c.setThemeMode(QelThemeMode::Light));
        QVERIFY(c.setLocale(QStringLiteral("en")));
        QVERIFY(c.setFontStep(5));
        QVERIFY(c.setAlerts(false, std::nullopt, std::nullopt, true));
        QVERIFY(c.setQualities(ShareQuality::Smooth));
        QVERIFY(c.setDesktopListWidth(400));
        QVERIFY(c.setCustomSeed(0xFF445566));
        QVERIFY(c.setDisplayOptions({.bubbleSeed = 0xFF778899,
                                     .highContrast = true,
                                     .pureBlack = true,
                                     .colorVision = QelColorVision::RedGreen,
                                     .reduceTransparency = true,
                                     .reduceMotion = true,
                                     .boldText = true,
                                     .haptics = false}));
        const AppSettings before = f.settings();
        f.writes.clear();

        QVERIFY(c.resetAppearance());
        const QStringList removed{"settings.palette",           "settings.customSeed",
                                  "settings.bubbleSeed",        "settings.highContrast",
                                  "settings.pureBlack",         "settings.colorVision",
                                  "settings.reduceTransparency", "settings.reduceMotion",
                                  "settings.boldText",          "settings.haptics"};
        QCOMPARE(f.writes, removed);
        // The keys have to be gone, not stored again with default values.
        for (const QString &key : removed)
            QVERIFY2(!f.prefs->contains(key), qPrintable(key));
        // Builds the expected state from the defaults plus the seven fields that must survive.
        // Preview, sound and watchQuality aren't copied because this test left them at their
        // defaults.
        const AppSettings kept = AppSettings{}.copyWith({.themeMode = before.themeMode,
                                                          .locale = before.locale,
                                                          .notify = before.notify,
                                                          .importantAlerts = before.importantAlerts,
                                                          .fontStep = before.fontStep,
                                                          .shareQuality = before.shareQuality,
                                                          .desktopListWidth = before.desktopListWidth});
        QCOMPARE(f.settings(), kept);
        // Opens the file a second time while the first Fixture is still alive, so the reset must
        // already have reached the disk without waiting for a destructor.
        QCOMPARE(Fixture(path).settings(), kept);
    }

    void noLocaleRemovesTheKey()
    {
        Fixture f(freshPath());
        SettingsController &c = f.controller();
        QVERIFY(c.setLocale(QStringLiteral("iw"))); // a retired code is stored in its current form
        QCOMPARE(f.prefs->string(QStringLiteral("settings.locale")), QStringLiteral("he"));
        QVERIFY(c.setLocale(std::nullopt));
        QCOMPARE(f.settings().locale, std::nullopt);
        QVERIFY(!f.prefs->contains(QStringLiteral("settings.locale")));
        // The first entry is the store and the second the removal. The extra parentheses keep the
        // macro from splitting the braced list at its comma.
        QCOMPARE(f.writes, (QStringList{"settings.locale", "settings.locale"}));
        // clearLocale wins over a locale given with it.
        const AppSettings s = AppSettings{}.copyWith({.locale = QStringLiteral("zh"), .clearLocale = true});
        QCOMPARE(s.locale, std::nullopt);
    }

    // The new state is kept in memory even when it can't be saved, and the caller learns of the
    // failure from the return value.
    void aFailedWriteFailsTheSetterAndKeepsTheNewState()
    {
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        // Opening for writing creates an ordinary file. Using its name as a directory in the path
        // below makes it impossible to create prefs.json there.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Fixture f(blocker + QStringLiteral("/prefs.json"));
        // Both values show up in the state afterwards, so a failed write of the first doesn't stop
        // the second from being applied. The observer stays silent because nothing reached the
        // file.
        QVERIFY(!f.controller().setAlerts(false, false));
        QVERIFY(!f.settings().notify);
        QVERIFY(!f.settings().preview);
        QCOMPARE(f.writes, QStringList{});
    }

    // The same appearance object is carried through the steps and changed a little each time, so a
    // step's writes show how that one difference is translated into setter calls.
    void appearanceChangesBecomeSetterCalls()
    {
        Fixture f(freshPath());
        SettingsController &c = f.controller();
        QelAppearance next = f.settings().appearance();

        // A picked colour equal to a built-in palette's selects that palette.
        next.seed = 0xFF07C160;
        QVERIFY(appearanceChangeToSetters(c, next));
        QCOMPARE(f.writes, QStringList{QStringLiteral("settings.palette")});
        QCOMPARE(f.settings().palette, QStringLiteral("green"));

        f.writes.clear();
        // One off from the green palette's 0xFF07C160, which is enough to match no built-in
        // palette. The colour is therefore stored as a custom seed.
        next.seed = 0xFF07C161;
        QVERIFY(appearanceChangeToSetters(c, next));
        QCOMPARE(f.writes, (QStringList{"settings.palette", "settings.customSeed"}));
        QCOMPARE(f.settings().palette, QStringLiteral("custom"));

        // One changed switch writes all five display keys and leaves the palette alone.
        f.writes.clear();
        next.highContrast = true;
        QVERIFY(appearanceChangeToSetters(c, next));
        QCOMPARE(f.writes, (QStringList{"settings.bubbleSeed", "settings.pureBlack", "settings.highContrast",
                                        "settings.colorVision", "settings.reduceTransparency"}));
        QVERIFY(f.settings().highContrast);

        // Following the theme colour again stores 0.
        next.bubble = 0xFF223344;
        QVERIFY(appearanceChangeToSetters(c, next));
        QCOMPARE(f.settings().appearance().bubble, std::optional<QelArgb>(0xFF223344));
        // An empty bubble in the appearance corresponds to 0 in the settings, and the conversion
        // is checked in both directions.
        next.bubble.reset();
        f.writes.clear();
        QVERIFY(appearanceChangeToSetters(c, next));
        QCOMPARE(f.prefs->integer(QStringLiteral("settings.bubbleSeed")), 0);
        QCOMPARE(f.settings().appearance().bubble, std::nullopt);

        // The same appearance writes nothing.
        f.writes.clear();
        QVERIFY(appearanceChangeToSetters(c, f.settings().appearance()));
        QCOMPARE(f.writes, QStringList{});
    }

    // Works on plain AppSettings values without a container or a file. copyWith() accepts the
    // unknown palette name "nowhere", and appearance() then falls back to 0xFF5658E8.
    void appearanceOfTheSettings()
    {
        const AppSettings custom = AppSettings{}.copyWith({.palette = QStringLiteral("custom"), .customSeed = 0xFF07C160});
        QCOMPARE(custom.appearance().seed, QelArgb(0xFF07C160));
        QCOMPARE(AppSettings{}.copyWith({.palette = QStringLiteral("rose")}).appearance().seed, QelArgb(0xFFE8457A));
        QCOMPARE(AppSettings{}.copyWith({.palette = QStringLiteral("nowhere")}).appearance().seed, QelArgb(0xFF5658E8));
        const QelAppearance a = AppSettings{}.copyWith({.bubbleSeed = 0, .pureBlack = true}).appearance();
        QCOMPARE(a.bubble, std::nullopt);
        QVERIFY(a.pureBlack);
    }

    void shareQualityChooser()
    {
        Fixture f(freshPath());
        // Selects something other than the default Auto, so the mark on "Smooth" proves that the
        // chooser reads the current setting.
        QVERIFY(f.controller().setQualities(ShareQuality::Smooth));
        f.writes.clear();
        QString title;
        std::vector<ShareQualityChoice> shown;
        std::optional<ShareQuality> answer;
        // This lambda is a coroutine, and its captures live in the lambda object rather than in
        // the coroutine frame. Keeping it in a named local that outlives both runs keeps them
        // valid. Capturing by reference also lets the second run see the new answer.
        auto ask = [&](QString t, std::vector<ShareQualityChoice> choices) -> QCoro::Task<std::optional<ShareQuality>> {
            title = t;
            shown = choices;
            co_return answer;
        };
        runTask(pickShareQuality(f.container, ask));
        QCOMPARE(shown.size(), std::size_t(4));
        QStringList labels;
        // Folds the selected flag into the label as a trailing "*", so text, order and selection
        // are compared in one go.
        for (const ShareQualityChoice &c : shown)
            labels << c.label + (c.selected ? QStringLiteral("*") : QString());
        // The test doesn't fix the interface language, so either the Chinese or the English texts
        // are accepted.
        QVERIFY(title == QStringLiteral("共享画质") || title == QStringLiteral("Sharing quality"));
        QVERIFY(labels == (QStringList{"自动", "高清", "流畅*", "省流量"}) ||
                labels == (QStringList{"Auto", "HD", "Smooth*", "Data saver"}));
        QCOMPARE(f.writes, QStringList{}); // cancelled

        answer = ShareQuality::Saver;
        runTask(pickShareQuality(f.container, ask));
        QCOMPARE(f.settings().shareQuality, ShareQuality::Saver);
        QCOMPARE(f.writes, QStringList{QStringLiteral("settings.shareQuality")});
        QCOMPARE(shareQualityLabel(ShareQuality::Saver, false), QStringLiteral("Data saver"));
        QCOMPARE(shareQualityLabel(ShareQuality::High, true), QStringLiteral("高清"));
    }

    // Covers the list of dialed numbers: equal numbers are stored once, new ones go at the end,
    // and the oldest drop out beyond DialedNumbers::keep.
    void dialedNumbersAreKeptOnceAndBounded()
    {
        const QString path = freshPath();
        // Stored through a separate Preferences object before the Fixture exists, so this write
        // doesn't appear in f.writes.
        Preferences(path).setStringList(QStringLiteral("chat.dialedNumbers"),
                                        {QStringLiteral("110"), QStringLiteral("13800138000")});
        Fixture f(path);
        QCOMPARE(f.container.read(dialedNumbersProvider), (QStringList{"110", "13800138000"}));
        auto numbers = f.container.notifier(dialedNumbersProvider);
        // Without its +86 the number equals one already in the list. Adding a duplicate returns
        // true but writes nothing.
        QVERIFY(numbers->add(QStringLiteral("+8613800138000"))); // the same mobile number
        QVERIFY(numbers->add(QStringLiteral("110")));
        QCOMPARE(f.writes, QStringList{});
        QVERIFY(numbers->add(QStringLiteral("8613912345678")));
        QCOMPARE(f.container.read(dialedNumbersProvider).last(), QStringLiteral("13912345678"));
        // The list holds three entries by now, so adding "keep" distinct numbers pushes out
        // exactly those three. The first number added in this loop is then the oldest one left.
        for (int i = 0; i < DialedNumbers::keep; ++i)
            QVERIFY(numbers->add(QStringLiteral("0755-%1").arg(10000000 + i)));
        const QStringList kept = f.container.read(dialedNumbersProvider);
        QCOMPARE(kept.size(), DialedNumbers::keep);
        QCOMPARE(kept.first(), QStringLiteral("0755-10000000"));
        // Reads through a new Preferences object to show that the trimmed list, not just the one
        // in memory, is what was saved.
        QCOMPARE(Preferences(path).stringList(QStringLiteral("chat.dialedNumbers")), kept);
        // After +86 just ten digits remain, one short of the eleven in the mobile numbers above,
        // so the prefix is left on.
        QCOMPARE(stripMainlandPrefix(QStringLiteral("+861380013800")), QStringLiteral("+861380013800"));
    }
};

// Generates a main() with a QCoreApplication, so the tests run without a display. The moc include
// that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
