/*
 * Checks the logic behind the settings, notification, appearance, sharing and me pages without
 * drawing them. Some tests hand plain values to pure functions and compare the result. The others
 * build a page state over a Fixture, whose container puts a temporary preferences file, scripted
 * prompts, a scripted navigator and a counting alerts object in place of the real providers. Such
 * a test acts on the page state and then reads the outcome from those shared doubles: stored keys,
 * recorded writes, pushed pages, toasts. Expected texts are Chinese unless a call asks for
 * English, because the system language is pinned before the first test.
 */
#include "core/config/app_config.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "data/application_directory.h"
#include "l10n/app_locale.h"
#include "pages/appearance_page/appearance_page_state.h"
#include "pages/me_page/me_page_state.h"
#include "pages/settings_page/notification_settings_page_state.h"
#include "pages/settings_page/settings_page_state.h"
#include "pages/settings_page/sharing_notice_state.h"
#include "platform/alerts.h"
#include "router/app_routes.h"
#include "state/application_directory_provider.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "state/settings/settings_labels.h"
#include "state/updates/update_state.h"
#include "support/test_support.h"
#include "ui/support/scripted_ui.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <qcoro/qcorotimer.h>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// Replaces the session controller, so that no test depends on a stored login or a service.
class ScriptedSession : public SessionController {
public:
    // Finishes with no session and without suspending, so a container starts signed out; a test
    // that needs a user puts one in through setData.
    QCoro::Task<SessionState> build(Ref) override { co_return std::nullopt; }
};

// Counts the permission requests.
class CountingAlerts : public Alerts {
public:
    // Compared for exact values, so a request too many fails a test just as one too few does.
    int asked = 0;
    // QCoro tasks start running when called, so the count is already up when the call returns and
    // a test can compare it right after the page method. The answer is a grant, so the tests
    // follow the path on which permission is given.
    QCoro::Task<bool> requestPermission() override
    {
        ++asked;
        co_return true;
    }
};

// A container over a fresh preferences file with scripted prompts and navigator; every write
// that reaches the file is recorded.
struct Fixture {
    std::shared_ptr<Preferences> prefs;
    // The doubles are held by their concrete types, because the tests need the scripting calls and
    // recorded lists that the interfaces given to the container do not have to offer.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    std::shared_ptr<CountingAlerts> alerts = std::make_shared<CountingAlerts>();
    // Declared after the doubles, so it is destroyed before the pointers to them are released.
    ProviderContainer container;
    // Keys in the order they were written, with repeats kept. A test clears the list before the
    // step it wants to measure.
    QStringList writes;

    // Needs a path no other fixture has used, or values stored by an earlier test would show up as
    // defaults here; freshPath() supplies one.
    explicit Fixture(const QString &path) : prefs(std::make_shared<Preferences>(path))
    {
        // The observer holds a plain pointer to this fixture, so a Fixture has to stay where it
        // was constructed and must not be copied.
        prefs->setWriteObserver([this](const QString &key) { writes << key; });
        // The overrides come before the first read of the container, so no provider is built on
        // the real services first.
        container.overrideWithValue(preferencesProvider, prefs);
        // Converted to the interface pointer for the container, while the fixture goes on sharing
        // the same object through its concrete type.
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(alertsProvider, std::shared_ptr<Alerts>(alerts));
        container.overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // Builds the session notifier now, so that signIn() replaces a finished signed-out state
        // instead of meeting a build still to come.
        container.read(sessionProvider);
    }
    ~Fixture()
    {
        // Pages and prompts a test left open close as they do with the window, so no waiter
        // (and the coroutine frames it holds) outlives the test.
        navigator->backAll();
        // Goes with backAll() above: one releases coroutines waiting for a pushed page, the other
        // those waiting for a dialog or sheet.
        prompts->dismissAll();
        // Disposed last, because a coroutine resumed by the two calls above may still use
        // providers on its way out.
        container.dispose();
    }
    // Reads the provider on each call and returns a copy, so a value kept from before a change
    // does not follow it; call again after each step.
    AppSettings settings() { return container.read(settingsProvider); }
    // The reference belongs to the container and is good only until the fixture disposes of it.
    SettingsController &controller() { return *container.notifier(settingsProvider); }
    // Puts the session in directly, with no sign-in request. Calling it again replaces the
    // session, which is how a test goes from offline to online with the same user.
    void signIn(bool offline)
    {
        container.notifier(sessionProvider)->setData(
            Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, offline});
    }
};

