// The notices page over a real store signed in against the fake service: its cards, the tap
// (mark read, take the notification away, open the target while still shown) and "Mark all
// read", with marks that can be held or refused; and pictures of the page alone and in the
// chat list's detail pane.
#include "data/local/chat_database.h"
#include "data/local/notice_store.h"
#include "design/design_qml.h"
#include "desktop/desktop_fakes.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "pages/notices_page/notices_model.h"
#include "pages/notices_page/notices_page_state.h"
#include "pages/pages_qml.h"
#include "platform/alerts.h"
#include "router/app_routes.h"
#include "state/notices.h"
#include "state/signed_in_fixture.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/support/scripted_ui.h"
#include "ui/views.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

// The registration function that Qt's build tools generate for the QML module, declared by hand.
// It must stay outside the namespaces to match the generated symbol.
void qml_register_types_Velmora_State();

using namespace velmora;
using velmora::test::runTask;

namespace {

// The real controller, whose marks a test can refuse or hold until it releases them.
class ScriptedNotices : public NoticeController {
public:
    // Static because the provider creates the controller, so a test has no instance to set up
    // beforehand. They outlast a test, which is why init() resets the switches and the record.
    static inline bool refuse = false;
    static inline bool hold = false;
    static inline QList<QList<std::int64_t>> marks;
    static inline test::Answers<bool> release; // a held mark goes on once the test pushes

    QCoro::Task<> markRead(QList<std::int64_t> ids) override
    {
        // Keeps the controller alive across the suspensions below, even if its container goes
        // first.
        auto self = shared_from_this();
        // Recorded before the refusal and the hold, so refused and held attempts are listed too.
        marks << ids;
        if (refuse)
            throw std::runtime_error("store closed");
        if (hold) {
            auto released = release.next();
            co_await released;
        }
        // From here the real controller does the marking, so the store and the state change as
        // they do in the app.
        co_await NoticeController::markRead(std::move(ids));
    }
};

// Builds a notice in the service's JSON form. The title carries the id, so id 6 becomes 通知6, and
// the last three fields stay empty strings when left out.
Json notice(std::int64_t id, std::int64_t createdAt, bool read, const char *type = "", const char *businessId = "",
            const char *link = "")
{
    return Json{{"id", id},           {"title", QStringLiteral("通知%1").arg(id).toStdString()},
                {"content", "内容"},  {"is_read", read},
                {"created_at", createdAt}, {"business_type", type},
                {"business_id", businessId}, {"link", link}};
}

// Chosen large: the notification id for it is expected to be 1'900'000'005, so a test can tell the
// mapped id from the notice id.
constexpr std::int64_t kTask = 200'000'005; // opens the errand task 42
constexpr std::int64_t kPlain = 6;          // opens nothing
constexpr std::int64_t kOld = 4;            // read, its id not a number

} // namespace

class TestNoticesPage : public QObject {
    Q_OBJECT

