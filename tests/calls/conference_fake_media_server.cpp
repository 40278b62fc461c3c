// A group call against the fake service and the test media server over real sockets and
// webrtcbin on 127.0.0.1: two scripted participants (one speaking with camera and screen, one
// muted) become two views with pictures and the screen's size; our microphone and camera reach
// the server, muting there; a dropped socket rejoins, a refused rejoin ends the call, and a
// refused touch tears down without leaving.
#include "call_fixture.h"
#include "calls/livekit_conference.h"
#include "calls/media_server_room.h"
#include "calls/webrtc_call_media.h"
#include "fake_media_server.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// An upper bound in milliseconds, not a delay: the QTRY macros go on as soon as their condition
// holds, so the large value costs time only when a test fails.
constexpr int kWait = 30000;

// member() gives the same options to the media and to the peer connections, so both sides use
// generated pictures and loopback addresses.
MediaEngineOptions engine()
{
    MediaEngineOptions options;
    options.testSources = true;
    options.videoPattern = QStringLiteral("green");
    options.width = 320;
    options.height = 240;
    options.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    options.playSound = false;
    return options;
}

// A missing track counts as zero frames, so a test can poll this before the track has arrived.
quint64 framesOf(const std::shared_ptr<MediaTrack> &track)
{
    return track ? receivedMedia(*track).count : 0;
}

constexpr int kScreenShareSource = 3; // the wire's SCREEN_SHARE

// The engine's media, noting each screen capture it hands out and whether it was disposed.
class NotedCaptures final : public CallMedia {
public:
    // Forwards to the engine's stream and sets its flag before passing the disposal on, so the
    // flag tells that a disposal was asked for. The inner stream has to be filled in before any
    // other call, as captureScreen() does.
    struct Capture final : MediaStream {
        std::shared_ptr<MediaStream> inner;
        bool disposed = false;
        QString id() const override { return inner->id(); }
        std::vector<std::shared_ptr<MediaTrack>> tracks() const override { return inner->tracks(); }
        void dispose() override
        {
            disposed = true;
            inner->dispose();
        }
    };
    explicit NotedCaptures(std::shared_ptr<CallMedia> engine) : m_engine(std::move(engine)) {}
    QCoro::Task<std::shared_ptr<LocalMedia>> open(bool video) override { co_return co_await m_engine->open(video); }
    // A capture joins the list only after the engine has delivered it; one that throws is not
    // counted.
    QCoro::Task<std::shared_ptr<MediaStream>> captureScreen(int rate, std::optional<QString> source) override
    {
        auto capture = std::make_shared<Capture>();
        capture->inner = co_await m_engine->captureScreen(rate, std::move(source));
        captures << capture;
        co_return capture;
    }
    QCoro::Task<> setSpeaker(bool on) override { co_await m_engine->setSpeaker(on); }

    // These shared pointers keep each capture alive after the call has dropped it, so a test can
    // still read its disposed flag.
    QList<std::shared_ptr<Capture>> captures;

private:
    std::shared_ptr<CallMedia> m_engine;
};

} // namespace

// Qt Test runs init() and cleanup() around each test slot, so every test gets a newly opened
// service and a new media server with the two scripted participants.
class ConferenceFakeMediaServer : public QObject {
    Q_OBJECT

    CallFixture f;
    std::unique_ptr<fake::FakeMediaServer> server;

    // Builds a client with real media and real rooms, and returns once its controller is ready.
    // Both are put in place before makeController(), so the controller is made with them already
    // set. Tests that need to watch the captures pass their own media; otherwise the client gets a
    // plain engine.
    std::shared_ptr<CallClient> member(const QString &user, std::shared_ptr<CallMedia> media = {})
    {
        auto c = f.client(user, false);
        const MediaEngineOptions options = engine();
        if (!media)
            media = std::make_shared<WebRtcCallMedia>(options);
        c->realMedia = media;
        livekit::MediaServerOptions rooms;
        rooms.media = media;
        rooms.connections = gstPeerConnections(options);
        // A raw pointer, because the rooms are stored in the client itself: a shared pointer held
        // there would keep the client alive through its own member.
        rooms.log = [raw = c.get()](const QString &line) { raw->log << line; };
        c->realRooms = livekit::mediaServerRooms(rooms);
        c->makeController(*f.clock);
        runTask(c->calls->ready());
        return c;
    }

