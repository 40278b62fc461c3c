// The group-call conference over a scripted room: what it publishes at connect, the views it
// makes of the room's participants, the viewing quality it asks for, the states it reports and
// how it closes.
#include "calls/livekit_conference.h"
#include "fake_room.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using livekit::RoomEvent;
using livekit::TrackSource;
using livekit::VideoQuality;

namespace {

// Keeps, in order of arrival, what the conference hands to its three callbacks, so a test can
// compare whole histories and not just the last value. The callbacks hold a pointer to this rig,
// so it must neither move nor die before the conference; the tests declare it first for that.
struct Rig {
    FakeRooms rooms;
    QList<QList<std::shared_ptr<ConferenceView>>> peerLists;
    QStringList states;
    QStringList log;

    // Runs the coroutine to its end, so the room is ready on return and a failing connect throws
    // right here.
    std::shared_ptr<LiveKitConference> connect(bool video = true)
    {
        return runTask(LiveKitConference::connect(
            rooms.factory(), [this](QList<std::shared_ptr<ConferenceView>> peers) { peerLists << peers; },
            [this](QString state) { states << state; }, QStringLiteral("tok"), QStringLiteral("wss://media.example"),
            video, [this](const QString &line) { log << line; }));
    }
    // The room made last, which is the one scripted through rooms.next beforehand. Call it only
    // after a connect, since last() needs a list that is not empty.
    FakeRoomScript &room() { return *rooms.made.last(); }
};

// One participant with a muted camera and no microphone, one speaking with camera and screen.
std::vector<livekit::RemoteParticipant> twoParticipants()
{
    livekit::RemoteParticipant quiet;
    quiet.identity = QStringLiteral("8");
    quiet.publications = {publication(QStringLiteral("TR_q_cam"), TrackSource::camera, true, true)};
    livekit::RemoteParticipant talker;
    talker.identity = QStringLiteral("9");
    talker.speaking = true;
    // Stands before the usable camera, so code that simply took the first camera would pick this
    // one and fail the test.
    livekit::RemotePublication notAllowed = publication(QStringLiteral("TR_t_cam0"), TrackSource::camera);
    notAllowed.subscriptionAllowed = false;
    livekit::RemotePublication screen = publication(QStringLiteral("TR_t_scr"), TrackSource::screenShare);
    screen.width = 1280;
    screen.height = 720;
    // The tests address these by index: 1 is the usable camera, 3 the screen and 4 the
    // unsubscribed camera that later receives a track. Keep the order.
    talker.publications = {notAllowed, publication(QStringLiteral("TR_t_cam"), TrackSource::camera),
                           publication(QStringLiteral("TR_t_mic"), TrackSource::microphone), screen,
                           publication(QStringLiteral("TR_t_unsub"), TrackSource::camera, false)};
    return {quiet, talker};
}

} // namespace

