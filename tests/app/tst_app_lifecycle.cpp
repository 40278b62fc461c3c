// The app root as the one listener of the window's lifecycle, signed in against the fake
// service: the sync log line, the engine's foreground flag, the link woken on the way back.
#include "../state/signed_in_fixture.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "velmora_app.h"

using namespace velmora;

class TestAppLifecycle : public QObject {
    Q_OBJECT

    test::SignedInFixture f;

    bool hasLine(const std::shared_ptr<ChatSync> &sync, const QString &part) const
    {
        for (const QString &line : sync->log().lines())
            if (line.contains(part))
                return true;
        return false;
    }
    int pings() const { return int(f.realtime->receivedOfType(QStringLiteral("ping")).size()); }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void lifecycleReachesTheEngineAndWakesTheLink()
    {
        VelmoraAppState root(*f.container);
        // Hidden while signed out: nothing to log, and the engine made next starts hidden.
        root.setForeground(false);
        f.signIn(QStringLiteral("7"));
        const std::shared_ptr<ChatSync> sync = f.read(chatSyncProvider);
        QVERIFY(sync);
        QVERIFY(!sync->isForeground());
        QTRY_VERIFY(hasLine(sync, QStringLiteral("foreground=false")));
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);

        const int before = pings();
        root.setForeground(true);
        QVERIFY(sync->isForeground());
        QVERIFY(hasLine(sync, QStringLiteral("lifecycle resumed socket=online native=false")));
        QTRY_COMPARE(pings(), before + 1); // woken: a probe goes out at once
        root.setForeground(false);
        QVERIFY(!sync->isForeground());
        QVERIFY(hasLine(sync, QStringLiteral("lifecycle hidden socket=online native=false")));
        QTest::qWait(50);
        QCOMPARE(pings(), before + 1); // going away wakes nothing

        root.systemResumed();
        QTRY_COMPARE(pings(), before + 2);
    }
};

QTEST_MAIN(TestAppLifecycle)
#include "tst_app_lifecycle.moc"
