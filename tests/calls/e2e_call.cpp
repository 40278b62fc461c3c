// A video call end to end on the whole client, offscreen against the in-process fake service:
// linxiao opens the chat with 周一鸣 and presses video call; a second client without a window
// (zhouyiming, real webrtcbin connections on 127.0.0.1 with test sources) rings and answers;
// both are connected and the call screen runs its clock; linxiao hangs up: both are idle, the
// peer heard "hangup", neither journal keeps a lease, and the service saw one "voip_end".
// Pictures in screenshots/calls/.

#include "call_peer.h"
#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "calls/webrtc_call_media.h"
#include "handlers_calls.h"
#include "pages/calls/stream_view.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/road.h"

using namespace velmora;

namespace {

constexpr int kConnectWait = 30000;

ReceivedMedia videoOf(const CallState &state)
{
    if (state.remote)
        for (const auto &track : state.remote->tracks())
            if (track->kind() == QLatin1String("video"))
                return receivedMedia(*track);
    return {};
}

// The test pattern's middle column is green (not the black of a decoder's first pictures).
bool green(quint32 argb)
{
    return (argb >> 8 & 0xFF) > 150 && (argb >> 16 & 0xFF) < 100 && (argb & 0xFF) < 100;
}

// A second signed-in container of the same service: its own memory store, files and link.
struct SecondClient {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    std::unique_ptr<HeadlessCallPeer> peer;
    QStringList said;

    void open(test::SignInFixture &f, const QString &account)
    {
        container->overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        const QUrl url = f.service->baseUrl();
        container->overrideWith(apiClientProvider, [url](Ref &ref) { return newSessionClient(ref, url, Clock::system()); });
        container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        container->overrideWithValue(preferencesProvider,
                                     std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        container->overrideWithValue(realtimeSocketOptionsProvider, options);
        container->overrideWithValue(callMediaOptionsProvider, testCallMedia());
        bindAccountToSession(*container);
        HeadlessCallPeer::Options peerOptions;
        peerOptions.answerAfter = std::chrono::milliseconds(500);
        peerOptions.say = [this](const QString &line) { said << line; };
        peer = std::make_unique<HeadlessCallPeer>(*container, peerOptions);
        const QString proof = test::runTask(container->read(apiClientProvider)->deviceProof());
        if (fake::FakeAuthAccount *a = f.auth().byAccount(f.userIdOf(account))) {
            a->knownDevices.insert(proof);
            a->authenticator = false;
        }
        test::runTask(container->notifier(sessionProvider)->signIn(f.passwordSignIn(account)));
    }
    void close()
    {
        if (auto c = peer ? peer->controller() : nullptr)
            test::runTask(c->dispose());
        peer.reset();
        if (container)
            container->dispose();
        container.reset();
    }
    // What was decoded of the other side's camera.
    ReceivedMedia receivedVideo() const
    {
        auto c = peer ? peer->controller() : nullptr;
        return c ? videoOf(c->state().value()) : ReceivedMedia{};
    }
    CallPhase phase() const
    {
        auto c = peer ? peer->controller() : nullptr;
        return c ? c->state().value().phase : CallPhase::idle;
    }
};

} // namespace

class CallRoad : public QObject, public test::Road {
    Q_OBJECT

    SecondClient b;
    std::int64_t me = 0;

    CallPhase phaseOfA() { return read(callStateProvider).phase; }
    std::optional<QString> leaseOf(MemorySecureStore &store, std::int64_t user)
    {
        return store.value(QStringLiteral("call_recovery_") + accountFolderName(user));
    }

public:
    CallRoad() : test::Road(QStringLiteral("calls"), QStringLiteral("e2e")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        me = idOf(QStringLiteral("linxiao"));
        fake::FakeCalls::of(*f.service).addRoom(fake::kNeighbourRoom, QString::number(me),
                                                f.userIdOf(QStringLiteral("zhouyiming")));
        f.container->overrideWithValue(callMediaOptionsProvider, testCallMedia());
        publishDirectory(me);
        fake::FakeSync::of(*f.service).streaming = true;
        b.open(f, QStringLiteral("zhouyiming"));
        QTRY_VERIFY_WITH_TIMEOUT(b.peer->controller(), 20000);
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(read(callControllerProvider), 20000);
    }

    void aVideoCallConnectsAndEnds()
    {
        QTRY_VERIFY_WITH_TIMEOUT(hasRoom(fake::kNeighbourRoom), 20000);
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(fake::kNeighbourRoom));
        click(QStringLiteral("more"));
        click(QStringLiteral("moreItem-videoCall"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("callScreen")), 15000);

        // The peer rings, answers after half a second, and both connect over webrtcbin.
        QTRY_VERIFY_WITH_TIMEOUT(b.said.join(u'\n').contains(QStringLiteral("incoming")), 15000);
        QVERIFY(b.said.join(u'\n').contains(QStringLiteral("video")));
        QTRY_COMPARE_WITH_TIMEOUT(phaseOfA(), CallPhase::connected, kConnectWait);
        QTRY_COMPARE_WITH_TIMEOUT(b.phase(), CallPhase::connected, kConnectWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("callClock")), 10000);
        const QString first = textOf(QStringLiteral("callClock"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(QStringLiteral("callClock")) != first, 5000);
        QVERIFY(leaseOf(*f.secure, me)); // the running call is in the journal
        // Each side draws or decodes the other's camera, and A its own preview.
        const auto ready = [this](const char *name) {
            QQuickItem *view = find(QString::fromLatin1(name));
            return view && view->property("ready").toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready("remoteVideo"), kConnectWait);
        QTRY_VERIFY_WITH_TIMEOUT(ready("localVideo"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(green(b.receivedVideo().middlePixel), kConnectWait);
        QTRY_VERIFY_WITH_TIMEOUT(green(videoOf(read(callStateProvider)).middlePixel), kConnectWait);
        // The drawn picture is the pattern too (the stream gains its video after its sound).
        const auto drawn = [this](const char *name) {
            auto *view = qobject_cast<StreamView *>(find(QString::fromLatin1(name)));
            const QImage &frame = view ? view->frame() : QImage();
            return !frame.isNull() && green(frame.pixel(frame.width() / 2, frame.height() / 2));
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawn("remoteVideo"), 10000);
        shoot(QStringLiteral("connected"));

        click(QStringLiteral("callButton_%1").arg(7)); // the end button, last of the finals
        QTRY_COMPARE_WITH_TIMEOUT(phaseOfA(), CallPhase::idle, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(b.phase(), CallPhase::idle, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("callScreen")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(b.peer->eventCodes().contains(QStringLiteral("hangup")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!leaseOf(*f.secure, me), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!leaseOf(*b.secure, f.userIdOf(QStringLiteral("zhouyiming")).toLongLong()), 10000);
        QCOMPARE(fake::FakeRealtime::of(*f.service).receivedOfType(QStringLiteral("voip_end")).size(), 1);
        shoot(QStringLiteral("ended"));
    }

    void cleanupTestCase()
    {
        close();
        b.close();
    }
};

QTEST_MAIN(CallRoad)
#include "e2e_call.moc"
