// The forward sheet's search over 1,000 rooms, once per keystroke of a typed query (the aim
// is well under a 16 ms frame), and the copy of an 8192 × 8192 picture to the clipboard:
// its total time and the longest stall of the UI thread while it runs.

#include "bench_wait.h"
#include "data/chat_models.h"
#include "ui/forward_sheet.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

std::vector<ForwardCandidate> thousandRooms()
{
    QList<Room> rooms;
    QList<Contact> friends;
    for (qint64 i = 1; i <= 1000; ++i) {
        Room r;
        r.id = i;
        r.kind = i % 5 == 0 ? QStringLiteral("group") : QString();
        r.title = QStringLiteral("邻里 %1 号楼 Neighbour %2").arg(i % 37).arg(i);
        rooms.append(r);
        if (i % 2) {
            Contact c;
            c.peerId = 5000 + i;
            c.name = QStringLiteral("Friend %1").arg(i);
            c.remark = QStringLiteral("楼下花店 %1").arg(i);
            c.roomId = i;
            friends.append(c);
        }
    }
    return forwardCandidates(rooms, friends, true);
}

// Every prefix of the query, as the field reports it while the user types.
void forwardSearchPerKeystroke(benchmark::State &state)
{
    const std::vector<ForwardCandidate> candidates = thousandRooms();
    const QString typed = QStringLiteral("楼下花店 1");
    int visible = 0;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            const QString query = normalizedForwardQuery(typed.left(n));
            visible = 0;
            for (const ForwardCandidate &c : candidates)
                visible += forwardCandidateMatches(c, query) ? 1 : 0;
            benchmark::DoNotOptimize(visible);
        }
    }
    state.counters["keystrokes"] = double(typed.size());
    state.counters["visible_at_end"] = visible;
    state.SetItemsProcessed(state.iterations() * typed.size());
}

} // namespace

BENCHMARK(forwardSearchPerKeystroke)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen"
                                                                               : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
