/*
 * Owns the signed-in session: builds the service client over the secure store, restores or loads
 * the user, and ends the session when the service refuses it. A start opens with the cached user
 * where there is one and confirms it in the background; otherwise it waits for the service. The
 * sign-in calls first obtain a token and then pass through loadAfterGrant, which publishes a user
 * or withdraws the token. Refusals noticed by guardSession, by confirm or by the client's renewal
 * all lead to expire. The repositories watch the client provider and userIdProvider watches the
 * session, so changes reach them from there.
 */
#include "state/session.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/session_renewal.h"
#include "core/config/app_config.h"
#include "core/storage/platform_secure_store.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/community_repository.h"
#include "data/errand_repository.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "data/service_shop_repository.h"
#include "l10n/localized_pick.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <qcoro/qcorotimer.h>

namespace velmora {

namespace {

const QString kSessionUser = QStringLiteral("session_user");
const QString kConfirmedAt = QStringLiteral("session_confirmed_at");
// The SHA-256 of a token whose sign-in failed and that the secure store would not let go
// of: a start that finds that token again does not restore it.
const QString kVoidToken = QStringLiteral("session.void_token");

// Lets build recognise a token by comparison while the preferences hold only its hex digest and
// not the token.
QString tokenDigest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The preferences store, none where start-up has not supplied one.
std::shared_ptr<Preferences> preferencesOf(ProviderContainer &container)
{
    try {
        return container.read(preferencesProvider);
    } catch (...) {
        return nullptr;
    }
}

// Ends the session on the client; tries a second time when the secure store refuses the
// first. The token is forgotten in memory either way. Answers whether the store let go.
QCoro::Task<bool> clearToken(std::shared_ptr<ApiClient> client)
{
    // Success leaves from inside the try, so the second round runs only after a throw, and false
    // means that both attempts threw.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await client->setAccessToken(std::nullopt);
            co_return true;
        } catch (...) {
        }
    }
    co_return false;
}

qint64 localNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

const Provider<std::shared_ptr<SecureStore>> secureStoreProvider{
    "secureStoreProvider", [](Ref &) -> std::shared_ptr<SecureStore> {
        return std::make_shared<PlatformSecureStore>(Clock::system());
    }};

namespace {

// The client keeps its credential and token through the secure store.
class SecureStoreHandle final : public SecureStore {
public:
    explicit SecureStoreHandle(std::shared_ptr<SecureStore> store) : m_store(std::move(store)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_store->read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        return m_store->write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_store->remove(std::move(key)); }

private:
    // Shared with the provider, so the store lives at least as long as the client built on it.
    std::shared_ptr<SecureStore> m_store;
};

struct ClientHolder {
    ClientHolder(std::shared_ptr<SecureStore> secure, const QUrl &baseUrl, Clock &clock)
        : store(std::move(secure)), client(store, baseUrl, &clock, sessionRenewalFactory(clock))
    {
    }
    // Must stay declared before the client: members are built in this order and destroyed in
    // reverse, and the client is constructed from the store.
    SecureStoreHandle store;
    ApiClient client;
};

// Runs `expire` for a renewal's refusal; the outcome has no waiter, and a failing secure
// store has already ended the session by the time it throws.
QCoro::Task<> expireFromRenewal(ProviderContainer *container)
{
    try {
        co_await container->notifier(sessionProvider)->expire();
    } catch (...) {
    }
}

} // namespace

