/*
 * Checks the state behind the launch page, and the page itself once, against a fake service. Each
 * test gets its own service, token and provider container, and the page state loads the session
 * through that container, so a failing or working bootstrap answer decides whether it reports a
 * failure, a spinner or a session. Network work runs on the real event loop and is waited for,
 * while the spinner delay follows a fake clock that moves only when a test advances it. The
 * container has to be disposed before the service it talks to.
 */
#include "../data/repository_fixture.h"
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "handlers_repository.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/overlays.h"
#include "l10n/app_locale.h"
#include "pages/launch/launch_page_state.h"
#include "pages/pages_qml.h"
#include "state/session.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;

namespace {
const QString kBootstrap = QStringLiteral("user@qel_voip_user_bootstrap");
}

class TestLaunchPage : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Held here as well as in the container so that the sign-out test can look into the store
    // afterwards.
    std::shared_ptr<MemorySecureStore> secure;
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    // Unlike the members rebuilt in init(), this store and the clock live as long as the test
    // object, so tests may rely only on time that passes after they create their page.
    MemorySecureStore apiStore;
    std::unique_ptr<ProviderContainer> container;
    FakeClock clock;

    // Counts over the whole log, including the first load, so callers compare it with an earlier
    // count instead of a fixed number.
    int bootstraps() const
    {
        int n = 0;
        for (const FakeRequest &r : service->log())
            n += r.operation == kBootstrap;
        return n;
    }
    void failBootstrap()
    {
        // Replaces the working handler until the repository handlers are registered again. The
        // second string is the text the page is expected to show.
        service->on(kBootstrap, [](const FakeRequest &) -> Json {
            throw FakeError(QStringLiteral("SERVICE_DOWN"), QStringLiteral("服务维护中"));
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt wants the graphics API chosen before the first window exists; the software renderer
        // needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerL10nQml();
        registerPagesQml();
    }

    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        fake::registerRepositoryHandlers(*service);
        sessions = std::make_shared<test::TokenSessions::Shared>();
        // The token is there before anything reads the session, so the load finds user 7 already
        // signed in.
        sessions->token = service->accounts().signIn(QStringLiteral("7"));
        service->accounts().user(QStringLiteral("7"))->name = QStringLiteral("林晓");
        secure = std::make_shared<MemorySecureStore>();
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        // Runs when the client is first read, by which time the service has its address. The
        // client is disposed together with its provider.
        container->overrideWith(apiClientProvider, [this](Ref &ref) {
            auto client = std::make_shared<ApiClient>(apiStore, service->baseUrl(), nullptr,
                                                      test::TokenSessions::factory(sessions));
            ref.onDispose([client] { client->dispose(); });
            return client;
        });
    }
    void cleanup()
    {
        // Disposing the container ends the client while the service is still there to talk to.
        container->dispose();
        container.reset();
        service.reset();
    }

    void fastLoadNeverShowsTheSpinner()
    {
        LaunchPageState page(*container, clock);
        // Starts with the value at construction and adds one at each change, so even a brief flash
        // of the spinner is caught.
        QList<bool> spinner{page.showsSpinner()};
        connect(&page, &LaunchPageState::changed, &page, [&] { spinner.append(page.showsSpinner()); });
        QTRY_VERIFY(container->read(sessionProvider).hasValue());
        QVERIFY(!spinner.contains(true));
        QVERIFY(!page.failed());
        // Only a load still running at 600 ms shows it.
        clock.advance(std::chrono::milliseconds(599));
        QVERIFY(!page.showsSpinner());
        // 599 + 1 makes exactly 600 ms, so the limit itself already counts.
        clock.advance(std::chrono::milliseconds(1));
        QVERIFY(page.showsSpinner());
    }

    void failedLoadShowsWhyAtOnce()
    {
        failBootstrap();
        LaunchPageState page(*container, clock);
        // The clock has not moved here, which proves the error does not wait for the spinner's
        // delay.
        QTRY_VERIFY(page.failed());
        QVERIFY(!page.showsSpinner());
        QCOMPARE(page.errorText(), QStringLiteral("服务维护中"));
        clock.advance(std::chrono::milliseconds(600));
        QVERIFY(!page.showsSpinner()); // the error view stays without a spinner
    }

    void retryRunsOnceAtATime()
    {
        failBootstrap();
        LaunchPageState page(*container, clock);
        QTRY_VERIFY(page.failed());
        // The first load has already asked at least once, so the retries are measured from here.
        const int before = bootstraps();
        page.retry();
        QVERIFY(page.busy());
        QVERIFY(!page.failed()); // the error gives way to the spinner meanwhile
        QVERIFY(page.showsSpinner());
        // Comes while the first retry is still busy and must be dropped; otherwise the count would
        // end at before + 2.
        page.retry();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(bootstraps(), before + 1);
        QVERIFY(page.failed());

        // Once the service answers, a retry finds the session.
        fake::registerRepositoryHandlers(*service);
        page.retry();
        QTRY_VERIFY(!page.busy());
        QVERIFY(!page.failed());
        // Keep this copy: the pointer taken from it is used in the checks below. A null pointer
        // means no value, an empty state means signed out.
        const AsyncValue<SessionState> value = container->read(sessionProvider);
        const SessionState *session = value.valueOrNull();
        QVERIFY(session && *session);
        QCOMPARE((*session)->user.name, QStringLiteral("林晓"));
    }

    void pageShowsTheFailure()
    {
        failBootstrap();
        // The QML page is handed no container, so the current one must be set before the component
        // is created.
        ProviderContainer::setCurrent(container.get());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Window\nimport Velmora.Pages.Launch\n"
            "Window { width: 720; height: 560; visible: true; LaunchPage { anchors.fill: parent } }",
            QUrl());
        // Null when creation fails or the root is not a window; the component's error string then
        // tells why.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(test::findItem(window.get(), QStringLiteral("launchFailure"))->isVisible());
        QVERIFY(!test::findItem(window.get(), QStringLiteral("launchSpinnerBox"))->isVisible());
        QCOMPARE(test::findItem(window.get(), QStringLiteral("launchError"))->property("text").toString(),
                 QStringLiteral("服务维护中"));
        test::saveScreenshot(window->grabWindow(), QStringLiteral("launch"), QStringLiteral("failed"));
        // The window goes while its engine and the current container still exist.
        window.reset();
        ProviderContainer::setCurrent(nullptr);
    }

    void signOutWhileFailed()
    {
        failBootstrap();
        LaunchPageState page(*container, clock);
        QTRY_VERIFY(page.failed());
        page.signOut();
        QTRY_VERIFY(!page.busy());
        const AsyncValue<SessionState> value = container->read(sessionProvider);
        const SessionState *session = value.valueOrNull();
        // Signed out is a loaded value holding no session, which differs from a load that failed
        // and has no value.
        QVERIFY(session && !*session);
        QVERIFY(!secure->contains(QStringLiteral("session_user")));
        QCOMPARE(sessions->token, std::nullopt);
    }
};

QTEST_MAIN(TestLaunchPage)
#include "tst_launch_page.moc"
