/*
 * Starts the service, loads the requested data, signs the user in directly at the service and then
 * overrides the container's providers, so that pages run their real API calls against it. Token
 * and session are set up separately: the API client gets the token, while the session provider
 * gets a ready user without a sign-in page. The constructor returns once the session has a value,
 * and tests then act through the container and count requests in the service's log. The destructor
 * ends open prompts and pages before it disposes of the container.
 */
#pragma once

// A demo user of an in-process fake service with parts of the demo data set loaded, and a
// container over it signed in as that user: scripted prompts and navigator, one secure store
// that outlives the pages (a page opened again finds what an earlier one stored), and file
// opens recorded instead of made.

#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/tst_api_fixture.h"
#include "fake_service.h"
#include "l10n/app_locale.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_paths.h"
#include "ui/task_files.h"

#include <QTest>
#include <initializer_list>
#include <memory>

namespace velmora::test {

// Answers with a fixed user as soon as it is built, so no stored sign-in is looked up and no
// request is made for it.
class DemoSession : public SessionController {
public:
    DemoSession(qint64 id, QString name, QString account) : m_id(id), m_name(std::move(name)), m_account(std::move(account)) {}
    QCoro::Task<SessionState> build(Ref) override { co_return Session{AppUser{m_id, m_name, m_account, QString()}, false}; }

private:
    qint64 m_id;
    QString m_name;
    QString m_account;
};

struct DemoRig {
    using Loader = bool (*)(fake::FakeService &, const QString &);

    // Declared before the container and so destroyed after it: the client factory reaches the
    // store through the rig's address. For the same reason a rig must not be moved.
    TestStore store;
    fake::FakeService service;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
    ProviderContainer container;
    QString userId;

    DemoRig(qint64 user, const QString &name, const QString &account, std::initializer_list<Loader> loaders)
        : userId(QString::number(user))
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        QVERIFY(service.start());
        fake::registerDefaultHandlers(service);
        const QString demo = sourcePath(u"tools/fake_service/demo_data.json");
        for (const Loader load : loaders)
            QVERIFY(load(service, demo));
        // Shared with the client factory, which keeps it alive after the constructor has ended.
        auto sessions = std::make_shared<TokenSessions::Shared>();
        sessions->token = service.accounts().signIn(userId);
        const QUrl url = service.baseUrl();
        container.overrideWith(apiClientProvider, [this, url, sessions](Ref &) {
            return std::make_shared<ApiClient>(store, url, nullptr, TokenSessions::factory(sessions));
        });
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        container.overrideWith(sessionProvider,
                               [user, name, account] { return std::make_shared<DemoSession>(user, name, account); });
        // The opener holds the list itself and not the rig, so a late call still has a valid place
        // to write to.
        const std::shared_ptr<QStringList> log = opened;
        container.overrideWithValue(localFileOpenerProvider, LocalFileOpener([log](const QString &path) {
                                        *log << path;
                                        // Tells the caller that the file was opened, so the page
                                        // goes on as after a success.
                                        return true;
                                    }));
        (void)container.read(sessionProvider);
        // The session is built by a coroutine, so its value may come later; this runs the event
        // loop until it is there.
        QTRY_VERIFY(container.read(sessionProvider).valueOrNull() != nullptr);
    }
    ~DemoRig()
    {
        // Prompts and pages are ended while the container still works, so code that was waiting
        // for them can finish before its providers are gone.
        prompts->dismissAll();
        navigator->backAll();
        container.dispose();
    }

    int calls(const QString &operation) const
    {
        int n = 0;
        // The comparison adds 1 or 0. The count runs over the whole log, so a test interested in
        // one step compares the numbers before and after it.
        for (const fake::FakeRequest &r : service.log())
            n += r.operation == operation;
        return n;
    }
    // The last request of the operation; null when none came.
    const fake::FakeRequest *last(const QString &operation) const
    {
        // Goes through the log from the front and lets a later match replace an earlier one, which
        // leaves the newest.
        const fake::FakeRequest *found = nullptr;
        for (const fake::FakeRequest &r : service.log())
            if (r.operation == operation)
                found = &r;
        return found;
    }
};

} // namespace velmora::test