std::shared_ptr<ApiClient> newSessionClient(Ref &ref, const QUrl &baseUrl, Clock &clock)
{
    auto holder = std::make_shared<ClientHolder>(ref.watch(secureStoreProvider), baseUrl, clock);
    // An aliasing pointer: it points at the client but owns the whole holder, so whoever keeps the
    // client also keeps the store handle beneath it.
    std::shared_ptr<ApiClient> client(holder, &holder->client);
    QMetaObject::Connection listener;
    if (SessionRenewal *renewal = sessionRenewalOf(client->sessions())) {
        ProviderContainer *container = &ref.container();
        // The listener gets a plain pointer, so that the connection does not keep the client
        // alive; it is cut on disposal, before the client is disposed.
        ApiClient *raw = client.get();
        // Only a refusal in the current generation ends the session: a late answer for a
        // session that was already replaced must not sign out its successor.
        listener =
            QObject::connect(renewal, &SessionRenewal::expired, renewal, [container, raw](qint64 generation) {
                if (generation != raw->sessions().generation())
                    return;
                auto running = expireFromRenewal(container);
            });
    }
    // Disconnects first, so that a renewal signal cannot start an expiry while the client is
    // shutting down. When the client has no renewal the connection is empty and disconnecting it
    // does nothing.
    ref.onDispose([client, listener] {
        QObject::disconnect(listener);
        client->dispose();
    });
    return client;
}

const Provider<std::shared_ptr<ApiClient>> apiClientProvider{
    "apiClientProvider", [](Ref &ref) { return newSessionClient(ref, serviceBaseUrl(), Clock::system()); }};

const AsyncNotifierProvider<SessionController> sessionProvider{"sessionProvider"};

const Provider<std::shared_ptr<Repository>> repositoryProvider{
    "repositoryProvider",
    [](Ref &ref) { return std::make_shared<Repository>(ref.watch(apiClientProvider)); }};

