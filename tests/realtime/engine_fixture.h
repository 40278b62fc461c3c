#pragma once

// What an engine test starts from: the fake service with its realtime endpoint on a test
// authority, a client signed in as user 7, a fake clock, a chat store in a temporary folder and
// the link to the service.

#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_tls.h"
#include "realtime/realtime_socket.h"
#include "support/realtime_tls.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace velmora::test {

struct EngineFixture {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<fake::FakeService> service;
    fake::FakeRealtime *realtime = nullptr;
    MemorySecureStore store;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<Repository> repo;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<RealtimeSocket> socket;
    std::shared_ptr<ChatDatabase> db;

    // Everything but the link; false when the service cannot listen.
    bool openFixture()
    {
        dir = std::make_unique<QTemporaryDir>();
        service = std::make_unique<fake::FakeService>();
        if (!service->start())
            return false;
        fake::registerRealtimeHandlers(*service);
        realtime = &fake::FakeRealtime::of(*service);
        if (!realtime->listen(fake::testTls().server))
            return false;
        auto shared = std::make_shared<TokenSessions::Shared>();
        shared->token = service->accounts().signIn(QStringLiteral("7"));
        client = std::make_shared<ApiClient>(store, service->baseUrl(), nullptr, TokenSessions::factory(shared));
        repo = std::make_shared<Repository>(client);
        clock = std::make_unique<FakeClock>();
        db = std::make_shared<ChatDatabase>(dir->filePath(QStringLiteral("chat.sqlite")));
        runTask(db->ready());
        return true;
    }

    // The link over the test authority, on the fake clock, with socket tickets from the service.
    void makeSocket()
    {
        RealtimeSocket::Options options;
        options.clock = clock.get();
        options.connector = testTlsConnector(clock.get());
        auto r = repo;
        socket = std::make_unique<RealtimeSocket>([r] { return r->socketTicket(); },
                                                  []() -> QCoro::Task<> { co_return; }, std::move(options));
    }

    void disposeSocket()
    {
        if (socket)
            runTask(socket->dispose());
        socket.reset();
    }

    // After the engine and the link are gone.
    void closeFixture()
    {
        disposeSocket();
        runTask(db->closed());
        db.reset();
        repo.reset();
        client.reset();
        service.reset();
        store.clear();
        dir.reset();
    }
};

} // namespace velmora::test
