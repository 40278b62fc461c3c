// Screen sharing in calls between two signed-in clients of the fake service: the start and its
// refusals, watch requests and the sharer's encoding, re-capture on a faster preset, the camera
// while either side shares, reconnects and the group share through the conference.
#include "call_fixture.h"
#include "calls/livekit_conference.h"
#include "calls/share_tuner.h"
#include "core/api/call_unavailable.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Runs the task to its end and turns a CallUnavailable into its code. A task that finishes
// normally gives an empty string, so the same helper also proves that nothing was reported; other
// exceptions pass through to the test.
QString unavailableCode(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const CallUnavailable &e) {
        return e.code();
    }
    return {};
}

} // namespace

// Tests set up a call with connectCall(), or a group call of their own, then drive the sharer's
// controller and look at three places: the captures made by its media, the tracks and encodings
// its peer or conference was given, and the signals the service received. The fakes carry no media
// between clients, so a test hands the viewer its screen stream itself.
class TestCallShare : public QObject {
    Q_OBJECT

    CallFixture f;
    std::shared_ptr<CallClient> a; // the caller, 7
    std::shared_ptr<CallClient> b; // the callee, 8

    // A QTRY that fails in here leaves only this helper. The failure is recorded, but the calling
    // test goes on.
    void connectCall()
    {
        a = f.client(QStringLiteral("7"));
        b = f.client(QStringLiteral("8"));
        runTask(a->calls->startCall(CallFixture::room(8), true));
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        runTask(b->calls->accept());
        QTRY_COMPARE(a->phase(), CallPhase::connected);
        QTRY_COMPARE(b->phase(), CallPhase::connected);
    }
    FakePeer &peerOf(CallClient &c) { return *c.peers.made.last(); }
    // The signals 7 or 8 sent with this key, in order.
    // As JSON text: true, "paused", …
    QStringList signalsFrom(const QString &user, const char *key) const
    {
        QStringList out;
        for (const Json &frame : f.received(QStringLiteral("voip_signal"), user))
            if (jsonField(frame, "signal").contains(key))
                out << QString::fromStdString(frame["signal"][key].dump());
        return out;
    }
    // 7 shares; 8's peer hands over the screen stream it received.
    void shareFromA()
    {
        runTask(a->calls->startScreenShare(QStringLiteral("screen:0")));
        QVERIFY(a->calls->state().value().sharing);
        // The announcement has to arrive before the stream is handed over, as 8 then knows that a
        // screen is meant.
        QTRY_COMPARE(signalsFrom(QStringLiteral("7"), "screen"), QStringList{"true"});
        peerOf(*b).setup.onScreen(std::make_shared<FakeStream>());
        QTRY_VERIFY(b->calls->state().value().remoteScreen);
    }

private Q_SLOTS:
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        // The clients go before the fixture closes the service they are connected to.
        // connectCall() makes new ones for the next test.
        a.reset();
        b.reset();
        f.close();
    }

    void aShareStartsOnceAndStopsWithTheCamera()
    {
        connectCall();
        // Keeps the capture waiting until resolve(), so the second start surely falls into the
        // first one.
        a->media->holdCapture = SharedResult<>();
        // A QCoro task runs at once up to its first wait, so this start is already under way
        // before anyone awaits it.
        auto first = a->calls->startScreenShare(QStringLiteral("window:4194305"));
        runTask(a->calls->startScreenShare(QStringLiteral("screen:0"))); // while starting: nothing
        a->media->holdCapture->resolve();
        runTask(std::move(first));
        QCOMPARE(a->media->captures.size(), 1);
        // The Auto preset captures at 15 frames a second; the first source is kept and the second
        // call made no capture.
        QCOMPARE(a->media->captures[0]->rate, 15);
        QCOMPARE(a->calls->shareSource(), std::optional<QString>(QStringLiteral("window:4194305")));
        FakePeer &peer = peerOf(*a);
        QCOMPARE(peer.screenTracks.size(), 1);
        QCOMPARE(peer.encodings.last(), std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Auto)));
        // The camera stops sending while the screen is shared and resumes after the stop.
        QCOMPARE(peer.cameraSending.last(), false);

        runTask(a->calls->stopScreenShare());
        QVERIFY(!a->calls->state().value().sharing);
        // Stopping hands the peer an empty encoding and a null track, and disposes the capture
        // exactly once.
        QCOMPARE(peer.encodings.last(), std::optional<ShareEncoding>());
        QCOMPARE(peer.screenTracks.last(), nullptr);
        QCOMPARE(peer.cameraSending.last(), true);
        QCOMPARE(a->media->captures[0]->disposals, 1);
        QTRY_COMPARE(signalsFrom(QStringLiteral("7"), "screen"), (QStringList{"true", "false"}));
    }

    void failedStartsReportShareFailed()
    {
        connectCall();
        a->media->refuseCapture = true;
        QCOMPARE(unavailableCode(a->calls->startScreenShare(QStringLiteral("screen:0"))), QStringLiteral("shareFailed"));
        a->media->refuseCapture = false;
        // Now the capture succeeds and the peer turns its track down. The stream already exists,
        // so the failed start has to dispose it, or the screen would go on being captured.
        peerOf(*a).acceptScreen = false;
        QCOMPARE(unavailableCode(a->calls->startScreenShare(QStringLiteral("screen:0"))), QStringLiteral("shareFailed"));
        QCOMPARE(a->media->captures.last()->disposals, 1);
        QVERIFY(!a->calls->state().value().sharing);

        // The call ends while the capture runs: the stream goes, nothing is reported.
        peerOf(*a).acceptScreen = true;
        a->media->holdCapture = SharedResult<>();
        auto starting = a->calls->startScreenShare(QStringLiteral("screen:0"));
        // The call ends while the start still waits for its capture. When the capture arrives
        // there is no call to share in, so it is disposed and the start finishes without an
        // exception.
        runTask(a->calls->end());
        a->media->holdCapture->resolve();
        QCOMPARE(unavailableCode(std::move(starting)), QString());
        QCOMPARE(a->media->captures.last()->disposals, 1);
        QVERIFY(!a->calls->state().value().sharing);
    }

    void theViewerPausesAndTheSharerFollows()
    {
        connectCall();
        shareFromA();
        // The viewer's watch quality is auto: nothing was sent at the start.
        QCOMPARE(signalsFrom(QStringLiteral("8"), "watch"), QStringList{});
        QCOMPARE(peerOf(*b).cameraSending.last(), false); // the other side shares

        b->calls->setWatching(false);
        QTRY_COMPARE(signalsFrom(QStringLiteral("8"), "watch"), QStringList{"\"paused\""});
        // A paused viewer changes the sharer's encoding, not its track: the Auto preset is taken
        // with its second argument false. Watching again therefore needs no new capture or track.
        QTRY_COMPARE(peerOf(*a).encodings.last(),
                     std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Auto, false)));
        QCOMPARE(peerOf(*a).screenTracks.size(), 1); // the track stays

        b->calls->applyQualities(ShareQuality::Auto, WatchQuality::Saver);
        b->calls->setWatching(true);
        // The new quality and the return to watching make one signal together, "saver", so the
        // list grows from one entry to two.
        QTRY_COMPARE(signalsFrom(QStringLiteral("8"), "watch"), (QStringList{"\"paused\"", "\"saver\""}));
        // 7 still shares at Auto; the viewer's request for Saver is what lowers the encoding.
        QTRY_COMPARE(peerOf(*a).encodings.last(), std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Saver)));

        // While 7 shares, 8 cannot.
        QCOMPARE(unavailableCode(b->calls->startScreenShare(QStringLiteral("screen:0"))), QStringLiteral("shareBusy"));

        runTask(a->calls->stopScreenShare());
        QTRY_VERIFY(!b->calls->state().value().remoteScreen);
        QTRY_COMPARE(peerOf(*b).cameraSending.last(), true);
    }

    void aSaverViewerAsksAtTheStart()
    {
        connectCall();
        // Chosen before any share exists, so the request has to wait for the share and go out when
        // it begins. An Auto viewer sends none, as the previous test shows.
        b->calls->applyQualities(ShareQuality::Auto, WatchQuality::Saver);
        shareFromA();
        QTRY_COMPARE(signalsFrom(QStringLiteral("8"), "watch"), QStringList{"\"saver\""});
    }

    void aFasterPresetCapturesAgainOnlyUpwards()
    {
        connectCall();
        runTask(a->calls->startScreenShare(QStringLiteral("screen:0")));
        // Smooth wants 30 frames and the running capture gives 15, which an encoding cannot make
        // up for. So a second capture is made, its track replaces the first on the peer and the
        // first capture is disposed.
        a->calls->applyQualities(ShareQuality::Smooth, WatchQuality::Auto);
        QTRY_COMPARE(a->calls->shareCaptureRate(), 30);
        QCOMPARE(a->media->captures.size(), 2);
        QCOMPARE(a->media->captures[1]->rate, 30);
        QCOMPARE(a->media->captures[0]->disposals, 1);
        QCOMPARE(peerOf(*a).screenTracks.last(), a->media->captures[1]->track);
        QCOMPARE(peerOf(*a).encodings.last(), std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Smooth)));

        a->calls->applyQualities(ShareQuality::Auto, WatchQuality::Auto);
        // Going down needs no new capture, because the encoding alone can send less than the
        // capture delivers.
        QTRY_COMPARE(peerOf(*a).encodings.last(), std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Auto)));
        QCOMPARE(a->media->captures.size(), 2); // keeps the 30-frame capture
        QCOMPARE(a->calls->shareCaptureRate(), 30);
    }

    void aReconnectAnnouncesAndAsksAgain()
    {
        connectCall();
        shareFromA();
        b->calls->setWatching(false);
        QTRY_COMPARE(signalsFrom(QStringLiteral("8"), "watch").size(), 1);
        // A peer that reports "connected" again stands for a reconnect. Each side then repeats its
        // last word, 7 that it shares and 8 what it watches, so both counts go from 1 to 2.
        peerOf(*a).setup.onState(QStringLiteral("connected"));
        peerOf(*b).setup.onState(QStringLiteral("connected"));
        QTRY_COMPARE(signalsFrom(QStringLiteral("7"), "screen").size(), 2);
        QTRY_COMPARE(signalsFrom(QStringLiteral("8"), "watch").size(), 2);
    }

    void aGroupShareGoesThroughTheConference()
    {
        // Has to be on before the group call starts, as the test needs that call to get a
        // conference.
        f.fakeCalls->conferencesEnabled = true;
        a = f.client(QStringLiteral("7"));
        runTask(a->calls->startCall(CallFixture::groupRoom(), true));
        QTRY_VERIFY(a->calls->state().value().conference);
        // Held here so the conference can still be asked after the share has stopped.
        const std::shared_ptr<LiveKitConference> conference = a->calls->state().value().conference;
        runTask(a->calls->startScreenShare(QStringLiteral("screen:0")));
        QVERIFY(a->calls->state().value().sharing);
        QVERIFY(conference->isSharing());
        QVERIFY(conference->shareTuner());
        QCOMPARE(conference->shareTuner()->target(), std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Auto)));

        a->calls->applyQualities(ShareQuality::Smooth, WatchQuality::Auto);
        QTRY_COMPARE(conference->shareCaptureRate(), 30);
        // The faster preset restarts the room's capture once. Going back to Auto changes only the
        // tuner's target, so the count is still 1 below.
        QCOMPARE(a->rooms.made.last()->restarts, 1);
        a->calls->applyQualities(ShareQuality::Auto, WatchQuality::Auto);
        QTRY_COMPARE(conference->shareTuner()->target(), std::optional<ShareEncoding>(ShareEncoding::of(ShareQuality::Auto)));
        QCOMPARE(a->rooms.made.last()->restarts, 1);

        runTask(a->calls->stopScreenShare());
        QVERIFY(!a->calls->state().value().sharing);
        QVERIFY(!conference->isSharing());
        QCOMPARE(a->rooms.made.last()->screenShareDisabled, 1);
    }
};

QTEST_GUILESS_MAIN(TestCallShare)
#include "tst_call_share.moc"
