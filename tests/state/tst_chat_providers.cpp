// The per-user chat machinery and what screens watch of it, against the fake service.
#include "core/api/session_renewal.h"
#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/e2ee/chat_encryption.h"
#include "realtime/chat_sync.h"
#include "signed_in_fixture.h"
#include "state/attachment_store_provider.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/voice_player.h"

using namespace velmora;
using velmora::fake::FakeRequest;
using velmora::test::runTask;

namespace {

// A session restored from the cached user while the service could not be reached.
class OfflineSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref ref) override
    {
        // Ties the session to the client, so replacing the client builds the session anew.
        ref.watch(apiClientProvider);
        // The final true marks the session as offline. The cached name differs from the service's
        // "用户7", which lets a test tell which of the two sources a name came from.
        co_return Session{AppUser{7, QStringLiteral("缓存的名字"), {}, {}}, true};
    }
};

// Gives one element when there is a value and none while there is not. Appending the result to a
// list therefore records an empty value as an entry, but a loading or failed state not at all.
template <typename T> QList<T> valuesOf(const AsyncValue<T> &value)
{
    return value.hasValue() ? QList<T>{value.value()} : QList<T>{};
}

} // namespace

// Runs the account-bound providers against the fixture's fake service. Signing in gives the
// session a user, from which folder, database, encryption, socket and sync engine follow; signing
// out takes them away again. Much of this happens on the event loop, so the tests poll with QTRY
// macros for what must come about and wait a fixed time before checking that something did not.
class TestChatProviders : public QObject {
    Q_OBJECT

    test::SignedInFixture f;

    // Matches the full operation name; each comparison adds 0 or 1 to the count.
    int requests(const QString &operation) const
    {
        int n = 0;
        for (const FakeRequest &r : f.service->log())
            n += r.operation == operation;
        return n;
    }

    // The client with the real session renewal in place of the fixture's fixed token.
    void useRenewingClient()
    {
        // Call it before signIn(), which hands the token to whichever client the provider gives at
        // that moment. Store and address stay those of the fixture.
        f.container->overrideWith(apiClientProvider, [this](Ref &ref) {
            auto client = std::make_shared<ApiClient>(f.apiStore, f.service->baseUrl(), nullptr,
                                                      sessionRenewalFactory(Clock::system()));
            ref.onDispose([client] { client->dispose(); });
            return client;
        });
    }

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each slot, so no session, database or request
    // log carries over between tests.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void signedOutEverythingHoldsNothing()
    {
        QVERIFY(!f.read(accountFolderProvider));
        QVERIFY(!f.read(chatDatabaseProvider));
        QVERIFY(!f.read(attachmentStoreProvider));
        QVERIFY(!f.read(encryptionProvider));
        QVERIFY(!f.read(realtimeSocketProvider));
        QVERIFY(!f.read(chatSyncProvider));
        QVERIFY(!f.read(voicePlayerProvider));

        // Providers that screens watch give a resting value here and not null, so a screen can
        // read them with nobody signed in.
        QCOMPARE(f.read(linkStatusProvider), LinkStatus::offline);
        QVERIFY(f.read(uploadProgressProvider).isEmpty());
        QVERIFY(f.read(peerReadProvider).isEmpty());
        QCOMPARE(f.read(voicePlayingProvider), std::nullopt);
        QCOMPARE(f.read(unreadChatJumpProvider), false);
        QCOMPARE(f.read(messageJumpProvider), std::nullopt);

        // Every keyed query gives its empty value once.
        QList<QList<ChatEntry>> windows;
        // The closing true also reports the current value right away, which is why the comparison
        // below needs no event loop in between.
        auto watch = f.container->listen(
            conversationProvider({3, 20}),
            [&](const AsyncValue<QList<ChatEntry>> &v) { windows << valuesOf(v); }, true);
        // One entry that is itself empty: the query answered once, with no messages. A query that
        // never answered would leave the outer list empty.
        QCOMPARE(windows, QList<QList<ChatEntry>>{QList<ChatEntry>{}});
        QVERIFY(f.read(summariesProvider).value().isEmpty());
        QCOMPARE(f.read(chatBackgroundProvider(3)).value(), std::nullopt);
    }

