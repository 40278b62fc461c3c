// Applying a history of 10,000 messages in 100 pages end to end: pushed by the fake service
// over a real TLS WebSocket, validated and stored by the sync engine, each page
// acknowledged. Side by side with putEntry alone on the same messages, grouped the same way
// (100 transactions of 100), which is the floor the engine's own work sits on.
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::fake::FakeSync;

namespace {

constexpr int kPages = 100;
constexpr int kPerPage = 100;
constexpr int kMessages = kPages * kPerPage;
constexpr std::int64_t kRoom = 3;

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60'000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer guard;
    guard.start(10);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void wait(QCoro::Task<> task)
{
    bool done = false;
    std::exception_ptr error;
    auto wrapper = [&](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper(std::move(task));
    if (!spinUntil([&] { return done; }))
        qFatal("task did not finish");
    if (error)
        std::rethrow_exception(error);
}

QList<Json> messages()
{
    QList<Json> out;
    for (int i = 1; i <= kMessages; ++i)
        out << FakeSync::message(kRoom, i, 9, QStringLiteral("第%1条消息 history message %1").arg(i), 1'700'000'000 + i);
    return out;
}

void historyEndToEnd(benchmark::State &state)
{
    const QList<Json> all = messages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        fake::FakeService service;
        service.start();
        fake::registerRealtimeHandlers(service);
        auto &realtime = fake::FakeRealtime::of(service);
        realtime.listen(fake::testTls().server);
        FakeSync &sync = FakeSync::of(service);
        QList<Json> pages;
        for (int p = 0; p < kPages; ++p)
            pages << sync.historyPage(all.mid(p * kPerPage, kPerPage), kMessages, p == kPages - 1);

        MemorySecureStore secrets;
        auto sessions = std::make_shared<test::TokenSessions::Shared>();
        sessions->token = service.accounts().signIn(QStringLiteral("7"));
        auto client = std::make_shared<ApiClient>(secrets, service.baseUrl(), nullptr,
                                                  test::TokenSessions::factory(sessions));
        auto repository = std::make_shared<Repository>(client);
        auto trust = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        RealtimeSocket::Options options;
        options.connector = [trust](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, trust});
        };
        RealtimeSocket socket([repository] { return repository->socketTicket(); },
                              []() -> QCoro::Task<> { co_return; }, std::move(options));
        auto database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
        auto engine = std::make_shared<ChatSync>(AppUser{7, QStringLiteral("Me"), {}, {}}, database, repository,
                                                 &socket, nullptr, nullptr,
                                                 []() -> QCoro::Task<QList<Room>> { co_return QList<Room>{}; });
        wait(engine->start());
        if (!spinUntil([&] { return !sync.starts.isEmpty() && engine->queuedEvents() == 0; }))
            qFatal("no sync start");
        QCoreApplication::processEvents();
        state.ResumeTiming();

        for (const Json &page : pages)
            realtime.push(page);
        if (!spinUntil([&] { return sync.historyAcks.size() == kPages; }))
            qFatal("history not acknowledged");

        state.PauseTiming();
        wait(engine->dispose());
        wait(socket.dispose());
        wait(database->closed());
        state.ResumeTiming();
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void putEntryAlone(benchmark::State &state)
{
    QList<ChatEntry> entries;
    for (const Json &m : messages())
        entries << ChatEntry::fromJson(m);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
        wait(database->ready());
        state.ResumeTiming();
        for (int p = 0; p < kPages; ++p)
            wait(database->transaction([&](ChatTransaction &t) {
                for (int i = p * kPerPage; i < (p + 1) * kPerPage; ++i)
                    t.putEntry(entries[i], false, false, 7, false);
            }));
        state.PauseTiming();
        wait(database->closed());
        state.ResumeTiming();
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(historyEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(putEntryAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
