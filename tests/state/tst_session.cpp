/*
 * Exercises how a session is loaded, confirmed, updated, renewed and ended. Each test gets a new
 * provider container whose API client talks to a local fake service, with a secure store in memory
 * that the test can seed, stall or make fail. Loading starts when the session provider is first
 * read, so the token, the cached user and the handlers have to be set up before that. Outcomes are
 * checked in several places at once: the provider's state, the stored values, the held token and
 * the service's request log. Most tests share one token object with the client, while those about
 * failed sign-in and renewal put in the real session client.
 */
#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/session_renewal.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "fake_service.h"
#include "handlers_repository.h"
#include "state/session.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace velmora::fake {
// Needed only by the tests that run the real session client; the others manage with the repository
// handlers.
void registerSessionHandlers(FakeService &service);
}

namespace {

// The request that answers with the signed-in user. Loading and confirming both depend on it, so
// tests replace its handler to steer them.
const QString kBootstrap = QStringLiteral("user@qel_voip_user_bootstrap");
const QString kLeave = QStringLiteral("session@qel_passport_session_leave");

// Gives the exact text expected under `session_user`. It goes through AppUser's own JSON form, and
// the account is fixed to the value that init() sets on the service, so texts can be compared
// whole.
QString userText(qint64 id, const QString &name, const QString &avatar = {})
{
    return compactJsonText(AppUser{id, name, QStringLiteral("acct"), avatar}.toJson());
}

// Keeps the event loop running for a while, for checks that something does not happen. What should
// happen is polled for with QTRY instead.
void settle(int ms = 200)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Held by the test as well as by the container, so its contents can be inspected and outlive a
    // container that is replaced.
    std::shared_ptr<MemorySecureStore> secure;
    // Shared with the client's token handling: a test sets or clears the token here and sees here
    // whether the controller dropped it.
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    // Given to the client in place of `secure`, which keeps the client's own storage apart from
    // the values the tests inspect.
    MemorySecureStore apiStore;
    // A pointer, so that a test can dispose of it and create another to stand for the next start
    // of the app.
    std::unique_ptr<ProviderContainer> container;
    QString token;