const Provider<std::shared_ptr<ErrandRepository>> errandRepositoryProvider{
    "errandRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ErrandRepository>(ref.watch(apiClientProvider)); }};

const Provider<std::shared_ptr<CommunityRepository>> communityRepositoryProvider{
    "communityRepositoryProvider",
    [](Ref &ref) { return std::make_shared<CommunityRepository>(ref.watch(apiClientProvider)); }};

const Provider<std::shared_ptr<ServiceShopRepository>> serviceShopRepositoryProvider{
    "serviceShopRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ServiceShopRepository>(ref.watch(apiClientProvider)); }};

const Provider<std::optional<qint64>> userIdProvider{
    "userIdProvider", [](Ref &ref) {
        // Two kinds of empty are folded together: a null pointer means there is no session value,
        // and an empty optional behind it means signed out. Both give no user id.
        return ref.watch(sessionProvider, [](const AsyncValue<SessionState> &value) -> std::optional<qint64> {
            const SessionState *state = value.valueOrNull();
            if (!state || !*state)
                return std::nullopt;
            return (*state)->user.id;
        });
    }};

const FutureProvider<std::vector<Json>> authorizedAppsProvider{
    "authorizedAppsProvider",
    [](Ref ref) -> QCoro::Task<std::vector<Json>> {
        auto repository = ref.watch(repositoryProvider);
        co_return co_await repository->authorizedApps();
    },
    Lifetime::AutoDispose};

const FutureProvider<std::vector<Json>> devicesProvider{"devicesProvider",
                                                        [](Ref ref) -> QCoro::Task<std::vector<Json>> {
                                                            auto repository = ref.watch(repositoryProvider);
                                                            co_return co_await repository->devices();
                                                        },
                                                        Lifetime::AutoDispose};

void bindAccountToSession(ProviderContainer &container)
{
    // The watch makes the account follow the session: when the user id changes or disappears,
    // accountUserIdProvider changes with it.
    container.overrideWith(accountUserIdProvider, [](Ref &ref) { return ref.watch(userIdProvider); });
}

// ---- SessionController ---------------------------------------------------------------

std::optional<Session> SessionController::current() const
{
    const AsyncValue<SessionState> value = state();
    const SessionState *session = value.valueOrNull();
    // No value yet and signed out look the same to callers, which only need to know whether there
    // is a session to act on.
    if (!session)
        return std::nullopt;
    return *session;
}

// Goes from the cheapest answer to the dearest: no token means signed out, a voided token is
// dropped, a cached user opens at once, and only a token without a cached user has to wait for
// load.
QCoro::Task<SessionState> SessionController::build(Ref ref)
{
    // Keeps the controller alive while this coroutine is suspended; the other members do the same
    // for their own waits.
    auto self = shared_from_this();
    auto client = ref.watch(apiClientProvider);
    const std::optional<QString> token = co_await client->accessToken();
    if (!token)
        co_return std::nullopt;
    if (const std::shared_ptr<Preferences> preferences = preferencesOf(ref.container());
        preferences && preferences->string(kVoidToken) == tokenDigest(*token)) {
        // Left behind by a sign-in that failed: never restored, dropped when the store lets go.
        if (co_await clearToken(client))
            preferences->remove(kVoidToken);
        co_return std::nullopt;
    }
    const std::optional<AppUser> cached = co_await cachedUser();
    if (!cached)
        co_return co_await load();
    // Open at once with the cached user; confirm it in the background when it is old.
    checkStaleness();
    // The flag says online although the service has not been asked yet; a later confirm replaces
    // the user if the service reports different data.
    co_return Session{*cached, false};
}

// The cache is a convenience, so a store that throws, text that is not JSON, a value that is not
// an object and a user that cannot be decoded all count as no cached user.
QCoro::Task<std::optional<AppUser>> SessionController::cachedUser()
{
    auto self = shared_from_this();
    try {
        auto store = ref().container().read(secureStoreProvider);
        const std::optional<QString> text = co_await store->read(kSessionUser);
        if (!text)
            co_return std::nullopt;
        const Json json = parseJson(*text);
        if (!json.is_object())
            co_return std::nullopt;
        co_return AppUser::fromJson(json);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> SessionController::remember(AppUser user)
{
    auto self = shared_from_this();
    auto store = ref().container().read(secureStoreProvider);
    // The user goes first and the time second: if the second write fails, the old time stays and
    // the user is confirmed again sooner, not later.
    co_await store->write(kSessionUser, compactJsonText(user.toJson()));
    co_await store->write(kConfirmedAt, QString::number(localNowMs()));
}

// Asks the service for the user and sorts the failures. A network failure falls back to the cached
// user, marked offline; an authentication failure clears the token and answers signed out; the
// rest, including a network failure with nothing cached, is thrown to the caller.
QCoro::Task<SessionState> SessionController::load()
{
    auto self = shared_from_this();
    ProviderContainer &container = ref().container();
    auto repository = container.read(repositoryProvider);
    std::exception_ptr failure;
    QString code;
    try {
        const AppUser user = co_await repository->bootstrapUser();
        co_await remember(user);
        co_return Session{user, false};
    } catch (const ApiException &error) {
        // The code and the exception are carried out of the handler because the recovery below has
        // to co_await, which a handler may not do.
        code = error.code();
        failure = std::current_exception();
    }
    if (code == QLatin1String("API_NETWORK_FAILED")) {
        if (const std::optional<AppUser> cached = co_await cachedUser())
            co_return Session{*cached, true};
    } else if (isAuthFailureCode(code)) {
        // The token is dead: back to sign-in, without the "signed out by the service" notice.
        co_await container.read(apiClientProvider)->setAccessToken(std::nullopt);
        co_return std::nullopt;
    }
    std::rethrow_exception(failure);
}

// Runs beside the build that started it. Its outcome is not awaited there, so it swallows its own
// errors and leaves the cached session standing when the check fails.
QCoro::Task<> SessionController::checkStaleness()
{
    auto self = shared_from_this();
    try {
        // Let the build finish first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await future();
        auto store = ref().container().read(secureStoreProvider);
        const std::optional<QString> text = co_await store->read(kConfirmedAt);
        bool ok = false;
        // Missing or unreadable text becomes 0, the start of 1970, which makes the age as large as
        // the clock itself and so leads to a confirmation.
        qint64 confirmedAt = text ? text->trimmed().toLongLong(&ok) : 0;
        if (!ok)
            confirmedAt = 0;
        if (localNowMs() - confirmedAt < staleAfterMs)
            co_return;
        co_await confirm();
    } catch (...) {
    }
}

// Compares the session with what the service says now and publishes only a difference. An
// authentication failure ends the session and other service errors leave it alone; exceptions of
// other types pass to the caller, and both callers here discard them.
QCoro::Task<> SessionController::confirm()
{
    auto self = shared_from_this();
    if (!current())
        co_return;
    ProviderContainer &container = ref().container();
    bool ended = false;
    try {
        const AppUser user = co_await container.read(repositoryProvider)->bootstrapUser();
        co_await remember(user);
        // Read again after the waits, because the user may have signed out or been replaced
        // meanwhile; an answer about another user must not be published over the present one.
        const std::optional<Session> present = current();
        if (!present || present->user.id != user.id)
            co_return;
        // An unchanged user is not published again, which spares the watchers an update. An
        // offline session is published even with equal data, since its flag has to be cleared.
        if (!present->offline && compactJson(present->user.toJson()) == compactJson(user.toJson()))
            co_return;
        setData(Session{user, false});
        co_return;
    } catch (const ApiException &error) {
        ended = error.isAuthFailure();
    }
    if (ended)
        co_await expire();
}

// Without a session this is a full load whose result becomes the state. With one it is a quiet
// confirmation, so a failed retry keeps the session on screen.
QCoro::Task<> SessionController::retry()
{
    auto self = shared_from_this();
    if (!current()) {
        setState(co_await AsyncValue<SessionState>::guard(load()));
        co_return;
    }
    try {
        co_await confirm();
    } catch (...) {
    }
}

QCoro::Task<> SessionController::expire()
{
    auto self = shared_from_this();
    // A refusal that arrives after the session has ended stops here, so it cannot set the expired
    // mark for someone who signed out on their own.
    if (!current())
        co_return;
    // Set before the session is cleared, so that whoever reacts to the new state already finds the
    // mark. signOut and the sign-in calls reset it.
    m_expired = true;
    ProviderContainer &container = ref().container();
    std::exception_ptr failure;
    try {
        co_await container.read(apiClientProvider)->setAccessToken(std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // A separate try, so that a token the store would not remove does not keep the cached user
    // from being removed. Of two failures the first is the one reported.
    try {
        co_await container.read(secureStoreProvider)->remove(kSessionUser);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // The session is over whatever the store said.
    setData(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

// The same two removals as expire, but through the service call and without the expired mark. It
// does not ask for a current session first, so it also clears what a failed start has left in the
// store.
QCoro::Task<> SessionController::signOut()
{
    auto self = shared_from_this();
    m_expired = false;
    ProviderContainer &container = ref().container();
    std::exception_ptr failure;
    try {
        // Clears the access token in every case.
        co_await container.read(repositoryProvider)->leaveSession();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await container.read(secureStoreProvider)->remove(kSessionUser);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Signed out is published before the error is thrown, so the caller can report a failure while
    // the session is already closed.
    setData(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SessionController::updateUser(AppUser user)
{
    auto self = shared_from_this();
    const std::optional<Session> present = current();
    // A profile change that returns late, after a sign-out or a switch to another user, is dropped
    // here.
    if (!present || present->user.id != user.id)
        co_return;
    // Keeps the offline flag, and the write below leaves the confirmation time alone: an edited
    // user is not a confirmed one, so the staleness check stays on its old schedule.
    setData(Session{user, present->offline});
    auto store = ref().container().read(secureStoreProvider);
    co_await store->write(kSessionUser, compactJsonText(user.toJson()));
}

// Publishes whatever load finds, an offline cached user or signed out included. The calls that
// obtain a token themselves use the stricter loadAfterGrant.
QCoro::Task<> SessionController::completeSignIn()
{
    auto self = shared_from_this();
    m_expired = false;
    setState(co_await AsyncValue<SessionState>::guard(load()));
}

QCoro::Task<> SessionController::signIn(SignInRequest request)
{
    auto self = shared_from_this();
    m_expired = false;
    auto repository = ref().container().read(repositoryProvider);
    // A refused login throws here, before anything is loaded or published, so the session shown
    // stays as it was.
    co_await repository->login(std::move(request));
    co_await loadAfterGrant();
}

QCoro::Task<> SessionController::signUp(SignUpRequest request)
{
    auto self = shared_from_this();
    m_expired = false;
    auto repository = ref().container().read(repositoryProvider);
    co_await repository->registerAccount(std::move(request));
    co_await loadAfterGrant();
}

QCoro::Task<> SessionController::finishDeviceLogin(Json challenge, QString deviceCode)
{
    auto self = shared_from_this();
    m_expired = false;
    auto repository = ref().container().read(repositoryProvider);
    // The token has to be granted before the load, which asks the service for the user it belongs
    // to.
    co_await repository->deviceLoginFinish(std::move(challenge), std::move(deviceCode));
    co_await loadAfterGrant();
}

// Finishes a sign-in whose token was just granted: either the new user is published, or the token
// is withdrawn and the error thrown. If the service already rejects the new token, load answers
// signed out, which becomes API_SESSION_MISSING here and not a silent success.
QCoro::Task<> SessionController::loadAfterGrant()
{
    ProviderContainer &container = ref().container();
    std::exception_ptr failure;
    SessionState loaded;
    try {
        loaded = co_await load();
        // A fresh grant must not fall back to whichever user was cached before it, nor
        // report success without a user.
        if (loaded && loaded->offline)
            failure = std::make_exception_ptr(ApiException(QStringLiteral("API_NETWORK_FAILED")));
        else if (!loaded)
            failure = std::make_exception_ptr(ApiException(QStringLiteral("API_SESSION_MISSING"),
                                                           QStringLiteral("The new session did not load")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::shared_ptr<ApiClient> client = container.read(apiClientProvider);
        // Read before clearToken, which forgets the token in memory; afterwards there would be
        // nothing to take the digest of. If even this read fails, no void mark is written.
        std::optional<QString> granted;
        try {
            granted = co_await client->accessToken();
        } catch (...) {
        }
        if (!(co_await clearToken(client))) {
            // The store still holds the new token: mark it void so that no later start
            // signs in with it behind the user's back, and say the sign-in failed.
            if (const std::shared_ptr<Preferences> preferences = preferencesOf(container); preferences && granted)
                preferences->setString(kVoidToken, tokenDigest(*granted));
            // Replaces the original failure, because a token that could not be removed is what the
            // user now has to act on by signing in again.
            failure = std::make_exception_ptr(
                ApiException(QStringLiteral("SIGN_IN_INCOMPLETE"),
                             localizedPick(QStringLiteral("登录失败，请重新登录"),
                                           QStringLiteral("Sign-in failed. Please sign in again."))));
        }
        std::rethrow_exception(failure);
    }
    // Reached only with a user confirmed by the service; after a failure the state from before the
    // sign-in stays.
    setData(std::move(loaded));
}

// Runs a service call and ends the session when the failure is an authentication one; the caller
// gets the exception in either case. A successful action leaves through the co_return and touches
// nothing.
QCoro::Task<> guardSession(ProviderContainer &container, std::function<QCoro::Task<>()> action)
{
    std::exception_ptr failure;
    bool ended = false;
    try {
        co_await action();
        co_return;
    } catch (const ApiException &error) {
        ended = error.isAuthFailure();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Waits for the expiry before throwing, so the session is already over when the caller handles
    // the error. If expire itself throws, that exception reaches the caller in place of the first.
    if (ended)
        co_await container.notifier(sessionProvider)->expire();
    std::rethrow_exception(failure);
}

} // namespace velmora
