// One-to-one call set-up between two signed-in clients over real TLS WebSockets to the fake
// service: from startCall to the invitation ringing on the other client, and from accept to
// both sides connecting. The share of that time spent writing the journal's leases is
// reported beside it (the secure store answers at once here, so it is the journal's own cost).
#include "bench_wait.h"
#include "calls/call_fixture.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::bench::spinUntil;
using velmora::bench::wait;

namespace {

// Times the writes that reach the store.
class TimedStore final : public SecureStore {
public:
    explicit TimedStore(std::shared_ptr<SecureStore> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner->read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        QElapsedTimer timer;
        timer.start();
        co_await m_inner->write(std::move(key), std::move(value));
        writeNs += timer.nsecsElapsed();
    }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(std::move(key)); }
    qint64 writeNs = 0;

private:
    std::shared_ptr<SecureStore> m_inner;
};

void placeAndAnswer(benchmark::State &state)
{
    test::CallFixture f;
    if (!f.open()) {
        state.SkipWithError("fake service cannot listen");
        return;
    }
    auto a = f.client(QStringLiteral("7"), false);
    auto b = f.client(QStringLiteral("8"), false);
    auto aStore = std::make_shared<TimedStore>(a->store);
    auto bStore = std::make_shared<TimedStore>(b->store);
    a->journalStore = aStore;
    b->journalStore = bStore;
    a->peers.silent = b->peers.silent = true;
    a->makeController(*f.clock);
    b->makeController(*f.clock);
    wait(a->calls->ready());
    wait(b->calls->ready());

    double ringing = 0, connecting = 0;
    qint64 total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        wait(a->calls->startCall(test::CallFixture::room(8), false));
        spinUntil([&] { return b->phase() == CallPhase::incoming; });
        const qint64 rang = timer.nsecsElapsed();
        timer.restart();
        wait(b->calls->accept());
        spinUntil([&] { return a->phase() == CallPhase::connecting && b->phase() == CallPhase::connecting; });
        const qint64 answered = timer.nsecsElapsed();
        ringing += double(rang) / 1e6;
        connecting += double(answered) / 1e6;
        total += rang + answered;

        state.PauseTiming();
        wait(a->calls->end());
        spinUntil([&] { return !a->calls->busy() && !b->calls->busy() && !a->record() && !b->record(); });
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["start_to_incoming_ms"] = ringing / n;
    state.counters["accept_to_connecting_ms"] = connecting / n;
    // Lease writes of the timed steps (the end's writes included: they are small and alike).
    state.counters["lease_write_share_pct"] =
        total ? 100.0 * double(aStore->writeNs + bStore->writeNs) / double(total) : 0;
    f.close();
}

} // namespace

BENCHMARK(placeAndAnswer)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
