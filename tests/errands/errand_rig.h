#pragma once

// The demo's errands on an in-process fake service, a container signed in as one of its users
// (linxiao 10001 by default) with scripted prompts and navigator, and file opens recorded.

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
#include "support/test_paths.h"
#include "ui/task_files.h"

#include <QTest>
#include <memory>

namespace velmora::test {

class ErrandSession : public SessionController {
public:
    explicit ErrandSession(qint64 id) : m_id(id) {}
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{m_id, QStringLiteral("用户"), QStringLiteral("user"), QString()}, false};
    }

private:
    qint64 m_id;
};

struct ErrandRig {
    TestStore store;
    fake::FakeService service;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    ProviderContainer container;

    explicit ErrandRig(qint64 userId = 10001)
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        QVERIFY(service.start());
        fake::registerDefaultHandlers(service);
        const QString demo = sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadErrandData(service, demo));
        QVERIFY(fake::loadAuthData(service, demo));
        auto sessions = std::make_shared<TokenSessions::Shared>();
        sessions->token = service.accounts().signIn(QString::number(userId));
        const QUrl url = service.baseUrl();
        container.overrideWith(apiClientProvider, [this, url, sessions](Ref &) {
            return std::make_shared<ApiClient>(store, url, nullptr, TokenSessions::factory(sessions));
        });
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container.overrideWith(sessionProvider, [userId] { return std::make_shared<ErrandSession>(userId); });
        const std::shared_ptr<QStringList> log = opened;
        container.overrideWithValue(localFileOpenerProvider, LocalFileOpener([log](const QString &path) {
                                        *log << path;
                                        return true;
                                    }));
        (void)container.read(sessionProvider);
        QTRY_VERIFY(container.read(sessionProvider).valueOrNull() != nullptr);
    }
    ~ErrandRig()
    {
        prompts->dismissAll();
        navigator->backAll();
        container.dispose();
    }

    fake::FakeErrands &errands() { return fake::FakeErrands::of(service); }
    int calls(const char *action) const
    {
        const QString operation = QStringLiteral("user@qel_errand_user_") + QString::fromLatin1(action);
        int n = 0;
        for (const fake::FakeRequest &r : service.log())
            n += r.operation == operation;
        return n;
    }
    const fake::FakeRequest *last(const char *action) const
    {
        const QString operation = QStringLiteral("user@qel_errand_user_") + QString::fromLatin1(action);
        const fake::FakeRequest *found = nullptr;
        for (const fake::FakeRequest &r : service.log())
            if (r.operation == operation)
                found = &r;
        return found;
    }
};

} // namespace velmora::test