    // Counts over the service's log, thus from the start of the test or the last clearLog().
    int bootstraps() const
    {
        int n = 0;
        for (const FakeRequest &r : service->log())
            n += r.operation == kBootstrap;
        return n;
    }
    // The first read builds the provider, so calling this can be what starts the load.
    AsyncValue<SessionState> state() { return container->read(sessionProvider); }
    // Folds three cases into nullopt: still loading, failed, and signed out. A test that must tell
    // an error from signed out uses state().
    std::optional<Session> session()
    {
        const AsyncValue<SessionState> v = state();
        return v.valueOrNull() ? *v.valueOrNull() : std::nullopt;
    }
    // A negative age leaves the confirmation time out, as for a user who was never confirmed; 0
    // means confirmed just now.
    void seedCache(const QString &name, qint64 confirmedAgoMs)
    {
        secure->setValue(QStringLiteral("session_user"), userText(7, name));
        if (confirmedAgoMs >= 0)
            secure->setValue(QStringLiteral("session_confirmed_at"),
                             QString::number(QDateTime::currentMSecsSinceEpoch() - confirmedAgoMs));
    }
    void failBootstrapWith(const QString &code)
    {
        // The lambda only throws, so its return type has to be spelled out; it would be deduced as
        // void otherwise.
        service->on(kBootstrap,
                    [code](const FakeRequest &) -> Json { throw FakeError(code, QStringLiteral("失败")); });
    }
    std::shared_ptr<SessionController> controller() { return container->notifier(sessionProvider); }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        fake::registerRepositoryHandlers(*service);
        token = service->accounts().signIn(QStringLiteral("7"));
        service->accounts().user(QStringLiteral("7"))->name = QStringLiteral("林晓");
        service->accounts().user(QStringLiteral("7"))->account = QStringLiteral("acct");
        secure = std::make_shared<MemorySecureStore>();
        sessions = std::make_shared<test::TokenSessions::Shared>();
        // The client starts with a token the service knows, so a test begins signed in unless it
        // clears this before the first read.
        sessions->token = token;
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        // Runs only when the client is first needed, which lets a test override it again
        // beforehand.
        container->overrideWith(apiClientProvider, [this](Ref &ref) {
            auto client = std::make_shared<ApiClient>(apiStore, service->baseUrl(), nullptr,
                                                      test::TokenSessions::factory(sessions));
            // The callback holds its own reference, so the client is still alive when it is
            // disposed of.
            ref.onDispose([client] { client->dispose(); });
            return client;
        });
    }
    void cleanup()
    {
        // The container goes first: disposing of it shuts the client down while the service it
        // talks to still exists.
        container->dispose();
        container.reset();
        service.reset();
    }

    void noTokenMeansSignedOut()
    {
        // Cleared before the first read, so the load finds no token and sends no request at all.
        sessions->token.reset();
        QCOMPARE(runTask(container->future(sessionProvider)), std::nullopt);
        QCOMPARE(bootstraps(), 0);
        QCOMPARE(container->read(userIdProvider), std::nullopt);
    }

    void cachedUserOpensAtOnce_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("confirms");
        // The rows lie on either side of the age at which a cached user is checked again: 5 hours
        // passes without a request, 7 hours does not. The -1 makes seedCache() leave the time out,
        // which also leads to a check.
        QTest::newRow("5 hours") << qint64(5) * 3'600'000 << false;
        QTest::newRow("7 hours") << qint64(7) * 3'600'000 << true;
        QTest::newRow("never confirmed") << qint64(-1) << true;
    }
    void cachedUserOpensAtOnce()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, confirms);
        // The cached name differs from the one the service has, so the name shows which source a
        // session came from.
        seedCache(QStringLiteral("旧名"), ageMs);
        const SessionState opened = runTask(container->future(sessionProvider));
        QVERIFY(opened);
        QCOMPARE(opened->user.name, QStringLiteral("旧名"));
        // Opening from the cache is not the same as being offline; that flag stays false here.
        QVERIFY(!opened->offline);
        QCOMPARE(container->read(userIdProvider), std::optional<qint64>(7));
        if (!confirms) {
            // A missing request cannot be polled for, so the check gets time to run if it wrongly
            // would.
            settle();
            QCOMPARE(bootstraps(), 0);
            QCOMPARE(session()->user.name, QStringLiteral("旧名"));
            return;
        }
        QTRY_COMPARE(session()->user.name, QStringLiteral("林晓"));
        QCOMPARE(bootstraps(), 1);
        QCOMPARE(secure->value(QStringLiteral("session_user")), userText(7, QStringLiteral("林晓")));
        const qint64 confirmedAt = secure->value(QStringLiteral("session_confirmed_at"))->toLongLong();
        // The check also stamps a new time. The seeded one, 7 hours old, would miss this limit of
        // one minute by far.
        QVERIFY(QDateTime::currentMSecsSinceEpoch() - confirmedAt < 60'000);
    }

    void stalenessCheckFollowsAReloadWhileNobodyListens()
    {
        seedCache(QStringLiteral("旧名"), qint64(7) * 3'600'000);
        QVERIFY(session()); // opened from the cache; the check waits for the next turn
        // A stalled store holds each reload at its first access, where it can be counted.
        secure->setStalled(true);
        container->invalidate(sessionProvider);
        // The check awaits the session's load, which now reloads (and stops at the store).
        QTRY_COMPARE(secure->stalledOperations(), 1);
        // Replaced again while only the check waits: it still counts as listening.
        container->invalidate(sessionProvider);
        // Compared without polling: with a listener the provider reloads at once, so the second
        // load is already waiting at the store beside the first.
        QCOMPARE(secure->stalledOperations(), 2);
        secure->setStalled(false);
        QTRY_COMPARE(session()->user.name, QStringLiteral("林晓"));
        QVERIFY(bootstraps() >= 1);
    }

    // With nothing cached the load itself asks the service, then stores both the user and the time
    // of confirmation for the next start.
    void loadWithoutCacheStoresUser()
    {
        const SessionState opened = runTask(container->future(sessionProvider));
        QVERIFY(opened && !opened->offline);
        QCOMPARE(opened->user.name, QStringLiteral("林晓"));
        QCOMPARE(secure->value(QStringLiteral("session_user")), userText(7, QStringLiteral("林晓")));
        QVERIFY(secure->contains(QStringLiteral("session_confirmed_at")));
    }

    void unreadableCacheCountsAsNone_data()
    {
        QTest::addColumn<QString>("cached");
        // The first row fails to parse, the second parses but has the wrong shape. Either way the
        // load falls back to one request to the service.
        QTest::newRow("not JSON") << "{broken";
        QTest::newRow("JSON but not an object") << "[7]";
    }
    void unreadableCacheCountsAsNone()
    {
        QFETCH(QString, cached);
        secure->setValue(QStringLiteral("session_user"), cached);
        const SessionState opened = runTask(container->future(sessionProvider));
        QCOMPARE(bootstraps(), 1);
        QCOMPARE(opened->user.name, QStringLiteral("林晓"));
    }

    void offlineWithoutCacheIsError()
    {
        failBootstrapWith(QStringLiteral("API_NETWORK_FAILED"));
        // state() starts the load on its first call. Waiting for loading to end as well makes sure
        // that the error is the final outcome.
        QTRY_VERIFY(state().hasError() && !state().isLoading());
        QVERIFY_THROWS_EXCEPTION(ApiException, std::rethrow_exception(state().error()));
        // retry leaves the error once the service answers again.
        fake::registerRepositoryHandlers(*service);
        runTask(controller()->retry());
        QVERIFY(session());
        QCOMPARE(session()->user.name, QStringLiteral("林晓"));
    }

    void offlineSessionTurnsOnline()
    {
        // The cached user cannot be read at start, but can be once the service is unreachable.
        seedCache(QStringLiteral("林晓"), 0);
        bool failedOnce = false;
        // Only the first read of the cached user throws. The load therefore goes to the service,
        // fails there with a network error, reads the cache a second time and opens that user as
        // offline.
        secure->beforeOperation = [&failedOnce](MemorySecureStore::Operation op, const QString &key) {
            if (op == MemorySecureStore::Operation::Read && key == QLatin1String("session_user") &&
                !failedOnce) {
                // Set before the throw, or every later read would fail too.
                failedOnce = true;
                throw std::runtime_error("store busy");
            }
        };
        failBootstrapWith(QStringLiteral("API_NETWORK_FAILED"));
        const SessionState opened = runTask(container->future(sessionProvider));
        QVERIFY(opened && opened->offline);
        QCOMPARE(opened->user.name, QStringLiteral("林晓"));

        fake::registerRepositoryHandlers(*service);
        runTask(controller()->retry());
        QVERIFY(session() && !session()->offline);
        // Going online changes the flag only; the service knows the same user, so name, account
        // and avatar stay equal.
        QCOMPARE(session()->user, opened->user);
    }

    // With these codes the service says that the session is over, so the load gives signed out and
    // not an error, unlike a network failure.
    void endedSessionAtLoadShowsSignIn_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("40300") << "40300";
        QTest::newRow("account status") << "AUTH_ACCOUNT_STATUS_INVALID";
    }
    void endedSessionAtLoadShowsSignIn()
    {
        QFETCH(QString, code);
        failBootstrapWith(code);
        QCOMPARE(runTask(container->future(sessionProvider)), std::nullopt);
        QCOMPARE(sessions->token, std::nullopt);
        // A session that is refused while loading was never open, so there is no expiry to report.
        // confirmEndsRefusedSession() shows the opposite case.
        QVERIFY(!controller()->expired());
    }

    void otherLoadFailureIsError()
    {
        // The user is a number instead of an object, so the answer arrives but cannot be used.
        service->on(kBootstrap, [](const FakeRequest &) { return Json{{"user", 5}}; });
        QTRY_VERIFY(state().hasError() && !state().isLoading());
        try {
            std::rethrow_exception(state().error());
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
            QCOMPARE(e.message(), QStringLiteral("Bootstrap has no user"));
        }
        QVERIFY(!secure->contains(QStringLiteral("session_user")));
        // A malformed answer says nothing about the session, so the token is kept and a retry
        // remains possible.
        QCOMPARE(sessions->token, token);
    }

    void confirmReplacesOnlyOnChange_data()
    {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("replaced");
        // The first row sets an empty avatar, which equals the loaded user, so listeners must not
        // be told of a change.
        QTest::newRow("identical") << "" << false;
        QTest::newRow("avatar only") << "https://cdn.example/a.png" << true;
    }
    void confirmReplacesOnlyOnChange()
    {
        QFETCH(QString, avatar);
        QFETCH(bool, replaced);
        // Loaded before listening, so the changes made by the load itself are not counted.
        runTask(container->future(sessionProvider));
        int changes = 0;
        auto sub =
            container->listen(sessionProvider, [&changes](const AsyncValue<SessionState> &) { ++changes; });
        service->accounts().user(QStringLiteral("7"))->extra["avatar"] = avatar.toStdString();
        runTask(controller()->confirm());
        // Exactly one notification for a changed user: a confirm does not pass through a loading
        // state that listeners would see.
        QCOMPARE(changes, replaced ? 1 : 0);
        QCOMPARE(session()->user.avatar, avatar);
        QCOMPARE(secure->value(QStringLiteral("session_user")), userText(7, QStringLiteral("林晓"), avatar));
    }

    // The service answers for another user: the user is remembered as it came, the session
    // stays the one it is.
    void confirmForAnotherUserLeavesTheSession()
    {
        runTask(container->future(sessionProvider));
        int changes = 0;
        auto sub =
            container->listen(sessionProvider, [&changes](const AsyncValue<SessionState> &) { ++changes; });
        const QString other = userText(8, QStringLiteral("别人"));
        service->on(kBootstrap, [other](const FakeRequest &) { return Json{{"user", parseJson(other.toUtf8())}}; });
        runTask(controller()->confirm());
        QCOMPARE(changes, 0);
        QCOMPARE(session()->user.id, 7);
        // Confirming is not a way to switch accounts: user 8 reaches the store below, but the open
        // session remains user 7.
        QCOMPARE(session()->user.name, QStringLiteral("林晓"));
        QCOMPARE(secure->value(QStringLiteral("session_user")), other);
    }

    void confirmIgnoresBadAnswer()
    {
        seedCache(QStringLiteral("林晓"), 0);
        // Kept for comparison: an unusable answer must not count as a confirmation, or the next
        // staleness check would come too late.
        const QString confirmedAt = *secure->value(QStringLiteral("session_confirmed_at"));
        runTask(container->future(sessionProvider));
        // Installed after the load, which took the freshly confirmed user from the cache.
        service->on(kBootstrap, [](const FakeRequest &) { return Json{{"user", Json::array()}}; });
        runTask(controller()->confirm());
        QCOMPARE(session()->user.name, QStringLiteral("林晓"));
        QCOMPARE(secure->value(QStringLiteral("session_user")), userText(7, QStringLiteral("林晓")));
        QCOMPARE(secure->value(QStringLiteral("session_confirmed_at")), confirmedAt);
    }

    void confirmEndsRefusedSession()
    {
        runTask(container->future(sessionProvider));
        failBootstrapWith(QStringLiteral("AUTH_TOKEN_INVALID"));
        runTask(controller()->confirm());
        QCOMPARE(session(), std::nullopt);
        // Here an open session was refused, so besides ending it the controller reports the
        // expiry.
        QVERIFY(controller()->expired());
        QCOMPARE(sessions->token, std::nullopt);
        QVERIFY(!secure->contains(QStringLiteral("session_user")));
        QVERIFY(secure->contains(QStringLiteral("session_confirmed_at")));
    }

    void updateUserKeepsToSameId()
    {
        runTask(container->future(sessionProvider));
        // An update for another id is dropped silently. The one for id 7 below reaches both the
        // session and the cache.
        runTask(controller()->updateUser(AppUser{8, QStringLiteral("别人"), {}, {}}));
        QCOMPARE(session()->user.name, QStringLiteral("林晓"));
        runTask(controller()->updateUser(AppUser{7, QStringLiteral("小林"), QStringLiteral("acct"), {}}));
        QCOMPARE(session()->user.name, QStringLiteral("小林"));
        QCOMPARE(secure->value(QStringLiteral("session_user")), userText(7, QStringLiteral("小林")));
    }

    // The rows separate what signing out reports from what it does. An unreachable service or a
    // session that is already over counts as success, and other refusals are thrown to the caller.
    // The local session is gone in every row.
    void signOutNeverLeavesToken_data()
    {
        QTest::addColumn<QString>("code"); // empty: the service accepts
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << "" << false;
        QTest::newRow("unreachable") << "API_NETWORK_FAILED" << false;
        QTest::newRow("already ended") << "AUTH_TOKEN_INVALID" << false;
        QTest::newRow("refused") << "SESSION_LEAVE_BUSY" << true;
    }
    void signOutNeverLeavesToken()
    {
        QFETCH(QString, code);
        QFETCH(bool, fails);
        runTask(container->future(sessionProvider));
        // An empty code leaves the handler from init() in place.
        if (!code.isEmpty())
            service->on(kLeave,
                        [code](const FakeRequest &) -> Json { throw FakeError(code, QStringLiteral("x")); });
        bool failed = false;
        try {
            runTask(controller()->signOut());
        } catch (const ApiException &e) {
            failed = true;
            // The service's own code reaches the caller unchanged.
            QCOMPARE(e.code(), code);
        }
        QCOMPARE(failed, fails);
        QCOMPARE(sessions->token, std::nullopt);
        QVERIFY(!secure->contains(QStringLiteral("session_user")));
        QCOMPARE(session(), std::nullopt);
        // Leaving on request is not an expiry, even when the service answers that the token was
        // already invalid.
        QVERIFY(!controller()->expired());
        QCOMPARE(container->read(userIdProvider), std::nullopt);
    }

    // The session after a grant fails to load and the secure store will not let go of the
    // new token: the clear is tried once more; when that fails too the token is forgotten in
    // memory, the sign-in reports that it failed, and the next start does not restore it.
    void failedSignInLeavesNoSessionBehind_data()
    {
        QTest::addColumn<int>("refusedRemoves");
        QTest::addColumn<QString>("code");
        // With one refusal the second clear works, and the caller sees the code that made the load
        // fail. With 100 refusals both clears fail, and the sign-in reports its own code instead.
        QTest::newRow("second clear succeeds") << 1 << "SERVER_BUSY";
        QTest::newRow("store keeps refusing") << 100 << "SIGN_IN_INCOMPLETE";
    }
    void failedSignInLeavesNoSessionBehind()
    {
        QFETCH(int, refusedRemoves);
        QFETCH(QString, code);
        fake::registerSessionHandlers(*service);
        QTemporaryDir folder;
        auto preferences = std::make_shared<Preferences>(folder.filePath(QStringLiteral("preferences.json")));
        FakeClock clock;
        // Used for both containers, so the second start sees the same secure store and preferences
        // as the first.
        const auto useRealClient = [&](ProviderContainer &c) {
            c.overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
            c.overrideWithValue(preferencesProvider, preferences);
            c.overrideWith(apiClientProvider,
                           [this, &clock](Ref &ref) { return newSessionClient(ref, service->baseUrl(), clock); });
        };
        useRealClient(*container);
        // The real client does not use the shared token object, and its store is still empty, so
        // it starts signed out.
        QCOMPARE(runTask(container->future(sessionProvider)), std::nullopt);
        const QString granted = token;
        service->on(QStringLiteral("session@qel_passport_session_enter"), [granted](const FakeRequest &) {
            return Json{{"token_type", "Bearer"}, {"access_token", granted.toStdString()}};
        });
        // The grant succeeds but the load of the user after it fails, which is what forces the new
        // token to be cleared.
        failBootstrapWith(QStringLiteral("SERVER_BUSY"));
        int refusals = refusedRemoves;
        secure->beforeOperation = [&refusals](MemorySecureStore::Operation op, const QString &key) {
            // The counter goes down only when the first two conditions hold, so other operations
            // on the store use up no refusals. Starting at 1, the first removal of the token
            // throws and the second goes through.
            if (op == MemorySecureStore::Operation::Remove && key == QLatin1String("session_token") && refusals-- > 0)
                throw std::runtime_error("store locked");
        };
        QString failure;
        try {
            runTask(controller()->signIn(SignInRequest{QStringLiteral("林晓"), {}, {}, QStringLiteral("user_name"), {},
                                                       QStringLiteral("pw"), {}}));
        } catch (const ApiException &e) {
            failure = e.code();
            if (code == QLatin1String("SIGN_IN_INCOMPLETE"))
                QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(failure, code);
        // Holds in both rows: even if the store keeps the token, the client no longer hands it
        // out.
        QCOMPARE(runTask(container->read(apiClientProvider)->accessToken()), std::nullopt);
        QCOMPARE(session(), std::nullopt);
        // After a single refusal the second clear has removed the token. After 100 it is still
        // stored, and the next start has to deal with it.
        QCOMPARE(secure->contains(QStringLiteral("session_token")), refusedRemoves > 1);

        // The next start, the service answering again: signed out, nothing sent with the token.
        container->dispose();
        // The store gives way again from here on; the hook refers to this variable, so it need not
        // be replaced.
        refusals = 0;
        service->on(kBootstrap, [](const FakeRequest &) -> Json { return Json::object(); });
        // Cleared so that the loop below looks only at requests made by the second start.
        service->clearLog();
        container = std::make_unique<ProviderContainer>();
        useRealClient(*container);
        QCOMPARE(runTask(container->future(sessionProvider)), std::nullopt);
        for (const FakeRequest &r : service->log())
            QVERIFY2(r.accessToken.isEmpty(), qPrintable(r.operation));
        // In the second row the leftover token was still in the store until now, so it is this
        // start that removes it.
        QVERIFY(!secure->contains(QStringLiteral("session_token")));
        QVERIFY(!preferences->contains(QStringLiteral("session.void_token")));
    }

    void guardSessionExpiresOnEndedSession()
    {
        runTask(container->future(sessionProvider));
        // The co_return is never reached, but it makes the lambda a coroutine. The exception is
        // then raised inside the task and not while the lambda is being called.
        auto failing = []() -> QCoro::Task<> {
            throw ApiException(QStringLiteral("AUTH_LOGIN_REQUIRED"), QStringLiteral("请重新登录"));
            co_return;
        };
        // The caller still gets the exception; ending the session comes on top of it.
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(guardSession(*container, failing)));
        QVERIFY(controller()->expired());
        QCOMPARE(session(), std::nullopt);

        // Other failures pass through and leave the session alone.
        sessions->token = token;
        runTask(controller()->completeSignIn());
        QVERIFY(!controller()->expired());
        auto other = []() -> QCoro::Task<> {
            throw ApiException(QStringLiteral("CHAT_SEND_EXPIRED"), QStringLiteral("已过期"));
            co_return;
        };
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(guardSession(*container, other)));
        QVERIFY(session());
    }

    // The real client: a renewal the service refuses ends the session with the notice, but
    // only when the refusal belongs to the session that is current.
    void renewalRefusalInCurrentGenerationExpires()
    {
        fake::registerSessionHandlers(*service);
        FakeClock clock;
        container->overrideWith(apiClientProvider, [this, &clock](Ref &ref) {
            return newSessionClient(ref, service->baseUrl(), clock);
        });
        auto client = container->read(apiClientProvider);
        // The token goes in through the client because this one keeps its own sessions and does
        // not look at the shared object.
        runTask(client->setAccessToken(token));
        QVERIFY(runTask(container->future(sessionProvider)));
        SessionRenewal *renewal = sessionRenewalOf(client->sessions());
        QVERIFY(renewal);

        // Emitted by hand for the generation before the current one, like a late refusal meant for
        // a session that has since been replaced.
        Q_EMIT renewal->expired(client->sessions().generation() - 1);
        // Gives a wrong reaction time to show before the session is checked.
        settle();
        QVERIFY(session());
        QVERIFY(!controller()->expired());

        service->on(QStringLiteral("session@qel_passport_session_renew"), [](const FakeRequest &) -> Json {
            throw FakeError(QStringLiteral("AUTH_RENEWAL_INVALID"), QStringLiteral("会话已失效"));
        });
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(client->sessions().renew(true)));
        // The exception goes to whoever asked for the renewal. The session ends separately, so
        // that has to be polled for.
        QTRY_COMPARE(session(), std::nullopt);
        QVERIFY(controller()->expired());
        // By now the refused token is gone from the client, and the cached user from the secure
        // store, so a restart cannot open this session again.
        QCOMPARE(runTask(client->accessToken()), std::nullopt);
        QCOMPARE(secure->contains(QStringLiteral("session_user")), false);
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
