// The community feed: the pure rules (photo grid, category looks and layouts, requests, merges
// and sorts, card texts) as tables, and the feed's state against the fake service: pages,
// refreshes that move rows without a reset, the stale cursor, the window leaving and coming
// back mid-load, likes, search, filters; the photo gallery's like pill; and how a card draws
// its thumbnails and a post without a title.
#include "community_rig.h"
#include "core/api/api_exception.h"
#include "data/community_image_cache.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/community/community_feed_rules.h"
#include "pages/community/community_feed_state.h"
#include "pages/community/community_gallery_state.h"
#include "pages/community/community_post_source.h"
#include "platform/device_location.h"
#include "state/chat_providers.h"
#include "state/community.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "ui/views.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>

// The QML module's generated registration function, declared by hand at global scope, outside the
// anonymous namespace, so that it links to the generated definition. initTestCase() calls it
// before making the engine.
void qml_register_types_Velmora_Pages_Community();

using namespace velmora;
using namespace velmora::community;
using velmora::test::CommunityRig;
using velmora::test::runTask;

namespace {

// `shownAt` becomes the creation time, by which the merge tests sort. A missing distance leaves
// the field out altogether, which is not the same as a distance of 0.
Json postJson(std::int64_t id, std::int64_t shownAt, bool pinned = false, std::optional<double> distance = {})
{
    Json p{{"id", id},          {"revision", 1},   {"category_id", 1}, {"title", "t"},
           {"body", "b"},       {"state", "published"}, {"visibility", "city"}, {"created_at", shownAt},
           {"pinned", pinned}};
    if (distance)
        p["distance_m"] = *distance;
    return p;
}

CommunityPost post(std::int64_t id, std::int64_t shownAt, bool pinned = false, std::optional<double> distance = {})
{
    // Dereferenced unchecked, so postJson() must keep every field a readable post needs.
    return *CommunityPost::read(postJson(id, shownAt, pinned, distance));
}

// A list's owner whose like answers the test writes.
class ScriptedLikes : public QObject, public CommunityPostSource {
    Q_OBJECT
    Q_INTERFACES(velmora::CommunityPostSource)
public:
    // Given back for any id asked, so the gallery's post id does not have to match it.
    std::optional<CommunityPost> shown;
    Json answer;
    std::optional<CommunityPost> shownPost(qint64) const override { return shown; }
    // Returns the script at once and leaves `shown` as it is: what the gallery shows after a like
    // comes from the answer, not from the owner.
    QCoro::Task<std::optional<Json>> likePost(qint64) override { co_return answer; }
};

std::vector<std::int64_t> idsOf(const std::vector<CommunityPost> &posts)
{
    std::vector<std::int64_t> ids;
    for (const CommunityPost &p : posts)
        ids.push_back(p.id());
    return ids;
}

// `mine` and `searching` are set before start(), because they decide what is loaded first, if
// anything. The model tester is parented to the feed and sees the first rows arrive.
std::unique_ptr<CommunityFeedState> openFeed(CommunityRig &rig, bool mine = false, bool searching = false)
{
    auto feed = std::make_unique<CommunityFeedState>(rig.container);
    feed->setMine(mine);
    feed->setSearching(searching);
    new QAbstractItemModelTester(feed->posts(), QAbstractItemModelTester::FailureReportingMode::QtTest, feed.get());
    feed->start();
    return feed;
}

// The first page is shown.
bool settled(CommunityFeedState &feed)
{
    // Needs posts as well as an idle feed, so it times out on an empty one. Tests that expect no
    // posts wait for body() or loading() themselves.
    return QTest::qWaitFor([&] { return !feed.loading() && feed.hasPosts(); }, 10000);
}

// linxiao (10001) is bound to Shanghai, whose feed has 340 posts with pins.
constexpr qint64 kLinxiao = 10001;

// One post card, 460 wide, in a white window of the software renderer, with the card's
// properties given as QML.
std::unique_ptr<QQuickWindow> showCard(QQmlEngine &engine, const QString &properties)
{
    // The post id is fixed at 7, which is why the tests look for names such as
    // "communityThumb-7-0". The engine must outlive the window returned.
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport Velmora.Pages.Community\n"
                                     "Window { width: 460; height: 480; visible: true; color: 'white'\n"
                                     "  CommunityPostCard { width: 460; postId: 7; revision: 1; %1 } }")
                          .arg(properties)
                          .toUtf8(),
                      QUrl());
    // A QML error, or a root that is no window, gives null. The warning says why, and the caller's
    // QVERIFY stops the test.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window)
        qWarning("%s", qPrintable(component.errorString()));
    return window;
}

