#pragma once

// A provider container signed in against the fake service: real HTTP, a real realtime
// WebSocket over TLS with the test authority, real SQLite files in a temporary support
// folder. The service's access token is handed to the client the way a finished sign-in
// does, then the session loads through the session controller.

#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/test_support.h"

#include <QDir>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

namespace velmora::test {

// How a task that runs on its own ended, for a test that looks while it waits.
struct Outcome {
    bool done = false;
    bool error = false;
};

inline QCoro::Task<> recordOutcome(std::shared_ptr<Outcome> outcome, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = true;
    }
    outcome->done = true;
}

inline std::shared_ptr<Outcome> trackTask(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome>();
    auto running = recordOutcome(outcome, std::move(task));
    return outcome;
}

struct SignedInFixture {
    std::unique_ptr<fake::FakeService> service;
    fake::FakeRealtime *realtime = nullptr;
    fake::FakeSync *sync = nullptr;
    std::shared_ptr<TokenSessions::Shared> sessions = std::make_shared<TokenSessions::Shared>();
    MemorySecureStore apiStore;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<ProviderContainer> container;

    // Starts the service and makes the container, signed out.
    void setUp()
    {
        service = std::make_unique<fake::FakeService>();
        QVERIFY(service->start());
        fake::registerDefaultHandlers(*service);
        realtime = &fake::FakeRealtime::of(*service);
        QVERIFY(realtime->listen(fake::testTls().server));
        sync = &fake::FakeSync::of(*service);
        for (const char *id : {"7", "8"}) {
            auto &user = service->accounts().addUser(QString::fromLatin1(id));
            user.name = QStringLiteral("用户") + QString::fromLatin1(id);
        }
        support = std::make_unique<QTemporaryDir>();
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        container->overrideWith(apiClientProvider, [this](Ref &ref) {
            auto client = std::make_shared<ApiClient>(apiStore, service->baseUrl(), nullptr,
                                                      TokenSessions::factory(sessions));
            ref.onDispose([client] { client->dispose(); });
            return client;
        });
        container->overrideWithValue(accountSupportFolderProvider, support->path());
        container->overrideWithValue(
            preferencesProvider, std::make_shared<Preferences>(QDir(support->path()).filePath("prefs.json")));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        container->overrideWithValue(realtimeSocketOptionsProvider, options);
        bindAccountToSession(*container);
        runTask(container->future(sessionProvider));
    }

    void tearDown()
    {
        if (container)
            container->dispose();
        container.reset();
        // Background work started by the session (its staleness check) ends on the event
        // loop; let it run out before the service goes, or it is left suspended.
        QTest::qWait(20);
        service.reset();
        support.reset();
    }

    // A finished sign-in: the service's token reaches the client, the session loads.
    void signIn(const QString &userId)
    {
        const QString token = service->accounts().signIn(userId);
        runTask(container->read(apiClientProvider)->setAccessToken(token));
        runTask(container->notifier(sessionProvider)->completeSignIn());
        QCOMPARE(container->read(userIdProvider), std::optional<qint64>(userId.toLongLong()));
    }

    void signOut() { runTask(container->notifier(sessionProvider)->signOut()); }

    template <typename P> typename P::Value read(const P &provider) { return container->read(provider); }
};

} // namespace velmora::test
