// Two signed-in clients of the fake service call each other over real webrtcbin connections
// on 127.0.0.1 with test sources (320×240): A's camera is red, B's blue, their screens green.
// Each decodes the other's colour and sound; sharing a screen makes no new offer.
#include "real_media_call.h"

#include <QTest>

#include <cstdlib>
#include <xcb/xcb.h>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = 20000;

// The colour's channel clearly above the other two.
bool looks(quint32 argb, char colour)
{
    const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
    switch (colour) {
    case 'r':
        return r > 150 && g < 90 && b < 90;
    case 'g':
        return g > 100 && r < 90 && b < 90;
    default:
        return b > 150 && r < 90 && g < 90;
    }
}

// A window of one colour made straight on the X server (no window manager needed).
struct ColouredWindow {
    xcb_connection_t *c = nullptr;
    xcb_window_t id = 0;
    explicit ColouredWindow(quint32 rgb)
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id = xcb_generate_id(c);
        const uint32_t values[] = {rgb};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 40, 40, 320, 240, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, id);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~ColouredWindow()
    {
        if (id)
            xcb_destroy_window(c, id);
        if (c) {
            xcb_flush(c);
            xcb_disconnect(c);
        }
    }
};

int offersFrom(const CallFixture &f, const QString &user)
{
    int n = 0;
    for (const Json &frame : f.received(QStringLiteral("voip_signal"), user))
        n += jsonField(jsonField(jsonField(frame, "signal"), "description"), "type") == Json("offer");
    return n;
}

} // namespace

class CallMediaLoopback : public QObject {
    Q_OBJECT

    CallFixture f;
    QList<std::shared_ptr<CallPeer>> peersOfA;
    QList<std::shared_ptr<CallPeer>> peersOfB;
    bool realScreens = false;

    std::shared_ptr<CallClient> client(const QString &user, const char *pattern, QList<std::shared_ptr<CallPeer>> &made)
    {
        MediaEngineOptions options = loopbackMedia(pattern);
        options.captureRealScreen = realScreens;
        auto c = realMediaClient(f, user, options, &made);
        runTask(c->calls->ready());
        return c;
    }

