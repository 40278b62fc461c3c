#pragma once

// Signed-in clients of the fake service, each with its own link, secure store, journal, fake
// media and call controller, all on one fake clock that the service's ring time-out shares.

#include "calls/call_controller.h"
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/chat_models.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "fake_call_media.h"
#include "fake_room.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_tls.h"
#include "handlers_calls.h"
#include "realtime/realtime_socket.h"
#include "support/realtime_tls.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QTest>
#include <memory>

namespace velmora::test {

inline constexpr std::int64_t kCallRoom = 8001;
// A group of users 7, 8 and 9.
inline constexpr std::int64_t kGroupRoom = 9101;

struct CallClient {
    QString userId;
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    // What the journal writes to; `store` when none.
    std::shared_ptr<SecureStore> journalStore;
    MemorySecureStore apiStore;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<Repository> repo;
    std::unique_ptr<RealtimeSocket> socket;
    std::shared_ptr<FakeCallMedia> media = std::make_shared<FakeCallMedia>();
    FakePeers peers;
    FakeRooms rooms;
    // Real devices and connections in place of the fakes, when set before the controller.
    std::shared_ptr<CallMedia> realMedia;
    CallPeerFactory realPeers;
    livekit::RoomFactory realRooms;
    // Every frame of the link, and what a test hands the controller itself.
    StreamController<Json> inbox;
    Subscription linkFrames;
    std::shared_ptr<CallController> calls;
    QList<CallEvent> events;
    Subscription eventWatch;
    QStringList log;

    QString accountKey() const { return QStringLiteral("127.0.0.1_") + userId; }
    QString recordKey() const { return QStringLiteral("call_recovery_") + accountKey(); }
    std::optional<QString> record() const { return store->value(recordKey()); }
    CallPhase phase() const { return calls->state().value().phase; }
    std::optional<CallInfo> call() const { return calls->state().value().call; }
    QStringList eventCodes() const
    {
        QStringList codes;
        for (const CallEvent &e : events)
            codes << e.code;
        return codes;
    }

    // A new controller over this client's store and link (the previous one is dropped).
    void makeController(Clock &clock)
    {
        CallController::Options options;
        options.clock = &clock;
        options.peers = realPeers ? realPeers : peers.factory();
        options.rooms = realRooms ? realRooms : rooms.factory();
        options.log = [this](const QString &line) { log << line; };
        calls = CallController::create(
            AppUser{userId.toLongLong(), userId, {}, {}}, socket.get(), repo,
            realMedia ? realMedia : std::shared_ptr<CallMedia>(media),
            std::make_shared<CallJournal>(journalStore ? journalStore : store, accountKey()), inbox.stream(),
            std::move(options));
        eventWatch = calls->events().listen([this](const CallEvent &e) { events << e; });
    }
};

struct CallFixture {
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<fake::FakeService> service;
    fake::FakeRealtime *realtime = nullptr;
    fake::FakeCalls *fakeCalls = nullptr;
    QList<std::shared_ptr<CallClient>> clients;

    bool open()
    {
        clock = std::make_unique<FakeClock>(QDateTime::currentMSecsSinceEpoch());
        service = std::make_unique<fake::FakeService>(clock.get());
        if (!service->start())
            return false;
        fake::registerRealtimeHandlers(*service);
        fake::registerCallHandlers(*service);
        realtime = &fake::FakeRealtime::of(*service);
        fakeCalls = &fake::FakeCalls::of(*service);
        fakeCalls->addRoom(kCallRoom, QStringLiteral("7"), QStringLiteral("8"));
        fakeCalls->addGroup(kGroupRoom, {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")});
        return realtime->listen(fake::testTls().server);
    }

    // A signed-in client of the user with its link online and its controller ready.
    std::shared_ptr<CallClient> client(const QString &userId, bool withController = true)
    {
        auto c = signedIn(userId, service->accounts().signIn(userId), service->baseUrl(), *clock);
        clients << c;
        const bool online = waitOnline(*c);
        if (withController && online) {
            c->makeController(*clock);
            runTask(c->calls->ready());
        }
        return c;
    }

    // A client of the service at `baseUrl` signed in with `token`, its link started (also
    // from another process: that one must trust the service's test authority).
    static std::shared_ptr<CallClient> signedIn(const QString &userId, const QString &token, const QUrl &baseUrl,
                                                FakeClock &clock)
    {
        auto c = std::make_shared<CallClient>();
        c->userId = userId;
        auto shared = std::make_shared<TokenSessions::Shared>();
        shared->token = token;
        c->api = std::make_shared<ApiClient>(c->apiStore, baseUrl, &clock, TokenSessions::factory(shared));
        c->repo = std::make_shared<Repository>(c->api);
        RealtimeSocket::Options options;
        options.clock = &clock;
        options.connector = testTlsConnector(&clock);
        auto repo = c->repo;
        c->socket =
            std::make_unique<RealtimeSocket>([repo] { return repo->socketTicket(); },
                                             []() -> QCoro::Task<> { co_return; }, std::move(options));
        CallClient *raw = c.get();
        c->linkFrames = c->socket->events().listen([raw](const Json &frame) { raw->inbox.add(frame); });
        c->socket->start();
        return c;
    }

    bool waitOnline(CallClient &c) { return waitOnline(c, *clock); }
    static bool waitOnline(CallClient &c, FakeClock &clock)
    {
        for (int i = 0; i < 200 && c.socket->status() != LinkStatus::online; ++i) {
            QTest::qWait(10);
            if (i % 20 == 19)
                clock.advance(std::chrono::seconds(2)); // a retry after a lost link
        }
        return c.socket->status() == LinkStatus::online;
    }

    static Room groupRoom()
    {
        Room r;
        r.id = kGroupRoom;
        r.kind = QStringLiteral("group");
        return r;
    }

    static Room room(std::int64_t peer)
    {
        Room r;
        r.id = kCallRoom;
        r.kind = QStringLiteral("single");
        r.peerId = peer;
        return r;
    }

    // The frames of a type the service received from a user, in order.
    QList<Json> received(const QString &type, const QString &userId = {}) const
    {
        QList<Json> out;
        for (const fake::RealtimeRequest &r : realtime->receivedOfType(type))
            if (userId.isEmpty() || r.userId == userId)
                out << r.frame;
        return out;
    }

    void close()
    {
        for (const auto &c : clients) {
            if (c->calls)
                runTask(c->calls->dispose());
            if (c->socket)
                runTask(c->socket->dispose());
        }
        clients.clear();
        service.reset();
        // A request of a dropped client may still answer later and read the time: the clock
        // outlives the test.
        static std::vector<std::unique_ptr<FakeClock>> retired;
        retired.push_back(std::move(clock));
    }
};

} // namespace velmora::test
