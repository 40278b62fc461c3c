// A signed-in client on the home shell: an "errand_changed" pushed over the realtime link
// puts the dot on the community tab, and looking at the rewards clears it. Writes a picture
// of the shell with the dot to screenshots/errands/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_tls.h"
#include "handlers_errand.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/errand.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_paths.h"

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// Drives the app's own window against an in-process service that also listens for realtime
// connections. Setup loads the data and places the overrides for preferences, socket options and
// the account folder in the container before the account is bound and signed in. The test then
// waits for the link, pushes one change and reads the dot as a property of the tab item. The
// errand pulse ties the two ends together: it holds the pushed task id, and marking it seen clears
// the dot.
class ErrandDot : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so window and engine go before this fixture, and the
    // folder its container was given goes last.
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool communityDot() const
    {
        // A tab that is not shown also reads as no dot, which is why the test waits for the tab
        // before it expects the dot to be off.
        QQuickItem *tab = find(QStringLiteral("homeTab-explore"));
        return tab && tab->property("dot").toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::loadErrandData(*f.service, velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        // Shared with the connector, which keeps the configuration alive for whenever it is
        // called.
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window));
    }

    void dotFollowsUnseenChanges()
    {
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(f.container->read(linkStatusProvider) == LinkStatus::online, 15000);
        QTRY_VERIFY(find(QStringLiteral("homeTab-explore")));
        QVERIFY(!communityDot());

        // Sent once and compared at once, not retried, so the link has to be online by now.
        QCOMPARE(fake::pushErrandChanged(*f.service, 5105), 1);
        QTRY_VERIFY_WITH_TIMEOUT(communityDot(), 10000);
        QCOMPARE(f.container->read(errandPulseProvider).taskId, std::optional<std::int64_t>(5105));
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(350);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("errands"), QStringLiteral("community-dot"));

        f.container->notifier(errandPulseProvider)->markSeen();
        QTRY_VERIFY(!communityDot());
    }

    void cleanupTestCase()
    {
        // The window goes first because its items run on the engine.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ErrandDot)
#include "e2e_errand_dot.moc"