    // User 7 starts the group call with video. The media server may still be waiting for our
    // tracks when this returns, so tests poll published() afterwards.
    std::shared_ptr<CallClient> joined()
    {
        auto a = member(QStringLiteral("7"));
        runTask(a->calls->startCall(CallFixture::groupRoom(), true), kWait);
        return a;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.open());
        f.fakeCalls->conferencesEnabled = true;
        fake::FakeCalls *calls = f.fakeCalls;
        // The media server admits a token only if the fake service knows its owner; for an unknown
        // token the lookup returns nothing.
        server = std::make_unique<fake::FakeMediaServer>([calls](const QString &token) -> std::optional<QString> {
            if (const auto owner = calls->mediaTokenOwner(token))
                return owner->second;
            return std::nullopt;
        });
        QVERIFY(server->listen());
        // Read after listen() has succeeded, and handed over before any client starts a call.
        f.fakeCalls->mediaUrl = server->url();
        fake::ScriptedParticipant speaker;
        speaker.identity = QStringLiteral("21");
        speaker.screen = true;
        speaker.screenSize = QSize(640, 360);
        speaker.speaking = true;
        fake::ScriptedParticipant quiet;
        quiet.identity = QStringLiteral("22");
        quiet.micMuted = true;
        server->scripted = {speaker, quiet};
    }
    // The media server goes last, so it is still there while the fixture closes.
    void cleanup()
    {
        f.close();
        server.reset();
    }

    void scriptedParticipantsBecomeViews()
    {
        auto a = joined();
        QCOMPARE(a->phase(), CallPhase::connected);
        QVERIFY(a->calls->state().value().camera);
        // Reads the state anew on each call; a list copied once would never change while the QTRY
        // macros poll.
        const auto peers = [&] { return a->calls->state().value().peers; };
        QTRY_COMPARE_WITH_TIMEOUT(peers().size(), 2, kWait);
        // Identities, speaking, muting and the screen's size are checked without waiting, so they
        // must hold as soon as both peers are listed. The tracks may come later and are polled.
        QCOMPARE(peers()[0]->identity, QStringLiteral("21"));
        QCOMPARE(peers()[1]->identity, QStringLiteral("22"));
        QVERIFY(peers()[0]->speaking && !peers()[0]->muted);
        QVERIFY(!peers()[1]->speaking && peers()[1]->muted);
        QCOMPARE(peers()[0]->screenSize.value_or(QSize()), QSize(640, 360));
        QTRY_VERIFY_WITH_TIMEOUT(peers()[0]->camera && peers()[0]->screen && peers()[1]->camera, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(framesOf(peers()[0]->camera) > 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(framesOf(peers()[0]->screen) > 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(framesOf(peers()[1]->camera) > 0, kWait);

        // Our microphone and camera reach the server; the microphone mutes there.
        QTRY_COMPARE_WITH_TIMEOUT(server->published().size(), 2, kWait);
        // Each track must deliver by itself; the failure message names the one that stayed silent.
        for (const auto &t : server->published())
            QTRY_VERIFY2_WITH_TIMEOUT(server->arrivalsOf(t.sid) > 0, qPrintable(t.video ? t.sid + QStringLiteral(" video") : t.sid),
                                      kWait);
        runTask(a->calls->toggleMic());
        const auto micMuted = [&] {
            // One local copy, so that begin() and end() belong to the same list.
            const auto tracks = server->published();
            return std::any_of(tracks.begin(), tracks.end(), [](const auto &t) { return !t.video && t.muted; });
        };
        QTRY_VERIFY(micMuted());

        // The saver asks the server for the low layer of each received video.
        a->calls->state().value().conference->setWatchQuality(WatchQuality::Saver);
        // Three received videos: camera and screen of 21 and the camera of 22. Sound tracks get no
        // setting.
        QTRY_COMPARE(server->trackSettings.size(), 3);

        runTask(a->calls->end());
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), 1);
        QTRY_VERIFY(server->members().isEmpty());
    }

    // Auto → smooth captures the screen again at 30 frames: the first capture stops at once
    // (not only with the share), the server goes on receiving the new one, also after a rejoin.
    void aRestartedShareCaptureReplacesTheFirst()
    {
        // The same engine that member() would make, wrapped so that its captures can be counted.
        auto captures = std::make_shared<NotedCaptures>(std::make_shared<WebRtcCallMedia>(engine()));
        auto a = member(QStringLiteral("7"), captures);
        runTask(a->calls->startCall(CallFixture::groupRoom(), true), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(server->published().size(), 2, kWait);
        runTask(a->calls->startScreenShare(QStringLiteral("screen:0")), kWait);
        QVERIFY(a->calls->state().value().sharing);
        // Finds the share by its source, since the camera is a video too. Tests call it again each
        // time instead of keeping the sid, because a rejoin publishes the tracks anew.
        const auto screenSid = [&] {
            for (const auto &t : server->published())
                if (t.video && t.source == kScreenShareSource)
                    return t.sid;
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!screenSid().isEmpty(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(server->arrivalsOf(screenSid()) > 0, kWait);
        QCOMPARE(captures->captures.size(), 1);

        a->calls->applyQualities(ShareQuality::Smooth, WatchQuality::Auto);
        // Only the rate is polled. Once it reads 30, the second capture must exist and the first
        // must already be disposed.
        QTRY_COMPARE_WITH_TIMEOUT(a->calls->state().value().conference->shareCaptureRate(), 30, kWait);
        QCOMPARE(captures->captures.size(), 2);
        QVERIFY2(captures->captures[0]->disposed, "the first capture still runs");
        QVERIFY(!captures->captures[1]->disposed);
        const quint64 before = server->arrivalsOf(screenSid());
        // Arrivals must grow past the earlier count by more than ten, so a few stragglers from the
        // first capture are not enough: from 500, the test passes at 511.
        QTRY_VERIFY_WITH_TIMEOUT(server->arrivalsOf(screenSid()) > before + 10, kWait);

        // A rejoin publishes the share again with the pictures of the running capture.
        server->dropSockets();
        QTRY_COMPARE_WITH_TIMEOUT(server->joins, 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(a->phase(), CallPhase::connected, kWait);
        // Microphone, camera and screen are all back.
        QTRY_COMPARE_WITH_TIMEOUT(server->published().size(), 3, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(server->arrivalsOf(screenSid()) > 10, kWait);
        // Still two: the rejoin used the running capture and did not ask for a third.
        QCOMPARE(captures->captures.size(), 2);

        runTask(a->calls->stopScreenShare());
        // Not polled: the capture has to be disposed by the time stopScreenShare() finishes.
        QVERIFY(captures->captures[1]->disposed);
        runTask(a->calls->end());
        QTRY_VERIFY(server->members().isEmpty());
    }

    void aDroppedSocketRejoinsAndARefusedRejoinEnds()
    {
        auto a = joined();
        QCOMPARE(server->joins, 1);
        QTRY_COMPARE_WITH_TIMEOUT(server->published().size(), 2, kWait);
        server->dropSockets();
        QTRY_COMPARE_WITH_TIMEOUT(server->joins, 2, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(a->phase(), CallPhase::connected, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(server->published().size(), 2, kWait); // published again

        // Set before the sockets drop, or the rejoin could get in first.
        server->refuseRejoin = true;
        server->dropSockets();
        QTRY_COMPARE_WITH_TIMEOUT(a->phase(), CallPhase::idle, kWait);
        // Exactly one refusal: the client did not try again before it went idle.
        QCOMPARE(server->refusals, 1);
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), 1);
    }

    void aRefusedTouchEndsWithoutLeaving()
    {
        auto a = joined();
        // The refusal has to be in place before the clock moves, since advancing it is what makes
        // the touch due. The 20 seconds pass at once on the fixture's clock.
        f.fakeCalls->refuseTouch = QStringLiteral("40100");
        f.clock->advance(20s);
        QTRY_COMPARE_WITH_TIMEOUT(a->phase(), CallPhase::idle, kWait);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("conferenceEnded")});
        // An absence cannot be polled for, so a late leave gets 200 ms of real time to show up.
        QTest::qWait(200);
        QVERIFY(f.received(QStringLiteral("conference_leave")).isEmpty());
        QTRY_VERIFY(server->members().isEmpty()); // the room was left on the media server
    }

    // Unlike after a refused touch, the service is still told, once, that we left.
    void theServersLeaveEndsTheCall()
    {
        auto a = joined();
        server->sendLeave();
        QTRY_COMPARE_WITH_TIMEOUT(a->phase(), CallPhase::idle, kWait);
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), 1);
    }
};

// No window is needed, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(ConferenceFakeMediaServer)
#include "conference_fake_media_server.moc"
