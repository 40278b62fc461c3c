/*
 * Checks the errand state of the signed-in user: a pulse that counts realtime changes, a wallet
 * overview that loads again when the pulse version or the user changes, and boot data loaded once
 * per user. The fixture's fake service answers the requests and pushes the realtime messages, and
 * the tests watch the outcome through the container's providers. Wallet answers are numbered, so
 * the balance shown tells which request it came from. Tests that push first wait until the link is
 * online.
 */
#include "core/api/api_exception.h"
#include "data/errand_repository.h"
#include "handlers_errand.h"
#include "state/chat_view_providers.h"
#include "signed_in_fixture.h"
#include "state/errand.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Taken from the repository, so the handler is registered under the same name the requests use.
const QString kOverview = ErrandRepository::walletOperation(QStringLiteral("overview"));

// An overview whose CNY balance names the answer it came from.
Json overviewNumbered(int n)
{
    // The balance is a text with two decimals: answer 3 carries "3.00".
    return Json{{"currencies", Json::array({{{"code", "CNY"}, {"balance", std::to_string(n) + ".00"}}})}};
}

// Gives the empty text while there is no overview or no currency in it, so a test can poll it
// through loading and errors.
QString balanceOf(const AsyncValue<WalletOverview> &value)
{
    const WalletOverview *w = value.valueOrNull();
    return w && !w->currencies.empty() ? w->currencies.front().balance : QString();
}

} // namespace

class TstErrandState : public QObject {
    Q_OBJECT

    test::SignedInFixture f;
    // Counts the answers given since serveNumberedOverviews() last ran, and so is also the number
    // in the latest one.
    int overviewCalls = 0;

    void serveNumberedOverviews()
    {
        // Numbering starts over, so the next answer is 1.00 even if overviews were served before.
        overviewCalls = 0;
        f.service->on(
            kOverview, [this](const fake::FakeRequest &) { return overviewNumbered(++overviewCalls); }, true);
    }
    ErrandPulse pulse() { return f.read(errandPulseProvider); }
    void waitOnline() { QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online); }

