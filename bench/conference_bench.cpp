// Group calls: (a) from startCall in a group room to connected with the first remote picture,
// against the fake service and the test media server over real sockets and webrtcbin on
// 127.0.0.1; (b) the conference's participant refresh on every room event with nine remote
// participants whose speaking flags change every 200 ms (a scripted room, no network).
#include "bench_wait.h"
#include "calls/call_fixture.h"
#include "calls/fake_room.h"
#include "calls/livekit_conference.h"
#include "calls/media_server_room.h"
#include "calls/webrtc_call_media.h"
#include "fake_media_server.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::bench::spinUntil;
using velmora::bench::wait;

namespace {

// The fixture, the media server and the client are set up once, and each iteration makes and ends
// one call on them. The iteration's time runs to the first remote picture, while the counter stops
// at the moment startCall completes.
void joinToFirstPicture(benchmark::State &state)
{
    test::CallFixture f;
    if (!f.open()) {
        state.SkipWithError("fake service cannot listen");
        return;
    }
    f.fakeCalls->conferencesEnabled = true;
    fake::FakeCalls *calls = f.fakeCalls;
    // Turns a media token into its owner's second value; a token without an owner gives nullopt.
    // The raw pointer stays valid because the fixture is declared before the server and so
    // outlives it.
    fake::FakeMediaServer server([calls](const QString &token) -> std::optional<QString> {
        if (const auto owner = calls->mediaTokenOwner(token))
            return owner->second;
        return std::nullopt;
    });
    if (!server.listen()) {
        state.SkipWithError("media server cannot listen");
        return;
    }
    // Taken only after listen() has succeeded, so calls are given the address of a listening
    // server.
    f.fakeCalls->mediaUrl = server.url();
    fake::ScriptedParticipant other;
    other.identity = QStringLiteral("21");
    server.scripted = {other};

    MediaEngineOptions engine;
    engine.testSources = true;
    engine.width = 320;
    engine.height = 240;
    engine.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    engine.playSound = false;
    auto a = f.client(QStringLiteral("7"), false);
    // One media object serves both the client and its rooms, and the peer connections get the same
    // engine options. All of it is assigned before makeController, which builds the controller
    // that will use it.
    auto media = std::make_shared<WebRtcCallMedia>(engine);
    a->realMedia = media;
    livekit::MediaServerOptions rooms;
    rooms.media = media;
    rooms.connections = gstPeerConnections(engine);
    a->realRooms = livekit::mediaServerRooms(rooms);
    a->makeController(*f.clock);
    wait(a->calls->ready());

    double connected = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        wait(a->calls->startCall(test::CallFixture::groupRoom(), true));
        // Sums the calls for the mean below: five calls taking 1,500 ms together report 300.
        connected += double(timer.nsecsElapsed()) / 1e6;
        spinUntil([&] {
            // The order of the tests matters: the list must have an entry before peers[0] is read,
            // and the camera must exist before it is dereferenced.
            const auto &peers = a->calls->state().value().peers;
            return !peers.isEmpty() && peers[0]->camera && receivedMedia(*peers[0]->camera).count > 0;
        });
        // Hanging up is not timed. The wait for an idle client and a server without members lets
        // the next call start from an empty room.
        state.PauseTiming();
        wait(a->calls->end());
        spinUntil([&] { return !a->calls->busy() && server.members().isEmpty(); });
        state.ResumeTiming();
    }
    state.counters["start_to_connected_ms"] = connected / double(state.iterations());
    f.close();
}

void refreshNineParticipants(benchmark::State &state)
{
    // The participants are put into rooms.next before connecting; the room that was made is picked
    // up afterwards from rooms.made.
    test::FakeRooms rooms;
    for (int i = 0; i < 9; ++i) {
        livekit::RemoteParticipant p;
        p.sid = QStringLiteral("PA_%1").arg(i);
        p.identity = QString::number(100 + i);
        p.publications = {test::publication(p.sid + QStringLiteral("_cam"), livekit::TrackSource::camera),
                          test::publication(p.sid + QStringLiteral("_mic"), livekit::TrackSource::microphone),
                          test::publication(p.sid + QStringLiteral("_scr"), livekit::TrackSource::screenShare, i == 0)};
        rooms.next->participants.push_back(p);
    }
    // Each callback adds the length of its list, so a refresh showing all nine adds 9. The
    // callback holds a reference to this local, which must outlive the conference.
    qsizetype views = 0;
    auto conference = wait(LiveKitConference::connect(
        rooms.factory(), [&views](QList<std::shared_ptr<ConferenceView>> peers) { views += peers.size(); },
        [](QString) {}, QStringLiteral("t"), QStringLiteral("ws://127.0.0.1:1"), true));
    test::FakeRoomScript &room = *rooms.made.last();
    int tick = 0;
    for (auto _ : state) {
        // One speaker update (every 200 ms in a call) and the refresh it causes.
        for (std::size_t i = 0; i < room.participants.size(); ++i)
            room.participants[i].speaking = int(i) == tick % 9;
        ++tick;
        room.emitEvent(livekit::RoomEvent::speakers);
    }
    state.counters["views"] = double(views);
    // Closed and awaited while the counter and the rooms used by its callbacks still exist.
    wait(conference->close());
}

} // namespace

// Wall time is the measure, because much of a call is spent on other threads and in waiting for
// sockets, which this thread's CPU time would miss.
BENCHMARK(joinToFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(refreshNineParticipants)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Sockets, timers and the waiting helpers need an application object, but no windows, so the
    // core one is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
