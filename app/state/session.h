#pragma once

#include "core/state/providers.h"
#include "data/app_user.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QUrl;

namespace velmora {

class ApiClient;
class Clock;
class SecureStore;
class Repository;
struct SignInRequest;
struct SignUpRequest;
class ErrandRepository;
class CommunityRepository;
class ServiceShopRepository;

// The signed-in session. `offline`: restored from the cached user because the service
// could not be reached.
struct Session {
    AppUser user;
    bool offline = false;
    friend bool operator==(const Session &, const Session &) = default;
};

using SessionState = std::optional<Session>;

// Holds who is signed in: restores the session at start from the stored token and the
// cached user, confirms it now and then, ends it when the service refuses the token.
class SessionController : public AsyncNotifier<SessionState> {
public:
    static constexpr qint64 staleAfterMs = 21'600'000; // 6 hours

    QCoro::Task<SessionState> build(Ref ref) override;

    // With no session: loads it (a failure becomes the error state, no loading state in
    // between); with one: confirms it, ignoring failures.
    QCoro::Task<> retry();
    // Always ends without a token; passes on failures other than network and ended-session ones.
    QCoro::Task<> signOut();
    // The service ended the session.
    QCoro::Task<> expire();
    QCoro::Task<> confirm();
    QCoro::Task<> updateUser(AppUser user);
    // After a sign-in stored a new token: clears `expired` and loads the session.
    QCoro::Task<> completeSignIn();
    // Sign in, sign up, or answer a new-device challenge, then load the session. A failure
    // leaves the state as it was; a grant whose session does not load leaves no token behind.
    QCoro::Task<> signIn(SignInRequest request);
    QCoro::Task<> signUp(SignUpRequest request);
    QCoro::Task<> finishDeviceLogin(Json challenge, QString deviceCode);

    // True after `expire`, false after `signOut` and sign-in: the user was signed out by the service.
    bool expired() const { return m_expired; }

private:
    QCoro::Task<SessionState> load();
    QCoro::Task<> loadAfterGrant();
    QCoro::Task<std::optional<AppUser>> cachedUser();
    QCoro::Task<> remember(AppUser user);
    QCoro::Task<> checkStaleness();
    std::optional<Session> current() const;

    bool m_expired = false;
};

// Runs the action; an ended-session failure also ends the session. Every failure is passed on.
QCoro::Task<> guardSession(ProviderContainer &container, std::function<QCoro::Task<>()> action);

extern const Provider<std::shared_ptr<SecureStore>> secureStoreProvider;
extern const Provider<std::shared_ptr<ApiClient>> apiClientProvider;
// The client `apiClientProvider` makes, on another origin and clock (tests use it with the
// fake service): a renewing session over the watched secure store whose refusals in the
// current generation end the session, disposed with the provider.
std::shared_ptr<ApiClient> newSessionClient(Ref &ref, const QUrl &baseUrl, Clock &clock);
// Makes the account folder and the stores in it follow the signed-in user (the data layer
// cannot see the session). Called on the process's container before its first read.
void bindAccountToSession(ProviderContainer &container);
extern const AsyncNotifierProvider<SessionController> sessionProvider;
extern const Provider<std::shared_ptr<Repository>> repositoryProvider;
extern const Provider<std::shared_ptr<ErrandRepository>> errandRepositoryProvider;
extern const Provider<std::shared_ptr<CommunityRepository>> communityRepositoryProvider;
extern const Provider<std::shared_ptr<ServiceShopRepository>> serviceShopRepositoryProvider;
// The signed-in user's id, also while the session reloads or after a failed reload.
extern const Provider<std::optional<qint64>> userIdProvider;
extern const FutureProvider<std::vector<Json>> authorizedAppsProvider;
extern const FutureProvider<std::vector<Json>> devicesProvider;

} // namespace velmora
