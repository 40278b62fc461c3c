/*
 * Drives the real app window, its pages and router with a scripted session and throwaway storage,
 * and checks what a user would see. One container, engine and window are built in initTestCase and
 * shared by the tests, which run in the order they stand, so theme, locale, window size and route
 * carry over from one to the next. A test changes the settings or the session through the
 * container, then looks for the effect in the item tree, the router's location or the theme and
 * locale singletons. The last test ends the session, so a test that needs a signed-in user has to
 * stand before it.
 */
#include "core/api/api_client.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/overlays.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "support/app_window.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/ui_bridge.h"
#include "velmora_app.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Loads at once as signed out, with no stored credentials or server involved; the signed-in user
// is put in afterwards with setData.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override { co_return std::nullopt; }
};

} // namespace

class TestAppRoot : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the window would go before the engine and the
    // engine before the container, the order cleanupTestCase also follows.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    QQuickItem *find(const char *name) const { return test::findItem(window.get(), QString::fromLatin1(name)); }
    bool shown(const char *name) const
    {
        // False for a hidden item and equally for one that does not exist, so !shown() also holds
        // for a page that was never created.
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    // A page stack takes no input while its pages move (and the item is not where it will be):
    // true when no stack holding the item is in a transition.
    static bool atRest(const QQuickItem *item)
    {
        // Walks from the item up to the scene root, since a busy stack at any level moves the
        // item. The class is matched by name and "busy" read as a property because QQuickStackView
        // is a private Qt type.
        for (const QQuickItem *p = item; p; p = p->parentItem())
            if (p->inherits("QQuickStackView") && p->property("busy").toBool())
                return false;
        return true;
    }
    void click(const char *name)
    {
        // Waiting below runs the event loop, which can delete the item. The QPointer then turns
        // null, the wait ends at once, and the second QVERIFY2 reports the missing item instead of
        // using a dead pointer.
        QPointer<QQuickItem> item = test::findShownItem(window.get(), QString::fromLatin1(name));
        QVERIFY2(item, name);
        QTRY_VERIFY(!item || atRest(item));
        QVERIFY2(item, name);
        // Worked out only after the wait, as the position in the scene changes while a page slides
        // in.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Dialogs and sheets are popups: QObject children of the overlay host, not items.
    bool overlayOpen(const char *name) const
    {
        // Goes through the object tree under each top-level item, and the first popup with the
        // name decides. "opened" is true only once the enter transition has ended, so a popup that
        // was just requested needs a QTRY check.
        for (QQuickItem *root : window->contentItem()->childItems())
            if (QObject *popup = root->findChild<QObject *>(QString::fromLatin1(name)))
                return popup->property("opened").toBool();
        return false;
    }
    void settle()
    {
        // The colour fade has a state to wait on; the page transitions get a fixed time. Without
        // both, a screenshot could catch a half-faded or half-moved page.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(350); // page transitions
    }
    void shoot(const QString &name) { test::saveScreenshot(window->grabWindow(), QStringLiteral("shell"), name); }
    SettingsController &settings() { return *container->notifier(settingsProvider); }
    Router &router() { return *container->read(routerProvider); }

private Q_SLOTS:
    void initTestCase()
    {
        // The QML types have to be registered before the window's QML is loaded at the end of this
        // function.
        test::registerAppQml();

        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setCurrent(container.get());
        // The overrides are in place before the first read of the session, so nothing is built on
        // the real storage. Preferences go to a file in the temporary folder and secrets stay in
        // memory.
        container->overrideWithValue(preferencesProvider,
                                     std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The first read runs the scripted load, which yields no user; user 7 then replaces that
        // result before the window opens, so the app starts in the home shell.
        container->read(sessionProvider);
        container->notifier(sessionProvider)
            ->setData(Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false});

        QVERIFY(test::openAppWindow(engine, window));
    }

    void signedInShowsTheHomeShellWithTheRail()
    {
        QTRY_VERIFY(shown("homeShell"));
        QCOMPARE(router().location(), QStringLiteral("/community"));
        // The rail and the tab bar are alternatives chosen by width: the rail here, the tab bar at
        // 600 in darkAndNarrow.
        QVERIFY(shown("navigationRail"));
        QVERIFY(!shown("tabBar"));
        QTRY_VERIFY(shown("communityPage"));
        QCOMPARE(window->title(), QStringLiteral("栖木邻里"));
        settle();
        shoot(QStringLiteral("1-home-light-wide"));

        click("homeTab-chat");
        // Compared without a retry: the location has to have changed by the time the click
        // returns.
        QCOMPARE(router().location(), QStringLiteral("/chats"));
        click("homeTab-person");
        QCOMPARE(router().location(), QStringLiteral("/me"));
    }

    void darkAndNarrow()
    {
        QVERIFY(settings().setThemeMode(QelThemeMode::Dark));
        QTRY_VERIFY(QelTheme::instance()->dark());
        settle();
        shoot(QStringLiteral("2-home-dark-wide"));

        window->resize(600, 720);
        QTRY_VERIFY(shown("tabBar"));
        QVERIFY(!shown("navigationRail"));
        settle();
        shoot(QStringLiteral("3-home-dark-narrow"));
        // The previous test ended on /me, so the check-in page is pushed over that tab and its
        // back button has to lead there again.
        router().push(QStringLiteral("/me/checkin"));
        QTRY_VERIFY(shown("checkinPage"));
        QTRY_VERIFY(!shown("tabBar")); // below a branch root
        settle();
        shoot(QStringLiteral("4-checkin-dark-narrow"));
        click("checkinBack");
        QTRY_COMPARE(router().location(), QStringLiteral("/me"));
        QTRY_VERIFY(shown("tabBar"));

        QVERIFY(settings().setThemeMode(QelThemeMode::Light));
        settle();
        shoot(QStringLiteral("5-home-light-narrow"));
        // Back to the wide layout for the tests that follow.
        window->resize(1280, 720);
    }

    void settingsApplyToTheWholeApp()
    {
        // Taken at the default step, which is step 1, as the return to it below shows. The factors
        // are 1.75 at step 7 and 0.875 at step 0, so a standard size of 16 would become 28 and 14.
        const double standard = QelTheme::instance()->current().text.bodyMedium.size;
        QVERIFY(settings().setFontStep(7));
        QTRY_COMPARE(QelTheme::instance()->current().text.bodyMedium.size, standard * 1.75);
        QVERIFY(settings().setFontStep(0));
        QCOMPARE(QelTheme::instance()->current().text.bodyMedium.size, standard * 0.875);
        QVERIFY(settings().setDisplayOptions({.boldText = true}));
        QCOMPARE(QelTheme::instance()->current().text.bodyMedium.weight, 700);
        QVERIFY(settings().setFontStep(1));
        QVERIFY(settings().setDisplayOptions({.boldText = false}));
        QCOMPARE(QelTheme::instance()->current().text.bodyMedium.size, standard);

        QVERIFY(settings().setDisplayOptions({.reduceMotion = true}));
        QVERIFY(QelTheme::instance()->reduceMotion());
        // With motion reduced, a 260 ms animation gets a duration of 0 and jumps to its end.
        QCOMPARE(QelTheme::instance()->motionDuration(260), 0);
        QVERIFY(settings().setDisplayOptions({.reduceMotion = false, .haptics = false}));
        QVERIFY(!QelTheme::instance()->hapticsEnabled());
        QVERIFY(settings().setDisplayOptions({.haptics = true}));

        QVERIFY(settings().setLocale(QStringLiteral("en")));
        QCOMPARE(AppLocale::instance().language(), QStringLiteral("en"));
        // The choice also has to reach the API client, which sends a full tag for the short
        // language: "en" becomes "en-US" and "zh" becomes "zh-CN".
        QCOMPARE(container->read(apiClientProvider)->acceptLanguage(), QStringLiteral("en-US"));
        QTRY_COMPARE(window->title(), QStringLiteral("Qimu Linli"));
        settle();
        shoot(QStringLiteral("6-home-light-wide-en"));
        // No setting: the first of the system's languages that is Chinese or English.
        AppLocale::instance().setSystemLanguages({QStringLiteral("fr-FR"), QStringLiteral("en-GB")});
        // French is passed over and en-GB gives "en".
        QVERIFY(settings().setLocale(std::nullopt));
        QCOMPARE(AppLocale::instance().language(), QStringLiteral("en"));
        // While no locale is set, a changed system list takes effect without touching the settings
        // again.
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        QCOMPARE(AppLocale::instance().language(), QStringLiteral("zh"));
        QCOMPARE(container->read(apiClientProvider)->acceptLanguage(), QStringLiteral("zh-CN"));
    }

    void anExpiredSessionSaysSoAndSignsOut()
    {
        QVERIFY(settings().setLocale(QStringLiteral("en")));
        // The window's hosts of pages and dialogs, as the main window puts them over the app.
        QQmlComponent hosts(engine.get());
        // The item is created without a parent, and anchors.fill takes hold once setParentItem
        // gives it one. As a local, the host is gone before cleanupTestCase drops the engine.
        hosts.setData("import QtQuick\nimport Velmora.Kit\nimport Velmora.Ui\n"
                      "Item { anchors.fill: parent; UiHost {} QelOverlayHost {} }",
                      QUrl());
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(hosts.create()));
        QVERIFY2(host, qPrintable(hosts.errorString()));
        host->setParentItem(window->contentItem());
        // A page, a dialog and a sheet of the old account are open over the shell.
        QPointer<QelOverlayResult> page = UiBridge::instance()->requestPage(
            QUrl(QStringLiteral("qrc:/Velmora/Pages/Home/CheckinPage.qml")), {});
        QPointer<QelOverlayResult> dialog = QelOverlays::instance()->showQelDialog(
            {QVariantMap{{QStringLiteral("label"), QStringLiteral("OK")}, {QStringLiteral("value"), 0}}},
            QStringLiteral("林晓's dialog"), QString());
        QPointer<QelOverlayResult> sheet = QelOverlays::instance()->showQelActionSheet(
            {QVariantMap{{QStringLiteral("label"), QStringLiteral("Forward")}, {QStringLiteral("value"), 0}}},
            QStringLiteral("Cancel"), QString());
        // The stack inside UiHost that holds requested pages: depth 1 is the check-in page, depth
        // 0 an empty stack.
        QQuickItem *pages = test::findItem(host.get(), QStringLiteral("rootPages"));
        QTRY_COMPARE(pages->property("depth").toInt(), 1);
        QTRY_VERIFY(overlayOpen("qelDialogPopup"));
        QTRY_VERIFY(overlayOpen("qelActionSheet"));
        runTask(container->notifier(sessionProvider)->expire());
        // Closed, each answering dismissed, before anything else is drawn.
        QVERIFY(page && page->isFinished() && !page->value().isValid());
        // Dismissed is an invalid QVariant, which differs from the valid value 0 that the OK
        // button carries.
        QVERIFY(dialog && dialog->isFinished() && !dialog->value().isValid());
        QVERIFY(sheet && sheet->isFinished() && !sheet->value().isValid());
        // No retry here or in the two checks below: everything has to be closed already when
        // expire() completes.
        QCOMPARE(pages->property("depth").toInt(), 0);
        QVERIFY(!overlayOpen("qelDialogPopup"));
        QVERIFY(!overlayOpen("qelActionSheet"));
        QTRY_COMPARE(router().location(), QStringLiteral("/sign-in"));
        QTRY_VERIFY(shown("appSnackBar"));
        QTRY_VERIFY(shown("authPage"));
        QVERIFY(!shown("homeShell"));
        settle();
        shoot(QStringLiteral("7-expired-en"));
        QVERIFY(settings().setLocale(std::nullopt));
    }

    void cleanupTestCase()
    {
        // Items go before the engine that made them, and the container is disposed only when no
        // QML is left that could read it.
        window.reset();
        engine.reset();
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
    }
};

QTEST_MAIN(TestAppRoot)
#include "tst_app_root.moc"
