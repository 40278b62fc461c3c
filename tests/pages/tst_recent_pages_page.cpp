#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "pages/recent_pages_page/recent_pages_model.h"
#include "pages/recent_pages_page/recent_pages_page_state.h"
#include "pages/recent_pages_page/recent_pages_rules.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/test_support.h"
#include "ui/forward_sheet.h"
#include "ui/support/scripted_ui.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Gives a signed-in user without any request, so providers that depend on the session can be
// built.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// The pin time is left at its default, so a page made here counts as not pinned.
RecentPage pageOf(const char *url, const char *title = "")
{
    RecentPage page;
    page.url = QUrl(QString::fromUtf8(url));
    page.title = QString::fromUtf8(title);
    page.at = 1'765'000'000;
    return page;
}

} // namespace

class TestRecentPagesPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<test::ScriptedPrompts> prompts;
    QList<qint64> sent;
    QStringList fetched;
    // Read when the services are built, not when they are used; after a change the provider must
    // be invalidated for it to take effect.
    bool engine = true;

    // Stores the list before creating the state, then waits until the rows match it, so callers
    // can index the rows at once.
    std::unique_ptr<RecentPagesPageState> openPage(const RecentPageList &pages)
    {
        runTask(database->putValue(QString::fromLatin1(RecentPages::kKey), encodeRecentPages(pages)));
        auto page = std::make_unique<RecentPagesPageState>(*container);
        new QAbstractItemModelTester(page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, page.get());
        // The macro contains a bare return, which does not compile in a function that returns a
        // value, hence the void lambda. On a timeout the failure is recorded and the page is still
        // returned.
        [&] { QTRY_COMPARE(page->model()->rowCount(), int(pages.size())); }();
        return page;
    }

