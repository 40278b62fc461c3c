// The update page, the update layer and the About page over a scripted platform updater:
// what each stage shows, when the feed is asked, and when the banner appears.
#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/time/clock.h"
#include "l10n/app_locale.h"
#include "pages/update_page/update_page_state.h"
#include "pages/update_page/update_rules.h"
#include "router/app_routes.h"
#include "state/updates/update_state.h"
#include "support/test_support.h"
#include "ui/support/scripted_ui.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// Builds the release the tests offer. The spaces around the notes are deliberate: pageOpening()
// expects them trimmed. The size is 50 × 1,048,576 bytes, which releaseMeta() expects to read as
// 50.0 MB.
ClientRelease release(const QString &version)
{
    ClientRelease r;
    r.version = version;
    r.url = QStringLiteral("https://svc.example/qel_voip/release/download?version=") + version;
    r.notes = QStringLiteral("  Faster sync  ");
    r.pubDate = QStringLiteral("2026-12-01T08:00:00Z");
    r.size = 52'428'800;
    return r;
}

// Answers what the test sets; counts what it was asked.
class ScriptedUpdater final : public PlatformUpdater {
public:
    bool isSupported = true;
    // Empty means the feed has nothing to offer; a check then leaves the page at UpToDate and the
    // stage at Latest.
    std::optional<ClientRelease> offered;
    int checks = 0;
    int statuses = 0;
    int installs = 0;
    bool supported() const override { return isSupported; }
    QCoro::Task<std::optional<ClientRelease>> check() override
    {
        ++checks;
        // A copy: GCC 12 moves from a member named in co_return.
        std::optional<ClientRelease> answer = offered;
        co_return answer;
    }
    // Set by download() and read by status(), so a later status query agrees with a finished
    // download until Fixture::restart() clears it.
    bool downloaded = false;
    // Finishes at once with Ready and never calls the progress callback, so tests with this
    // updater see no partial progress. The percentage texts are covered by actionBars() with
    // hand-made states instead.
    QCoro::Task<UpdateProgress> download(ClientRelease, ProgressCallback) override
    {
        downloaded = true;
        co_return UpdateProgress{UpdatePhase::Ready, 10, 10, std::nullopt};
    }
    QCoro::Task<UpdateProgress> status() override
    {
        ++statuses;
        co_return UpdateProgress{downloaded ? UpdatePhase::Ready : UpdatePhase::Idle, 0, 0, std::nullopt};
    }
    QCoro::Task<> cancel() override { co_return; }
    // Counts the call and stays at Ready, so a test can prove that an install was held back before
    // it reached the platform.
    QCoro::Task<UpdateProgress> install() override
    {
        ++installs;
        co_return UpdateProgress{UpdatePhase::Ready, 0, 0, std::nullopt};
    }
    QCoro::Task<> openInstallPermission() override { co_return; }
};

// One running app for a test. The container is handed raw pointers to the clock and to callPhase,
// and the clock is declared before it so that it outlives the container on destruction.
struct Fixture {
    QTemporaryDir dir;
    FakeClock clock;
    std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<ProviderContainer> container;
    CallPhase callPhase = CallPhase::idle;

    explicit Fixture(bool supported = true)
    {
        // Must come before restart(), so that whatever the new container builds already sees the
        // right answer from supported().
        updater->isSupported = supported;
        prefs = Preferences::open(dir.filePath("preferences.json"));
        restart();
    }
    // The update page a test opened closes, as it does with the window, before the app goes.
    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the container is still
        // alive while pages and prompts close.
        navigator->backAll();
        prompts->dismissAll();
    }
    // The app starts again over the same preferences.
    void restart()
    {
        updater->downloaded = false; // a new process knows no installer
        // Assigning destroys the previous container, so a test must first drop any page or layer
        // state built on it. Preferences, clock, updater and navigator are shared with the new one
        // and keep their contents, counters included.
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(preferencesProvider, prefs);
        container->overrideWithValue(updateClockProvider, static_cast<Clock *>(&clock));
        container->overrideWithValue(platformUpdaterProvider, std::static_pointer_cast<PlatformUpdater>(updater));
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        // The lambda reads the phase through this pointer when the provider is built, not when
        // restart() runs. A test can therefore set callPhase after constructing the fixture.
        CallPhase *phase = &callPhase;
        container->overrideWith(callStateProvider, [phase] {
            CallState call;
            call.phase = *phase;
            return std::make_shared<Follow<CallState>>([](Ref &) { return std::nullopt; }, call);
        });
    }
    // Looked up in the current container on each call, so after restart() it returns the new
    // controller. A pointer kept from before would belong to the old run.
    std::shared_ptr<UpdateController> controller() { return container->notifier(updateProvider); }
    UpdateState state() { return container->read(updateProvider); }
    void find(const QString &version)
    {
        // The offer has to be in place before the check, which copies it when it runs. Each find()
        // also adds one to the updater's check count.
        updater->offered = release(version);
        runTask(controller()->check(true));
    }
};