    // 7 (red) calls 8 (blue) with video; both are connected and each sees the other.
    std::pair<std::shared_ptr<CallClient>, std::shared_ptr<CallClient>> connected()
    {
        auto a = client(QStringLiteral("7"), "red", peersOfA);
        auto b = client(QStringLiteral("8"), "blue", peersOfB);
        runTask(a->calls->startCall(CallFixture::room(8), true));
        [&] {
            QTRY_COMPARE(b->phase(), CallPhase::incoming);
            runTask(b->calls->accept());
            QTRY_COMPARE_WITH_TIMEOUT(a->phase(), CallPhase::connected, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(b->phase(), CallPhase::connected, kWait);
        }();
        return {a, b};
    }

private Q_SLOTS:
    void init() { QVERIFY(f.open()); }
    void cleanup()
    {
        realScreens = false;
        peersOfA.clear();
        peersOfB.clear();
        f.close();
    }

    void twoClientsCallOverLoopback()
    {
        auto [a, b] = connected();
        QVERIFY(a->phase() == CallPhase::connected && b->phase() == CallPhase::connected);

        // Each side sees and hears the other.
        const auto remoteOf = [](CallClient &c) { return c.calls->state().value().remote; };
        QTRY_VERIFY_WITH_TIMEOUT(looks(received(remoteOf(*a), "video").middlePixel, 'b'), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(looks(received(remoteOf(*b), "video").middlePixel, 'r'), kWait);
        QCOMPARE(received(remoteOf(*a), "video").width, 320);
        QTRY_VERIFY_WITH_TIMEOUT(received(remoteOf(*a), "audio").count > 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(received(remoteOf(*b), "audio").count > 0, kWait);

        // Sharing never renegotiates. The callee cannot send on the caller's screen section
        // (webrtcbin routes it wrongly), so its connection has no sender there.
        const int offers = offersFrom(f, QStringLiteral("7"));
        runTask(a->calls->startScreenShare(QStringLiteral("screen:0")));
        QVERIFY(a->calls->state().value().sharing);
        // The caller's screen reaches the callee on its own section (the senders announce
        // their SSRCs, so the bundled stream is not taken for the first section's).
        QTRY_VERIFY_WITH_TIMEOUT(looks(received(b->calls->state().value().remoteScreen, "video").middlePixel, 'g'),
                                 kWait);
        QVERIFY(looks(received(remoteOf(*b), "video").middlePixel, 'r'));
        const auto screenB = runTask(b->realMedia->captureScreen(15, std::nullopt));
        QVERIFY(!runTask(peersOfB[0]->setScreenTrack(trackOf(screenB, "video"))));
        QCOMPARE(offersFrom(f, QStringLiteral("7")), offers);
        runTask(a->calls->stopScreenShare());
        QTRY_VERIFY_WITH_TIMEOUT(!b->calls->state().value().remoteScreen, kWait);
        screenB->dispose();
        runTask(a->calls->end());
        QTRY_COMPARE(b->phase(), CallPhase::idle);
    }

    // Under an X display: a window of a known colour, shared by its id, reaches the viewer in
    // that colour; while the viewer hides it, the sharer sends no screen pictures.
    void aWindowSharedByIdReachesTheViewer()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display");
        ColouredWindow window(0x2020D0);
        QVERIFY(window.id);
        realScreens = true;
        const auto connection = connected();
        const auto &a = connection.first;
        const auto &b = connection.second;
        runTask(a->calls->startScreenShare(QStringLiteral("window:%1").arg(window.id)));
        QTRY_VERIFY_WITH_TIMEOUT(looks(received(b->calls->state().value().remoteScreen, "video").middlePixel, 'b'),
                                 kWait);
        const auto screenFrames = [&] { return received(b->calls->state().value().remoteScreen, "video").count; };
        // What the sharer's screen sender has put on the wire so far.
        const auto sharer = std::dynamic_pointer_cast<WebRtcPeer>(peersOfA.value(0));
        QVERIFY(sharer && sharer->screenSender());
        const auto screenBytes = [&] {
            double bytes = 0;
            for (const StatsReport &r : runTask(sharer->screenSender()->stats()))
                if (const Json &sent = jsonField(r.values, "bytesSent"); sent.is_number())
                    bytes += sent.get<double>();
            return bytes;
        };
        const double shownBytes = screenBytes();
        QTRY_VERIFY_WITH_TIMEOUT(screenBytes() > shownBytes + 1200, kWait); // the count is live

        b->calls->setWatching(false);
        QTest::qWait(1500); // pictures already on the way
        const quint64 paused = screenFrames();
        const double pausedBytes = screenBytes();
        QTest::qWait(2000);
        QVERIFY2(screenFrames() <= paused + 1, "the hidden screen was still received");
        QVERIFY2(screenBytes() - pausedBytes < 1200, "the sharer still sent screen bytes"); // under one packet
        b->calls->setWatching(true);
        QTRY_VERIFY_WITH_TIMEOUT(screenFrames() > paused + 5, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(screenBytes() > pausedBytes + 1200, kWait);
        runTask(a->calls->end());
    }

    void aLostLinkRecoversOverRealMedia()
    {
        auto [a, b] = connected();
        QVERIFY(a->phase() == CallPhase::connected && b->phase() == CallPhase::connected);
        const auto remoteOf = [](CallClient &c) { return c.calls->state().value().remote; };
        QTRY_VERIFY_WITH_TIMEOUT(looks(received(remoteOf(*a), "video").middlePixel, 'b'), kWait);

        // The link goes; both resume the call and restart ICE (by rebuilding) until media flows.
        f.realtime->dropLinks();
        QTRY_COMPARE(a->phase(), CallPhase::reconnecting);
        QTRY_COMPARE(b->phase(), CallPhase::reconnecting);
        QVERIFY(f.waitOnline(*a) && f.waitOnline(*b));
        for (int i = 0; i < 14 && (a->phase() != CallPhase::connected || b->phase() != CallPhase::connected); ++i) {
            f.clock->advance(4s);
            QTest::qWait(1000);
        }
        QCOMPARE(a->phase(), CallPhase::connected);
        QCOMPARE(b->phase(), CallPhase::connected);
        const quint64 before = received(remoteOf(*a), "video").count;
        QTRY_VERIFY_WITH_TIMEOUT(received(remoteOf(*a), "video").count > before + 10, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(looks(received(remoteOf(*b), "video").middlePixel, 'r'), kWait);
        QVERIFY(a->eventCodes().isEmpty() && b->eventCodes().isEmpty());
        runTask(a->calls->end());
        QTRY_COMPARE(b->phase(), CallPhase::idle);
    }

    void reasonsAndStrictSourceIds()
    {
        const struct {
            const char *text;
            const char *reason;
        } cases[] = {{"NOTALLOWEDERROR: blocked", "denied"},   {"Permission denied", "denied"},
                     {"notfounderror", "missing"},              {"No device here", "missing"},
                     {"Could not start the source", "busy"},    {"", "busy"}};
        for (const auto &c : cases)
            QCOMPARE(mediaUnavailableReason(QString::fromLatin1(c.text)), QString::fromLatin1(c.reason));

        WebRtcCallMedia media(loopbackMedia("red"));
        for (const char *id : {"screen:", "window:1x", "window:-1", " screen:0", "screen:0;rm", "tab:3"})
            QVERIFY_THROWS_EXCEPTION(std::exception, runTask(media.captureScreen(15, QString::fromLatin1(id))));
        auto local = runTask(media.open(false));
        QVERIFY(!local->hasVideo());
        runTask(local->switchCamera()); // nothing to switch on sound only
        runTask(local->dispose());
        runTask(local->dispose());
        auto video = runTask(media.open(true));
        QVERIFY(video->hasVideo());
        QCOMPARE(video->stream()->tracks().size(), std::size_t(2));
        runTask(video->dispose());
    }
};

QTEST_GUILESS_MAIN(CallMediaLoopback)
#include "call_media_loopback.moc"
