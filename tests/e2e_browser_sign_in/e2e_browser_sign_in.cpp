// The road of a quick sign-in from the service's web page: the page starts a sign-in request
// (the fake's test control stands in for it), asks the loopback endpoint whether a signed-in
// desktop app is there and hands the request over; the app shows its approval dialog, which
// asks for the code the page shows. The service is the fake over TLS with a throwaway
// authority that only this test trusts.
#include "browser_login_handler.h"
#include "core/json/json.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "fake_qr_login.h"
#include "fake_tls.h"
#include "platform/browser_login.h"
#include "platform/local_browser_login.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "velmora_app.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// One request of the browser's page to the endpoint, over its own connection; the answer's
// status line and body.
std::pair<QByteArray, QByteArray> post(quint16 port, const QByteArray &origin, const QByteArray &path,
                                       const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                         "\r\nOrigin: " + origin +
                         "\r\nX-Mirel-Browser-Login: 1\r\nContent-Type: application/json; charset=utf-8"
                         "\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    bool sent = false;
    while (timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(request);
            sent = true;
        }
        answer += socket.readAll();
        if (sent && socket.state() == QAbstractSocket::UnconnectedState)
            break;
    }
    answer += socket.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return {answer.left(answer.indexOf("\r\n")), end < 0 ? QByteArray() : answer.mid(end + 4)};
}

} // namespace

class E2eBrowserSignIn : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    ChannelMessenger messenger;
    runner::BrowserLoginHandler handler; // the runner's own peer check
    std::unique_ptr<MethodChannel> runnerEnd;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    bool shown(const QString &name) const { return test::findShownItem(window.get(), name) != nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        // Only this process trusts the test authority.
        QSslConfiguration::setDefaultConfiguration(fake::testTls().client());
        test::registerAppQml();
        f.tls = true;
        QVERIFY(f.start());
        QCOMPARE(f.service->baseUrl().scheme(), QStringLiteral("https"));
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        f.container->overrideWithValue(localBrowserLoginPortProvider, quint16(0));
        f.signInTrusted(QStringLiteral("linxiao"));

        ChannelMessenger::setMain(&messenger);
        runnerEnd = std::make_unique<MethodChannel>(BrowserLogin::channelName(), &messenger, ChannelSide::Runner);
        runnerEnd->setMethodCallHandler([this](MethodCall call) { return handler.handle(std::move(call)); });
        QVERIFY(test::openAppWindow(engine, window, true));
        QTRY_VERIFY(shown(QStringLiteral("homeShell")));
    }

    void browserAsksForAnApproval()
    {
        QQuickItem *root = test::findItem(window.get(), QStringLiteral("velmoraApp"));
        auto *app = root ? root->findChild<VelmoraAppState *>() : nullptr;
        QVERIFY(app && app->localBrowserLogin());
        LocalBrowserLogin &endpoint = *app->localBrowserLogin();
        QVERIFY(endpoint.isListening());
        const QByteArray origin = endpoint.origin().toUtf8();
        QCOMPARE(origin, QByteArray("https://127.0.0.1:") + QByteArray::number(f.service->port()));

        // The page starts a request with the service, as the fake's test control does for it.
        QNetworkAccessManager network;
        QNetworkRequest start(QUrl(f.service->baseUrl().toString() + QStringLiteral("/_fake/qr/start")));
        std::unique_ptr<QNetworkReply> started(network.get(start));
        QTRY_VERIFY_WITH_TIMEOUT(started->isFinished(), 20000);
        QCOMPARE(started->error(), QNetworkReply::NoError);
        const Json request = parseJson(started->readAll());
        const QByteArray id = QByteArray::fromStdString(request.at("id").get<std::string>());
        const QByteArray secret = QByteArray::fromStdString(request.at("secret").get<std::string>());
        const QString code = QString::fromStdString(request.at("code").get<std::string>());

        const auto [availableStatus, available] = post(endpoint.port(), origin, "/v2/availability", "{}");
        QCOMPARE(availableStatus, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(available, QByteArray(R"({"protocol":2,"ok":true})"));
        QVERIFY(!shown(QStringLiteral("desktopLoginDialog")));

        const auto [status, answer] = post(endpoint.port(), origin, "/v2/browser-login",
                                           R"({"id":")" + id + R"(","secret":")" + secret + R"("})");
        QCOMPARE(status, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(answer, QByteArray(R"({"protocol":2,"ok":true})"));
        // Handed over, not approved: the dialog asks for the page's code.
        QTRY_VERIFY(shown(QStringLiteral("desktopLoginDialog")));
        QVERIFY(shown(QStringLiteral("desktopLoginCode")));
        QCOMPARE(fake::fakeQrLogin(*f.service).requests.at(QString::fromLatin1(id)).state, QStringLiteral("scanned"));
        QVERIFY(!code.isEmpty());
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("browser-sign-in"), QStringLiteral("approval"));

        // Another web origin is refused.
        const QByteArray refused = post(endpoint.port(), "https://127.0.0.1:1", "/v2/browser-login", "{}").second;
        QCOMPARE(refused, QByteArray(R"({"protocol":2,"error":"ORIGIN_DENIED"})"));
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
        runnerEnd.reset();
        ChannelMessenger::setMain(nullptr);
        ProviderContainer::setCurrent(nullptr);
    }
};

QTEST_MAIN(E2eBrowserSignIn)
#include "e2e_browser_sign_in.moc"
