// The settings pages as QML draws them: pictures of each in both languages and both themes,
// the me page's layouts either side of 720, switches that follow the store, and the sync log
// dialog that Copy leaves open.
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"
#include "pages/settings_page/notification_settings_page_state.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/support/scripted_ui.h"
#include "ui/views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

// Has the form Qt gives the registration function of the QML module Velmora.State. It is declared
// outside any namespace so that it links to that global function.
void qml_register_types_Velmora_State();

using namespace velmora;

namespace {

// Keeps the session away from real storage and services; the user the pages show is put in by
// initTestCase.
class ScriptedSession : public SessionController {
public:
    // Signed out at first and without suspending, so the session set later replaces a finished
    // state.
    QCoro::Task<SessionState> build(Ref) override { co_return std::nullopt; }
};

// For "Settings" and "SettingsPage" this gives qrc:/Velmora/Pages/Settings/SettingsPage.qml, so
// module and file must match the resource path, upper and lower case included.
QString pageUrl(const QString &module, const QString &file)
{
    return QStringLiteral("qrc:/Velmora/Pages/%1/%2.qml").arg(module, file);
}

} // namespace

// One container, one preferences file and one QML engine serve all tests here, and only the window
// is made anew for each page. A test therefore has to put back the language, theme, settings or
// overrides it changed, or a later one starts from a different state.
class TestSettingsViews : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Also published as the current container, so it has to outlive the window and the engine
    // whose pages use it.
    std::unique_ptr<ProviderContainer> container;
    // Kept beside the container so that a test can compare what was stored with what a switch
    // shows.
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<test::ScriptedPrompts> prompts;
    std::unique_ptr<QQmlEngine> engine;
    // Owns the root object made by show(). It must be destroyed before the engine that created it.
    std::unique_ptr<QQuickWindow> window;

    // A window of that size showing the page; a dark backdrop behind the sharing notice.
    QQuickItem *show(const QString &url, int width = 900, int height = 720)
    {
        // The old page goes first, so its state objects no longer react and a lookup by name
        // cannot meet two pages.
        window.reset();
        QQmlComponent component(engine.get());
        const QString backdrop = url.contains(QLatin1String("SharingNotice")) ? QStringLiteral("#1C1C1E")
                                                                               : QStringLiteral("white");
        // The page is wrapped in a window with a Loader, so pages need not be windows themselves.
        // The last arg() call fills the colour and the address in one pass, so a percent sign in
        // either is not taken for a marker.
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                          "Window { width: %1; height: %2; visible: true; color: '%3'\n"
                                          "  Loader { objectName: 'pageLoader'; anchors.fill: parent; source: '%4' } }")
                              .arg(width)
                              .arg(height)
                              .arg(backdrop, url)
                              .toUtf8(),
                          QUrl());
        // Null both when the text does not compile and when creation fails; the component then
        // holds the reason, which is printed below.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // Pictures and clicks need a window that is on screen, so a window that does not appear
        // counts as a failure to show the page.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // The page may load in the background. The loop below waits at most 100 × 50 ms, five
        // seconds, and ends early on any other status, errors included.
        auto *loader = test::findItem(window.get(), QStringLiteral("pageLoader"));
        // Loader.Loading is 2.
        for (int i = 0; i < 100 && loader->property("status").toInt() == 2; ++i)
            QTest::qWait(50);
        // Null if the page failed to load or is still loading, so callers check the result before
        // using the window.
        return qvariant_cast<QQuickItem *>(loader->property("item"));
    }
    // Takes the picture only when the theme has settled. If the wait fails, only this helper
    // returns: the test is marked failed, but its remaining lines still run.
    void shoot(const QString &name)
    {
        // A theme change cross-fades; a picture taken during it shows neither theme.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        // Leaves time for a frame drawn after the end of the fade.
        QTest::qWait(50);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("settings"), name);
    }
    // Sets the language and the theme on their singletons, bypassing the settings store, so the
    // preferences file is not needed to switch. The theme change may start a fade, which shoot()
    // waits out.
    static void setVariant(bool chinese, bool dark)
    {
        AppLocale::instance().setUserChoice(chinese ? QStringLiteral("zh") : QStringLiteral("en"));
        QelTheme::instance()->setMode(dark ? QelThemeMode::Dark : QelThemeMode::Light);
    }
    // Sends a real mouse event to the middle of the item, so an item that is covered or disabled
    // does not react as it would to a direct call. A null item marks the test failed and returns
    // without clicking.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        // Scene coordinates serve as window coordinates here, because the scene starts at the
        // window's top left corner.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    // The order counts: graphics API first, then style and types, then the container with its
    // overrides, and the engine last, so that a page finds everything in place when it loads.
    void initTestCase()
    {
        // Qt requires this before the first Quick window is created. Software rendering lets the
        // pictures be taken without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        // Called by hand because no header declares it; the other modules are registered through
        // their own functions.
        qml_register_types_Velmora_State();
        registerPagesQml();
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});

        prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        prompts = std::make_shared<test::ScriptedPrompts>();
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(preferencesProvider, prefs);
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider,
                                     std::shared_ptr<Navigator>(std::make_shared<test::ScriptedNavigator>()));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        container->read(sessionProvider);
        // Signed in and online, so the me page shows a user and the QR button and hides the
        // offline chip, which meLayoutSwitchesAt720 relies on.
        container->notifier(sessionProvider)
            ->setData(Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false});
        // The pages create their state objects from QML, where this test cannot pass a container,
        // so it has to be current before the first page loads.
        ProviderContainer::setCurrent(container.get());

        engine = std::make_unique<QQmlEngine>();
        // Lets imports find the modules that are built into the resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
    }
    // Takes things down in reverse order of use: the window with its page states, the engine, the
    // current-container pointer, and only then the container.
    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
        ProviderContainer::setCurrent(nullptr);
        container->dispose();
    }

    void eachPageInBothLanguagesAndThemes_data()
    {
        // Module and file together make the page's address; the width picks the layout.
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::newRow("settings") << "Settings" << "SettingsPage" << 900;
        QTest::newRow("general") << "Settings" << "GeneralSettingsPage" << 900;
        QTest::newRow("notifications") << "Settings" << "NotificationSettingsPage" << 900;
        QTest::newRow("sharing notice") << "Settings" << "SharingNotice" << 900;
        QTest::newRow("appearance") << "Appearance" << "AppearancePage" << 900;
        QTest::newRow("font size") << "Appearance" << "FontSizePage" << 900;
        QTest::newRow("me, wide") << "Me" << "MePage" << 900;
        // The me page is listed twice, as its layout differs on the two sides of 720.
        QTest::newRow("me, narrow") << "Me" << "MePage" << 600;
    }
    // Eight rows with two languages and two themes give 32 pictures. The test itself only requires
    // that each page loads; the look is left to whoever views the pictures.
    void eachPageInBothLanguagesAndThemes()
    {
        QFETCH(QString, module);
        QFETCH(QString, file);
        QFETCH(int, width);
        for (const bool chinese : {true, false}) {
            for (const bool dark : {false, true}) {
                setVariant(chinese, dark);
                // A picture holds only what fits in the window, so the appearance page gets a
                // height of 1400 instead of 720.
                QQuickItem *page = show(pageUrl(module, file), width, file == QLatin1String("AppearancePage") ? 1400 : 720);
                QVERIFY2(page, qPrintable(file));
                // MePage at 600 in Chinese and dark is saved as MePage-narrow-zh-dark, at 900 as
                // MePage-zh-dark. Without the extra part the second row would use the same names
                // as the first.
                shoot(QStringLiteral("%1-%2%3-%4")
                          .arg(file, width < 720 ? QStringLiteral("narrow-") : QString(),
                               chinese ? QStringLiteral("zh") : QStringLiteral("en"),
                               dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
        // Back to Chinese and light, because language and theme are shared with the tests that
        // follow.
        setVariant(true, false);
    }

    void meLayoutSwitchesAt720_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two widths next to the border: 720 itself already belongs to the wide layout.
        QTest::newRow("720 is wide") << 720 << true;
        QTest::newRow("719 is narrow") << 719 << false;
    }
    // Checks the layout twice, once as the page opens and once after the open window is resized
    // across the border.
    void meLayoutSwitchesAt720()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QVERIFY(show(pageUrl(QStringLiteral("Me"), QStringLiteral("MePage")), width));
        // The app bar and the quick actions take turns, so exactly one of the two is visible; the
        // QR button is there in both layouts.
        QCOMPARE(test::findItem(window.get(), QStringLiteral("meAppBar"))->isVisible(), wide);
        QCOMPARE(test::findItem(window.get(), QStringLiteral("meQuickActions"))->isVisible(), !wide);
        QVERIFY(test::findItem(window.get(), QStringLiteral("meQrButton"))->isVisible());
        QVERIFY(!test::findItem(window.get(), QStringLiteral("meOfflineChip"))->isVisible());
        // Goes to the other side from either start, 720 to 700 or 719 to 760, so a layout decided
        // only at loading would fail.
        window->resize(wide ? 700 : 760, 720);
        // The new size reaches the layout through the event loop, hence the wait.
        QTRY_COMPARE(test::findItem(window.get(), QStringLiteral("meAppBar"))->isVisible(), !wide);
    }

    // Store and switch have to follow each other in both directions: a click changes the stored
    // value, and a change in the store moves the switch.
    void switchesShowTheStoredValue()
    {
        SettingsController &settings = *container->notifier(settingsProvider);
        // Sets the starting point explicitly, since the preferences file is shared with the other
        // tests.
        settings.setAlerts(true);
        QVERIFY(show(pageUrl(QStringLiteral("Settings"), QStringLiteral("NotificationSettingsPage"))));
        QQuickItem *notify = test::findItem(window.get(), QStringLiteral("notify-switch"));
        QQuickItem *sound = test::findItem(window.get(), QStringLiteral("sound-switch"));
        QVERIFY(notify && sound);
        click(notify);
        QCOMPARE(prefs->boolean(QStringLiteral("settings.notify")), false);
        QVERIFY(!notify->property("checked").toBool());
        // With alerts off the sound switch is disabled, the visible side of the rule that
        // dependent settings cannot change.
        QVERIFY(!sound->isEnabled());
        // The binding survived the toggle: the store drives the switch again.
        settings.setAlerts(true);
        QTRY_VERIFY(notify->property("checked").toBool());
        QVERIFY(sound->isEnabled());
        // The opposite direction as well, so a switch that merely stayed on would not pass.
        settings.setAlerts(false);
        QTRY_VERIFY(!notify->property("checked").toBool());
        // Leaves alerts on for the tests that share this store.
        settings.setAlerts(true);
    }

    void syncLogDialogStaysOpenOnCopy()
    {
        QStringList lines;
        for (int i = 0; i < 120; ++i)
            lines << QStringLiteral("12-15 08:%1:00 link online, synced room %2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i);
        // The lambda keeps its own copy of the lines, as the container may call it at any later
        // time.
        container->overrideWithValue(syncLogLinesProvider, std::function<QStringList()>([lines] { return lines; }));
        setVariant(true, false);
        QQuickItem *page = show(pageUrl(QStringLiteral("Settings"), QStringLiteral("NotificationSettingsPage")));
        QVERIFY(page);
        // The dialog is opened through the page's state object instead of a click on a row, so the
        // test does not depend on where that row is.
        auto *state = page->findChild<NotificationSettingsPageState *>();
        QVERIFY(state);
        QMetaObject::invokeMethod(state, "openSyncLog");
        QTRY_VERIFY(test::findItem(window.get(), QStringLiteral("syncLogText")));
        // Looked up again because the wait above only tests for the item and keeps no pointer.
        QQuickItem *text = test::findItem(window.get(), QStringLiteral("syncLogText"));
        // Starts at the end of the text.
        QTRY_VERIFY(text->property("contentY").toDouble() > 0);
        // Scroll position plus visible height equals the content height only at the very bottom:
        // 2000 of content in a 400 view would mean position 1600.
        QCOMPARE(text->property("contentY").toDouble() + text->height(), text->property("contentHeight").toDouble());
        shoot(QStringLiteral("NotificationSettingsPage-sync-log"));
        // The prompts are shared by all tests here, so toasts from before must not count.
        prompts->toasts.clear();
        // The first action of the dialog is Copy.
        click(test::findItem(window.get(), QStringLiteral("dialogAction0")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("# sync\n") + lines.join(QLatin1Char('\n')));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("已复制")});
        // Gives a dialog that was closing time to go, so that finding the text afterwards means it
        // stayed open.
        QTest::qWait(100);
        QVERIFY(test::findItem(window.get(), QStringLiteral("syncLogText")));
        // Back to an empty log, because the override would otherwise stay in the shared container.
        container->overrideWithValue(syncLogLinesProvider, std::function<QStringList()>([] { return QStringList(); }));
    }
};

QTEST_MAIN(TestSettingsViews)
#include "tst_settings_views.moc"
