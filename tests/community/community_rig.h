#pragma once

// A demo user of an in-process fake service with its community and wallets loaded, and a
// container over it with scripted prompts and navigator and one secure store that outlives
// the pages (so a page opened again finds what an earlier one stored).

#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/tst_api_fixture.h"
#include "fake_service.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "l10n/app_locale.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"

#include <QTest>
#include <memory>

namespace velmora::test {

class CommunitySession : public SessionController {
public:
    explicit CommunitySession(qint64 id) : m_id(id) {}
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{m_id, QStringLiteral("何家乐"), QStringLiteral("hejiale"), QString()}, false};
    }

private:
    qint64 m_id;
};

struct CommunityRig {
    TestStore store;
    fake::FakeService service;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    ProviderContainer container;
    QString userId;

    explicit CommunityRig(qint64 user = 10004) : userId(QString::number(user))
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        QVERIFY(service.start());
        fake::registerDefaultHandlers(service);
        const QString demo = sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadErrandData(service, demo));
        QVERIFY(fake::loadCommunityData(service, demo));
        auto sessions = std::make_shared<TokenSessions::Shared>();
        sessions->token = service.accounts().signIn(userId);
        const QUrl url = service.baseUrl();
        container.overrideWith(apiClientProvider, [this, url, sessions](Ref &) {
            return std::make_shared<ApiClient>(store, url, nullptr, TokenSessions::factory(sessions));
        });
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        container.overrideWith(sessionProvider, [user] { return std::make_shared<CommunitySession>(user); });
        (void)container.read(sessionProvider);
        QTRY_VERIFY(container.read(sessionProvider).valueOrNull() != nullptr);
    }
    ~CommunityRig()
    {
        prompts->dismissAll();
        navigator->backAll();
        container.dispose();
    }

    fake::FakeCommunity &community() { return fake::FakeCommunity::of(service); }
    int calls(const char *action) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : service.log())
            if (r.operation == QStringLiteral("user@qel_community_user_") + QLatin1String(action))
                ++n;
        return n;
    }
    fake::FakeRequest last(const char *action) const
    {
        fake::FakeRequest found;
        for (const fake::FakeRequest &r : service.log())
            if (r.operation == QStringLiteral("user@qel_community_user_") + QLatin1String(action))
                found = r;
        return found;
    }
};

} // namespace velmora::test
