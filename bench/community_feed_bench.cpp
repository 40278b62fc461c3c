// The city feed with 500 posts of 1 to 9 pictures each, in the software renderer: scrolling the
// feed's cards frame by frame, first with no picture held (the fake service, on its own thread,
// holds every picture answer 30 ms: the UI thread's longest stall), then again with the
// thumbnails held (frame times against 60 fps), against the same cards over a bare list model
// of ready values with every picture held and decoded by one pass before; and the UI thread's
// time to merge a refresh of the 500 shown posts and a further page into the list, which
// must move rows and never reset the model.

#include "bench_wait.h"
#include "core/api/api_client.h"
#include "core/state/providers.h"
#include "core/tst_api_fixture.h"
#include "data/community_image_cache.h"
#include "data/community_repository.h"
#include "data/repository_fixture.h"
#include "service_thread.h"
#include "stall_watch.h"
#include "pages/community/community_feed_rules.h"
#include "pages/community/community_feed_state.h"
#include "pages_bench.h"
#include "quick_bench.h"
#include "state/community.h"
#include "state/session.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::bench::spinUntil;

namespace {

constexpr int kPosts = 500;
constexpr std::int64_t kNow = 1'765'000'000;

Json feedPost(int i)
{
    Json images = Json::array();
    for (int k = 0; k < 1 + i % 9; ++k)
        images.push_back(std::int64_t(900'000) + i * 10 + k);
    Json p{{"id", 200'000 + i},
           {"revision", 1},
           {"category_id", 1 + i % 12},
           {"category_title", "邻里交流"},
           {"title", QStringLiteral("第 %1 条：周末顺风车去杭州，还有两个空位").arg(i).toStdString()},
           {"body", "早上八点出发，走高速，费用平摊。有意请留言，东西不多，一辆面包车就够。"},
           {"state", "published"},
           {"kind", i % 11 == 5 ? "reward" : "info"},
           {"visibility", "city"},
           {"city_title", "上海"},
           {"district_title", "徐汇区"},
           {"images", images},
           {"like_count", i % 40},
           {"comment_count", i % 12},
           {"can_interact", true},
           {"user_id", 10'001 + i % 23},
           {"author", "林晓"},
           {"created_at", kNow - std::int64_t(i) * 3600},
           {"has_location", i % 3 != 0},
           {"pinned", i % 45 == 10}};
    if (i % 11 == 5)
        p["reward"] = {{"amount", "300"}, {"currency", "QMD"}, {"state", "open"}};
    return p;
}

std::vector<CommunityPost> feedPosts()
{
    std::vector<CommunityPost> posts;
    for (int i = 0; i < kPosts; ++i)
        posts.push_back(*CommunityPost::read(feedPost(i)));
    community::sortPosts(posts, {false, true});
    return posts;
}

std::vector<FeedRow> rowsOf(const std::vector<CommunityPost> &posts)
{
    std::vector<FeedRow> rows;
    for (const CommunityPost &p : posts)
        rows.push_back({p, false});
    return rows;
}

class FeedModel : public CommunityPostsModel {
public:
    using CommunityPostsModel::CommunityPostsModel;
};

// The baseline: the same roles as ready values.
class BareModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return index.isValid() ? rows[size_t(index.row())].value(role) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return names; }
    std::vector<QHash<int, QVariant>> rows;
    QHash<int, QByteArray> names;
};

// The feed page's list and row: the card's own properties bound from the row's (required
// properties redeclared on the card itself would hide them from the card, which would draw
// empty).
const char *kList = R"(import QtQuick
import Velmora.Pages.Community
ListView {
    id: list
    width: 900; height: 720
    cacheBuffer: 600
    reuseItems: true
    delegate: Item {
        id: row
        required property double postId
        required property double revision
        required property string title
        required property string body
        required property bool pinned
        required property bool showsTitle
        required property bool pinInBody
        required property string tagText
        required property int tagTone
        required property bool tagTappable
        required property double categoryId
        required property string metaLine
        required property string rewardText
        required property var images
        required property bool liked
        required property string likeText
        required property bool likeEnabled
        required property string replyText
        required property bool canInteract
        required property string author
        required property double authorSeed
        required property string avatar
        required property bool application
        required property string applicationTap
        required property bool hasLocation
        required property string distanceText
        required property bool liking
        width: list.width
        height: card.implicitHeight
        CommunityPostCard {
            id: card
            width: row.width
            postId: row.postId
            revision: row.revision
            title: row.title
            body: row.body
            pinned: row.pinned
            showsTitle: row.showsTitle
            pinInBody: row.pinInBody
            tagText: row.tagText
            tagTone: row.tagTone
            tagTappable: row.tagTappable
            categoryId: row.categoryId
            metaLine: row.metaLine
            rewardText: row.rewardText
            images: row.images
            liked: row.liked
            likeText: row.likeText
            likeEnabled: row.likeEnabled
            replyText: row.replyText
            canInteract: row.canInteract
            author: row.author
            authorSeed: row.authorSeed
            avatar: row.avatar
            application: row.application
            applicationTap: row.applicationTap
            hasLocation: row.hasLocation
            distanceText: row.distanceText
            liking: row.liking
        }
    }
})";

struct Scroll {
    double p95 = 0, longest = 0, mean = 0;
    // The UI thread's longest turn while scrolling: how long the window could not draw; and
    // the most CPU time it spent in one turn (the stall less the time it was not scheduled).
    double stall = 0, busy = 0;
    int frames = 0;
    // Steps that drew no frame in time (none expected).
    int missed = 0;
};

// Scrolls the whole list 40 pixels a frame and times the frames. A step that leaves the list
// where it was draws nothing and is not waited for.
Scroll scrollThrough(QQuickWindow &window, QQuickItem &list)
{
    std::vector<double> times;
    QElapsedTimer clock;
    int frames = 0;
    int missed = 0;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    list.setProperty("contentY", 0);
    spinUntil([&] { return frames > 2; }, 2000);
    bench::StallWatch stalls;
    for (qreal y = 40;; y += 40) {
        const qreal end = list.property("contentHeight").toReal() - list.height();
        if (y > end)
            break;
        const qreal was = list.property("contentY").toReal();
        clock.restart();
        const int target = frames + 1;
        list.setProperty("contentY", y);
        // The rows the view let go of are deleted later, as after an input event in the app's
        // loop; moved from this plain main loop, their deletion would wait for ever and every
        // card ever shown would stay alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (qFuzzyCompare(list.property("contentY").toReal() + 1, was + 1))
            continue;
        if (!spinUntil([&] { return frames >= target; }, 2000)) {
            ++missed;
            continue;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    stalls.note();
    QObject::disconnect(connection);
    Scroll s;
    s.stall = stalls.longest / 1e6;
    s.busy = stalls.longestBusy / 1e6;
    s.missed = missed;
    s.frames = int(times.size());
    if (times.empty())
        return s;
    s.longest = *std::max_element(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    s.mean = sum / times.size();
    std::sort(times.begin(), times.end());
    s.p95 = times[std::min(times.size() - 1, size_t(times.size() * 0.95))];
    return s;
}

// The text of the first item named `name` under `item`, or none.
std::optional<QString> textOf(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        if (std::optional<QString> text = textOf(child, name))
            return text;
    return std::nullopt;
}

void report(benchmark::State &state, const char *prefix, const Scroll &s)
{
    state.counters[std::string(prefix) + "_p95_ms"] = s.p95;
    state.counters[std::string(prefix) + "_longest_ms"] = s.longest;
    state.counters[std::string(prefix) + "_mean_ms"] = s.mean;
    state.counters[std::string(prefix) + "_frames"] = s.frames;
    state.counters[std::string(prefix) + "_stall_ms"] = s.stall;
    state.counters[std::string(prefix) + "_busy_ms"] = s.busy;
    state.counters[std::string(prefix) + "_missed"] = s.missed;
}

void scrollFeed(benchmark::State &state)
{
    bench::ServiceThread service;
    test::TestStore store;
    auto sessions = std::make_shared<test::TokenSessions::Shared>();
    sessions->token = service.token;
    ProviderContainer container;
    const QUrl url = service.url;
    auto client = std::make_shared<ApiClient>(store, url, nullptr, test::TokenSessions::factory(sessions));
    container.overrideWithValue(communityRepositoryProvider, std::make_shared<CommunityRepository>(client));
    container.overrideWithValue(communityImageCacheProvider, std::make_shared<CommunityImageCache>());
    container.overrideWithValue(userIdProvider, std::optional<qint64>(10001));
    ProviderContainer::setCurrent(&container);

    const std::vector<CommunityPost> posts = feedPosts();
    FeedModel model;
    model.setRows(rowsOf(posts));
    BareModel bare;
    bare.names = model.roleNames();
    for (int i = 0; i < model.rowCount(); ++i) {
        QHash<int, QVariant> row;
        for (auto it = bare.names.cbegin(); it != bare.names.cend(); ++it)
            row.insert(it.key(), model.data(model.index(i), it.key()));
        bare.rows.push_back(std::move(row));
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppLocale::instance().attachToEngine(&engine);
    QQmlComponent component(&engine);
    component.setData(kList, QUrl());
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(900, 720);
        // As the app's engine under its window: rows made ahead of the view incubate in the
        // window's idle time, a part a frame, not all at once.
        engine.setIncubationController(window.incubationController());
        std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem *>(component.create()));
        if (!list)
            qFatal("%s", qPrintable(component.errorString()));
        list->setParentItem(window.contentItem());
        list->setProperty("model", QVariant::fromValue<QObject *>(&model));
        window.show();
        // Cold: every thumbnail asked of the service, each answer held 30 ms.
        service.run([](fake::FakeService &s) {
            s.faults().delayOf = QStringLiteral("user@qel_community_user_image");
            s.faults().delayMs = 30;
        });
        const Scroll cold = scrollThrough(window, *list);
        // Cards drawn empty would time nothing worth timing.
        if (textOf(window.contentItem(), QStringLiteral("communityBody")).value_or(QString()).isEmpty())
            qFatal("The feed's cards show no text");
        service.run([](fake::FakeService &s) { s.faults().delayMs = 0; });
        spinUntil([] { return false; }, 1500); // the last answers arrive
        // Warm: the same cards again with what the cache holds.
        const Scroll warm = scrollThrough(window, *list);
        // The baseline: the same cards over ready values, after a pass that decoded them.
        list->setProperty("model", QVariant::fromValue<QObject *>(&bare));
        (void)scrollThrough(window, *list);
        const Scroll baseline = scrollThrough(window, *list);
        report(state, "cold", cold);
        report(state, "warm", warm);
        report(state, "bare", baseline);
        state.counters["warm_vs_bare_p95"] = baseline.p95 > 0 ? warm.p95 / baseline.p95 : 0;
        list.reset();
        engine.setIncubationController(nullptr);
    }
    ProviderContainer::setCurrent(nullptr);
    container.dispose();
}

// A refresh that changes every count and moves a few posts, and a page of 20 more.
void mergeIntoTheList(benchmark::State &state)
{
    const std::vector<CommunityPost> posts = feedPosts();
    FeedModel model;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    model.setRows(rowsOf(posts));
    community::FeedReply refresh;
    for (int i = 0; i < kPosts; ++i) {
        Json p = feedPost(i);
        p["like_count"] = i % 40 + 1;
        if (i % 100 == 7)
            p["available_at"] = kNow + 60; // refreshed: to the top
        refresh.updated.push_back(*CommunityPost::read(p));
    }
    community::FeedReply more;
    for (int i = kPosts; i < kPosts + 20; ++i)
        more.list.push_back(*CommunityPost::read(feedPost(i)));
    double refreshMs = 0, moreMs = 0;
    int n = 0;
    for (auto _ : state) {
        model.setRows(rowsOf(posts));
        QElapsedTimer clock;
        clock.start();
        const std::vector<CommunityPost> refreshed = community::mergeRefresh(posts, refresh, {false, true});
        model.setRows(rowsOf(refreshed));
        refreshMs += clock.nsecsElapsed() / 1e6;
        clock.restart();
        model.setRows(rowsOf(community::mergeMore(refreshed, more, {false, true})));
        moreMs += clock.nsecsElapsed() / 1e6;
        ++n;
    }
    state.counters["refresh_500_ms"] = n ? refreshMs / n : 0;
    state.counters["more_page_ms"] = n ? moreMs / n : 0;
    state.counters["resets"] = resets;
}

} // namespace

BENCHMARK(scrollFeed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(mergeIntoTheList)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    return velmora::bench::runQuickBenchmarks(argc, argv, velmora::bench::setUpPagesQml);
}