    void signInBuildsOncePerUserAndSignOutReleasesEverything()
    {
        // Listening starts before the sign-in, so the list opens with the resting offline status
        // and misses no later step.
        QList<LinkStatus> statuses;
        auto statusWatch =
            f.container->listen(linkStatusProvider, [&](const LinkStatus &s) { statuses << s; }, true);

        f.signIn(QStringLiteral("7"));
        const auto sync = f.read(chatSyncProvider);
        QVERIFY(sync);
        QCOMPARE(sync->user().id, 7);
        // These objects are held past the sign-out, so that their closed state can be examined and
        // the instances of the second sign-in can be compared with them.
        const auto socket = f.read(realtimeSocketProvider);
        const auto db = f.read(chatDatabaseProvider);
        const auto encryption = f.read(encryptionProvider);
        const auto player = f.read(voicePlayerProvider);
        QVERIFY(socket && db && encryption && player && f.read(attachmentStoreProvider));
        QCOMPARE(encryption->accountKey(), accountFolderName(7));
        // The same instances for every reader.
        QCOMPARE(f.read(chatSyncProvider), sync);
        const QString folder = f.read(accountFolderProvider)->path();
        QVERIFY(folder.endsWith(QStringLiteral("/accounts/") + accountFolderName(7)));

        // The engine starts the link; the follower passes through each status in order.
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        // Compares the whole sequence: a repeated, skipped or swapped status fails, even if the
        // link ends up online.
        QCOMPARE(statuses, (QList<LinkStatus>{LinkStatus::offline, LinkStatus::connecting, LinkStatus::online}));
        QTRY_COMPARE(f.sync->starts.size(), 1);

        f.signOut();
        QVERIFY(!f.read(chatSyncProvider));
        QVERIFY(!f.read(realtimeSocketProvider));
        QVERIFY(!f.read(chatDatabaseProvider));
        QVERIFY(!f.read(encryptionProvider));
        QVERIFY(!f.read(voicePlayerProvider));
        QVERIFY(sync->isClosed());
        // Polled, because the socket finishes its disposal on the event loop; the engine and the
        // player must already be done when signOut() returns.
        QTRY_VERIFY(socket->isDisposed());
        QVERIFY(player->isDisposed());
        QCOMPARE(f.read(linkStatusProvider), LinkStatus::offline);

        // The same user again: everything is new, in the same folder.
        f.signIn(QStringLiteral("7"));
        QVERIFY(f.read(chatSyncProvider) && f.read(chatSyncProvider) != sync);
        QVERIFY(f.read(realtimeSocketProvider) != socket);
        QVERIFY(f.read(chatDatabaseProvider) != db);
        // The path depends on the user and not on the session, so the same user finds the earlier
        // local data again.
        QCOMPARE(f.read(accountFolderProvider)->path(), folder);
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
    }

    void linkOnlineUnderAnOfflineSessionConfirmsItOnce()
    {
        // The token is put straight into the shared sessions instead of going through signIn(),
        // which would load a confirmed session. The client can thus reach the service while the
        // session still counts as offline.
        f.sessions->token = f.service->accounts().signIn(QStringLiteral("7"));
        f.container->overrideWith(sessionProvider, [] { return std::make_shared<OfflineSession>(); });
        runTask(f.container->future(sessionProvider));
        const QString bootstrap = QStringLiteral("user@qel_voip_user_bootstrap");
        // The offline session was built without asking the service, so a bootstrap request counted
        // later can only come from the link going online.
        QCOMPARE(requests(bootstrap), 0);

        QList<LinkStatus> statuses;
        auto statusWatch =
            f.container->listen(linkStatusProvider, [&](const LinkStatus &s) { statuses << s; }, true);
        QVERIFY(f.read(chatSyncProvider));
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        QTRY_COMPARE(requests(bootstrap), 1);
        // Polled separately, since the request is logged before its answer has reached the
        // session.
        QTRY_COMPARE(f.read(sessionProvider).value()->offline, false);
        QCOMPARE(f.read(sessionProvider).value()->user.name, QStringLiteral("用户7"));

        // Online again under a confirmed session: nothing to confirm.
        f.realtime->dropLinks();
        // The count reaches 2 once the dropped link is back. Reconnecting may take longer than the
        // default five seconds of QTRY, hence the 15.
        QTRY_COMPARE_WITH_TIMEOUT(statuses.count(LinkStatus::online), 2, 15000);
        // Leaves time for an unwanted second request to arrive; without the pause the check could
        // pass too early.
        QTest::qWait(100);
        QCOMPARE(requests(bootstrap), 1);
    }

