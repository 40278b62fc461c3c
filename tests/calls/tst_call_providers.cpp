// The call controller follows the signed-in account's engine and link, and takes the
// sharing qualities from the settings.
#include "../state/signed_in_fixture.h"
#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "realtime/chat_sync.h"
#include "state/settings/settings_controller.h"

using namespace velmora;

// Each test gets a fresh sign-in state from init and gives it back in cleanup, so an account or a
// setting from one test does not reach the next. The tests read the providers through the fixture
// and change the settings through its container.
class TestCallProviders : public QObject {
    Q_OBJECT

    test::SignedInFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void signedOutThereIsNoControllerAndTheStateIsIdle()
    {
        QVERIFY(f.read(callMediaProvider));
        QVERIFY(!f.read(callControllerProvider));
        const CallState idle = f.read(callStateProvider);
        QCOMPARE(idle, CallState{});
        QCOMPARE(idle.phase, CallPhase::idle);
        // The microphone is the one flag that is on in an idle state; camera, speaker and sharing
        // start off and no call is held.
        QVERIFY(idle.mic && !idle.camera && !idle.speaker && !idle.sharing && !idle.call);
        QVERIFY(f.read(conferencesProvider).isEmpty());
        stopSharing(*f.container); // nothing to stop
    }

    void theControllerFollowsTheEngineAndTheSettings()
    {
        // The qualities are set before the sign-in, so the controller has to take them from the
        // settings when it is made. The later change, with the controller already running, tests
        // the other path.
        f.container->notifier(settingsProvider)->setQualities(ShareQuality::Smooth, WatchQuality::Saver);
        f.signIn(QStringLiteral("7"));
        const auto controller = f.read(callControllerProvider);
        QVERIFY(controller);
        QCOMPARE(controller->user().id, 7);
        QCOMPARE(controller->journal().accountKey(), accountFolderName(7));
        QCOMPARE(controller->shareQuality(), ShareQuality::Smooth);
        QCOMPARE(controller->watchQuality(), WatchQuality::Saver);

        f.container->notifier(settingsProvider)->setQualities(ShareQuality::High);
        QCOMPARE(controller->shareQuality(), ShareQuality::High);
        // The call above passed no watch quality, and the earlier choice, Saver, still stands.
        QCOMPARE(controller->watchQuality(), WatchQuality::Saver);
        QCOMPARE(f.read(callStateProvider), CallState{});

        f.signOut();
        // This handle was read before the sign-out, so it still names the first account's
        // controller. The same handle shows below that signing in as 8 makes a new controller
        // instead of reusing the old one.
        QVERIFY(controller->isDisposed());
        QVERIFY(!f.read(callControllerProvider));
        f.signIn(QStringLiteral("8"));
        QVERIFY(f.read(callControllerProvider) && f.read(callControllerProvider) != controller);
        QCOMPARE(f.read(callControllerProvider)->user().id, 8);
    }
};

QTEST_GUILESS_MAIN(TestCallProviders)
#include "tst_call_providers.moc"