// Makes a state by hand for the pure rule functions, without a container. It sets no failure
// reason, so a Failed state made here gets the general download text.
UpdateState stateOf(UpdateStage stage, bool withRelease = true, qint64 received = 0, qint64 total = 0)
{
    UpdateState s;
    s.stage = stage;
    if (withRelease)
        s.release = release(QStringLiteral("2.8.0"));
    s.received = received;
    s.total = total;
    return s;
}

} // namespace

// Each test that needs an app builds its own Fixture, but the locale and the count of open update
// pages are shared by the whole process. A page left open by one test would upset the counts in
// pageOpening().
class TestUpdatePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the system language so that tests which set no user choice, such as layerBanner(), can
    // compare English texts on any machine.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("en-US")}); }
    // Runs after each test and each data row, so a language chosen in one doesn't leak into the
    // next.
    void cleanup() { AppLocale::instance().setUserChoice(std::nullopt); }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("network") << "network" << "检查更新失败，请检查网络后重试"
                                 << "Couldn't check for updates. Check the connection and try again";
        QTest::newRow("verify") << "verify" << "安装包校验失败，已停止安装"
                                << "The installer failed verification and wasn't installed";
        QTest::newRow("untrusted") << "untrusted" << "更新来源不可信，已停止" << "The update source is not trusted";
        QTest::newRow("installer") << "installer" << "无法打开系统安装程序，请稍后重试"
                                   << "Couldn't open the system installer. Try again later";
        QTest::newRow("removed") << "removed" << "下载已被移除，请重试" << "The download was removed. Try again";
        // Reasons without a text of their own share the general download message. The empty string
        // stands for no reason at all; failureTexts() turns it into nullopt.
        for (const char *other : {"missing", "download", ""})
            QTest::newRow(other) << other << "下载失败，请检查网络和存储空间后重试"
                                 << "Download failed. Check the connection and storage and try again";
    }
    void failureTexts()
    {
        QFETCH(QString, reason);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        const std::optional<QString> r = reason.isEmpty() ? std::nullopt : std::optional<QString>(reason);
        // Both languages are checked in one row, which also shows that the text follows the choice
        // at the time of the call.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        QCOMPARE(updateFailureText(r), zh);
        AppLocale::instance().setUserChoice(QStringLiteral("en"));
        QCOMPARE(updateFailureText(r), en);
    }

    void actionBars_data()
    {
        // The enums travel as int in the table and are cast back or compared as numbers in
        // actionBars().
        QTest::addColumn<int>("stage");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("second");
        using P = update::Primary;
        const QString leave = QStringLiteral("You can leave this page. The download continues in the background.");
        // A total of 0 means the length is unknown: despite 512 bytes received there is no
        // percentage, byte line or fraction.
        QTest::newRow("downloading, no length") << int(UpdateStage::Downloading) << 512LL << 0LL << int(P::Progress)
                                                << "Downloading…" << leave << "Cancel download";
        // 2 of 3 bytes is 66.67%, shown as 66: the percentage is cut, not rounded. The byte counts
        // go on their own line above the usual note.
        QTest::newRow("downloading, 2/3") << int(UpdateStage::Downloading) << 2LL << 3LL << int(P::Progress)
                                          << "Downloading 66%" << "2 B / 3 B\n" + leave << "Cancel download";
        QTest::newRow("ready") << int(UpdateStage::Ready) << 0LL << 0LL << int(P::Install) << "Restart and install"
                               << "Qimu Linli closes while it installs and opens again afterwards" << "";
        QTest::newRow("installing") << int(UpdateStage::Installing) << 0LL << 0LL << int(P::Opening)
                                    << "Opening the installer…" << "" << "";
        QTest::newRow("failed") << int(UpdateStage::Failed) << 0LL << 0LL << int(P::DownloadAgain) << "Download again"
                                << "Download failed. Check the connection and storage and try again" << "";
        QTest::newRow("available") << int(UpdateStage::Available) << 0LL << 0LL << int(P::Download) << "Download"
                                   << "" << "";
    }
    void actionBars()
    {
        QFETCH(int, stage);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, primary);
        QFETCH(QString, label);
        QFETCH(QString, note);
        QFETCH(QString, second);
        const update::ActionBar bar = update::actionBarOf(stateOf(UpdateStage(stage), true, received, total));
        QCOMPARE(int(bar.primary), primary);
        QCOMPARE(bar.label, label);
        QCOMPARE(bar.note, note);
        QCOMPARE(bar.second, second);
        // The bar has a fraction only when the total is known, which is true of the 2/3 row alone.
        QCOMPARE(bar.fraction.has_value(), total >= 1);
    }

    void bannerSteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("withRelease");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<int>("step");
        using S = UpdateStage;
        using B = update::BannerStep;
        // The base case: every condition allows the banner. Each of the next four rows changes one
        // condition, and that alone is enough to keep the banner as it was.
        QTest::newRow("found") << int(S::Idle) << int(S::Available) << true << true << 0 << false << true << int(B::ShowAvailable);
        QTest::newRow("found, shown before") << int(S::Idle) << int(S::Available) << true << true << 0 << false << false << int(B::Keep);
        QTest::newRow("page open") << int(S::Idle) << int(S::Available) << true << true << 1 << false << true << int(B::Keep);
        QTest::newRow("background") << int(S::Idle) << int(S::Available) << true << false << 0 << false << true << int(B::Keep);
        QTest::newRow("in a call") << int(S::Idle) << int(S::Available) << true << true << 0 << true << true << int(B::Keep);
        // The ready banner appears although prompt is false, so that flag holds back only the
        // available banner.
        QTest::newRow("downloaded") << int(S::Downloading) << int(S::Ready) << true << true << 0 << false << false << int(B::ShowReady);
        // Only the step from Downloading announces Ready. Coming from Idle, the download was
        // finished earlier and gets no new banner.
        QTest::newRow("ready after restore") << int(S::Idle) << int(S::Ready) << true << true << 0 << false << false << int(B::Keep);
        QTest::newRow("release gone") << int(S::Available) << int(S::Idle) << false << true << 0 << false << false << int(B::Hide);
        QTest::newRow("up to date") << int(S::Checking) << int(S::Latest) << false << true << 0 << false << false << int(B::Hide);
        // Same conditions as the first row, but without a change of stage nothing is shown again.
        QTest::newRow("same stage") << int(S::Available) << int(S::Available) << true << true << 0 << false << true << int(B::Keep);
    }
    void bannerSteps()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, withRelease);
        QFETCH(bool, foreground);
        QFETCH(int, pages);
        QFETCH(bool, inCall);
        QFETCH(bool, prompt);
        QFETCH(int, step);
        // Filled by position: foreground, open pages, in a call, prompt allowed. The last two are
        // both bool, so swapping them would still compile.
        const update::BannerContext context{foreground, pages, inCall, prompt};
        // withRelease applies to the new state only; the old one always carries 2.8.0, even in
        // Idle.
        QCOMPARE(int(update::bannerStep(stateOf(UpdateStage(from)), stateOf(UpdateStage(to), withRelease), context)),
                 step);
    }

    void releaseMeta()
    {
        AppLocale::instance().setUserChoice(QStringLiteral("en"));
        QCOMPARE(update::releaseMeta(release(QStringLiteral("2.8.0"))), QStringLiteral("Released Dec 1, 2026 · 50.0 MB"));
        ClientRelease bare = release(QStringLiteral("2.8.0"));
        // An unreadable date and a zero size each drop their part, and with both gone no separator
        // is left behind.
        bare.pubDate = QStringLiteral("soon");
        bare.size = 0;
        QCOMPARE(update::releaseMeta(bare), QString());
    }

    // Opening the page asks the feed only when no release is known.
    void pageOpening()
    {
        Fixture f;
        {
            UpdatePageState page(*f.container);
            // The page counts as open from construction to destruction, so the inner scope ends
            // before the count is checked again.
            QCOMPARE(OpenUpdatePages::instance().count(), 1);
            page.begin();
            // begin() starts the check asynchronously; QTRY_COMPARE runs the event loop until it
            // has been counted.
            QTRY_COMPARE(f.updater->checks, 1);
            QCOMPARE(page.body(), int(update::Body::UpToDate));
        }
        QCOMPARE(OpenUpdatePages::instance().count(), 0);
        f.find(QStringLiteral("2.8.0"));
        runTask(f.controller()->download());
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        UpdatePageState page(*f.container);
        page.begin();
        // Gives a check wrongly started by begin() the chance to run, so the count below means
        // something. The two checks are the first page's and the one made by find().
        QCoreApplication::processEvents();
        QCOMPARE(f.updater->checks, 2);
        QCOMPARE(page.body(), int(update::Body::Release));
        QCOMPARE(page.releaseTitle(), QStringLiteral("Qimu Linli 2.8.0"));
        QCOMPARE(page.notes(), QStringLiteral("Faster sync"));
        // Install during a call: a toast, and the stage stays.
        f.callPhase = CallPhase::connected;
        // The phase was changed after the page was built, so the call has to be noticed when the
        // button is pressed.
        page.primary();
        QTRY_COMPARE(f.prompts->toasts, QStringList{QStringLiteral("Install after the call")});
        QCOMPARE(f.state().stage, UpdateStage::Ready);
        QCOMPARE(f.updater->installs, 0);
    }

    void layerBanner()
    {
        Fixture f;
        auto layer = std::make_unique<UpdateLayerState>(*f.container);
        QVERIFY(layer->checking());
        // The first automatic check 8 seconds after coming to the front.
        f.updater->offered = release(QStringLiteral("2.8.0"));
        // Fires the layer's timer on the fake clock, without real waiting. The offer was set first
        // because the check reads it then.
        f.clock.advance(std::chrono::seconds(8));
        QTRY_COMPARE(f.updater->checks, 1);
        QTRY_COMPARE(layer->banner(), 1);
        QCOMPARE(layer->bannerTitle(), QStringLiteral("Version 2.8.0 is available"));
        // The version is recorded as soon as the banner shows, not when it is closed. This is what
        // keeps the banner away after the restart below.
        QCOMPARE(f.prefs->string(QStringLiteral("updates.dismissed")), std::optional<QString>("2.8.0"));
        // The available banner goes away by itself within these 8 seconds.
        f.clock.advance(std::chrono::seconds(8));
        QCOMPARE(layer->banner(), 0);
        // The download finishes: the ready banner.
        runTask(f.controller()->download());
        // Ready is announced even though 2.8.0 is already recorded as dismissed.
        QCOMPARE(layer->banner(), 2);
        layer->close();
        QCOMPARE(layer->banner(), 0);
        // After a restart the same version shows no banner.
        layer.reset();
        f.restart();
        layer = std::make_unique<UpdateLayerState>(*f.container);
        // Passes the whole check interval as well as the 8 second delay, so a check is due even if
        // the last run's check still counts. The stage becomes Available, not Ready, because
        // restart() made the updater forget the download.
        f.clock.advance(std::chrono::milliseconds(UpdateController::checkIntervalMs) + std::chrono::seconds(8));
        QTRY_COMPARE(f.state().stage, UpdateStage::Available);
        // Lets the layer react to the new stage first, so that 0 means the banner was held back
        // and not merely late.
        QCoreApplication::processEvents();
        QCOMPARE(layer->banner(), 0);
        // Tapping a banner opens the update page.
        layer->open();
        // The navigator survived the restart, so a size of 1 also shows that nothing was pushed
        // earlier in the test.
        QCOMPARE(f.navigator->pushed.size(), std::size_t(1));
        QCOMPARE(f.navigator->pushed[0].page, namedPage(QStringLiteral("update"))->page);
        // In the background nothing runs.
        layer->setForeground(false);
        QVERIFY(!layer->checking());
    }

    void unsupported()
    {
        Fixture f(false);
        UpdateLayerState layer(*f.container);
        QVERIFY(!layer.checking());
        // Without platform support the layer doesn't even leave a timer waiting on the clock.
        QCOMPARE(f.clock.pendingTimers(), 0);
        AboutPageState about(*f.container);
        QVERIFY(!about.showsUpdateRow());
        QVERIFY(!about.licences().isEmpty());
    }

    void aboutBadge()
    {
        Fixture f;
        // Built before any release is found, so the badge has to follow the update state rather
        // than a value taken at construction.
        AboutPageState about(*f.container);
        QVERIFY(about.showsUpdateRow());
        QCOMPARE(about.updateBadge(), QString());
        f.find(QStringLiteral("2.8.0"));
        QCOMPARE(about.updateBadge(), QStringLiteral("New"));
        // With the offer withdrawn, the next check ends at Latest and the badge must disappear
        // again.
        f.updater->offered.reset();
        runTask(f.controller()->check(true));
        QCOMPARE(about.updateBadge(), QString()); // latest
        QCOMPARE(about.versionText(), QStringLiteral("Version 2.7.50"));
        about.openUpdate();
        QCOMPARE(f.navigator->pushed.back().page, namedPage(QStringLiteral("update"))->page);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp; Qt Test finds
// the test slots through that meta-object.
QTEST_MAIN(TestUpdatePages)
#include "tst_update_pages.moc"
