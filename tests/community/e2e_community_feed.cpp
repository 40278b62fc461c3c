// The city feed on the whole client, offscreen against the in-process fake service: linxiao
// (bound to Shanghai) opens the community tab, filters by a category tile and an area, sorts by
// distance from the fixed position, loads more, likes a post in its photo gallery and searches.
// A tap on a card's thumbnail, tag or application author does only that (never opens the post
// too), and a category chosen deep in the list brings it back to its top.
// A title that looks like HTML is drawn as it stands and loads nothing. Writes pictures to
// screenshots/community/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/time/clock.h"
#include "data/local/chat_database_providers.h"
#include "handlers_community.h"
#include "handlers_errand.h"
#include "kestrio_ui/qel_theme.h"
#include "pages/community/community_feed_state.h"
#include "platform/device_location.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/support/settle.h"
#include "support/test_paths.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include "ui/page_navigator.h"

#include <QPointer>
#include <QTest>
#include <functional>

using namespace velmora;

// Each slot continues where the slot before it stopped: all share one window, one signed-in
// session and one fake service, and Qt Test runs them in the order they are declared. Results are
// read in two places: on the screen, by object name through find(), and in the service's request
// log through last() and calls(). A slot that sets a filter or a sort resets it before it ends,
// since the next one starts from the plain city feed. Moving a slot therefore changes what the
// later ones find, above all loadMore, which leaves a longer list behind.
class CommunityFeedRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    // Declared before the window, because members are destroyed in reverse order and the window's
    // items must go while their engine still lives.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QTcpServer trap; // what a rich-text title would fetch
    // Raised before use and shared by the slots, so the first picture is named feed-1-city and the
    // numbers follow the order of the run.
    int shots = 0;

    // Searches the window afresh on each call and gives null when no shown item has the name. Rows
    // are made and reused as the list scrolls, so look the item up again after scrolling instead
    // of keeping the pointer.
    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    // Every shown item, by the item tree (the list's rows and header are no QObject children).
    QList<QQuickItem *> shownItems() const
    {
        QList<QQuickItem *> all;
        // A std::function, because the lambda has to call itself by name. An invisible item ends
        // the walk for its whole branch.
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            // The parent goes in before its children, so a caller that takes the first match gets
            // the first one in tree order.
            all.push_back(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return all;
    }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::tapSettled(window.get(), name); }
    void shoot(const QString &name)
    {
        // A picture taken during the theme's fade would show colours between two themes.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(500);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("community"),
                             QStringLiteral("feed-") + QString::number(++shots) + QLatin1Char('-') + name);
    }
    fake::FakeCommunity &community() { return fake::FakeCommunity::of(*f.service); }
    // Reads the whole log and keeps overwriting its result, so the newest match is what remains:
    // last("feed") looks for "user@qel_community_user_feed". If the call was not made, an empty
    // request comes back, and a QTRY comparison on it simply keeps trying.
    fake::FakeRequest last(const char *action) const
    {
        fake::FakeRequest found;
        for (const fake::FakeRequest &r : f.service->log())
            if (r.operation == QStringLiteral("user@qel_community_user_") + QLatin1String(action))
                found = r;
        return found;
    }
    // Counts since the service started, not since the current slot, so a comparison with a fixed
    // number depends on what ran earlier.
    int calls(const char *action) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            if (r.operation == QStringLiteral("user@qel_community_user_") + QLatin1String(action))
                ++n;
        return n;
    }
    // The state is found through the shown page, so this is null while another page covers the
    // feed. Slots that use the result directly rely on the feed being on screen at that moment.
    CommunityFeedState *feed() const
    {
        QQuickItem *page = find(QStringLiteral("communityPage"));
        return page ? page->findChild<CommunityFeedState *>() : nullptr;
    }
    // An empty list does not count as idle. settle() therefore suits only filters that leave at
    // least one post; with none it would run into its ten-second limit.
    bool idle() const
    {
        CommunityFeedState *state = feed();
        return state && !state->loading() && state->hasPosts();
    }
    // Waits for the list to stop and its rows to be laid out.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
        QTest::qWait(300);
    }
    // Brings the row to the top of the list until the named item in it lies inside the window
    // (rows above may still change height as the list lays them out).
    bool reveal(const QString &name, int row)
    {
        QQuickItem *list = find(QStringLiteral("communityList"));
        // Up to ten rounds of 300 ms, about three seconds in all, since one jump can land wrong
        // while row heights are still estimates.
        for (int attempt = 0; list && attempt < 10; ++attempt) {
            // The second argument 0 is ListView.Beginning, which puts the row at the top edge of
            // the view.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
            QTest::qWait(300);
            if (QQuickItem *item = find(name)) {
                // Scene coordinates, since the item lies deep inside a row. The whole item must
                // keep 60 pixels from the top and bottom edges: in a window 800 high, one from 70
                // to 100 passes and one ending at 750 does not.
                const QRectF box = item->mapRectToScene(item->boundingRect());
                if (box.top() >= 60 && box.bottom() <= window->height() - 60)
                    return true;
            }
        }
        return false;
    }
    // Opens a filter's sheet, taps one option by its number and returns once the sheet is gone, so
    // that it no longer covers the page. The request that follows is not awaited here; the callers
    // look for it in the log.
    void chooseOption(const QString &filter, int option)
    {
        click(filter);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("feedFilterSheet")), 5000);
        QTest::qWait(400); // the sheet slides up
        click(QStringLiteral("feedOption-") + QString::number(option));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("feedFilterSheet")), 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        // Port 0 lets the system pick a free port. The server must listen before the titles are
        // written below, because one of them contains the port number.
        QVERIFY(trap.listen(QHostAddress::LocalHost, 0));
        QVERIFY(f.start());
        const QString demo = velmora::test::sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadErrandData(*f.service, demo));
        QVERIFY(fake::loadCommunityData(*f.service, demo));
        // The newest Shanghai posts: a pin, a reward, an application's post, one with a title
        // that looks like a picture; all with photos.
        std::vector<Json *> top;
        // Keeps pointers into the service's own posts, so the edits below change what it serves.
        // No post may be added or removed while these pointers are in use.
        for (Json &p : community().posts)
            if (jsonInt(p["city_id"]) == 310100 && jsonText(p["state"]) == QLatin1String("published") && top.size() < 4)
                top.push_back(&p);
        QVERIFY(top.size() == 4);
        // The service's own clock, so that the pin's end, 86'400 seconds or one day ahead, is set
        // in the service's time.
        const std::int64_t now = f.service->clock().nowSeconds();
        // Clears the pins of the demo data first, so that the one set below is the only one and
        // its post can be expected at the front of the feed.
        for (Json &p : community().posts)
            p["pin_until"] = 0;
        for (Json *p : top) {
            // Photo ids are built from the post's id, which keeps them distinct between posts:
            // post 12 gets 121 to 124.
            const std::int64_t id = jsonInt((*p)["id"]);
            (*p)["images"] = Json::array({id * 10 + 1, id * 10 + 2, id * 10 + 3, id * 10 + 4});
        }
        (*top[0])["pin_until"] = now + 86'400;
        (*top[0])["title"] = "置顶：本周六社区义卖";
        (*top[1])["kind"] = "reward";
        (*top[1])["reward"] = {{"amount", "300"}, {"currency", "QMD"}, {"state", "open"}};
        (*top[1])["title"] = "求助：帮忙把冰箱搬上六楼";
        (*top[2])["service_id"] = 701;
        (*top[2])["service_public_id"] = "app-701";
        (*top[2])["author"] = "栖木便民服务";
        (*top[3])["title"] = QStringLiteral("<img src=http://127.0.0.1:%1/x.png>").arg(trap.serverPort()).toStdString();
        // The container and its replacements are set before the sign-in and the window, so that
        // the pages find the temporary preferences, the temporary support folder and the fixed
        // position instead of the desktop's own.
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        // Given with four decimals on purpose: nearestByTheFixedPosition expects the request to
        // carry fewer.
        f.container->overrideWithValue(geoPlatformProvider, fixedGeoPlatform(31.2304, 121.4737, Clock::system()));
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void feedShowsCardsWithPhotos()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPage")), 10000);
        settle();
        // The pin mark and the reward checked next come from the posts that initTestCase changed,
        // not from the demo data as loaded.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPinMark")), 5000);
        QVERIFY(shown(QStringLiteral("communityReward")));
        // The pills show their labels whole, and the pin badge stands before the title.
        for (const char *pill : {"community-area-filter", "community-sort-filter", "community-category-sheet"}) {
            // The three pills use the same name for their label, so the search starts at the pill
            // and not at the window.
            QQuickItem *label = test::findShownItem(find(QLatin1String(pill)), QStringLiteral("filterPillLabel"));
            QVERIFY2(label, pill);
            QVERIFY2(!label->property("text").toString().isEmpty(), pill);
            // A label that is cut off is narrower than its implicit width. Half a pixel is allowed
            // for rounding: with an implicit width of 48.3, a width of 48 passes and 47 does not.
            QVERIFY2(label->width() >= label->implicitWidth() - 0.5, pill);
        }
        QQuickItem *pin = find(QStringLiteral("communityPinMark"));
        // Searched from the pin's parent, so that the title belongs to the same card as the pin
        // and not to another row.
        QQuickItem *pinned = test::findShownItem(pin->parentItem(), QStringLiteral("communityTitle"));
        QVERIFY(pinned);
        // Compares the title's left edge with the pin's right edge, both in scene coordinates, as
        // the two items need not share a parent.
        QVERIFY(pinned->mapToScene(QPointF(0, 0)).x() >= pin->mapToScene(QPointF(pin->width(), 0)).x());
        QTest::qWait(1500); // the thumbnails arrive
        shoot(QStringLiteral("city"));
        // The title that looks like a picture is drawn as text, and nothing fetched it.
        auto *list = find(QStringLiteral("communityList"));
        QVERIFY(list);
        int at = -1;
        // The index of a post in shown() also serves as its row in the list; loadMore checks that
        // the two agree.
        for (size_t i = 0; i < feed()->shown().size(); ++i)
            if (feed()->shown()[i].title().startsWith(QLatin1String("<img")))
                at = int(i);
        QVERIFY(at >= 0);
        // The list makes items only for rows near the view, so the row has to be scrolled to
        // before its title can be found.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 0)));
        QTest::qWait(500);
        // Guards the loop below: if no such title were on screen, the loop would compare nothing
        // and the slot would still pass.
        bool literal = false;
        for (QQuickItem *item : shownItems())
            if (item->objectName() == QLatin1String("communityTitle") && item->property("text").toString().startsWith(QLatin1String("<img src=http://127.0.0.1:"))) {
                literal = true;
                // The text property reads the same whether or not the tags are interpreted, so the
                // format is what proves that the title is drawn as plain text.
                QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
            }
        QVERIFY(literal);
        QTest::qWait(300);
        // No code takes connections from the trap, so one made at any time since initTestCase
        // would still be waiting here. The wait before this line lets the event loop accept a late
        // one.
        QVERIFY(!trap.hasPendingConnections());
        // Back to the top, because the next slot looks for the category tiles among the shown
        // items.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTest::qWait(300);
    }

    void tileAndArea()
    {
        QTest::qWait(500);
        const QList<QQuickItem *> tiles = shownItems();
        QString tile;
        // Takes the first category tile on screen instead of a fixed id. The names left out share
        // the prefix but are the grid, its controls or 0, which stands for all categories.
        for (QQuickItem *item : tiles)
            if (item->objectName().startsWith(QLatin1String("community-category-")) && item->isVisible() &&
                item->objectName() != QLatin1String("community-category-grid") &&
                item->objectName() != QLatin1String("community-category-0") &&
                item->objectName() != QLatin1String("community-category-toggle") &&
                item->objectName() != QLatin1String("community-category-more") &&
                item->objectName() != QLatin1String("community-category-sheet")) {
                tile = item->objectName();
                break;
            }
        QVERIFY(!tile.isEmpty());
        click(tile);
        // The id is the end of the tile's name: "community-category-12" gives 12. The names
        // without a number had to be left out above, as they would give 0 here.
        const std::int64_t chosen = tile.mid(QStringLiteral("community-category-").size()).toLongLong();
        // Waits for the request before settle(): just after the tap the old posts are still
        // listed, and idle() could already hold for them.
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(last("feed").query["category_id"]), chosen, 5000);
        settle();
        shoot(QStringLiteral("category"));
        click(tile); // again: all categories
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(last("feed").query["category_id"]), 0, 5000);
        settle();
        // The category pill's sheet chooses too.
        click(QStringLiteral("community-category-sheet"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityCategorySheet")), 5000);
        QTest::qWait(400); // the sheet slides up
        shoot(QStringLiteral("category-sheet"));
        // The same category as the tile's, so that one more tap on the tile clears the sheet's
        // choice too.
        click(QStringLiteral("community-sheet-category-%1").arg(chosen));
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(last("feed").query["category_id"]), chosen, 5000);
        // The sheet has to be gone before the tile behind it is tapped again.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityCategorySheet")), 5000);
        settle();
        click(tile); // all categories again
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(last("feed").query["category_id"]), 0, 5000);
        settle();
        chooseOption(QStringLiteral("community-area-filter"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(jsonText(last("feed").query["district_code"]), QStringLiteral("310104"), 5000);
        settle();
        shoot(QStringLiteral("area"));
        click(QStringLiteral("communityResetFilters"));
        QTRY_COMPARE_WITH_TIMEOUT(jsonText(last("feed").query["district_code"]), QString(), 5000);
        settle();
    }

    void categoryFromACardReturnsToTheTop()
    {
        QQuickItem *list = find(QStringLiteral("communityList"));
        QVERIFY(list);
        // A reference to the state's own list, which the tap on the tag reloads. The id and the
        // category are therefore copied out before the tap.
        const auto &posts = feed()->shown();
        qint64 id = 0, category = 0;
        int at = -1;
        // Starts at the seventh post, so that the list has to scroll well down, and stops at the
        // first post with a category that is not linxiao's own.
        for (size_t i = 6; i < posts.size() && at < 0; ++i)
            if (posts[i].categoryId() >= 1 && !posts[i].mine()) {
                at = int(i);
                id = posts[i].id();
                category = posts[i].categoryId();
            }
        QVERIFY(at >= 0);
        QVERIFY(reveal(QStringLiteral("communityTag-%1").arg(id), at));
        // A list can move its origin while it corrects estimated row heights, so contentY alone is
        // not the distance from the top: contentY 900 with originY -100 means 1000 pixels down.
        const auto offset = [list] { return list->property("contentY").toReal() - list->property("originY").toReal(); };
        // Makes sure the list really is far down; otherwise finding it at the top afterwards would
        // prove nothing.
        QVERIFY(offset() > 480);
        click(QStringLiteral("communityTag-%1").arg(id));
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(last("feed").query["category_id"]), category, 5000);
        settle();
        QVERIFY(!shown(QStringLiteral("communityDetailPage"))); // the tag's tap only
        QCOMPARE(offset(), 0.0);
        QVERIFY(shown(QStringLiteral("community-category-grid")));
        click(QStringLiteral("communityResetFilters"));
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(last("feed").query["category_id"]), 0, 5000);
        settle();
    }

    void nearestByTheFixedPosition()
    {
        chooseOption(QStringLiteral("community-sort-filter"), 1);
        // Choosing this sort raises a dialog first; the request is expected once dialogAction1 is
        // tapped.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        QTest::qWait(300);
        click(QStringLiteral("dialogAction1"));
        QTRY_COMPARE_WITH_TIMEOUT(calls("nearby"), 1, 5000);
        // The position leaves rounded to three decimals: 31.2304 becomes 31.23 and 121.4737
        // becomes 121.474. The whole object is compared, so an extra field would fail as well.
        QVERIFY(last("nearby").body["location"] == (Json{{"latitude", 31.23}, {"longitude", 121.474}}));
        settle();
        QVERIFY(feed()->nearest());
        shoot(QStringLiteral("nearest"));
        click(QStringLiteral("communityResetFilters"));
        QTRY_VERIFY_WITH_TIMEOUT(!feed()->nearest(), 5000);
        settle();
    }

    void loadMore()
    {
        const size_t before = feed()->shown().size();
        auto *list = qobject_cast<QQuickItem *>(find(QStringLiteral("communityList")));
        QVERIFY(list);
        // Rows above the end still change height as the list makes them: go to the end until
        // the footer lies inside the window.
        const auto footerInView = [&] {
            // The footer may not exist yet, or no longer; both count as out of view.
            QQuickItem *more = find(QStringLiteral("communityLoadMore"));
            return more && window->contentItem()->boundingRect().contains(more->mapRectToScene(more->boundingRect()));
        };
        // Stops early when the list has grown, since reaching the end may load the next page
        // without a tap.
        for (int attempt = 0; attempt < 10 && !footerInView() && feed()->shown().size() == before; ++attempt) {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            QTest::qWait(300);
        }
        QVERIFY(footerInView() || feed()->shown().size() > before);
        // Tapped only when scrolling has not already brought the next page in.
        if (feed()->shown().size() == before)
            click(QStringLiteral("communityLoadMore"));
        QTRY_VERIFY_WITH_TIMEOUT(feed()->shown().size() > before, 10000);
        settle();
        // The post at the top edge stays there as the page merges in (the sort moves rows).
        const qreal offset = list->property("contentY").toReal() - list->property("originY").toReal();
        // A list thrown back to its top by the merge would have an offset near zero.
        QVERIFY2(offset > 2000, qPrintable(QString::number(offset)));
        QVERIFY(feed()->shown().front().pinned()); // the pin stays on top
        shoot(QStringLiteral("more"));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTest::qWait(300);
        // Rows made again for other posts on the way back (the list reuses them) show those.
        int checked = 0;
        for (size_t i = 0; i < feed()->shown().size(); ++i) {
            QQuickItem *row = nullptr;
            // Gives null for rows the list has not made. Those are skipped, and the count at the
            // end makes sure that more than one row was really compared.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, int(i)));
            if (!row)
                continue;
            const CommunityPost &post = feed()->shown()[i];
            // The card's name carries the post's id, so a reused row that still shows another post
            // is not found under it. The title is compared too, in case only the text stayed
            // behind.
            QQuickItem *card = test::findShownItem(row, QStringLiteral("communityCard-%1").arg(post.id()));
            QVERIFY2(card, qPrintable(QStringLiteral("row %1 is not post %2").arg(i).arg(post.id())));
            if (QQuickItem *title = test::findShownItem(card, QStringLiteral("communityTitle")))
                QCOMPARE(title->property("text").toString(), post.title());
            ++checked;
        }
        QVERIFY(checked > 1);
    }

    void likeInTheGallery()
    {
        // The feed's state, held: the gallery covers its page, which then is not shown.
        QPointer<CommunityFeedState> state = feed();
        QVERIFY(state);
        // A copy, because the like changes the post in the state and the old value is needed for
        // the comparison.
        const CommunityPost first = state->shown().front();
        click(QStringLiteral("communityThumb-%1-1").arg(first.id()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPhotoGallery")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("community-gallery-like")), 5000);
        // The card around the thumbnail did not open its post as well.
        QVERIFY(!shown(QStringLiteral("communityDetailPage")));
        QTest::qWait(1500);
        click(QStringLiteral("community-gallery-like"));
        // Compares with the earlier value instead of with true, so it works whether or not the
        // post was liked before. The pointer is tested each time, as it turns null if the page's
        // state is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(state && state->shownPost(first.id()) && state->shownPost(first.id())->liked() != first.liked(),
                                 5000);
        shoot(QStringLiteral("gallery-like"));
        // Key events go to the item with active focus, so the gallery has to hold it for Escape to
        // close it.
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("communityPhotoGallery")), "forceActiveFocus"));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityPhotoGallery")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPage")), 5000);
        QVERIFY(!shown(QStringLiteral("communityDetailPage")));
    }

    void authorTapOpensOnlyTheApplication()
    {
        settle();
        const auto &posts = feed()->shown();
        // Looks for the public id given in initTestCase, because the post's row may have changed
        // when loadMore merged a page in.
        const auto app = std::find_if(posts.begin(), posts.end(), [](const CommunityPost &p) {
            return jsonText(jsonField(p.json(), "service_public_id")) == QLatin1String("app-701");
        });
        QVERIFY(app != posts.end());
        const qint64 id = app->id();
        QVERIFY(reveal(QStringLiteral("communityAuthor-%1").arg(id), int(app - posts.begin())));
        click(QStringLiteral("communityAuthor-%1").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityPage")), 5000);
        // Gives a post page that opens late the time to appear before the check that there is
        // none.
        QTest::qWait(500);
        QVERIFY(!shown(QStringLiteral("communityDetailPage")));
        // Goes back through the router, so the test needs no names from the application's page.
        QVERIFY(f.container->read(routerProvider)->pop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPage")), 5000);
        settle();
        QMetaObject::invokeMethod(find(QStringLiteral("communityList")), "positionViewAtBeginning");
        QTest::qWait(300);
    }

    // A card opens its post by route; the post page's back button returns to the feed.
    void cardOpensThePostAndBackReturns()
    {
        settle();
        const qint64 id = feed()->shown().front().id();
        // Row 0 fits, as the id was taken from the first post.
        QVERIFY(reveal(QStringLiteral("communityCard-%1").arg(id), 0));
        click(QStringLiteral("communityCard-%1").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityDetailPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityPage")), 5000);
        click(QStringLiteral("appBarBack"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communityDetailPage")), 5000);
    }

    void search()
    {
        // Nothing left over the feed from the gallery or the author's tap.
        QVERIFY(!shown(QStringLiteral("communityDetailPage")));
        click(QStringLiteral("communitySearch"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communitySearchPage")), 5000);
        QTRY_VERIFY(shown(QStringLiteral("communitySearchHint")));
        QTest::qWait(500);
        QQuickItem *field = find(QStringLiteral("communitySearchField"));
        QVERIFY(field);
        // The field's signals are raised by hand in place of typing: first the changed text, then
        // the search for it.
        QVERIFY(QMetaObject::invokeMethod(field, "changed", Q_ARG(QString, QStringLiteral("搬家"))));
        QVERIFY(QMetaObject::invokeMethod(field, "search", Q_ARG(QString, QStringLiteral("搬家"))));
        QTRY_COMPARE_WITH_TIMEOUT(jsonText(last("feed").query["search"]), QStringLiteral("搬家"), 5000);
        QTest::qWait(800);
        shoot(QStringLiteral("search"));
        click(QStringLiteral("communitySearchCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("communitySearchPage")), 5000);
    }

    void cleanupTestCase()
    {
        // The window goes first, as its items still depend on the engine.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(CommunityFeedRoad)
#include "e2e_community_feed.moc"