private slots:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void pulseFollowsRealtimeChanges()
    {
        QCOMPARE(pulse(), ErrandPulse{});
        f.signIn(QStringLiteral("7"));
        QCOMPARE(pulse(), ErrandPulse{});
        waitOnline();
        // Three of these four messages are errand changes, so the version ends at 3;
        // chat_available does not count. The task id kept is that of the last change, 43.
        fake::pushErrandChanged(*f.service, 41);
        f.realtime->push({{"type", "errand_changed"}, {"task_id", "7"}});
        f.realtime->push({{"type", "chat_available"}});
        fake::pushErrandChanged(*f.service, 43);
        QTRY_COMPARE(pulse().version, qint64(3));
        QCOMPARE(pulse(), (ErrandPulse{3, true, 43}));
        // A change without a task still counts, and it clears the id left by the one before.
        fake::pushErrandChanged(*f.service, std::nullopt);
        QTRY_COMPARE(pulse(), (ErrandPulse{4, true, std::nullopt}));

        auto controller = f.container->notifier(errandPulseProvider);
        fake::pushErrandChanged(*f.service, 5);
        QTRY_COMPARE(pulse().taskId, std::optional<qint64>(5));
        // Works like a pushed change without a task, but at once: version 5 becomes 6 and task 5
        // is dropped.
        controller->bump();
        QCOMPARE(pulse(), (ErrandPulse{6, true, std::nullopt}));
        int notified = 0;
        auto watch = f.container->listen(errandPulseProvider, [&](const ErrandPulse &) { ++notified; });
        controller->markSeen();
        QCOMPARE(pulse(), (ErrandPulse{6, false, std::nullopt}));
        // The pulse is already seen, so nothing changes and the listener is not called again.
        controller->markSeen();
        QCOMPARE(notified, 1);

        // Another engine starts again at 0.
        f.signOut();
        QCOMPARE(pulse(), ErrandPulse{});
        f.signIn(QStringLiteral("7"));
        QCOMPARE(pulse(), ErrandPulse{});
        // The new sign-in has a link of its own, which must be online before a push can arrive.
        waitOnline();
        fake::pushErrandChanged(*f.service, 1);
        QTRY_COMPARE(pulse().version, qint64(1));
    }

    void walletFollowsUserAndPulseVersion()
    {
        serveNumberedOverviews();
        f.signIn(QStringLiteral("7"));
        QCOMPARE(runTask(f.container->future(walletProvider)).currencies.front().balance, QStringLiteral("1.00"));
        // The empty listener keeps the provider in use between the reads.
        auto wallet = f.container->listen(walletProvider, [](const AsyncValue<WalletOverview> &) {});

        // Only a new version loads again, not the unseen flag alone.
        f.container->notifier(errandPulseProvider)->markSeen();
        waitOnline();
        fake::pushErrandChanged(*f.service, 3);
        QTRY_COMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("2.00"));
        f.container->notifier(errandPulseProvider)->markSeen();
        // Time for a load that must not come. The count stays at 2: one for the sign-in and one
        // for the push.
        QTest::qWait(50);
        QCOMPARE(overviewCalls, 2);

        f.container->notifier(errandPulseProvider)->bump();
        QTRY_COMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("3.00"));
        f.signIn(QStringLiteral("8"));
        QTRY_COMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("4.00"));
        // The balance alone would not tell whose wallet it is; the log shows that the last request
        // was made as user 8.
        QCOMPARE(f.service->log().back().userId, QStringLiteral("8"));
    }

    void refreshKeepsAnOverviewOnFailure()
    {
        serveNumberedOverviews();
        f.signIn(QStringLiteral("7"));
        auto controller = f.container->notifier(walletProvider);
        // Without an overview the failure becomes the state.
        f.service->on(
            kOverview, [](const fake::FakeRequest &) -> Json { throw fake::FakeError("WALLET_DOWN", "钱包维护中"); },
            true);
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(f.container->future(walletProvider)));
        // Ends without an exception although the request fails: the failure is found in the state,
        // not in the task.
        runTask(controller->refresh());
        QVERIFY(f.read(walletProvider).hasError());
        serveNumberedOverviews();
        runTask(controller->refresh());
        // Remembered and not spelled out, as what counts is that the same balance is still there
        // after the failure below.
        const QString shown = balanceOf(f.read(walletProvider));
        QVERIFY(!shown.isEmpty());
        QVERIFY(!f.read(walletProvider).hasError());

        // With one, a failed refresh leaves it and shows nothing.
        f.service->on(
            kOverview, [](const fake::FakeRequest &) -> Json { throw fake::FakeError("API_NETWORK_FAILED", ""); },
            true);
        runTask(controller->refresh());
        QCOMPARE(balanceOf(f.read(walletProvider)), shown);
        QVERIFY(!f.read(walletProvider).hasError());
        QVERIFY(!f.read(walletProvider).isLoading());
    }

    // Refresh A takes answer 2 and is delayed, B takes answer 3 and gets it first. When A's answer
    // arrives, a newer refresh has already begun, so it is dropped and 3.00 stays.
    void newestRefreshWins()
    {
        serveNumberedOverviews();
        f.signIn(QStringLiteral("7"));
        auto controller = f.container->notifier(walletProvider);
        // The future gives a plain overview; wrapping it lets balanceOf() read it.
        QCOMPARE(balanceOf(AsyncValue<WalletOverview>::data(runTask(f.container->future(walletProvider)))),
                 QStringLiteral("1.00"));
        // A is answered after B: B's overview stays.
        f.service->faults().delayMs = 300;
        auto a = test::trackTask(controller->refresh());
        // A's request must have reached the service with the delay on before the delay is lifted
        // for B.
        QTRY_COMPARE(overviewCalls, 2);
        f.service->faults().delayMs = 0;
        auto b = test::trackTask(controller->refresh());
        QTRY_VERIFY(b->done);
        QCOMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("3.00"));
        QTRY_VERIFY(a->done);
        QCOMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("3.00"));
    }

    // The same race, with a user change in place of the second refresh. Answer 2 was asked for by
    // user 7 and is held back until user 8 has answer 3, so it must be dropped, while its task
    // still comes to an end.
    void noAnswerLandsAfterAUserChange()
    {
        serveNumberedOverviews();
        f.signIn(QStringLiteral("7"));
        auto wallet = f.container->listen(walletProvider, [](const AsyncValue<WalletOverview> &) {});
        QTRY_COMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("1.00"));
        auto controller = f.container->notifier(walletProvider);
        f.service->faults().delayMs = 300;
        auto late = test::trackTask(controller->refresh());
        QTRY_COMPARE(overviewCalls, 2);
        f.service->faults().delayMs = 0;
        f.signIn(QStringLiteral("8"));
        QTRY_COMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("3.00"));
        QTRY_VERIFY(late->done);
        QCOMPARE(balanceOf(f.read(walletProvider)), QStringLiteral("3.00"));
    }

    void bootLoadsPerUser()
    {
        f.signIn(QStringLiteral("7"));
        const ErrandBoot boot = runTask(f.container->future(errandBootProvider));
        QCOMPARE(boot.chunkBytes, qint64(65536));
        QVERIFY(boot.currency("QQD"));
        // Counts the bootstrap requests of all users, as the log runs on across sign-ins.
        const auto calls = [this] {
            return (int)std::count_if(f.service->log().cbegin(), f.service->log().cend(), [](const fake::FakeRequest &r) {
                return r.operation == ErrandRepository::errandOperation("bootstrap");
            });
        };
        auto keep = f.container->listen(errandBootProvider, [](const AsyncValue<ErrandBoot> &) {});
        // Unlike the wallet, the boot data does not follow the pulse: a bump leaves the count at
        // 1, and only the change of user makes it 2.
        f.container->notifier(errandPulseProvider)->bump();
        QTest::qWait(30);
        QCOMPARE(calls(), 1);
        f.signIn(QStringLiteral("8"));
        QTRY_COMPARE(calls(), 2);
    }
};

QTEST_GUILESS_MAIN(TstErrandState)
#include "tst_errand_state.moc"
