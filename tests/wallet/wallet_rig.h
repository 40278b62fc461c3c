/*
 * Starts the service, signs the user in on its side and overrides the container's providers, so
 * that what is read from the container works against that service. A test acts through the
 * container and then checks the outcome at the service's end, in the wallet state it keeps and the
 * requests it logged. The account, the token and the wallet lookup share one user id.
 */
#pragma once

// User 10003 of an in-process fake service (sign-in password "wanqing2026", no pay password,
// not verified), a container over it with scripted prompts and navigator.

#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/tst_api_fixture.h"
#include "fake_auth.h"
#include "fake_service.h"
#include "handlers_errand.h"
#include "l10n/app_locale.h"
#include "state/errand.h"
#include "state/session.h"
#include "support/scripted_ui.h"

#include <QTest>
#include <memory>

namespace velmora::test {

// Completes without a sign-in request of its own. The id is kUser written as a number, so the two
// must change together.
class WalletSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10003, QStringLiteral("陈婉清"), QStringLiteral("chenwanqing"), QString()},
                          false};
    }
};

struct WalletRig {
    static constexpr const char *kUser = "10003";
    static constexpr const char *kLoginPassword = "wanqing2026";

    // Members are destroyed in reverse order, so store and service outlive container, whose client
    // override uses store through the captured this.
    TestStore store;
    fake::FakeService service;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    ProviderContainer container;

    // `apiClock`: the service client's own clock (a machine clock that is off), else the system's.
    explicit WalletRig(Clock *apiClock = nullptr)
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        // On failure QVERIFY returns from the constructor, leaving the overrides below undone.
        QVERIFY(service.start());
        fake::registerDefaultHandlers(service);
        fake::FakeAuthAccount account;
        account.userId = QString::fromLatin1(kUser);
        account.password = QString::fromLatin1(kLoginPassword);
        fake::fakeAuth(service).accounts.push_back(account);
        auto sessions = std::make_shared<TokenSessions::Shared>();
        // The token comes straight from the service's accounts, so no login request is needed to
        // get one.
        sessions->token = service.accounts().signIn(QString::fromLatin1(kUser));
        const QUrl url = service.baseUrl();
        container.overrideWith(apiClientProvider, [this, url, sessions, apiClock](Ref &) {
            return std::make_shared<ApiClient>(store, url, apiClock, TokenSessions::factory(sessions));
        });
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container.overrideWith(sessionProvider, [] { return std::make_shared<WalletSession>(); });
        (void)container.read(sessionProvider);
        // The session is built by a coroutine, so this runs the event loop until a value is there.
        QTRY_VERIFY(container.read(sessionProvider).valueOrNull() != nullptr);
    }
    ~WalletRig() { container.dispose(); }

    fake::FakeErrands::Wallet &wallet()
    {
        return fake::FakeErrands::of(service).wallet(QString::fromLatin1(kUser));
    }
    // Copies the matching entries in log order; the name must match in full, as walletOp() builds
    // it.
    std::vector<fake::FakeRequest> requests(const QString &operation) const
    {
        std::vector<fake::FakeRequest> out;
        for (const fake::FakeRequest &r : service.log())
            if (r.operation == operation)
                out.push_back(r);
        return out;
    }
    int calls(const QString &operation) const { return int(requests(operation).size()); }
};

// A suffix "x" gives "member_wallet@qel_pay_member_wallet_x".
inline QString walletOp(const char *suffix)
{
    return QStringLiteral("member_wallet@qel_pay_member_wallet_") + QString::fromLatin1(suffix);
}

} // namespace velmora::test
