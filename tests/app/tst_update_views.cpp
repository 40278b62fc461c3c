// The update page, the About page and the update banner as drawn: which face each stage
// shows, with a screenshot of each to look at.
#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/time/clock.h"
#include "l10n/app_locale.h"
#include "state/updates/update_state.h"
#include "support/app_window.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// An updater the test steers through one field: check answers with whatever offered holds, and
// nullopt means there is nothing newer. A download always ends in failure, which gives the page
// its last face.
class ShownUpdater final : public PlatformUpdater {
public:
    explicit ShownUpdater(Clock &clock) : m_clock(clock) {}
    std::optional<ClientRelease> offered;
    bool supported() const override { return true; }
    QCoro::Task<std::optional<ClientRelease>> check() override
    {
        // A copy: GCC 12 moves from a member named in co_return.
        std::optional<ClientRelease> answer = offered;
        co_return answer;
    }
    // Reports 21 of 50 million bytes, 42 percent, and then sleeps on the fake clock. The progress
    // face stays up until the test advances that clock by a second; then the download ends as
    // Failed with the reason "verify".
    QCoro::Task<UpdateProgress> download(ClientRelease, ProgressCallback onProgress) override
    {
        onProgress(UpdateProgress{UpdatePhase::Downloading, 21'000'000, 50'000'000, std::nullopt});
        co_await m_clock.sleepFor(std::chrono::seconds(1));
        co_return UpdateProgress{UpdatePhase::Failed, 0, 0, QStringLiteral("verify")};
    }
    QCoro::Task<UpdateProgress> status() override { co_return UpdateProgress{}; }
    QCoro::Task<> cancel() override { co_return; }
    QCoro::Task<UpdateProgress> install() override { co_return UpdateProgress{}; }
    QCoro::Task<> openInstallPermission() override { co_return; }

private:
    Clock &m_clock;
};

} // namespace

class TestUpdateViews : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared ahead of the updater, which is built with a reference to it and must not outlive
    // it.
    FakeClock clock;
    std::shared_ptr<ShownUpdater> updater = std::make_shared<ShownUpdater>(clock);
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Owned by hand: setParentItem places the page in the window's scene without making the window
    // its owner, so open and cleanupTestCase delete it.
    QQuickItem *root = nullptr;

    // Shows one page at a time by deleting the last one before the next is built. The page is
    // created from inline QML and given the window's size by hand, since no view is there to do
    // it. If the QML does not compile, root is null and the failure carries the component's error
    // text.
    void open(const QByteArray &qml)
    {
        if (root)
            delete root;
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(window->contentItem());
        root->setSize(window->size());
    }
    bool shown(const char *name) const
    {
        QQuickItem *item = test::findItem(window.get(), QString::fromLatin1(name));
        // isVisible also takes the parents into account, so an item inside a hidden face counts as
        // not shown.
        return item && item->isVisible();
    }
    void shoot(const QString &name)
    {
        // Real time, not the fake clock: it lets animations finish before the picture is taken.
        QTest::qWait(450);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("update"), name);
    }
    std::shared_ptr<UpdateController> controller() { return container->notifier(updateProvider); }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setCurrent(container.get());
        container->overrideWithValue(preferencesProvider, Preferences::open(dir.filePath("prefs.json")));
        // The container keeps only a pointer to the clock. The cast gives the value the type Clock
        // *, which the provider holds.
        container->overrideWithValue(updateClockProvider, static_cast<Clock *>(&clock));
        container->overrideWithValue(platformUpdaterProvider, std::static_pointer_cast<PlatformUpdater>(updater));
        container->overrideWith(callStateProvider, [] {
            return std::make_shared<Follow<CallState>>([](Ref &) { return std::nullopt; }, CallState{});
        });
        engine = std::make_unique<QQmlEngine>();
        // The app's QML modules are compiled into resources, and this path lets the inline pages
        // import them.
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
        window = std::make_unique<QQuickWindow>();
        window->resize(480, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase()
    {
        // The page goes before the window it is drawn in and the engine that created it, which are
        // destroyed later with the test object.
        delete root;
        root = nullptr;
    }

    void updatePageStages()
    {
        // No release is offered yet, so the page opens on its up-to-date face.
        open("import QtQuick\nimport Velmora.Pages.Update\nUpdatePage {}");
        QTRY_VERIFY(shown("updateUpToDate"));
        shoot(QStringLiteral("1-up-to-date-zh"));

        ClientRelease r;
        r.version = QStringLiteral("2.8.0");
        r.url = QStringLiteral("https://svc.example/qel_voip/release/download?version=2.8.0");
        r.notes = QStringLiteral("· 聊天同步更快\n· 修复了截图编辑器的若干问题\n· 通话更稳定");
        r.pubDate = QStringLiteral("2026-12-01T08:00:00Z");
        r.size = 52'428'800;
        updater->offered = r;
        runTask(controller()->check(true));
        QTRY_VERIFY(shown("updateRelease"));
        QVERIFY(shown("updatePrimary"));
        shoot(QStringLiteral("2-available-zh"));

        AppLocale::instance().setUserChoice(QStringLiteral("en"));
        // Kept as a task and not awaited, because it is asleep on the fake clock. Waiting for it
        // before the clock is advanced would never end.
        auto download = controller()->download();
        QTRY_VERIFY(shown("updateProgress"));
        shoot(QStringLiteral("3-downloading-en"));
        clock.advance(std::chrono::seconds(1));
        runTask(std::move(download));
        QTRY_VERIFY(shown("updateNote"));
        shoot(QStringLiteral("4-failed-en"));
        // The choice goes back to none, so the pictures of the later slots are not left in
        // English.
        AppLocale::instance().setUserChoice(std::nullopt);
    }

    void aboutPage()
    {
        open("import QtQuick\nimport Velmora.Pages.Update\nAboutPage {}");
        QTRY_VERIFY(shown("aboutUpdate"));
        shoot(QStringLiteral("5-about-zh"));
        open("import QtQuick\nimport Velmora.Pages.Update\nLicencesPage {}");
        shoot(QStringLiteral("6-licences-zh"));
    }

    void banner()
    {
        // Keeps the release left by updatePageStages, so that slot has to run first: the lines
        // below write through offered and need it to hold a value. The check in between finds
        // nothing, which clears the earlier offer from the controller.
        const std::optional<ClientRelease> next = updater->offered;
        updater->offered.reset();
        runTask(controller()->check(true));
        updater->offered = next;
        clock.advance(std::chrono::hours(7));
        open("import QtQuick\nimport Velmora.Pages.Update\nUpdateLayer { Rectangle { anchors.fill: parent; color: \"#eef1f6\" } }");
        // check copies offered when it is called, so a check made while the clock advances below
        // answers with 2.8.1.
        updater->offered->version = QStringLiteral("2.8.1");
        updater->offered->url = QStringLiteral("https://svc.example/qel_voip/release/download?version=2.8.1");
        clock.advance(std::chrono::seconds(8));
        QTRY_VERIFY(shown("updateBanner"));
        shoot(QStringLiteral("7-banner-zh"));
        // Nothing is clicked here: the banner leaves by itself once the fake clock has moved on.
        clock.advance(std::chrono::seconds(8));
        QTRY_VERIFY(!shown("updateBanner"));
    }
};

QTEST_MAIN(TestUpdateViews)
#include "tst_update_views.moc"