// Each test builds its own rig, so none depends on another's room or on the order they run in.
class TestConference : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectPublishesAndReportsTheRoom()
    {
        Rig rig;
        // Set before connecting, because the first list of views is delivered during the connect.
        rig.rooms.next->participants = twoParticipants();
        auto conference = rig.connect();
        QCOMPARE(rig.room().url, QStringLiteral("wss://media.example"));
        QCOMPARE(rig.room().token, QStringLiteral("tok"));
        QVERIFY(rig.room().mic && rig.room().camera);
        QVERIFY(!conference->cameraUnavailable());
        QVERIFY(conference->localCameraTrack());
        QCOMPARE(rig.peerLists.size(), 1);
        const auto &views = rig.peerLists[0];
        QCOMPARE(views.size(), 2);
        QCOMPARE(views[0]->identity, QStringLiteral("8"));
        // The camera is subscribed but muted, and a muted video gives the view no track.
        QVERIFY(!views[0]->camera && !views[0]->screen && !views[0]->screenSize);
        QVERIFY(views[0]->muted); // no microphone publication
        QVERIFY(!views[0]->speaking);
        // The views are compared with the room's own tracks by pointer, so a view has to carry the
        // very same object.
        const auto &talker = rig.room().participants[1].publications;
        QCOMPARE(views[1]->camera, talker[1].track); // the first allowed, subscribed, unmuted one
        QCOMPARE(views[1]->screen, talker[3].track);
        // A missing size becomes the invalid QSize(), -1 by -1, and fails the comparison instead
        // of reading an empty optional.
        QCOMPARE(views[1]->screenSize.value_or(QSize()), QSize(1280, 720));
        QVERIFY(views[1]->speaking && !views[1]->muted);

        // An audio call publishes no camera; an event refreshes the list.
        Rig audio;
        auto voice = audio.connect(false);
        QVERIFY(audio.room().mic && !audio.room().camera && !voice->localCameraTrack());
        // Changing the room alone reports nothing; the second list comes from the event.
        audio.room().participants = twoParticipants();
        audio.room().emitEvent(RoomEvent::participants);
        QCOMPARE(audio.peerLists.size(), 2);
        QCOMPARE(audio.peerLists[1].size(), 2);
        QVERIFY(audio.states.isEmpty());
    }

    // A camera that cannot be published costs only the picture: the error is logged,
    // cameraUnavailable() remembers it and the call goes on with its microphone.
    void aFailingCameraStillConnects()
    {
        Rig rig;
        rig.rooms.next->failCamera = true;
        auto conference = rig.connect();
        QVERIFY(conference->cameraUnavailable());
        QVERIFY(rig.room().mic && !rig.room().camera);
        // Comparing the whole log also proves that the failure is told only once.
        QCOMPARE(rig.log, QStringList{QStringLiteral("Camera unavailable: no camera")});
        QVERIFY(!conference->isClosed());
    }

    void aFailedConnectClosesTheRoom()
    {
        Rig rig;
        rig.rooms.next->failConnect = true;
        // The exception leaves through runTask, yet the room stays within reach because rooms.made
        // still holds it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, rig.connect());
        // The room is cleaned up even though it never came up, and exactly once. With the listener
        // gone, a late event has nowhere to go.
        QCOMPARE(rig.room().disconnects, 1);
        QCOMPARE(rig.room().disposals, 1);
        QVERIFY(!rig.room().listener);
        QVERIFY(rig.peerLists.isEmpty());
    }

    void viewingQualityAsksOnceForEveryReceivedVideo()
    {
        Rig rig;
        rig.rooms.next->participants = twoParticipants();
        auto conference = rig.connect();
        QVERIFY(rig.room().qualityRequests.isEmpty()); // high is what the server sends unasked

        // Received videos: muted ones too, but neither refused nor unsubscribed ones.
        conference->setWatchQuality(WatchQuality::Saver);
        using Request = std::pair<QString, VideoQuality>;
        // The order follows the participants and then their publications. Of the five videos
        // TR_t_cam0 is refused and TR_t_unsub has no track, which leaves three.
        QVERIFY(rig.room().qualityRequests == (QList<Request>{{QStringLiteral("TR_q_cam"), VideoQuality::low},
                                                              {QStringLiteral("TR_t_cam"), VideoQuality::low},
                                                              {QStringLiteral("TR_t_scr"), VideoQuality::low}}));
        // The repeated setting and the refresh both meet the same three videos, but each has
        // already been asked for low.
        conference->setWatchQuality(WatchQuality::Saver);
        rig.room().emitEvent(RoomEvent::tracks);
        QCOMPARE(rig.room().qualityRequests.size(), 3); // asking again sends nothing

        // A video subscribed later gets the wanted layer on the next refresh.
        rig.room().participants[1].publications[4].track = std::make_shared<FakeVideoTrack>();
        rig.room().emitEvent(RoomEvent::tracks);
        QCOMPARE(rig.room().qualityRequests.size(), 4);
        QVERIFY(rig.room().qualityRequests[3] == Request(QStringLiteral("TR_t_unsub"), VideoQuality::low));

        // High needed no request at the start, but after low it has to be asked for: four received
        // videos now, so 4 + 4 = 8 requests.
        conference->setWatchQuality(WatchQuality::Auto);
        QCOMPARE(rig.room().qualityRequests.size(), 8);
        for (int i = 4; i < 8; ++i)
            QVERIFY(rig.room().qualityRequests[i].second == VideoQuality::high);
    }

    void roomEventsReportLinkStates()
    {
        Rig rig;
        auto conference = rig.connect();
        rig.room().emitEvent(RoomEvent::reconnecting);
        rig.room().emitEvent(RoomEvent::reconnected);
        // A change of speakers refreshes the views but is no link state, hence four events and
        // only three states.
        rig.room().emitEvent(RoomEvent::speakers);
        rig.room().emitEvent(RoomEvent::disconnected);
        QCOMPARE(rig.states, (QStringList{QStringLiteral("reconnecting"), QStringLiteral("connected"),
                                          QStringLiteral("disconnected")}));
        QCOMPARE(rig.peerLists.size(), 5); // connect and every event

        // From here on a late event, a refresh and a new quality must all stay without effect, so
        // the counts below are those from before the close and the quality is still Auto.
        runTask(conference->close());
        rig.room().emitEvent(RoomEvent::reconnecting); // the listener is gone
        conference->refreshPeers();
        conference->setWatchQuality(WatchQuality::Saver);
        QCOMPARE(rig.states.size(), 3);
        QCOMPARE(rig.peerLists.size(), 5);
        QCOMPARE(conference->watchQuality(), WatchQuality::Auto);
    }

    void closeRunsOnceAndDisposesAfterAFailedDisconnect()
    {
        Rig rig;
        auto conference = rig.connect();
        // Set after the connect, so that only the closing fails.
        rig.room().failDisconnect = true;
        runTask(conference->close());
        // The second close finds the conference closed and must not disconnect or dispose again.
        runTask(conference->close());
        QVERIFY(conference->isClosed());
        QCOMPARE(rig.room().disconnects, 1);
        QCOMPARE(rig.room().disposals, 1);
        // The failed disconnect is logged and does not escape from close(), and the disposal after
        // it still runs.
        QCOMPARE(rig.log, QStringList{QStringLiteral("Conference cleanup: runtime_error")});
    }

    void switchCameraNeedsACameraTrack()
    {
        Rig rig;
        auto voice = rig.connect(false);
        // Without a camera track there is nothing to switch, so the facing keeps its starting
        // value, front.
        runTask(voice->switchCamera());
        QVERIFY(voice->frontCamera() && rig.room().front);

        Rig video;
        auto conference = video.connect(true);
        // Each switch turns the facing over: front to back here, back to front with the next one.
        runTask(conference->switchCamera());
        QVERIFY(!conference->frontCamera() && !video.room().front);
        runTask(conference->switchCamera());
        QVERIFY(video.room().front);
        QVERIFY(runTask(conference->setCamera(false)) == false);
        QVERIFY(!video.room().camera);
        runTask(conference->setMic(false));
        QVERIFY(!video.room().mic);
    }

    void mediaServerAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::newRow("wss") << "wss://media.example/base" << "wss://media.example/base";
        // The scheme is translated to its WebSocket counterpart while host and port stay, as http
        // becomes ws for localhost below.
        QTest::newRow("https read as wss") << "https://media.example:7443" << "wss://media.example:7443";
        QTest::newRow("ws on loopback") << "ws://127.0.0.1:7880" << "ws://127.0.0.1:7880";
        QTest::newRow("http on localhost") << "http://localhost:7880" << "ws://localhost:7880";
        QTest::newRow("ws on ::1") << "ws://[::1]:7880" << "ws://[::1]:7880";
        // Unencrypted schemes pass only for the three loopback hosts above; any other host needs
        // wss or https.
        QTest::newRow("ws elsewhere") << "ws://media.example" << "";
        QTest::newRow("http elsewhere") << "http://192.0.2.2:7880" << "";
        QTest::newRow("other scheme") << "ftp://media.example" << "";
        QTest::newRow("no host") << "wss://" << "";
        QTest::newRow("user info") << "wss://user:pw@media.example" << "";
        QTest::newRow("not a url") << "media.example" << "";
    }
    void mediaServerAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, address);
        // value_or lets a missing result be compared in the same column as a real address.
        QCOMPARE(mediaServerAddress(url).value_or(QString()), address);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestConference)
#include "tst_conference.moc"
