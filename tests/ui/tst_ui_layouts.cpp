// Desktop layouts and pull to open: the list pane's width maths, its remembered width, the
// handle's drag and keys, the page-width limit, and the pull strip's state machine.
#include "core/state/providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/embedded_page.h"
#include "ui/list_detail_split.h"
#include "ui/list_width_setting.h"
#include "ui/pull_to_open.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace velmora;
using velmora::test::ScriptedPrompts;

// Runs each test against a fresh container in which desktopListWidthProvider is this fixture's own
// setting. That lets a test tell apart three widths: the one a ListDetailSplitState shows, the one
// the setting holds, and the ones that reached the store, collected in `stored`. Tests of
// persistence build their own settings or containers instead.
class TestUiLayouts : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<DesktopListWidthSetting> setting;
    QList<double> stored;
    // Read at each store call, so a test can let the first stores pass and make a later one fail.
    bool storeFails = false;

private slots:
    void init()
    {
        prompts = std::make_shared<ScriptedPrompts>();
        stored.clear();
        storeFails = false;
        // The throw happens inside a coroutine, so it is kept in the task and reaches whoever
        // awaits it. A width is appended only when the store succeeds.
        DesktopListWidthSetting::Store store = [this](double w) -> QCoro::Task<> {
            if (storeFails)
                throw std::runtime_error("disk full");
            stored << w;
            co_return;
        };
        // The start value counts as 320 in the tests below: setting 320 straight after init() is
        // no change.
        setting = std::make_shared<DesktopListWidthSetting>(kDefaultListWidth, store);
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(desktopListWidthProvider, setting);
    }
    void cleanup()
    {
        // Disposed before it is destroyed; the setting and the prompts outlive it, since the
        // fixture holds its own pointers to them.
        container->dispose();
        container.reset();
    }

    void wideLayoutStartsAt720()
    {
        // The limit itself is already wide; half a pixel less is not.
        QVERIFY(isWideLayout(720));
        QVERIFY(!isWideLayout(719.5));
    }

    void paneBoundsAndWidth_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("storedWidth");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("width");
        // The rows agree with a maximum of the available width less 320.5, held between 0 and 520:
        // 600 gives 279.5, 500 gives 179.5, and 300 would give -20.5 and so gives 0. The minimum
        // is 280, or the maximum where that is smaller, so the two never cross.
        QTest::newRow("wide window caps at 520") << 900.0 << 320.0 << 280.0 << 520.0 << 320.0;
        QTest::newRow("stored 500 fits") << 900.0 << 500.0 << 280.0 << 520.0 << 500.0;
        QTest::newRow("600 leaves 279.5") << 600.0 << 320.0 << 279.5 << 279.5 << 279.5;
        QTest::newRow("500: exactly 179.5") << 500.0 << 520.0 << 179.5 << 179.5 << 179.5;
        QTest::newRow("narrower than the detail pane") << 300.0 << 320.0 << 0.0 << 0.0 << 0.0;
    }
    void paneBoundsAndWidth()
    {
        QFETCH(double, available);
        QFETCH(double, storedWidth);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, width);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(listPaneBounds(available), (ListPaneBounds{min, max}));
        QCOMPARE(listPaneWidth(available, storedWidth, std::nullopt), width);
    }

    void storedWidthIsReadLeniently_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("width");
        QTest::newRow("missing") << QVariant() << 320.0;
        QTest::newRow("in range") << QVariant(400.0) << 400.0;
        // Finite numbers outside 280 to 520 move to the nearer bound. What is not a finite number
        // falls back to 320 instead, so infinity gives 320 and not 520.
        QTest::newRow("too wide") << QVariant(600.0) << 520.0;
        QTest::newRow("too narrow") << QVariant(100) << 280.0;
        QTest::newRow("text of a number") << QVariant(QStringLiteral("300.5")) << 300.5;
        QTest::newRow("not a number") << QVariant(std::nan("")) << 320.0;
        QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << 320.0;
        QTest::newRow("garbage") << QVariant(QStringLiteral("wide")) << 320.0;
    }
    void storedWidthIsReadLeniently()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, width);
        QCOMPARE(desktopListWidthFromStored(stored), width);
    }

    void settingClampsPublishesAndStoresOnlyChanges()
    {
        QSignalSpy published(setting.get(), &DesktopListWidthSetting::widthChanged);
        // Neither call may publish or store: NaN is dropped, and 320 is the width already held.
        velmora::test::runTask(setting->setDesktopListWidth(std::nan("")));
        velmora::test::runTask(setting->setDesktopListWidth(320));
        QCOMPARE(published.count(), 0);
        QVERIFY(stored.isEmpty());
        velmora::test::runTask(setting->setDesktopListWidth(900));
        QCOMPARE(setting->width(), 520.0);
        QCOMPARE(stored, QList<double>{520});
        velmora::test::runTask(setting->setDesktopListWidth(530)); // clamps to the same 520
        QCOMPARE(stored.size(), 1);
        storeFails = true;
        // The store's exception must come through the setter's task, because callers rely on it to
        // report the failure.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, velmora::test::runTask(setting->setDesktopListWidth(300)));
        // Published before the store, so the pane already follows.
        QCOMPARE(setting->width(), 300.0);
    }

    void widthSurvivesARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.ini"));
        {
            // The inner block drops the first setting before the second is built, so 411 has to
            // travel through the ini settings and not through a shared object.
            auto first = DesktopListWidthSetting::overSettings(std::make_shared<QSettings>(file, QSettings::IniFormat));
            QCOMPARE(first->width(), 320.0);
            velmora::test::runTask(first->setDesktopListWidth(411));
        }
        auto second = DesktopListWidthSetting::overSettings(std::make_shared<QSettings>(file, QSettings::IniFormat));
        QCOMPARE(second->width(), 411.0);
    }

    void theAppsWidthIsKeptInThePreferencesStore()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        // Both rounds use the same file. The first finds nothing stored, reads 320 and stores 452;
        // the second, with a new container, must read that 452 back.
        for (double expected : {320.0, 452.0}) {
            ProviderContainer app;
            app.overrideWithValue(preferencesProvider, Preferences::open(file));
            auto width = app.read(desktopListWidthProvider);
            QCOMPARE(width->width(), expected);
            velmora::test::runTask(width->setDesktopListWidth(452));
            app.dispose();
        }
        // Pins the key's spelling: under another key, widths that users have already saved would
        // no longer be found.
        QVERIFY(Preferences::open(file)->contains(QStringLiteral("settings.desktopListWidth")));

        // Without a loaded store the width still moves, for this run only.
        ProviderContainer bare;
        auto width = bare.read(desktopListWidthProvider);
        velmora::test::runTask(width->setDesktopListWidth(400));
        QCOMPARE(width->width(), 400.0);
        bare.dispose();
    }

    void dragStopsAtTheBoundsAndCommitsOnRelease()
    {
        ListDetailSplitState split(*container);
        split.setAvailableWidth(900);
        split.dragStart();
        QVERIFY(split.dragging() && split.handleActive());
        // Two steps of 150 would take 320 to 620, so the pane stops at 520. The width moves during
        // the drag while the store stays untouched until the release.
        split.dragUpdate(150);
        split.dragUpdate(150);
        QCOMPARE(split.width(), 520.0);
        QVERIFY(stored.isEmpty());
        split.dragEnd();
        // dragEnd() hands back no task to await, so the store is polled for.
        QTRY_COMPARE(stored, QList<double>{520});
        QVERIFY(!split.dragging());
        QCOMPARE(split.width(), 520.0);

        // A cancelled drag goes back to the stored width and stores nothing.
        split.dragStart();
        // Counts from the 520 just committed: 520 - 100 = 420.
        split.dragUpdate(-100);
        QCOMPARE(split.width(), 420.0);
        split.dragCancel();
        QCOMPARE(split.width(), 520.0);
        QCOMPARE(stored.size(), 1);
    }

    void narrowWindowShowsItsMaximumWithoutTouchingTheStore()
    {
        ListDetailSplitState split(*container);
        split.setAvailableWidth(600);
        // The setting still holds 320; only the shown width is cut to what a window of 600 allows.
        QCOMPARE(split.width(), 279.5);
        QVERIFY(stored.isEmpty());
        // A drag ending at 179.5 (window of 500) stores it, and the setting clamps it to 280.
        split.setAvailableWidth(500);
        split.dragStart();
        // At 500 both bounds are 179.5, so the step of -10 moves nothing and the drag ends at
        // 179.5.
        split.dragUpdate(-10);
        split.dragEnd();
        QTRY_COMPARE(stored, QList<double>{280});
        QCOMPARE(split.width(), 179.5);
    }

    void keysStepBy16AndResetTo320()
    {
        ListDetailSplitState split(*container);
        split.setAvailableWidth(900);
        // One step right makes 320 into 336, then two steps left make 304. The two left presses
        // follow each other without a wait, so the second must count from the result of the first.
        QVERIFY(split.keyPressed(Qt::Key_Right));
        QTRY_COMPARE(setting->width(), 336.0);
        QVERIFY(split.keyPressed(Qt::Key_Left));
        QVERIFY(split.keyPressed(Qt::Key_Left));
        QTRY_COMPARE(setting->width(), 304.0);
        // False tells the caller that the key was not used and may go elsewhere.
        QVERIFY(!split.keyPressed(Qt::Key_Up));
        QVERIFY(!split.keyPressed(Qt::Key_A));
        // The neighbours are one key step away: 304 + 16 and 304 - 16.
        QCOMPARE(split.accessibleValue(), QStringLiteral("304"));
        QCOMPARE(split.accessibleIncreasedValue(), QStringLiteral("320"));
        QCOMPARE(split.accessibleDecreasedValue(), QStringLiteral("288"));
        QVERIFY(split.keyPressed(Qt::Key_Home));
        QTRY_COMPARE(setting->width(), 320.0);

        // At the lower bound only "increase" is offered.
        velmora::test::runTask(setting->setDesktopListWidth(280));
        QVERIFY(split.canIncrease());
        QVERIFY(!split.canDecrease());
        // Must do nothing at the bound, even when called without asking canDecrease() first.
        split.decrease();
        QCOMPARE(setting->width(), 280.0);
    }

    void resetStores320EvenWhenTheWindowShowsLess()
    {
        velmora::test::runTask(setting->setDesktopListWidth(500));
        ListDetailSplitState split(*container);
        split.setAvailableWidth(560); // max 239.5
        split.doubleClicked();
        // The reset stores the default itself, not the 239.5 on show, so a wider window later gets
        // the full 320.
        QTRY_COMPARE(setting->width(), 320.0);
        QCOMPARE(split.width(), 239.5);
    }

    void aFailedStoreIsAToast()
    {
        ListDetailSplitState split(*container);
        split.setAvailableWidth(900);
        storeFails = true;
        // Nobody awaits the store behind a key press, so its exception has to end as a toast in
        // the container's prompts.
        split.keyPressed(Qt::Key_Right);
        QTRY_COMPARE(prompts->toasts.size(), 1);
    }

    void embeddedPagesWidenThePageWidth()
    {
        // `deeper` sits two levels below the page, so the lookup has to climb past `inner`;
        // `outside` shares only the root. Parents are declared before their children, so the stack
        // destroys each child first.
        QQuickItem root;
        EmbeddedPage page(&root);
        QQuickItem inner(&page);
        QQuickItem deeper(&inner);
        QQuickItem outside(&root);
        QCOMPARE(EmbeddedPage::maybeOf(&deeper), &page);
        QCOMPARE(EmbeddedPage::maybeOf(&outside), nullptr);
        QCOMPARE(pageWidthLimit(&deeper), 1240.0);
        QCOMPARE(pageWidthLimit(&outside), 720.0);
    }

    void pullOpensOnlyPastTheThreshold_data()
    {
        QTest::addColumn<double>("finger");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("opens");
        // The strip moves half as far as the finger: 143.8 gives 71.9 and stays short, 144 gives
        // exactly 72 and opens. The cancelled row reaches 100, well past the threshold, and still
        // must not open.
        QTest::newRow("71.9 does not open") << 143.8 << false << false;
        QTest::newRow("72 opens") << 144.0 << false << true;
        QTest::newRow("cancelled pointer") << 200.0 << true << false;
    }
    void pullOpensOnlyPastTheThreshold()
    {
        QFETCH(double, finger);
        QFETCH(bool, cancel);
        PullToOpenState pull;
        QSignalSpy opened(&pull, &PullToOpenState::opened);
        pull.pointerDown(1);
        pull.dragStarted();
        pull.overscrolled(-finger, true); // half as far as the finger
        QCOMPARE(pull.pull(), std::min(finger / 2, 120.0));
        if (cancel)
            pull.pointerCancel(1);
        else
            pull.pointerUp(1);
        QFETCH(bool, opens);
        QCOMPARE(opened.count(), opens ? 1 : 0);
        QVERIFY(!pull.armed());
        QVERIFY(!pull.past());
        // Opening happens as the strip starts going back; it is back at 0 after 220 ms.
        QCOMPARE(pull.returnAnimation()->state(), QAbstractAnimation::Running);
        // Jumps to the end of the animation instead of waiting for it in real time.
        pull.returnAnimation()->setCurrentTime(PullToOpenState::kReturnMs);
        QCOMPARE(pull.pull(), 0.0);
    }

    void hapticTickOnEachUpwardCrossing()
    {
        PullToOpenState pull;
        QSignalSpy ticks(&pull, &PullToOpenState::thresholdCrossed);
        pull.pointerDown(1);
        pull.dragStarted();
        pull.overscrolled(-150, true); // 75
        pull.overscrolled(-10, true);  // 80, still past
        QCOMPARE(ticks.count(), 1);
        // Pulling further counts by half, but going back counts in full: 80 - 10 = 70, under the
        // threshold of 72. The next -10 adds only 5, which makes 75 and a second tick.
        pull.overscrolled(10, true); // 70
        QVERIFY(!pull.past());
        pull.overscrolled(-10, true); // 75
        QCOMPARE(ticks.count(), 2);
        pull.scrolled(30); // scrolling back eats the pull
        QCOMPARE(pull.pull(), 45.0);
        // 45 + 500 would be 545, so the strip stops at its limit of 120.
        pull.overscrolled(-1000, true);
        QCOMPARE(pull.pull(), 120.0);
    }

    void onlyTheFirstPointerAndTheTopCount()
    {
        PullToOpenState pull;
        QSignalSpy opened(&pull, &PullToOpenState::opened);
        // The first pointer down owns the pull until it is released; the second is ignored, both
        // when it lands and when it lifts.
        pull.pointerDown(1);
        pull.pointerDown(2);
        pull.dragStarted();
        pull.overscrolled(-60, false); // not at the top: no pull
        QCOMPARE(pull.pull(), 0.0);
        pull.overscrolled(-200, true);
        pull.pointerUp(2); // the second finger does not release
        QVERIFY(pull.armed());
        pull.scrollEnded(); // a finger is still down
        QVERIFY(pull.armed());
        pull.pointerUp(1);
        QCOMPARE(opened.count(), 1);
    }

    void disablingResetsAtOnce()
    {
        PullToOpenState pull;
        pull.pointerDown(1);
        pull.dragStarted();
        pull.overscrolled(-200, true);
        // The pull drops to 0 within the call, with no return animation to wait for.
        pull.setEnabled(false);
        QCOMPARE(pull.pull(), 0.0);
        QVERIFY(!pull.armed() && !pull.past());
        // Created after the disabling, so it counts only what the second gesture does. That
        // gesture reaches as far as the first and must leave no trace.
        QSignalSpy opened(&pull, &PullToOpenState::opened);
        pull.dragStarted();
        pull.overscrolled(-200, true);
        pull.pointerUp(1);
        QCOMPARE(pull.pull(), 0.0);
        QCOMPARE(opened.count(), 0);
    }
};

// Supplies main() with the application object and event loop that the polling macros need. The moc
// file is included after it because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUiLayouts)
#include "tst_ui_layouts.moc"