// Flattens the sections into row keys in display order, so one comparison checks presence, absence
// and order together. The section borders are lost; a caller that cares about them compares the
// section count separately.
QStringList keysOf(const QList<SettingsSectionValue> &sections)
{
    QStringList keys;
    for (const SettingsSectionValue &s : sections)
        for (const SettingsRowValue &r : s.rows)
            keys << r.key;
    return keys;
}

// A sign-out that takes its time.
QCoro::Task<> slowly(std::shared_ptr<bool> done)
{
    // The flag turns true only after the 200 ms, so a flag still false when the caller has
    // finished shows that the caller did not wait. The shared pointer is a by-value parameter and
    // so lives in the coroutine frame, which keeps the flag alive until it is written.
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    *done = true;
}

} // namespace

// Only the temporary directory and the file counter carry over from one test to the next; page
// states, containers and prompts are built inside the test that uses them.
class TestSettingsPages : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Counts up for the whole run, so a file name is not used twice, not even by two rows of one
    // data-driven test.
    int files = 0;
    // The counter is raised before use: the first call gives prefs-1.json, the second
    // prefs-2.json, both inside the directory that is removed at the end of the run.
    QString freshPath() { return dir.filePath(QStringLiteral("prefs-%1.json").arg(++files)); }

private Q_SLOTS:
    // Without a pinned system language, the expected Chinese texts would depend on the machine
    // that runs the tests.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    // Runs after each test and drops a language choice the test made, so
    // languageChoiceStoresOrClears cannot leave English behind for the tests after it.
    void cleanup() { AppLocale::instance().setUserChoice(std::nullopt); }

    void appearanceRowValue_data()
    {
        // The enum travels as an int, which QTest can store without a meta type being registered
        // for it, and is cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("value");
        QTest::newRow("dark custom, zh") << int(QelThemeMode::Dark) << "custom" << true << "深色 · 自定义";
        QTest::newRow("dark custom, en") << int(QelThemeMode::Dark) << "custom" << false << "Dark · Custom";
        QTest::newRow("system indigo") << int(QelThemeMode::System) << "indigo" << true << "跟随系统 · 靛紫";
        QTest::newRow("light graphite, en") << int(QelThemeMode::Light) << "graphite" << false << "Light · Graphite";
        // An id that names no built-in palette is shown as custom instead of being printed:
        // "purple" with the light mode reads "浅色 · 自定义".
        QTest::newRow("unknown id reads custom") << int(QelThemeMode::Light) << "purple" << true << "浅色 · 自定义";
    }
    void appearanceRowValue()
    {
        QFETCH(int, mode);
        QFETCH(QString, palette);
        QFETCH(bool, chinese);
        QFETCH(QString, value);
        // A plain value with two fields set and the rest at their defaults; neither a store nor a
        // container is involved.
        AppSettings s;
        s.themeMode = QelThemeMode(mode);
        s.palette = palette;
        QCOMPARE(appearanceSummary(s, chinese), value);
    }

    void aboutRowFollowsTheUpdateState_data()
    {
        // "release" says whether the state holds a release at all, "available" whether the user
        // should be told about it. The two differ in the last row.
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing known") << int(UpdateStage::Idle) << false << false;
        QTest::newRow("a release available") << int(UpdateStage::Available) << true << true;
        QTest::newRow("downloading it") << int(UpdateStage::Downloading) << true << true;
        // The row that separates the two flags: a release is held, but the stage says nothing
        // newer exists, so the version stays and neither badge nor dot appears.
        QTest::newRow("told there is none newer") << int(UpdateStage::Latest) << true << false;
    }
    // One update state feeds three places, the about row's value, its badge and the dot on the me
    // page, and they have to agree.
    void aboutRowFollowsTheUpdateState()
    {
        QFETCH(int, stage);
        QFETCH(bool, release);
        QFETCH(bool, available);
        UpdateState update;
        update.stage = UpdateStage(stage);
        // The release is optional and has to be created before its version can be set. The version
        // "2.8.0" is in no expected value, since an available update empties the row's value
        // instead of naming the release.
        if (release) {
            update.release.emplace();
            update.release->version = QStringLiteral("2.8.0");
        }
        // Value and badge exclude each other: either the running version with no badge, or an
        // empty value with "New".
        QCOMPARE(aboutRowValue(update), available ? QString() : appVersion());
        QCOMPARE(aboutRowBadge(update), available ? QStringLiteral("New") : QString());
        const QList<SettingsSectionValue> me = meSections({}, false, update.available());
        // Pins the last row by its key first, so a row appended later fails here instead of having
        // its dot checked by mistake.
        QCOMPARE(me.back().rows.back().key, QStringLiteral("settings"));
        QCOMPARE(me.back().rows.back().dot, available);
    }

    void hubShowsRowsWhosePagesLanded()
    {
        // Route rows appear with their routes; rows of pages still to come stay out. The
        // privacy pages open above the settings page, like it.
        QCOMPARE(keysOf(settingsSections([](const QString &) { return false; }, {})),
                 (QStringList{"security", "privacy", "privacy-center", "delete-account", "profile", "notifications",
                              "transfer", "general", "about"}));
        // With every route present only "legal" is added, between "general" and "about": ten rows
        // instead of nine. The other rows do not depend on the route test.
        const QList<SettingsSectionValue> all = settingsSections([](const QString &) { return true; }, {});
        QCOMPARE(keysOf(all), (QStringList{"security", "privacy", "privacy-center", "delete-account", "profile",
                                           "notifications", "transfer", "general", "legal", "about"}));
        // keysOf() hides the section borders, so the grouping is checked on its own.
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].caption, QStringLiteral("账号与隐私"));
        // The two kinds of target: "legal" leads to a route path with a leading slash, "profile"
        // to a bare page name.
        QCOMPARE(settingsRowTarget(QStringLiteral("legal"))->target, QStringLiteral("/legal"));
        QCOMPARE(settingsRowTarget(QStringLiteral("profile"))->target, QStringLiteral("profile"));
    }

    void signOutFlow_data()
    {
        // "started" is the expected return value and also decides the expected number of sign-outs
        // and of returns to the root page.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("started");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("dismissed") << "dismiss" << false;
        // The dialog is confirmed here, but only after the page has gone, so this yes has to count
        // as a no.
        QTest::newRow("page gone before the answer") << "gone" << false;
    }
    // The flow is started and left waiting at its dialog, then answered in one of four ways, and
    // only a confirmation from a living page may have effects.
    void signOutFlow()
    {
        QFETCH(QString, answer);
        QFETCH(bool, started);
        auto prompts = std::make_shared<ScriptedPrompts>();
        auto navigator = std::make_shared<ScriptedNavigator>();
        // Plays the page behind the ViewContext. It is on the heap so that one row can destroy it
        // while the dialog is still open.
        auto owner = std::make_unique<QObject>();
        int signOuts = 0;
        // Shared with the slow sign-out, which writes it after the flow itself has ended.
        const auto signOutDone = std::make_shared<bool>(false);
        // The flow must not wait for the sign-out.
        auto slowSignOut = [&signOuts, signOutDone] {
            ++signOuts;
            return slowly(signOutDone);
        };
        auto run = test::start(runSignOut(ViewContext(owner.get(), prompts, navigator), slowSignOut));
        // Checked without waiting: the flow has to reach its dialog before start() returns.
        QCOMPARE(prompts->dialogs.size(), std::size_t(1));
        const DialogRequest &dialog = prompts->dialogs.front();
        QCOMPARE(dialog.title, QStringLiteral("退出登录"));
        QCOMPARE(dialog.message, QStringLiteral("退出后将不再接收此账号的消息和来电。"));
        QCOMPARE(dialog.actions.back().tone, DialogTone::Danger);
        if (answer == QLatin1String("confirm"))
            prompts->confirm();
        else if (answer == QLatin1String("cancel"))
            prompts->cancel();
        else if (answer == QLatin1String("dismiss"))
            prompts->dismissDialog();
        else {
            // The order matters: the page dies first and the answer comes second. The other way
            // round, this row would repeat the plain confirmation.
            owner.reset();
            prompts->confirm();
        }
        // The flow may need turns of the event loop to resume after the answer, so its end is
        // waited for.
        QTRY_VERIFY(run->done);
        QCOMPARE(*run->value, started);
        QCOMPARE(navigator->poppedToRoot, started ? 1 : 0);
        QCOMPARE(signOuts, started ? 1 : 0);
        // After a confirmation the sign-out is still in its 200 ms sleep here, so a false flag
        // proves that the flow returned without it. In the other rows it was not started.
        QVERIFY(!*signOutDone);
        // Lets the sleeping sign-out finish before the test ends, so its coroutine does not run on
        // into the next data row.
        if (started)
            QTRY_VERIFY(*signOutDone);
    }

    // Pages opened above the settings page: a route would open under it.
    void pageRowsPushTheirPages()
    {
        Fixture f(freshPath());
        SettingsPageState page(f.container);
        // The second page is opened while the first is still there, so both calls have to push
        // without waiting for a page to close. Fixture's destructor closes them again.
        page.open(QStringLiteral("delete-account"));
        page.open(QStringLiteral("security"));
        QTRY_COMPARE(f.navigator->pushed.size(), std::size_t(2));
        QCOMPARE(f.navigator->pushed[0].page, namedPage(QStringLiteral("delete-account"))->page);
        // The row key and the page name differ here: the row "security" opens the page named
        // "account-security".
        QCOMPARE(f.navigator->pushed[1].page, namedPage(QStringLiteral("account-security"))->page);
    }

    // An empty language means following the system and is stored as no key at all, not as an empty
    // text.
    void languageChoiceStoresOrClears()
    {
        Fixture f(freshPath());
        GeneralSettingsPageState page(f.container);
        QCOMPARE(page.language(), QString());
        QCOMPARE(page.languageOptions().size(), 3);
        page.setLanguage(QStringLiteral("en"));
        QCOMPARE(f.prefs->string(QStringLiteral("settings.locale")), QStringLiteral("en"));
        QCOMPARE(page.language(), QStringLiteral("en"));
        page.setLanguage(QString());
        // Asks for the key itself, because reading a text back could not tell an absent key from
        // an empty one.
        QVERIFY(!f.prefs->contains(QStringLiteral("settings.locale")));
        QCOMPARE(page.language(), QString());
        f.controller().setThemeMode(QelThemeMode::Dark);
        // Setting a seed also switches the palette to custom, which is why the summary reads "深色 ·
        // 自定义" though no palette was chosen.
        f.controller().setCustomSeed(0xFF123456);
        QCOMPARE(page.appearanceValue(), QStringLiteral("深色 · 自定义"));
    }

    // The main switch governs the others: on, they can be changed; off, they keep their values and
    // refuse changes. Asking for permission belongs to turning it on.
    void notificationSwitches()
    {
        Fixture f(freshPath());
        NotificationSettingsPageState page(f.container);
        // The defaults of a fresh file, on which the steps below rely.
        QVERIFY(page.notify() && page.preview() && page.property("dependentsEnabled").toBool());
        QCOMPARE(page.previewSubtitle(), QString());

        page.setNotify(false);
        QCOMPARE(f.alerts->asked, 0);
        QVERIFY(!page.property("dependentsEnabled").toBool());
        // Off: the dependent switches keep their stored values and cannot change.
        f.writes.clear();
        // Each call asks for a value different from the stored one (preview and sound are on,
        // important alerts off). The empty write list therefore means the calls were refused, not
        // that nothing needed changing.
        page.setPreview(false);
        page.setSound(false);
        page.setImportantAlerts(true);
        QCOMPARE(f.writes, QStringList());
        QVERIFY(page.preview() && page.sound() && !page.importantAlerts());

        // Turning alerts on asks for permission once, so the count goes from 0 to 1; turning them
        // off above left it at 0.
        page.setNotify(true);
        QCOMPARE(f.alerts->asked, 1);
        page.setPreview(false);
        QCOMPARE(f.prefs->boolean(QStringLiteral("settings.preview")), false);
        // The explanation is shown only while previews are off; with previews on the subtitle was
        // empty.
        QCOMPARE(page.previewSubtitle(), QStringLiteral("关闭后只显示“你收到了一条新消息”"));
        // The explicit request asks again even though the switch is already on, which takes the
        // count from 1 to 2.
        page.requestPermission();
        QCOMPARE(f.alerts->asked, 2);
    }

    void syncLogDialog()
    {
        // No lines give an empty text without the "# sync" heading; with lines, the heading comes
        // first and no line break follows the last line.
        QCOMPARE(syncLogText({}), QString());
        QCOMPARE(syncLogText({QStringLiteral("12-15 08:00:01 online"), QStringLiteral("12-15 08:00:02 synced")}),
                 QStringLiteral("# sync\n12-15 08:00:01 online\n12-15 08:00:02 synced"));

        Fixture f(freshPath());
        NotificationSettingsPageState page(f.container);
        // Connected before the dialog is opened, as the text is delivered only as the signal's
        // argument.
        QSignalSpy opened(&page, &NotificationSettingsPageState::syncLogOpened);
        // No sync engine: an empty text, and Copy puts the empty text on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        page.openSyncLog();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QString());
        page.copySyncLog(QString());
        // The clipboard held "before", so an empty text shows that Copy really overwrote it.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QCOMPARE(f.prompts->toasts, QStringList{QStringLiteral("已复制")});

        // The provider is replaced after the page state was built. The next opening has to show
        // the new lines, so the log must be read anew each time and not kept from construction.
        f.container.overrideWithValue(syncLogLinesProvider, std::function<QStringList()>([] {
                                          return QStringList{QStringLiteral("a"), QStringLiteral("b")};
                                      }));
        page.openSyncLog();
        QCOMPARE(opened.at(1).at(0).toString(), QStringLiteral("# sync\na\nb"));
    }

    void appearanceAnswers()
    {
        Fixture f(freshPath());
        AppearancePageState page(f.container);
        QCOMPARE(page.fontSizeValue(), QStringLiteral("标准"));
        // A seed equal to a built-in colour stores that palette; the display keys stay.
        QelAppearanceValue next = page.appearance();
        // This colour equals the seed of the built-in green palette, so the id "green" is stored
        // and not a custom seed.
        next.seed = QColor::fromRgba(0xFF07C160);
        // The whole appearance value is passed in, but the palette and the display settings are
        // compared separately, so just one key is written.
        page.changeAppearance(next);
        QCOMPARE(f.writes, QStringList{QStringLiteral("settings.palette")});
        QCOMPARE(f.settings().palette, QStringLiteral("green"));
        // One switch of the kit's group writes all five display keys and leaves the palette.
        f.writes.clear();
        page.changeAppearance(page.appearance().toggled(QStringLiteral("pure-black"), true));
        QCOMPARE(f.writes, (QStringList{"settings.bubbleSeed", "settings.pureBlack", "settings.highContrast",
                                        "settings.colorVision", "settings.reduceTransparency"}));
        page.setBoldText(true);
        QVERIFY(page.boldText());

        // Only some steps have a name: step 1 reads "Standard", while step 3 gives an empty text.
        f.controller().setFontStep(3);
        QCOMPARE(page.fontSizeValue(), QString());
        QCOMPARE(fontSizeRowValue(1, false), QStringLiteral("Standard"));
    }

    // The reset depends on the answer: a refusal returns false and leaves the palette alone, a
    // confirmation returns true. Theme mode and font step are moved off their defaults first to
    // show that the reset does not touch them.
    void resetAppearanceAsksFirst()
    {
        Fixture f(freshPath());
        f.controller().setThemeMode(QelThemeMode::Dark);
        f.controller().setFontStep(4);
        f.controller().setPalette(QStringLiteral("rose"));
        auto owner = std::make_unique<QObject>();
        const ViewContext context(owner.get(), f.prompts, f.navigator);

        // The answer is scripted before the dialog exists, because runTask() blocks until the flow
        // has ended and leaves no moment to answer in between.
        f.prompts->cancel();
        QVERIFY(!test::runTask(runResetAppearance(context, f.container.notifier(settingsProvider))));
        QCOMPARE(f.settings().palette, QStringLiteral("rose"));
        // Refers into the list of dialogs, so it is read before the second run below adds another
        // one.
        const DialogRequest &asked = f.prompts->dialogs.back();
        QCOMPARE(asked.message, QStringLiteral("恢复默认主题色、显示与阅读设置？"));
        QCOMPARE(asked.actions.back().label, QStringLiteral("恢复默认"));
        // Primary, where the sign-out dialog uses Danger.
        QCOMPARE(asked.actions.back().tone, DialogTone::Primary);

        f.prompts->confirm();
        QVERIFY(test::runTask(runResetAppearance(context, f.container.notifier(settingsProvider))));
        // Only the palette goes back to its default, indigo; the dark mode and font step 4 stay.
        QCOMPARE(f.settings().palette, QStringLiteral("indigo"));
        QCOMPARE(f.settings().themeMode, QelThemeMode::Dark);
        QCOMPARE(f.settings().fontStep, 4);
    }

    void sharingQualityChooser()
    {
        Fixture f(freshPath());
        SharingNoticeState notice(f.container);
        QCOMPARE(notice.qualityText(), QStringLiteral("画质：自动"));
        // Connected before the choice, since the quality text has to announce its change to the
        // view.
        QSignalSpy changed(&notice, &SharingNoticeState::changed);

        // Scripted ahead, so the sheet is answered when pickQuality() opens it.
        f.prompts->chooseSheetValue(int(ShareQuality::Smooth));
        notice.pickQuality();
        // pickQuality() returns before the choice is necessarily stored, hence the wait.
        QTRY_COMPARE(f.settings().shareQuality, ShareQuality::Smooth);
        const ActionSheetRequest &sheet = f.prompts->sheets.front();
        QCOMPARE(sheet.title, QStringLiteral("共享画质"));
        QCOMPARE(sheet.actions.size(), std::size_t(4));
        // The sheet marks the value in force when it was opened. Automatic was still set then, so
        // entry 0 is marked, although the smooth quality is stored by now.
        QVERIFY(sheet.actions[0].selected && !sheet.actions[2].selected);
        QCOMPARE(notice.qualityText(), QStringLiteral("画质：流畅"));
        // At least one signal is required and not exactly one; how many changes are announced is
        // left open.
        QVERIFY(changed.size() >= 1);

        f.writes.clear();
        f.prompts->cancelSheet();
        notice.pickQuality();
        // A cancelled sheet changes no setting that could be waited for, so the wait is for the
        // second sheet to appear.
        QTRY_COMPARE(f.prompts->sheets.size(), std::size_t(2));
        // This sheet was opened after the choice, so the mark has moved to entry 2.
        QVERIFY(f.prompts->sheets.back().actions[2].selected);
        QCOMPARE(f.writes, QStringList());
        QCOMPARE(f.settings().shareQuality, ShareQuality::Smooth);
        QCOMPARE(shareQualityButtonText(ShareQuality::Saver, false), QStringLiteral("Quality: Data saver"));
        notice.stopSharing(); // no call controller: nothing happens
    }

    void mePageHeaderAndRows()
    {
        Fixture f(freshPath());
        MePageState page(f.container);
        // No session was put in yet, so the page starts without a user.
        QVERIFY(!page.hasUser());
        f.signIn(true);
        // An offline session still has a user to show, but the QR button is withheld until the
        // session is online.
        QVERIFY(page.hasUser() && page.offline() && !page.showsQrButton());
        QCOMPARE(page.accountLine(), QStringLiteral("账号：linxiao"));
        f.signIn(false);
        QVERIFY(!page.offline() && page.showsQrButton());
        // No verified application directory is present, so the applications row is absent from the
        // list.
        QCOMPARE(keysOf(page.sections()),
                 (QStringList{QStringLiteral("rewards"), QStringLiteral("addresses"), QStringLiteral("settings")}));
        QCOMPARE(page.quickActions().size(), 3);

        page.open(QStringLiteral("settings"));
        QCOMPARE(f.navigator->pushed.size(), std::size_t(1));
        // Compares the end of the address only, so the page may move to another module directory
        // without breaking this test.
        QVERIFY(f.navigator->pushed.front().page.toString().endsWith(QLatin1String("SettingsPage.qml")));
        f.navigator->back(); // the page's wait for the pushed page ends with the test
    }

    void applicationsRowOnlyWhenVerified_data()
    {
        // JSON source text, not a parsed value: 1 becomes a number and "true" in its own quotes
        // becomes a text.
        QTest::addColumn<QString>("verified");
        QTest::addColumn<bool>("shown");
        // Only the JSON value true counts. Values that would convert to true, such as 1 or a text,
        // do not show the row.
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("the number 1") << "1" << false;
        QTest::newRow("the text \"true\"") << "\"true\"" << false;
    }
    void applicationsRowOnlyWhenVerified()
    {
        QFETCH(QString, verified);
        QFETCH(bool, shown);
        // The column is pasted in unquoted, so it alone decides the JSON type of "verified"; the
        // other fields stay valid.
        const Json json = parseJson(QStringLiteral(R"({"enabled":true,"verified":%1,"following":[]})").arg(verified));
        bool ok = true;
        std::optional<ApplicationDirectory> directory;
        // A wrongly typed field may be refused with an exception or read as not verified. The test
        // accepts both, because either way the row must stay hidden.
        try {
            directory = ApplicationDirectory::fromJson(json);
        } catch (...) {
            ok = false;
        }
        // The flag is tested first, so an empty directory is not dereferenced after an exception.
        QCOMPARE(ok && applicationsVerified(*directory), shown);
        // All routes exist here, so verification is the only thing left that can hide the row.
        const auto everyRoute = [](const QString &) { return true; };
        QCOMPARE(keysOf(meSections(everyRoute, ok && applicationsVerified(*directory), false))
                     .contains(QStringLiteral("applications")),
                 shown);
    }
};

// The clipboard tests need a GUI application object, so a main function with only a core
// application would not do.
QTEST_MAIN(TestSettingsPages)
#include "tst_settings_pages.moc"