// The item's box in window coordinates, so boxes of items with different parents can be compared,
// and used as pixel positions in a grabbed image.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The largest difference of one channel.
int colourDistance(QColor a, QColor b)
{
    // Takes the worst channel instead of a sum, so a limit of 2 means that no channel is off by
    // more than 2. Alpha is not looked at.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

class TstCommunityFeed : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;

private slots:
    void initTestCase()
    {
        // Has to come before the first window is made. With the software renderer the pixel checks
        // need no graphics hardware.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        qml_register_types_Velmora_Pages_Community();
        // Fixes the language, since many tests compare Chinese texts; the machine's own setting
        // must not decide the result.
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        // Made after the registrations above, so the card's QML finds its types. The slots that
        // draw cards share this one engine.
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
    }
    void cleanupTestCase() { engine.reset(); }

    void photoGrid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cell");
        QTest::addColumn<double>("height");
        // Against the next row: 200 gives 130 by 97.5, which is 65% of the width and three
        // quarters of that. The same share of 400 would be 260, so 196 by 142 shows the upper
        // limits at work.
        QTest::newRow("one in 400") << 1 << 400.0 << 1 << 196.0 << 142.0;
        QTest::newRow("one in 200") << 1 << 200.0 << 1 << 130.0 << 97.5;
        // Four photos make two rows of two, not a row of three and one left over.
        QTest::newRow("four") << 4 << 400.0 << 2 << 106.0 << 106.0;
        QTest::newRow("five") << 5 << 400.0 << 3 << 96.0 << 96.0;
        // Two gaps of 6 leave 188 of the 200 for three cells, about 62.7 each, below the 96 they
        // have when there is room.
        QTest::newRow("three narrow") << 3 << 200.0 << 3 << 188.0 / 3 << 188.0 / 3;
        // An unbounded width must not lead to unbounded cells; they stay at their full size of
        // 106.
        QTest::newRow("unbounded") << 2 << qInf() << 2 << 106.0 << 106.0;
    }
    void photoGrid()
    {
        QFETCH(int, count);
        QFETCH(double, width);
        const PhotoGrid g = communityPhotosLayout(count, width);
        QTEST(g.columns, "columns");
        QTEST(g.cellWidth, "cell");
        QTEST(g.cellHeight, "height");
        // Gaps of 6 lie between the columns and not outside them: two columns of 106 make a box
        // 218 wide.
        QCOMPARE(g.boxWidth, g.columns * g.cellWidth + (g.columns - 1) * 6);
    }

    void categoryStyles_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("accent");
        // Id 0 is the "All" entry, and it has its look without any title.
        QTest::newRow("all") << qint64(0) << QString() << QString("apps") << QString("purple");
        // This title and the next both contain 车 but must get different looks, so the order in
        // which the rules are tried matters. The id is 3 in all the titled rows: the words decide.
        QTest::newRow("rule 1 before 2") << qint64(3) << QString("顺风车") << QString("commute") << QString("green");
        QTest::newRow("rule 2 before 3") << qint64(3) << QString("二手车") << QString("directions_car") << QString("blue");
        QTest::newRow("rent") << qint64(3) << QString("租房") << QString("home_work") << QString("blue");
        QTest::newRow("jobs") << qint64(3) << QString("聘职") << QString("work") << QString("purple");
        QTest::newRow("lost") << qint64(3) << QString("寻物") << QString("explore") << QString("red");
        // No rule matches: a general icon and an empty accent.
        QTest::newRow("none") << qint64(3) << QString("其他") << QString("category") << QString("");
    }
    void categoryStyles()
    {
        QFETCH(qint64, id);
        QFETCH(QString, title);
        const CategoryStyle s = communityCategoryStyle(id, title);
        QTEST(s.icon, "icon");
        QTEST(s.accent, "accent");
    }

    void categorySheetColumns()
    {
        // With gaps of 10, 600 wide gives (600 - 30) / 4 = 142.5 and 400 wide gives (400 - 20) /
        // 3. At 800 the same sum would be 192.5, so the 180 expected there is the limit for a
        // tile.
        const struct {
            double w;
            int columns;
            double tile;
        } cases[] = {{600, 4, 142.5}, {800, 4, 180}, {320, 2, 155}, {400, 3, 380.0 / 3}};
        for (const auto &c : cases) {
            QCOMPARE(categorySheetGrid(c.w).columns, c.columns);
            QCOMPARE(categorySheetGrid(c.w).tileWidth, c.tile);
        }
    }

    void categorySection()
    {
        // Ids start at 1, because 0 stands for "All" in the layouts.
        const auto categories = [](int n) {
            std::vector<Category> out;
            for (int i = 1; i <= n; ++i)
                out.push_back({i, QStringLiteral("分类%1").arg(i)});
            return out;
        };
        const auto ids = [](const CategorySection &s) {
            QList<qint64> out;
            for (const CategoryCell &c : s.cells)
                out << c.id;
            return out;
        };
        // Three in a wide, tall window: one row of "All" and the three.
        CategorySection s = categorySectionLayout(true, categories(3), 0, false, 900, 800);
        QVERIFY(!s.grid);
        QCOMPARE(ids(s), (QList<qint64>{0, 1, 2, 3}));
        QVERIFY(s.cells[0].selected);
        // A short window: one row with "More"; a cut-off selection takes the last shown place.
        s = categorySectionLayout(true, categories(8), 7, false, 600, 480);
        QVERIFY(!s.grid);
        // Four places: "All", category 1, the selected 7 where 2 would have been, and "More" with
        // id -1. Without that swap the user could not see what is selected.
        QCOMPARE(ids(s), (QList<qint64>{0, 1, 7, -1}));
        QCOMPARE(s.cells.back().kind, CategoryCell::More);
        QVERIFY(s.cells[2].selected && !s.cells[0].selected);
        // 20 in 600: 6 columns, 11 and the toggle; the 15th selected takes the 11th place.
        s = categorySectionLayout(true, categories(20), 15, false, 600, 800);
        QVERIFY(s.grid);
        QCOMPARE(s.columns, 6);
        // Two rows of 6 make 12 cells: 11 categories and the toggle.
        QCOMPARE(s.cells.size(), size_t(12));
        QCOMPARE(s.cells[10].id, 15);
        QVERIFY(s.cells[10].selected);
        QCOMPARE(s.cells[11].kind, CategoryCell::Toggle);
        QCOMPARE(s.cells[11].title, QStringLiteral("更多分类"));
        // The toggle is not marked, because the selection is visible in the 11th place.
        QVERIFY(!s.cells[11].selected);
        s = categorySectionLayout(true, categories(20), 15, true, 600, 800);
        // Unfolded, 20 categories and the toggle make 21 cells. That leaves no place for an "All"
        // cell in the grid, unlike in the single row.
        QCOMPARE(s.cells.size(), size_t(21));
        QCOMPARE(s.cells.back().title, QStringLiteral("收起"));
        QCOMPARE(categorySectionLayout(true, categories(20), 0, false, 800, 800).columns, 8);
    }

    void requestKeys()
    {
        FeedParams p;
        p.mine = true;
        p.stateFilter = QStringLiteral("pending");
        p.districtCode = QStringLiteral("310104");
        p.search = QStringLiteral("  车 ");
        p.before = 9;
        FeedRequest r = feedRequest(p);
        QCOMPARE(r.action, QStringLiteral("mine"));
        // Compares the whole query, so an extra key fails too. For the user's own posts the state
        // filter is sent, the district is emptied although one was set, and the search loses its
        // blanks.
        QVERIFY(r.query == (Json{{"channel", "city"}, {"category_id", 0}, {"kind", ""}, {"state", "pending"},
                                 {"district_code", ""}, {"search", "车"}, {"before", 9}}));
        p.mine = false;
        p.serviceId = QStringLiteral("701");
        // A state filter left over from the user's own posts must not reach the other feeds: no
        // "state" key is sent below.
        p.stateFilter = QStringLiteral("bogus");
        p.nearest = true;
        p.position = std::make_pair(31.2, 121.4);
        r = feedRequest(p);
        QCOMPARE(r.action, QStringLiteral("nearby"));
        // The position goes in the body of a post request, not in the address.
        QVERIFY(r.post);
        // The order of the keys counts here: "service_id" has to be the first.
        QCOMPARE(QString::fromStdString(r.query.begin().key()), QStringLiteral("service_id"));
        QVERIFY(!r.query.contains("state"));
        QCOMPARE(jsonText(r.query["district_code"]), QStringLiteral("310104"));
        QVERIFY(r.query["location"].is_object());
        p.channel = QStringLiteral("friends");
        // The friends channel is not tied to a district, so the chosen one is sent empty although
        // the filter still holds it.
        QCOMPARE(jsonText(feedRequest(p).query["district_code"]), QString());
    }

    void readingAnswers()
    {
        // One post has its id as text, and so has one removed id. A bad entry costs just itself;
        // the rest of the page is used.
        Json page{{"list", Json::array({postJson(3, 30), Json{{"id", "4"}, {"title", "x"}}, postJson(2, 20)})},
                  {"removed_ids", Json::array({5, "6", 7})}};
        const FeedReply reply = readFeedReply(page);
        QCOMPARE(idsOf(reply.list), (std::vector<std::int64_t>{3, 2})); // the text id dropped
        // The answer names no cursor, which reads as 0.
        QCOMPARE(reply.next, 0);
        QCOMPARE(reply.removed, (QSet<qint64>{5, 7}));
        // Here the list itself has the wrong type. That is no page at all, so it throws instead of
        // passing for an empty feed.
        QVERIFY_THROWS_EXCEPTION(ApiException, readFeedReply(Json{{"list", Json::object()}}));
    }

    void merging()
    {
        const std::vector<CommunityPost> shown{post(5, 50), post(4, 40), post(3, 30), post(2, 20)};
        FeedReply reply;
        reply.updated = {post(3, 60)}; // refreshed: now the newest
        reply.removed = {4};
        // After the merge 3 has time 60, 6 has 55, 5 has 50 and 2 has 20, while 4 is gone: "3 6 5
        // 2". Post 5 comes again in the list and must not be doubled.
        reply.list = {post(6, 55), post(5, 50)};
        // Kept, replaced, dropped, appended, re-sorted.
        QCOMPARE(idsOf(mergeRefresh(shown, reply, {})), (std::vector<std::int64_t>{3, 6, 5, 2}));
        // Nearest: posts without a distance after all that have one.
        const std::vector<CommunityPost> near{post(1, 10, false, 900), post(2, 20), post(3, 5, false, 100)};
        // The distances are 900 for 1, none for 2 and 100 for 3, so the order is 3, 1, 2. The
        // times, which would put 2 first, do not count.
        QCOMPARE(idsOf(mergeRefresh(near, {}, {true, true})), (std::vector<std::int64_t>{3, 1, 2}));
        // More: new posts only, sorted; a pin stays first unless nearest.
        FeedReply more;
        more.list = {post(9, 90), post(2, 20), post(8, 1, true)};
        // Post 2 is already shown and is not added again. Post 8 has the oldest time but is
        // pinned, so it leads.
        QCOMPARE(idsOf(mergeMore(shown, more, {false, true})), (std::vector<std::int64_t>{8, 9, 5, 4, 3, 2}));
        // The same posts without pins first: 8 falls to the end by its time of 1.
        QCOMPARE(idsOf(mergeMore(shown, more, {false, false})), (std::vector<std::int64_t>{9, 5, 4, 3, 2, 8}));
        // Equal times: the higher id first.
        QCOMPARE(idsOf(mergeMore({post(1, 7)}, FeedReply{{post(2, 7)}, 0, {}, {}}, {})),
                 (std::vector<std::int64_t>{2, 1}));
    }

    void cardTexts()
    {
        // A count of 0 is left out, so the label is the bare word.
        QCOMPARE(likeLabel(true, false, 0), QStringLiteral("赞"));
        QCOMPARE(likeLabel(true, true, 1), QStringLiteral("已赞 1"));
        QCOMPARE(likeLabel(false, true, 3), QStringLiteral("Liked 3"));
        QCOMPARE(replyLabel(false, 0), QStringLiteral("Reply"));
        Json j = postJson(1, 0);
        j["reward"] = {{"amount", "300"}, {"currency", "QMD"}, {"state", "open"}};
        j["visibility"] = "friends";
        j["city_title"] = "上海";
        j["district_title"] = "徐汇区";
        const CommunityPost reward = *CommunityPost::read(j);
        QCOMPARE(rewardTagText(true, reward), QStringLiteral("悬赏 300 雀雀豆 · 待接单"));
        QCOMPARE(rewardTagText(false, reward), QStringLiteral("Reward 300 QMD · Open"));
        // City, district and audience are joined. The post was created at time 0, and no time part
        // is expected.
        QCOMPARE(cardMetaLine(true, reward, QStringLiteral("zh"), 0), QStringLiteral("上海 · 徐汇区 · 朋友可见"));
        // A public post names no audience, so the line ends with the district.
        j["visibility"] = "public";
        QCOMPARE(cardMetaLine(true, *CommunityPost::read(j), QStringLiteral("zh"), 0), QStringLiteral("上海 · 徐汇区"));
        // A post without a reward gives an empty tag rather than a tag with empty parts.
        QVERIFY(rewardTagText(true, post(1, 0)).isEmpty());
        // A pin without title or body: the badge alone in the title row; with a body: inline.
        Json pin = postJson(1, 0, true);
        pin["title"] = "";
        pin["body"] = "";
        QVERIFY(showsTitleLine(*CommunityPost::read(pin)));
        pin["body"] = "正文";
        QVERIFY(!showsTitleLine(*CommunityPost::read(pin)));
        QVERIFY(pinInBody(*CommunityPost::read(pin)));
    }

    // ---- the feed against the fake service

    void firstPageThenMoreKeepsPinsFirst()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        QCOMPARE(feed->body(), CommunityFeedState::List);
        QCOMPARE(feed->shown().size(), size_t(20));
        QVERIFY(feed->shown().front().pinned());
        // The whole query is compared, so this also proves that the city feed sends no "state"
        // key.
        QVERIFY(rig.last("feed").query == (Json{{"channel", "city"}, {"category_id", 0}, {"kind", ""},
                                                {"district_code", ""}, {"search", ""}, {"before", 0}}));
        QCOMPARE(feed->footer(), CommunityFeedState::LoadMore);
        // Set up after the first page, so it counts just what loading more does. A reset would
        // make the view rebuild its cards and lose its place.
        QSignalSpy resets(feed->posts(), &QAbstractItemModel::modelReset);
        const std::int64_t cursor = feed->nextBefore();
        QVERIFY(cursor != 0);
        feed->loadMore();
        QTRY_VERIFY(!feed->loading() && feed->shown().size() == 40);
        // The cursor kept from the first page is what the next request sends as "before".
        QCOMPARE(jsonInt(rig.last("feed").query["before"]), cursor);
        // A paid pin is still on top after the merge re-sorts.
        QVERIFY(feed->shown().front().pinned());
        QCOMPARE(resets.size(), 0);
    }

    void refreshMovesRowsWithoutReset()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        const qint64 last = feed->shown().back().id();
        // A persistent index follows its row through moves and turns invalid on a reset, so it
        // tells a moved row from one that was removed and put in again.
        const QPersistentModelIndex row = feed->posts()->index(int(feed->shown().size()) - 1);
        QSignalSpy resets(feed->posts(), &QAbstractItemModel::modelReset);
        QSignalSpy moves(feed->posts(), &QAbstractItemModel::rowsMoved);
        // The last post is refreshed today: it moves to the top (after the pins).
        Json *p = rig.community().post(last);
        (*p)["available_at"] = rig.service.clock().nowSeconds();
        (*p)["title"] = "刚刚擦亮";
        (*p)["pin_until"] = 0;
        // And one post is gone.
        const qint64 gone = feed->shown()[5].id();
        (*rig.community().post(gone))["state"] = "removed";
        feed->refresh();
        // An idle feed alone could still be the state before the refresh began. Two feed calls,
        // the last one from the top, show that the refresh was sent.
        QTRY_VERIFY(!feed->loading() && jsonInt(rig.last("feed").query["before"]) == 0 && rig.calls("feed") >= 2);
        QTRY_COMPARE(feed->posts()->rowOf(gone), -1);
        QCOMPARE(resets.size(), 0);
        QVERIFY(moves.size() >= 1);
        // The moved row kept its index object (the view keeps its delegate).
        QVERIFY(row.isValid());
        QCOMPARE(row.data(CommunityPostsModel::PostIdRole).toDouble(), double(last));
        QCOMPARE(row.data(CommunityPostsModel::TitleRole).toString(), QStringLiteral("刚刚擦亮"));
        // Finds the place right after the pins. The loop ends at the latest at the refreshed post,
        // whose pin was taken away above.
        int firstUnpinned = 0;
        while (feed->shown()[size_t(firstUnpinned)].pinned())
            ++firstUnpinned;
        QCOMPARE(feed->shown()[size_t(firstUnpinned)].id(), last);
    }

    // The service's cursor is the last post shown: a stale answer to it has nothing to retry
    // from, so the update-failed banner shows over the posts kept.
    void staleCursorShowsTheBanner()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        // The condition this test depends on: the cursor equals the last post shown, so no other
        // post is left to continue from.
        QCOMPARE(feed->nextBefore(), feed->shown().back().id());
        const int pages = rig.calls("feed");
        rig.community().feedFailures = {QStringLiteral("COMMUNITY_CURSOR_STALE")};
        feed->loadMore();
        QTRY_VERIFY(feed->error() && !feed->loading());
        // One request and no silent second try, since it would send the same stale cursor again.
        QCOMPARE(rig.calls("feed"), pages + 1);
        QVERIFY(feed->showErrorBanner());
        QCOMPARE(feed->shown().size(), size_t(20));
        QCOMPARE(feed->body(), CommunityFeedState::List);
        feed->loadMore(); // blocked while the failure shows
        QCOMPARE(rig.calls("feed"), pages + 1);
        // The way out of the blocked state: a retry that succeeds clears the error.
        feed->retryUpdate();
        QTRY_VERIFY(!feed->loading() && !feed->error());
    }

    void leavingTheForegroundMidLoadLoadsAgainOnReturn()
    {
        CommunityRig rig(kLinxiao);
        // Set before the feed opens, because start() sends the first request right away.
        rig.service.faults().holdAnswerOf = QStringLiteral("user@qel_community_user_feed");
        rig.service.faults().holdAnswers = 1;
        auto feed = openFeed(rig);
        // The request must have reached the service before the window leaves; otherwise no load
        // would be under way to abandon.
        QTRY_VERIFY(feed->loading() && rig.calls("feed") == 1);
        rig.container.notifier(appForegroundProvider)->set(false);
        QVERIFY(!feed->loading());
        QVERIFY(!feed->showEmpty()); // never "no city posts" over posts that exist
        rig.service.releaseHeldAnswers();
        QTest::qWait(300);
        QVERIFY(feed->shown().empty()); // the abandoned answer was dropped
        rig.container.notifier(appForegroundProvider)->set(true);
        QTRY_VERIFY(!feed->loading() && feed->shown().size() == 20);
        QVERIFY(!feed->showEmpty());
    }

    void malformedPostDroppedRestShown()
    {
        CommunityRig rig(kLinxiao);
        Json bad = rig.community().posts.front();
        bad["id"] = "999999";
        // The copied post may have a pin. It is cleared here, so that the broken post is an
        // ordinary one.
        bad["pin_until"] = 0;
        rig.community().posts.insert(rig.community().posts.begin(), bad);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        QCOMPARE(feed->body(), CommunityFeedState::List);
        // If the broken post takes one of the 20 places on the page, 19 are left after it is
        // dropped.
        QVERIFY(feed->shown().size() >= 19);
        for (const CommunityPost &p : feed->shown())
            QVERIFY(p.id() != 0);
    }

    void cityCodesReloadTheStartData()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        const int boots = rig.calls("bootstrap");
        // The next feed request is refused because of the district. The feed must then fetch its
        // start data again, since its list of districts may be out of date.
        rig.community().feedFailures = {QStringLiteral("COMMUNITY_DISTRICT_INVALID")};
        feed->chooseArea(QStringLiteral("310104"));
        QTRY_VERIFY(rig.calls("bootstrap") > boots);
        // The reloaded start data still has the district: the shown posts are refreshed.
        QTRY_VERIFY(!feed->loading() && !feed->error());
    }

    void likesMergeAndBlockRefresh()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        // A copy, taken before the like, to compare the state and the count with afterwards.
        const CommunityPost first = feed->shown()[3];
        const int feeds = rig.calls("feed");
        // Started without waiting, so the checks below run while the like is still on its way.
        auto liking = test::start(feed->likePost(first.id()));
        QVERIFY(feed->posts()->rows()[3].liking);
        feed->refresh(); // a like in flight: no refresh
        QVERIFY(!runTask(feed->likePost(first.id()))); // a second like of the same post sends nothing
        QTRY_VERIFY(liking->done);
        QCOMPARE(rig.calls("like"), 1);
        // The refresh was skipped, not put off: even after the like has ended no feed request was
        // sent.
        QCOMPARE(rig.calls("feed"), feeds);
        const CommunityPost now = *feed->shownPost(first.id());
        QCOMPARE(now.liked(), !first.liked());
        // The demo post may be liked already. Then the press takes the like back and the count
        // falls by one.
        QCOMPARE(now.likeCount(), first.likeCount() + (first.liked() ? -1 : 1));
        QVERIFY(!feed->posts()->rows()[3].liking);
    }

    void searchSendsOnlyWithText()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig, false, true);
        QTRY_COMPARE(feed->body(), CommunityFeedState::SearchHint);
        // Time for an unwanted request to show up before the count is checked.
        QTest::qWait(100);
        QCOMPARE(rig.calls("feed"), 0);
        feed->searchChanged(QStringLiteral("  "));
        feed->searchSubmit(QStringLiteral("  "));
        QVERIFY(!feed->loading());
        QCOMPARE(rig.calls("feed"), 0);
        feed->searchChanged(QStringLiteral("搬家"));
        // Text typed puts the feed in its loading state and clears the old results before the
        // search is submitted, so results of an earlier text are not shown under the new one.
        QVERIFY(feed->loading() && feed->shown().empty());
        feed->searchSubmit(QStringLiteral("搬家"));
        QTRY_VERIFY(!feed->loading());
        QCOMPARE(jsonText(rig.last("feed").query["search"]), QStringLiteral("搬家"));
        QVERIFY(!feed->shown().empty());
        for (const CommunityPost &p : feed->shown())
            QVERIFY(p.title().contains(QStringLiteral("搬家")) || p.body().contains(QStringLiteral("搬家")));
        feed->searchChanged(QStringLiteral("没有这样的帖子"));
        feed->searchSubmit(QStringLiteral("没有这样的帖子"));
        QTRY_VERIFY(!feed->loading());
        QVERIFY(feed->showEmpty());
        // An empty search has its own wording, so the user is not told that the city has no posts.
        QCOMPARE(feed->emptyTitle(), QStringLiteral("没有找到匹配的信息"));
    }

    void filtersAndTabs()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        feed->selectCategory(3);
        QTRY_VERIFY(!feed->loading() && jsonInt(rig.last("feed").query["category_id"]) == 3);
        QVERIFY(feed->filtersActive());
        const int sent = rig.calls("feed");
        feed->chooseCategory(3.0); // the sheet's current choice: nothing sent
        QCOMPARE(rig.calls("feed"), sent);
        feed->selectCategory(3); // the selected tile again clears it
        QTRY_VERIFY(!feed->loading() && jsonInt(rig.last("feed").query["category_id"]) == 0);
        feed->tapTab(4, false); // friends
        QTRY_VERIFY(!feed->loading());
        QCOMPARE(jsonText(rig.last("feed").query["channel"]), QStringLiteral("friends"));
        QCOMPARE(feed->activeTab(), 4);
        // The filter row belongs to the city's posts and is hidden among friends' posts.
        QVERIFY(!feed->showFilterRow());
        feed->tapTab(2, false); // rewards of the city
        QTRY_VERIFY(!feed->loading());
        QCOMPARE(jsonText(rig.last("feed").query["kind"]), QStringLiteral("reward"));
        for (const CommunityPost &p : feed->shown())
            QVERIFY(p.isReward());
        feed->resetFilters();
        QTRY_VERIFY(!feed->loading());
        // The reset has to undo the kind set by the rewards tab as well as the filters.
        QCOMPARE(jsonText(rig.last("feed").query["kind"]), QString());
        QCOMPARE(jsonText(rig.last("feed").query["channel"]), QStringLiteral("city"));
    }

    void nearestSortsByDistance()
    {
        CommunityRig rig(kLinxiao);
        // The provider is replaced before the feed is made, so the feed finds the fixed position
        // instead of asking the device.
        rig.container.overrideWithValue(geoPlatformProvider, fixedGeoPlatform(31.2304, 121.4737, Clock::system()));
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        // Queues the answer to the consent question that doNearest() will ask.
        rig.prompts->press(QStringLiteral("同意并定位"));
        runTask(feed->doNearest());
        QTRY_VERIFY(!feed->loading());
        QVERIFY(feed->nearest());
        QCOMPARE(rig.calls("nearby"), 1);
        QVERIFY(rig.last("nearby").body["location"].is_object());
        double previous = 0;
        for (const CommunityPost &p : feed->shown()) {
            // get<double>() throws if the field is missing, so the loop also proves that each post
            // shown has a distance.
            const double d = jsonField(p.json(), "distance_m").get<double>();
            QVERIFY(d >= previous);
            previous = d;
        }
        // Declined consent changes nothing.
        rig.prompts->press(QStringLiteral("取消"));
        runTask(feed->doNearest());
        QCOMPARE(rig.calls("nearby"), 1);
        QVERIFY(feed->nearest());
    }

    void unboundAndOwnPosts()
    {
        CommunityRig rig; // 10004: no city
        auto feed = openFeed(rig);
        QTRY_COMPARE(feed->body(), CommunityFeedState::Unbound);
        // Without a city there is nothing to ask for, so no feed request may be sent.
        QCOMPARE(rig.calls("feed"), 0);
        // The user's own posts do not depend on a city: the same user gets them by the "mine"
        // request.
        auto mine = openFeed(rig, true);
        QTRY_VERIFY(!mine->loading() && rig.calls("mine") >= 1);
        QCOMPARE(mine->title(), QStringLiteral("我的发布"));
        QCOMPARE(mine->tabs().size(), 3);
    }

    void galleryLike()
    {
        CommunityRig rig(kLinxiao);
        auto feed = openFeed(rig);
        QVERIFY(settled(*feed));
        // Copied out, because the like below changes the feed's post. The first page must hold an
        // unliked post with at least three photos, as the result of the search is used unchecked.
        const CommunityPost shown = *std::find_if(feed->shown().begin(), feed->shown().end(), [](const CommunityPost &p) {
            return p.images().size() >= 3 && !p.liked();
        });
        CommunityGalleryState gallery(rig.container);
        gallery.setPostIdNumber(double(shown.id()));
        // The third photo, which exists because the post was picked for having three or more.
        gallery.setStartIndex(2);
        // Likes go through the feed, so its card and the gallery show the same state. Post id,
        // start index and source are set before start().
        gallery.setSource(feed.get());
        gallery.start();
        QVERIFY(gallery.showLike());
        QCOMPARE(gallery.gallery()->page(), 2);
        // The name under which a photo is saved is made of the post id and the image id, so photos
        // of different posts do not clash.
        QCOMPARE(gallery.gallery()->items()[0].name,
                 QStringLiteral("community-%1-%2.jpg").arg(shown.id()).arg(shown.images()[0]));
        runTask(gallery.doLike());
        QVERIFY(gallery.liked() && gallery.burst());
        QCOMPARE(gallery.count(), shown.likeCount() + 1);
        // Taking it back: the count follows, no heart.
        runTask(gallery.doLike());
        QVERIFY(!gallery.liked() && !gallery.burst());
        QCOMPARE(gallery.count(), shown.likeCount());

        CommunityGalleryState bare(rig.container);
        bare.setPostIdNumber(double(shown.id()));
        bare.start();
        // Without an owner there is nobody to send a like through, so the pill is hidden.
        QVERIFY(!bare.showLike());
    }

    // A like answer without "like_count" keeps the count the gallery shows.
    void galleryLikeWithoutACountKeepsTheCount()
    {
        // No fake service is needed: the scripted owner answers the likes.
        ProviderContainer container;
        Json j = postJson(5, 0);
        j["can_interact"] = true;
        j["like_count"] = 4;
        j["images"] = {11, 12};
        ScriptedLikes owner;
        owner.shown = *CommunityPost::read(j);
        // Says "liked" but gives no count. Reading the missing field as 0, or adding one to the
        // old count, would fail the check for 4 below.
        owner.answer = {{"liked", true}};
        CommunityGalleryState gallery(container);
        gallery.setPostIdNumber(5);
        gallery.setSource(&owner);
        gallery.start();
        QCOMPARE(gallery.count(), 4);
        runTask(gallery.doLike());
        QVERIFY(gallery.liked() && gallery.burst());
        QCOMPARE(gallery.count(), 4);
        // With a count in the answer, that number is taken as it stands.
        owner.answer = {{"liked", false}, {"like_count", 3}};
        runTask(gallery.doLike());
        QVERIFY(!gallery.liked() && !gallery.burst());
        QCOMPARE(gallery.count(), 3);
    }

    // Thumbnails have rounded corners (12 alone, 10 in a grid), made with the picture: the
    // corners show the card's fill, the middle and the middle of each side the photo.
    void thumbnailsHaveRoundedCorners_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("radius");
        QTest::newRow("one photo") << 1 << 12;
        QTest::newRow("grid of four") << 4 << 10;
    }
    void thumbnailsHaveRoundedCorners()
    {
        QFETCH(int, count);
        QFETCH(int, radius);
        CommunityRig rig(kLinxiao);
        // A new cache, so that pictures loaded by other tests cannot appear here.
        rig.container.overrideWithValue(communityImageCacheProvider, std::make_shared<CommunityImageCache>());
        // A plain strong colour, far from the card's fill, so one pixel tells photo from card.
        const QColor red(0xd0, 0x20, 0x30);
        QImage photo(360, 270, QImage::Format_RGB32);
        photo.fill(red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            rig.community().uploadedImages[990'001 + i] = png;
            ids << QString::number(990'001 + i);
        }
        // The QML items have no rig passed to them and find it as the current container, so this
        // must be set before the card is made.
        ProviderContainer::setCurrent(&rig.container);
        auto window = showCard(*engine, QStringLiteral("body: '正文'; metaLine: '上海'; images: [%1]").arg(ids.join(',')));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem *thumb = test::findItem(window.get(), QStringLiteral("communityThumb-7-0"));
        QVERIFY(thumb);
        const QRect r = sceneRect(thumb).toRect();
        // A single photo is 196 wide in this card, and a cell of the grid must not be.
        QCOMPARE(r.width() == 196, count == 1);
        QImage shot;
        // The picture arrives some time after the window does, so the window is grabbed again
        // until the middle of the thumbnail is red.
        QTRY_VERIFY_WITH_TIMEOUT((shot = window->grabWindow(), colourDistance(shot.pixelColor(r.center()), red) <= 2), 10000);
        // A point 4 pixels left of the thumbnail gives the card's real fill. The next line makes
        // sure it differs clearly from the photo, or the corner checks would prove nothing.
        const QColor fill = shot.pixelColor(r.left() - 4, r.center().y());
        QVERIFY(colourDistance(fill, red) > 100);
        // The point 2 pixels in from the corner is outside the curve as well. With radius 10 its
        // pixel centre is 7.5 from the circle's centre each way, about 10.6 in all, so a smaller
        // radius would show there.
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.topLeft() + QPoint(2, 2)})
            QVERIFY2(colourDistance(shot.pixelColor(corner), fill) <= 3, qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        // Rounded, not inset: the sides reach the box.
        for (const QPoint side : {QPoint(r.left(), r.center().y()), QPoint(r.center().x(), r.top()),
                                  QPoint(r.right(), r.center().y()), QPoint(r.center().x(), r.bottom())})
            QVERIFY(colourDistance(shot.pixelColor(side), red) <= 2);
        // Past the curve, at radius − radius/√2 from both sides, the photo again.
        const int in = int(std::ceil(radius * (1 - M_SQRT1_2))) + 2;
        // For radius 12 the curve is 3.5 pixels in, rounded up to 4 and 2 more for the soft edge:
        // 6. For radius 10 it is 5. A radius much too large would leave fill here.
        QVERIFY(colourDistance(shot.pixelColor(r.topLeft() + QPoint(in, in)), red) <= 2);
        // The window goes first, while its items can still reach the container. Then the current
        // pointer is cleared, because the rig ends with this function.
        window.reset();
        ProviderContainer::setCurrent(nullptr);
    }

    // A card given another post keeps the cells of its photo grid: fewer photos hide the rest
    // (nameless, so nothing finds them), more add cells.
    void reusedCardKeepsItsPhotoCells()
    {
        CommunityRig rig(kLinxiao);
        rig.container.overrideWithValue(communityImageCacheProvider, std::make_shared<CommunityImageCache>());
        ProviderContainer::setCurrent(&rig.container);
        auto window = showCard(*engine, QStringLiteral("objectName: 'card'; body: '正文'; images: [11, 12, 13, 14]"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem *card = test::findItem(window.get(), QStringLiteral("card"));
        // Kept as a pointer: finding the same object under this name later proves that the cell
        // was reused and not made anew.
        QQuickItem *first = test::findItem(window.get(), QStringLiteral("communityThumb-7-0"));
        QVERIFY(card && first && test::findItem(window.get(), QStringLiteral("communityThumb-7-3")));
        // The post id stays 7, so the names of the cells can be compared before and after.
        card->setProperty("images", QVariantList{21, 22});
        QCOMPARE(test::findItem(window.get(), QStringLiteral("communityThumb-7-0")), first);
        QVERIFY(first->isVisible());
        QVERIFY(test::findItem(window.get(), QStringLiteral("communityThumb-7-1")));
        QVERIFY(!test::findItem(window.get(), QStringLiteral("communityThumb-7-2")));
        // Five photos against the four cells made at first: the two hidden ones get their names
        // back and one more is added.
        card->setProperty("images", QVariantList{31, 32, 33, 34, 35});
        QCOMPARE(test::findItem(window.get(), QStringLiteral("communityThumb-7-0")), first);
        QVERIFY(test::findItem(window.get(), QStringLiteral("communityThumb-7-4")));
        window.reset();
        ProviderContainer::setCurrent(nullptr);
    }

    // The title row holds the title line, or an empty box in its place, and the tag at its
    // right: an untitled post's tag stands alone at the top with the meta line and the body
    // below it; with neither title nor tag the row takes no height and the body starts at the
    // top padding. With a title, the title does, and the meta line follows it.
    void titleRowHoldsTheTagWithoutATitle()
    {
        const double top = 5 + 14; // the card's outer margin and its inner padding
        auto tagged = showCard(*engine, QStringLiteral("body: '正文'; tagText: '邻里交流'; metaLine: '上海 · 徐汇区'"));
        QVERIFY(tagged);
        QVERIFY(QTest::qWaitForWindowExposed(tagged.get()));
        const QRectF meta = sceneRect(test::findItem(tagged.get(), QStringLiteral("communityMeta")));
        QQuickItem *tagItem = test::findItem(tagged.get(), QStringLiteral("communityTag-7"));
        QVERIFY(tagItem && tagItem->isVisible());
        const QRectF tag = sceneRect(tagItem);
        const QRectF body = sceneRect(test::findItem(tagged.get(), QStringLiteral("communityBody")));
        // The few pixels allowed leave room for the tag to sit centred in its row.
        QVERIFY(tag.top() >= top && tag.top() < top + 4); // in the row at the top
        QVERIFY(meta.top() > tag.top() + tag.height() / 2); // the meta line below the row
        QVERIFY(body.top() >= meta.bottom());

        auto bare = showCard(*engine, QStringLiteral("body: '正文'"));
        QVERIFY(bare);
        QVERIFY(QTest::qWaitForWindowExposed(bare.get()));
        // Nothing stands above the body here, so it starts exactly at 19. An empty title row with
        // any height or spacing would push it down.
        QCOMPARE(sceneRect(test::findItem(bare.get(), QStringLiteral("communityBody"))).top(), top);

        // The card does not work out by itself whether to show the title line: `showsTitle` is
        // given along with the title, as showsTitleLine() would decide it for a real post.
        auto titled = showCard(*engine, QStringLiteral("title: '标题'; showsTitle: true; body: '正文'; tagText: '邻里交流'; "
                                                       "metaLine: '上海'"));
        QVERIFY(titled);
        QVERIFY(QTest::qWaitForWindowExposed(titled.get()));
        const QRectF title = sceneRect(test::findItem(titled.get(), QStringLiteral("communityTitle")));
        QCOMPARE(title.top(), top);
        QVERIFY(sceneRect(test::findItem(titled.get(), QStringLiteral("communityMeta"))).top() >= title.bottom());
    }
};

// The .moc include below is needed because two Q_OBJECT classes, the test and ScriptedLikes, are
// defined in this source file.
QTEST_MAIN(TstCommunityFeed)
#include "tst_community_feed.moc"