    void theEngineFollowsTheDirectorysRooms()
    {
        f.signIn(QStringLiteral("7"));
        const auto sync = f.read(chatSyncProvider);
        const auto db = f.read(chatDatabaseProvider);
        QTRY_VERIFY(f.read(directoryProvider).hasValue());
        QVERIFY(sync->rooms().isEmpty());

        // Writes the directory's cache entry directly into the user's database. The directory
        // picks the change up and the engine takes its rooms from there, with no request to the
        // service. Room 5 comes first in the text but second in the engine, as room 6 is pinned.
        runTask(db->putValue(QStringLiteral("cache.directory"),
                             QStringLiteral(R"({"rooms":[{"id":5,"kind":"direct","title":"甲","peer_id":9},)"
                                            R"({"id":6,"kind":"group","title":"群","pinned_at":100}],"people":{}})")));
        QTRY_COMPARE(sync->rooms().size(), 2);
        QCOMPARE(sync->rooms()[0].id, 6); // pinned first
        QCOMPARE(sync->rooms()[1].id, 5);

    }

    // A renewal that changed the token reconnects the link at once, unless it belongs to an
    // earlier session.
    void onlyARenewalOfThisSessionReconnects()
    {
        // Has to come before the sign-in, so that the token ends up with the renewal whose signal
        // is emitted below.
        useRenewingClient();
        f.signIn(QStringLiteral("7"));
        SessionRenewal *renewal = sessionRenewalOf(f.read(apiClientProvider)->sessions());
        QVERIFY(renewal);
        QVERIFY(f.read(chatSyncProvider));
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        // Lets the link settle, so that a late handshake is not mistaken for a reconnect in the
        // counts that follow.
        QTest::qWait(100);
        const int handshakes = f.realtime->handshakeCount();

        // The generation identifies the session a renewal belongs to. One less than the current
        // one stands for an earlier session, and the link must stay as it is.
        Q_EMIT renewal->renewed(renewal->generation() - 1);
        QTest::qWait(200);
        QCOMPARE(f.realtime->handshakeCount(), handshakes);
        QCOMPARE(f.read(linkStatusProvider), LinkStatus::online);

        Q_EMIT renewal->renewed(renewal->generation());
        QTRY_COMPARE(f.realtime->handshakeCount(), handshakes + 1);
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        QTest::qWait(100);
        // Checked again after a pause, because the poll above stops at the first match and would
        // not notice a second reconnect.
        QCOMPARE(f.realtime->handshakeCount(), handshakes + 1);
    }

    // Through the providers with the real renewal: a renewal that changes the token
    // reconnects the link; the service ending the session (the link's ticket refused) ends
    // the session here, as expired, and releases the engine.
    void aRealRenewalReconnectsAndAnEndedSessionExpires()
    {
        useRenewingClient();
        f.signIn(QStringLiteral("7"));
        const std::shared_ptr<ApiClient> client = f.read(apiClientProvider);
        QVERIFY(f.read(chatSyncProvider));
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        QTest::qWait(100);
        const int handshakes = f.realtime->handshakeCount();
        const std::optional<QString> before = runTask(client->accessToken());
        runTask(client->sessions().renew(true));
        // Makes sure the token really changed, which is the condition for the reconnect expected
        // next.
        QVERIFY(runTask(client->accessToken()) != before);
        QTRY_COMPARE(f.realtime->handshakeCount(), handshakes + 1);
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);

        // Set before the links are dropped, otherwise the first reconnect could still get a good
        // ticket. The high count keeps refusing however often the client tries within the 20
        // seconds.
        f.realtime->refuseTickets = 1000;
        f.realtime->dropLinks();
        QTRY_COMPARE_WITH_TIMEOUT(f.read(userIdProvider), std::optional<qint64>(), 20'000);
        // Separates a session ended by the service from one the user signed out of; the user id is
        // empty in both cases.
        QVERIFY(f.container->notifier(sessionProvider)->expired());
        QVERIFY(!f.read(chatSyncProvider));
        QVERIFY(!f.read(realtimeSocketProvider));
        // The client must have dropped its token too, not just the session its user.
        QCOMPARE(runTask(client->accessToken()), std::nullopt);
        f.realtime->refuseTickets = 0;
    }

    void jumpRequestsStartOverForEveryUser()
    {
        f.signIn(QStringLiteral("7"));
        QVERIFY(f.container->notifier(unreadChatJumpProvider)->request());
        QCOMPARE(f.read(unreadChatJumpProvider), true);
        f.container->notifier(messageJumpProvider)->request({QStringLiteral("m:12"), 5});
        QCOMPARE(f.read(messageJumpProvider), (MessageJumpRequest{QStringLiteral("m:12"), 5}));

        f.signOut();
        // Neither request was consumed before the sign-out. Both must be gone now, or the next
        // user would be sent to a chat or message of the previous one.
        QCOMPARE(f.read(unreadChatJumpProvider), false);
        QCOMPARE(f.read(messageJumpProvider), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestChatProviders)
#include "tst_chat_providers.moc"
