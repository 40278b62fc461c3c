// Applying a history of 10,000 messages in 100 pages end to end: streamed by the fake service
// over a real TLS WebSocket (two pages ahead of the acknowledgements), validated and stored
// by the sync engine, each page acknowledged. Side by side with putEntry alone on the same messages, grouped the same way
// (100 transactions of 100), which is the floor the engine's own work sits on.
// Sending: 1,000 texts one round trip at a time, next to a bare WebSocket echo of the same
// frames over the same kind of link, and the store's and the link's shares of them alone.
// `--load=N` runs it beside N busy threads (bench_load.h).
#include "bench_load.h"
#include "bench_wait.h"
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_frame.h"
#include "realtime/realtime_socket.h"
#include "support/realtime_tls.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::fake::FakeSync;
using velmora::bench::spinUntil;
using velmora::bench::wait;

namespace {

constexpr int kPages = 100;
constexpr int kPerPage = 100;
constexpr int kMessages = kPages * kPerPage;
constexpr std::int64_t kRoom = 3;

QList<Json> messages()
{
    QList<Json> out;
    for (int i = 1; i <= kMessages; ++i)
        out << FakeSync::message(kRoom, i, 9, QStringLiteral("第%1条消息 history message %1").arg(i), 1'700'000'000 + i);
    return out;
}

// The fake service, a signed-in client, the realtime link over TLS and a started engine on
// a fresh store, subscribed and idle.
struct EngineRig {
    QTemporaryDir dir;
    fake::FakeService service;
    fake::FakeRealtime *realtime = nullptr;
    FakeSync *sync = nullptr;
    MemorySecureStore secrets;
    std::shared_ptr<Repository> repository;
    std::unique_ptr<RealtimeSocket> socket;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<ChatSync> engine;

    EngineRig()
    {
        service.start();
        fake::registerRealtimeHandlers(service);
        realtime = &fake::FakeRealtime::of(service);
        realtime->listen(fake::testTls().server);
        sync = &FakeSync::of(service);
        fake::FakeSend::of(service);
        auto sessions = std::make_shared<test::TokenSessions::Shared>();
        sessions->token = service.accounts().signIn(QStringLiteral("7"));
        auto client = std::make_shared<ApiClient>(secrets, service.baseUrl(), nullptr,
                                                  test::TokenSessions::factory(sessions));
        repository = std::make_shared<Repository>(client);
        RealtimeSocket::Options options;
        options.connector = test::testTlsConnector();
        auto repo = repository;
        socket = std::make_unique<RealtimeSocket>([repo] { return repo->socketTicket(); },
                                                  []() -> QCoro::Task<> { co_return; }, std::move(options));
        database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
    }

    void start()
    {
        engine = std::make_shared<ChatSync>(AppUser{7, QStringLiteral("Me"), {}, {}}, database, repository,
                                            socket.get(), nullptr, nullptr,
                                            []() -> QCoro::Task<QList<Room>> { co_return QList<Room>{}; });
        wait(engine->start());
        if (!spinUntil([&] { return !sync->starts.isEmpty() && engine->queuedEvents() == 0; }))
            qFatal("no sync start");
        QCoreApplication::processEvents();
    }

    void stop()
    {
        wait(engine->dispose());
        wait(socket->dispose());
        wait(database->closed());
    }
};

void historyEndToEnd(benchmark::State &state)
{
    const QList<Json> all = messages();
    for (auto _ : state) {
        state.PauseTiming();
        EngineRig rig;
        QList<Json> pages;
        for (int p = 0; p < kPages; ++p)
            pages << rig.sync->historyPage(all.mid(p * kPerPage, kPerPage), kMessages, p == kPages - 1);
        rig.sync->queueHistory(pages);
        rig.start();
        state.ResumeTiming();

        rig.sync->pushHistory();
        if (!spinUntil([&] { return rig.sync->historyAcks.size() == kPages; }))
            qFatal("history not acknowledged");

        state.PauseTiming();
        rig.stop();
        state.ResumeTiming();
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr int kSends = 1000;

QString sendText(int i)
{
    return QStringLiteral("第%1条消息 text message %1").arg(i);
}

// The "chat" frame's payload of the i-th send.
Json chatPayload(int i)
{
    Json payload = Json::object();
    payload["room_id"] = kRoom;
    payload["interaction_epoch"] = 0;
    payload["message"] = sendText(i).toStdString();
    payload["message_kind"] = "text";
    payload["client_message_id"] = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toStdString();
    return payload;
}

// Runs `send` for each of the 1,000 sends on a started rig; setting up and stopping it are
// not timed.
template <typename Send> void sendsOnRig(benchmark::State &state, Send send)
{
    for (auto _ : state) {
        state.PauseTiming();
        EngineRig rig;
        rig.start();
        state.ResumeTiming();
        for (int i = 1; i <= kSends; ++i)
            send(rig, i);
        state.PauseTiming();
        if (rig.engine->activeOperations() != 0)
            qFatal("sends still running");
        rig.stop();
        state.ResumeTiming();
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(kSends, benchmark::Counter::kIsIterationInvariantRate);
}

// 1,000 texts sent one after another: each stored pending, framed, answered by the fake
// service with the stored message, and that message stored in its place.
void textSendsEndToEnd(benchmark::State &state)
{
    sendsOnRig(state, [](EngineRig &rig, int i) { wait(rig.engine->sendText(kRoom, sendText(i))); });
}

// The link's share of those sends alone: the same "chat" frames as requests of the signed-in
// link, each answered by the fake service with the stored message (its JSON both ways, its
// handler and both TLS ends), without the engine or the store. textSendsEndToEnd less this
// and sendStoreWritesAlone is what the engine adds around them.
void chatRequestsAlone(benchmark::State &state)
{
    sendsOnRig(state, [](EngineRig &rig, int i) {
        const Json answer = wait(rig.socket->request(QStringLiteral("chat"), chatPayload(i)));
        if (!answer.contains("message"))
            qFatal("no message in the answer");
    });
}

// The floor under it: the same frames over a bare TLS QWebSocket to a server that echoes
// them, one round trip at a time.
void bareEchoRoundTrips(benchmark::State &state)
{
    QWebSocketServer server(QStringLiteral("echo"), QWebSocketServer::SecureMode);
    server.setSslConfiguration(fake::testTls().server);
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("echo server did not listen");
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server] {
        QWebSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer,
                         [peer](const QString &text) { peer->sendTextMessage(text); });
    });
    QWebSocket client;
    client.setSslConfiguration(fake::testTls().client());
    int received = 0;
    QObject::connect(&client, &QWebSocket::textMessageReceived, &client, [&received](const QString &) { ++received; });
    client.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(server.serverPort())));
    if (!spinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }))
        qFatal("echo client did not connect");
    QStringList frames;
    for (int i = 1; i <= kSends; ++i)
        frames << QString::fromUtf8(encodeRealtimeRequest(QStringLiteral("chat"), QString::number(i), chatPayload(i)));
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kSends; ++i) {
            client.sendTextMessage(frames[i]);
            if (!spinUntil([&] { return received == i + 1; }))
                qFatal("no echo");
        }
    }
    client.close();
    state.counters["round_trips_per_s"] = benchmark::Counter(kSends, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs `body` on a new store in a temporary folder; opening and closing it are not timed.
template <typename Body> void onFreshStore(benchmark::State &state, Body body)
{
    state.PauseTiming();
    QTemporaryDir dir;
    ChatDatabase database(dir.filePath(QStringLiteral("chat.sqlite")));
    wait(database.ready());
    state.ResumeTiming();
    body(database);
    state.PauseTiming();
    wait(database.closed());
    state.ResumeTiming();
}

// The store's share of those sends alone, the floor under textSendsEndToEnd as putEntryAlone
// is under the history: per send one transaction storing the pending entry with its outbox
// epoch and reading its encryption marks, then one storing the answered message in its place,
// which the send does not wait for: it shares its commit with the next send's pending entry.
void sendStoreWritesAlone(benchmark::State &state)
{
    for (auto _ : state) {
        onFreshStore(state, [&](ChatDatabase &database) {
            std::vector<QCoro::Task<PutResult>> stored;
            for (int i = 1; i <= kSends; ++i) {
                const QString cmid = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
                const QString text = sendText(i);
                ChatEntry pending;
                pending.clientMessageId = cmid;
                pending.entryKey = QStringLiteral("pending:") + cmid;
                pending.roomId = kRoom;
                pending.userId = 7;
                pending.senderName = QStringLiteral("Me");
                pending.kind = QStringLiteral("text");
                pending.body = text;
                pending.timestamp = 1'700'000'000 + i;
                pending.sortId = (std::int64_t(1) << 50) + i;
                pending.delivery = Delivery::sending;
                wait(database.transaction([&](ChatTransaction &t) {
                    t.putValue(QStringLiteral("chat.outbox.epoch.") + cmid, QStringLiteral("0"));
                    t.addLocalEntry(pending);
                    return !t.readValue(QStringLiteral("e2ee.intent.") + cmid) &&
                        !t.readValue(QStringLiteral("e2ee.outbox.") + cmid);
                }));
                Json message = FakeSync::message(kRoom, i, 7, text, 1'700'000'000 + i);
                message["client_message_id"] = cmid.toStdString();
                stored.push_back(database.transactionBehind([answered = ChatEntry::fromJson(message)](ChatTransaction &t) {
                    return t.putEntry(answered, true, false, 7, false);
                }));
            }
            for (auto &task : stored)
                wait(std::move(task));
        });
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(kSends, benchmark::Counter::kIsIterationInvariantRate);
}

void putEntryAlone(benchmark::State &state)
{
    QList<ChatEntry> entries;
    for (const Json &m : messages())
        entries << ChatEntry::fromJson(m);
    for (auto _ : state) {
        onFreshStore(state, [&](ChatDatabase &database) {
            for (int p = 0; p < kPages; ++p)
                wait(database.transaction([&](ChatTransaction &t) {
                    for (int i = p * kPerPage; i < (p + 1) * kPerPage; ++i)
                        t.putEntry(entries[i], false, false, 7, false);
                }));
        });
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(historyEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(putEntryAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(textSendsEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(bareEchoRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(sendStoreWritesAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(chatRequestsAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    const auto load = velmora::bench::loadFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