    test::SignedInFixture f;
    // The container gets these same objects, so tests read from here what the page pushed, asked
    // or cancelled.
    std::shared_ptr<test::ScriptedNavigator> navigator;
    std::shared_ptr<test::ScriptedPrompts> prompts;
    std::shared_ptr<test::NotificationLog> notifications;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    std::shared_ptr<ChatDatabase> db() { return f.read(chatDatabaseProvider); }
    NoticeState state() { return f.read(noticesProvider); }
    // Writes to the local store directly, bypassing the controller. The write is done on return,
    // but the state hears of it later, so callers wait for the state.
    void put(const Json &n) { runTask(LocalNoticeStore(db().get()).putNotice(n)); }
    void putThree()
    {
        // The ages are three days, ten minutes and one hour, so the newest-first order (kTask,
        // kPlain, kOld) differs from the order of insertion.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        put(notice(kOld, now - 86'400 * 3, true, "errand_task", "4x"));
        put(notice(kTask, now - 600, false, "errand_task", "42"));
        // Even with this link, a notice without a business type and id is expected to have nothing
        // to open.
        put(notice(kPlain, now - 3'600, false, "", "", "/errand/task/7/"));
        QTRY_COMPARE(state().items.size(), 3);
    }
    // Also false for an id that is not in the list, so a true result proves the notice is there
    // and read.
    bool isRead(std::int64_t id)
    {
        for (const ServiceNotice &n : state().items)
            if (n.id == id)
                return n.isRead;
        return false;
    }

    // A window of that size whose loader shows the page with the properties (a script object).
    QQuickItem *show(const QString &source, const QString &properties, int width, int height)
    {
        // The previous window is gone before the next one is built, so findItem cannot meet items
        // of both.
        window.reset();
        QQmlComponent component(engine.get());
        // The source and the properties go in through one arg() call, which replaces both markers
        // in a single pass, so a percent sign inside the first is not taken for a marker. The
        // properties text is pasted in as a script object and must be valid JavaScript.
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                         "Window { width: %1; height: %2; visible: true; color: 'white'\n"
                                         "  Loader { objectName: 'pageLoader'; anchors.fill: parent\n"
                                         "    Component.onCompleted: setSource('%3', %4) } }")
                              .arg(width)
                              .arg(height)
                              .arg(source, properties)
                              .toUtf8(),
                          QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        // A QML error leaves no window; the message is logged because callers only see the null
        // result.
        if (!window) {
            qWarning() << component.errorString();
            return nullptr;
        }
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        QQuickItem *loader = test::findItem(window.get(), QStringLiteral("pageLoader"));
        // Loader.Loading is 2.
        for (int i = 0; i < 100 && loader->property("status").toInt() == 2; ++i)
            QTest::qWait(50);
        // Null unless the loader finished well, so a page that failed, or was still loading after
        // 100 waits of 50 ms (about 5 s), comes back as null.
        return qvariant_cast<QQuickItem *>(loader->property("item"));
    }
    void shoot(const QString &name)
    {
        // A picture taken during the theme's fade would catch colours halfway between two themes.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(100);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("notices"), name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        qml_register_types_Velmora_State();
        registerPagesQml();
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
    }

    void init()
    {
        // A test that failed early may have left these set, so they are cleared before the
        // controller can be created.
        ScriptedNotices::refuse = false;
        ScriptedNotices::hold = false;
        ScriptedNotices::marks.clear();
        f.setUp();
        navigator = std::make_shared<test::ScriptedNavigator>();
        prompts = std::make_shared<test::ScriptedPrompts>();
        notifications = std::make_shared<test::NotificationLog>();
        auto alerts = std::make_shared<Alerts>(std::make_unique<test::FakeNotifications>(notifications));
        runTask(alerts->init(QStringLiteral("栖木邻里")));
        // The overrides are all in place before signIn() below starts reading providers, so
        // nothing is built with the real ones first.
        f.container->overrideWithValue(alertsProvider, alerts);
        f.container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        f.container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        f.container->overrideWith(noticesProvider, [] { return std::make_shared<ScriptedNotices>(); });
        // The errand task's page has landed here; no other target page has.
        f.container->overrideWithValue(noticeTargetPagesProvider, NoticeTargetPages([](const NoticeTarget &t) {
            // Other kinds of target get no page, which is how a notice ends up with nothing to
            // open. An errand task passes its id on as the taskId property.
            if (t.kind != NoticeTarget::Kind::ErrandTask)
                return std::optional<PageContent>();
            return std::optional<PageContent>(
                PageContent{QUrl(QStringLiteral("qrc:/test/TaskDetailPage.qml")), {{QStringLiteral("taskId"), t.id}}});
        }));
        ProviderContainer::setCurrent(f.container.get());
        f.signIn(QStringLiteral("7"));
    }
    void cleanup()
    {
        // A held mark goes on, and pushed pages and prompts the test left open close as they
        // do with the window, so nothing of this test is left suspended.
        ScriptedNotices::release.answerWaiting(true);
        navigator->backAll();
        prompts->dismissAll();
        // The window's items belong to the engine, so the window goes first. Only the picture test
        // creates the two; for the others these resets do nothing.
        window.reset();
        engine.reset();
        ProviderContainer::setCurrent(nullptr);
        f.tearDown();
    }

    void cardsFollowTheNoticesNewestFirst()
    {
        // Created before any notice is stored, so the test sees the page go from empty to filled.
        NoticesPageState page(*f.container);
        // Watches the model's signals while rows arrive and fails the test when they break the
        // item model's rules.
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(page.face().kind, AsyncFace::Empty);
        QVERIFY(!page.showMarkAll());
        putThree();
        QTRY_COMPARE(page.model()->rowCount(), 3);
        const QList<notices::NoticeCardView> &cards = page.model()->cards();
        QCOMPARE((QList<std::int64_t>{cards[0].id, cards[1].id, cards[2].id}),
                 (QList<std::int64_t>{kTask, kPlain, kOld}));
        // Only the task with a numeric id has a page to open.
        QCOMPARE((QList<bool>{cards[0].openable, cards[1].openable, cards[2].openable}),
                 (QList<bool>{true, false, false}));
        QCOMPARE((QList<bool>{cards[0].unread, cards[1].unread, cards[2].unread}), (QList<bool>{true, true, false}));
        QVERIFY(!cards[0].time.isEmpty());
        QCOMPARE(page.face().kind, AsyncFace::Data);
        QVERIFY(page.showMarkAll());
    }

    void aTapMarksReadCancelsTheNotificationAndOpensTheTarget()
    {
        putThree();
        NoticesPageState page(*f.container);
        // Waits for the whole tap: mark, cancel, push. The checks below can therefore look at
        // once.
        runTask(page.openNotice(kTask));
        QCOMPARE(ScriptedNotices::marks, (QList<QList<std::int64_t>>{{kTask}}));
        QCOMPARE(notifications->cancelled, QList<int>{1'900'000'005});
        QCOMPARE(navigator->pushed.size(), std::size_t(1));
        QCOMPARE(navigator->pushed[0].page, QUrl(QStringLiteral("qrc:/test/TaskDetailPage.qml")));
        QCOMPARE(navigator->pushed[0].properties.value(QStringLiteral("taskId")).toString(), QStringLiteral("42"));
        // The mark is stored, but the state and the cards follow the store a little later.
        QTRY_VERIFY(isRead(kTask));
        QTRY_VERIFY(!page.model()->cards()[0].unread);

        // Nothing to open: marked and cancelled only.
        runTask(page.openNotice(kPlain));
        QCOMPARE(notifications->cancelled.last(), Alerts::noticeId(kPlain));
        // Still one, the push from the first tap.
        QCOMPARE(navigator->pushed.size(), std::size_t(1));
    }

    void aFailedMarkEndsTheTapQuietly()
    {
        putThree();
        NoticesPageState page(*f.container);
        ScriptedNotices::refuse = true;
        // The exception from the mark has to be caught inside the tap; one that escaped would come
        // out of this call.
        runTask(page.openNotice(kTask));
        QVERIFY(notifications->cancelled.isEmpty());
        QVERIFY(navigator->pushed.empty());
        QVERIFY(prompts->toasts.isEmpty());
        // The busy flag must be dropped on the failing path too, or the card would stay blocked.
        QVERIFY(!page.isBusy(QVariant::fromValue(qint64(kTask))));
    }

    void aPageLeftBeforeTheMarkFinishedPushesNothing()
    {
        putThree();
        ScriptedNotices::hold = true;
        auto page = std::make_unique<NoticesPageState>(*f.container);
        // Starts the tap without handing back a task, so the test can destroy the page while the
        // mark is held.
        page->open(kTask);
        // One waiting answer means the tap has reached the held mark; destroying the page earlier
        // would test something else.
        QTRY_COMPARE(ScriptedNotices::release.waiting(), 1);
        page.reset();
        ScriptedNotices::release.push(true);
        QTRY_VERIFY(isRead(kTask)); // the mark itself goes on
        QTRY_COMPARE(notifications->cancelled, QList<int>{1'900'000'005});
        // A push that should not happen cannot be waited for, so a late one gets 20 ms to show up.
        QTest::qWait(20);
        QVERIFY(navigator->pushed.empty());
    }

    void markAllReadMarksTheUnreadInListOrder()
    {
        putThree();
        NoticesPageState page(*f.container);
        runTask(page.markAll());
        // One call with both ids, in list order rather than by number or insertion. kOld was read
        // already and is left out.
        QCOMPARE(ScriptedNotices::marks, (QList<QList<std::int64_t>>{{kTask, kPlain}}));
        QCOMPARE(notifications->cancelled, (QList<int>{Alerts::noticeId(kTask), Alerts::noticeId(kPlain)}));
        QTRY_VERIFY(!page.showMarkAll());
        QVERIFY(navigator->pushed.empty());

        // A refused mark says so and cancels nothing.
        put(notice(9, QDateTime::currentSecsSinceEpoch(), false));
        // The new unread notice brings the button back, so there is something to mark again.
        QTRY_VERIFY(page.showMarkAll());
        ScriptedNotices::refuse = true;
        runTask(page.markAll());
        QCOMPARE(prompts->toasts.size(), 1);
        // Still the two from the first round: a refused mark must leave the notification of notice
        // 9 alone.
        QCOMPARE(notifications->cancelled.size(), 2);
    }

    // The page of its own in a narrow window and the detail pane of the wide chats page, in
    // Chinese and English, then the empty page.
    void pictures()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
        putThree();
        const QString noticesPage = QStringLiteral("qrc:/Velmora/Pages/Notices/NoticesPage.qml");
        for (const bool chinese : {true, false}) {
            // A choice by the user overrides the system language set in initTestCase(), so both
            // languages can be drawn in one run.
            AppLocale::instance().setUserChoice(chinese ? QStringLiteral("zh") : QStringLiteral("en"));
            const QString language = chinese ? QStringLiteral("zh") : QStringLiteral("en");
            QQuickItem *page = show(noticesPage, QStringLiteral("{}"), 420, 760);
            QVERIFY(page);
            QTRY_VERIFY(test::findShownItem(window.get(), QStringLiteral("noticesList")));
            QVERIFY(test::findShownItem(window.get(), QStringLiteral("noticesMarkAll")));
            // Shown only if some card offers its details; of the three notices just kTask can be
            // opened.
            QVERIFY(test::findShownItem(window.get(), QStringLiteral("noticeDetails")));
            shoot(QStringLiteral("narrow-") + language);

            // The chats page is told by its properties to show the notices in its detail pane, and
            // which file to load there.
            QQuickItem *chats = show(QStringLiteral("qrc:/Velmora/Pages/Chats/ChatsPage.qml"),
                                     QStringLiteral("{ notices: true, noticesPage: '%1' }").arg(noticesPage),
                                     1200, 760);
            QVERIFY(chats);
            QTRY_VERIFY(test::findShownItem(window.get(), QStringLiteral("noticesList")));
            shoot(QStringLiteral("wide-") + language);
        }
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        // Empties the list through the controller, so the page opened next starts without notices.
        runTask(f.container->notifier(noticesProvider)->clear());
        QVERIFY(show(noticesPage, QStringLiteral("{}"), 420, 760));
        QTRY_VERIFY(test::findShownItem(window.get(), QStringLiteral("noticesEmpty")));
        QVERIFY(!test::findShownItem(window.get(), QStringLiteral("noticesMarkAll")));
        shoot(QStringLiteral("empty-zh"));
    }
};

QTEST_MAIN(TestNoticesPage)
#include "tst_notices_page.moc"
