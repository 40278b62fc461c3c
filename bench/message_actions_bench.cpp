// The forward sheet's search over 1,000 rooms, once per keystroke of a typed query (the aim
// is well under a 16 ms frame), and the copy of an 8192 × 8192 picture to the clipboard:
// its total time and the longest stall of the UI thread while it runs.

#include "bench_wait.h"
#include "data/chat_models.h"
#include "platform/clipboard_image.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "ui/forward_sheet.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Measures two message actions that must not hold up the UI thread. The search benchmark builds
// its candidates once from the generated rooms and friends, then filters all of them again for
// each prefix of the query. The copy benchmark encodes a large picture beforehand and sends it
// through copyImageBytes to an in-process runner handler, while a 1 ms timer watches for gaps in
// the event loop.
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
        // Odd ids get a friend tied to the room by roomId, so 500 of the 1,000 rooms have one.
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
    // Six characters, so six searches per iteration. The first one also occurs in every room
    // title; from the second on, the prefix is found only in the friends' remarks.
    const QString typed = QStringLiteral("楼下花店 1");
    int visible = 0;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            // Normalising is timed too, since it is needed for each keystroke.
            const QString query = normalizedForwardQuery(typed.left(n));
            // Reset for each prefix, so the counter reported at the end belongs to the full query.
            visible = 0;
            for (const ForwardCandidate &c : candidates)
                visible += forwardCandidateMatches(c, query) ? 1 : 0;
            benchmark::DoNotOptimize(visible);
        }
    }
    state.counters["keystrokes"] = double(typed.size());
    state.counters["visible_at_end"] = visible;
    // Counts keystrokes as items: an iteration's time covers all six, so one keystroke costs a
    // sixth of it.
    state.SetItemsProcessed(state.iterations() * typed.size());
}

// The runner's end answers at once, so the time is the client's: header, decode, two encodings.
QCoro::Task<QVariant> acceptClipboard(MethodCall call)
{
    // Any other method fails as unimplemented, so a call under the wrong name cannot pass for a
    // copy.
    if (call.method != QLatin1StringView("setClipboardImage"))
        throw MissingPluginException(WindowChannel::channelName(), call.method);
    co_return QVariant(true);
}

void copyPicture8192(benchmark::State &state)
{
    // Raised before anything is decoded: the picture takes 8192 × 8192 × 4 bytes, which is 256 MiB
    // of pixels.
    raiseImageAllocationLimit();
    QImage image(8192, 8192, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // The bytes wrap at 256 and alpha stays between 128 and 255. At x = 300, y = 5 the
            // pixel is 44, 5, 41 with alpha 172.
            line[4 * x] = uchar(x);
            line[4 * x + 1] = uchar(y);
            line[4 * x + 2] = uchar(x ^ y);
            line[4 * x + 3] = uchar(128 + (x & 127));
        }
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 9);
    }
    // Frees the source pixels before timing, leaving only the encoded PNG.
    image = QImage();
    ChannelMessenger messenger;
    MethodChannel runner(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
    // The handler must be in place before the first copy, which calls it through the same
    // messenger.
    runner.setMethodCallHandler(acceptClipboard);
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        probe.start(1);
        const bool copied = bench::wait(copyImageBytes(png, &messenger));
        probe.stop();
        // Includes the time since the last tick, in case the final stretch of the copy blocked the
        // event loop.
        stall = std::max(stall, clock.elapsed() - last);
        longest = std::max(longest, double(stall));
        if (!copied)
            state.SkipWithError("the picture was not copied");
    }
    state.counters["png_mib"] = double(png.size()) / (1024.0 * 1024.0);
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

BENCHMARK(forwardSearchPerKeystroke)->Unit(benchmark::kMicrosecond);
// Two iterations are enough for a copy this large; the reported stall is the worse of the two.
BENCHMARK(copyPicture8192)->Unit(benchmark::kMillisecond)->Iterations(2);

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