private Q_SLOTS:
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    void init()
    {
        sent.clear();
        fetched.clear();
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<test::ScriptedPrompts>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider,
                                     std::shared_ptr<Navigator>(std::make_shared<test::ScriptedNavigator>()));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        database = std::make_shared<ChatDatabase>(
            dir.filePath(QStringLiteral("chat-%1.sqlite").arg(QTest::currentTestFunction())));
        container->overrideWithValue(chatDatabaseProvider, database);
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        engine = true;
        container->overrideWith(recentPageServicesProvider, [this](Ref &) {
            RecentPageServices services;
            services.fetchCard = [this](QString url, QString title) -> QCoro::Task<LinkCard> {
                // Url and title are joined into one string, so a single comparison checks both.
                fetched << url + QLatin1Char('|') + title;
                co_return LinkCard(QUrl(url), title);
            };
            // Without an engine the function stays unset, and the page has to cope with its
            // absence.
            if (engine)
                services.sendLinkCard = [this](qint64 room, LinkCard) -> QCoro::Task<> {
                    // Thrown before the room is recorded, so a refused room never appears among
                    // the sent ones.
                    if (room == 2)
                        throw ApiException(QStringLiteral("CHAT_REFUSED"), QStringLiteral("二号房间拒收"));
                    sent << room;
                    co_return;
                };
            services.copyText = [](QString) {};
            return services;
        });
        runTask(database->ready());
    }
    void cleanup()
    {
        // The providers are let go before the database they use is closed.
        container->dispose();
        container.reset();
        runTask(database->closed());
        database.reset();
    }

    void rows_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("mark"); // empty: the globe
        QTest::newRow("titled") << "https://news.cn/a" << "新闻" << "新闻" << "N";
        QTest::newRow("empty title shows the host") << "https://news.cn/a" << "" << "news.cn" << "N";
        QTest::newRow("www. dropped") << "https://www.xample.com/" << "" << "www.xample.com" << "X";
        QTest::newRow("only www.") << "https://www./" << "" << "www." << "";
        QTest::newRow("Chinese host") << "https://例子.cn/" << "" << "例子.cn" << "例";
        // A thumb and its skin tone are two code points, four UTF-16 units, that form one visible
        // character; cutting after the first unit or code point would break it.
        QTest::newRow("emoji host") << "https://👍🏽.cn/" << "t" << "t" << "👍🏽";
    }
    void rows()
    {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, shownTitle);
        QFETCH(QString, mark);
        RecentPage page;
        page.url = QUrl(url);
        page.title = title;
        page.at = 1;
        const recent_pages::RowView view = recent_pages::rowView(page, true, QStringLiteral("zh"), 0);
        QCOMPARE(view.title, shownTitle);
        QCOMPARE(view.mark, mark);
        QVERIFY(view.subtitle.startsWith(page.url.host() + QStringLiteral(" · ")));
    }

    void sheetOffersPinForwardCopyDelete()
    {
        RecentPage page = pageOf("https://a.cn");
        // An exclamation mark is added to destructive entries, so one list checks the labels,
        // their order and that flag.
        const auto labels = [](const RecentPage &p) {
            QStringList out;
            for (const auto &e : recent_pages::sheetEntries(p, true))
                out << e.label + (e.destructive ? QStringLiteral("!") : QString());
            return out;
        };
        QCOMPARE(labels(page), (QStringList{"置顶", "转发给好友", "复制链接", "删除!"}));
        // A pin time turns the first entry into its opposite.
        page.pinnedAt = 5;
        QCOMPARE(labels(page).first(), QStringLiteral("取消置顶"));
    }

    // A pinned row shows its mark; the sheet's pin and delete change the list.
    void sheetPinsAndDeletes()
    {
        auto page = openPage({pageOf("https://a.cn", "A"), pageOf("https://b.cn", "B")});
        QCOMPARE(page->face().kind, AsyncFace::Data);
        // The choice is set before the sheet opens; otherwise the task below would wait for an
        // answer that nobody gives.
        prompts->chooseSheetValue(int(recent_pages::PageAction::Pin));
        runTask(page->pageSheet(page->model()->rows().at(1).page));
        // The sheet is headed by the address, although the page has the title B.
        QCOMPARE(prompts->sheets.back().title, QStringLiteral("https://b.cn"));
        // Pinning moves b.cn from the second row to the first.
        QTRY_COMPARE(page->model()->index(0).data(RecentPagesModel::UrlRole).toString(), QStringLiteral("https://b.cn"));
        QVERIFY(page->model()->index(0).data(RecentPagesModel::PinnedRole).toBool());

        prompts->chooseSheetValue(int(recent_pages::PageAction::Delete));
        // Row 0 is now the pinned b.cn. Deleting it leaves a.cn, which the same steps then remove
        // to reach the empty face.
        runTask(page->pageSheet(page->model()->rows().at(0).page));
        QTRY_COMPARE(page->model()->rowCount(), 1);
        prompts->chooseSheetValue(int(recent_pages::PageAction::Delete));
        runTask(page->pageSheet(page->model()->rows().at(0).page));
        QTRY_COMPARE(page->face().kind, AsyncFace::Empty);
    }

    // Three rooms, the second refusing: the first got the card, the third nothing, and the
    // error is the toast.
    void forwardStopsAtTheFirstFailure()
    {
        // The forward sheet gets its rooms from these cached values, so the directory and the
        // contacts must be stored before it opens.
        const Json rooms = Json::array({Json{{"id", 1}, {"kind", ""}, {"title", "一"}, {"peer_id", 1001}},
                                        Json{{"id", 2}, {"kind", ""}, {"title", "二"}, {"peer_id", 1002}},
                                        Json{{"id", 3}, {"kind", ""}, {"title", "三"}, {"peer_id", 1003}}});
        runTask(database->putValue(QStringLiteral("cache.directory"),
                                   compactJsonText(Json{{"rooms", rooms}, {"people", Json::object()}})));
        runTask(database->putValue(QStringLiteral("cache.contacts"), QStringLiteral("[[],[]]")));
        auto page = openPage({pageOf("https://a.cn/x", "标题")});
        // Started without waiting, because it stays suspended until the test answers the sheet.
        auto forwarding = test::start(page->forward(page->model()->rows().at(0).page));
        QTRY_COMPARE(int(prompts->forwardSheets.size()), 1);
        // A choice made while the sheet is still loading would come before its rooms are there.
        QTRY_VERIFY(prompts->forwardSheets[0]->phase() != ForwardSheetState::Phase::Loading);
        prompts->chooseRooms(std::vector<qint64>{1, 2, 3});
        QTRY_VERIFY(forwarding->done);
        // The card is fetched once and reused for the three rooms.
        QCOMPARE(fetched, QStringList{"https://a.cn/x|标题"});
        QCOMPARE(sent, QList<qint64>{1});
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("二号房间拒收")});

        // Without a chat engine nothing is sent and nothing is said.
        engine = false;
        // Makes the next read build the services again, this time without the send function.
        container->invalidate(recentPageServicesProvider);
        prompts->toasts.clear();
        auto quiet = test::start(page->forward(page->model()->rows().at(0).page));
        // The sheet still opens without an engine; only the sending after the choice is left out.
        QTRY_COMPARE(int(prompts->forwardSheets.size()), 2);
        QTRY_VERIFY(prompts->forwardSheets[1]->phase() != ForwardSheetState::Phase::Loading);
        prompts->chooseRooms(std::vector<qint64>{3});
        QTRY_VERIFY(quiet->done);
        // Still the one send from the first half.
        QCOMPARE(sent, QList<qint64>{1});
        QVERIFY(prompts->toasts.isEmpty());
    }

    // The page closes before the link goes out; a refused link is the window's toast.
    void openingClosesFirst()
    {
        auto page = openPage({pageOf("https://a.cn/x")});
        ChannelMessenger messenger;
        // The page's window calls go through the main messenger, so the handler below receives
        // them in place of the real window.
        ChannelMessenger::setMain(&messenger);
        MethodChannel runner(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        QStringList events;
        connect(page.get(), &RecentPagesPageState::closeRequested, this, [&] { events << QStringLiteral("closed"); });
        runner.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
            events << call.arguments.toString();
            // False is the answer for a link that was not opened, and it leads to the toast
            // checked below.
            co_return false;
        });
        runTask(page->openPage(page->model()->rows().at(0).page));
        // The messenger is a local object, so the global pointer is cleared before it goes out of
        // scope.
        ChannelMessenger::setMain(nullptr);
        // Both the close signal and the call write to one list, which is what makes their order
        // visible.
        QCOMPARE(events, (QStringList{"closed", "https://a.cn/x"}));
        QCOMPARE(prompts->toasts, QStringList{"操作未完成，请稍后再试"});
    }

    void upwardFlingCloses()
    {
        auto page = openPage({});
        QTRY_COMPARE(page->face().kind, AsyncFace::Empty);
        QSignalSpy closed(page.get(), &RecentPagesPageState::closeRequested);
        // None of these closes: -150 and -200 are upward but too slow, with -200 itself still
        // outside the limit, and 250 is fast enough but downward.
        for (const double velocity : {-150.0, -200.0, 250.0})
            page->dragEnded(velocity);
        QCOMPARE(closed.count(), 0);
        page->dragEnded(-250);
        QCOMPARE(closed.count(), 1);
        // Going back uses the same signal as the fling, so the count rises from 1 to 2.
        page->back();
        QCOMPARE(closed.count(), 2);
    }
};

QTEST_MAIN(TestRecentPagesPage)
#include "tst_recent_pages_page.moc"
