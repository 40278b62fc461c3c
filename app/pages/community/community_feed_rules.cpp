/*
 * Makes the decisions behind the community feed as plain functions of their arguments; the only
 * stored data are two constant tables. feedRequest turns the feed's parameters into a query,
 * readFeedReply checks the answer, and mergeRefresh or mergeMore joins it to the posts on screen,
 * both ending in sortPosts. The layout functions turn a width and a number of items into columns
 * and cell sizes. The tab functions share one set of codes, and the rest builds a card's short
 * texts.
 */
#include "pages/community/community_feed_rules.h"

#include "core/api/api_exception.h"
#include "data/community_labels.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velmora::community {

namespace {

QString feedPick(bool chinese, const char *zh, const char *en)
{
    return QString::fromUtf8(chinese ? zh : en);
}

} // namespace

// A count of 0 or less gives the default grid with zero-sized cells. One photo gets a wide cell:
// at width 300 it is min(195, 196) = 195 wide and min(146.25, 142) = 142 high.
PhotoGrid communityPhotosLayout(int count, double width)
{
    const double w = std::isfinite(width) && width >= 1 ? width : 300;
    PhotoGrid grid;
    if (count <= 0)
        return grid;
    if (count == 1) {
        grid.single = true;
        grid.columns = 1;
        grid.cellWidth = std::min(0.65 * w, 196.0);
        grid.cellHeight = std::min(0.75 * grid.cellWidth, 142.0);
        grid.radius = 12;
        grid.boxWidth = grid.cellWidth;
        return grid;
    }
    // Four photos use two columns to form a 2 by 2 block. At width 300 two columns give cells of
    // min(106, 147) = 106 in a box of 218, and three give 96 in a box of 300.
    grid.columns = count == 2 || count == 4 ? 2 : 3;
    const double cap = grid.columns == 2 ? 106 : 96;
    grid.cellWidth = std::min(cap, (w - (grid.columns - 1) * PhotoGrid::kGap) / grid.columns);
    grid.cellHeight = grid.cellWidth;
    grid.radius = 10;
    grid.boxWidth = grid.columns * grid.cellWidth + (grid.columns - 1) * PhotoGrid::kGap;
    return grid;
}

CategoryStyle communityCategoryStyle(std::int64_t id, const QString &title)
{
    if (id == 0)
        return {QStringLiteral("apps"), QStringLiteral("全"), QStringLiteral("purple")};
    // The first word found wins, so the order matters: 拼车 has to come before the bare 车, or a
    // car-pool title would get the car look. In the same way 二手车 matches 车 before the resale rule
    // is reached, and 二手房 matches 二手 before the housing rule.
    static const struct {
        std::vector<const char *> words;
        const char *icon, *glyph, *accent;
    } rules[] = {
        {{"拼车", "顺风"}, "commute", "拼", "green"},
        {{"车"}, "directions_car", "车", "blue"},
        {{"闲置", "转让", "二手"}, "sell", "售", "orange"},
        {{"房", "租", "售"}, "home_work", "房", "blue"},
        {{"聘", "职", "招工"}, "work", "聘", "purple"},
        {{"搬家", "物流"}, "local_shipping", "运", "teal"},
        {{"家政", "生活", "便民"}, "handyman", "修", "teal"},
        {{"求助", "互助"}, "volunteer_activism", "助", "red"},
        {{"失物", "招领", "寻"}, "explore", "寻", "red"},
        {{"宠"}, "pets", "宠", "orange"},
        {{"美食", "餐", "吃"}, "restaurant", "食", "orange"},
        {{"教", "培", "学"}, "school", "学", "blue"},
        {{"活动", "聚会"}, "celebration", "庆", "purple"},
        {{"商", "店"}, "storefront", "店", "blue"},
        {{"交流", "同城", "邻里"}, "forum", "聊", "purple"},
    };
    for (const auto &rule : rules)
        for (const char *word : rule.words)
            if (title.contains(QString::fromUtf8(word)))
                return {QString::fromLatin1(rule.icon), QString::fromUtf8(rule.glyph), QString::fromLatin1(rule.accent)};
    return {QStringLiteral("category"), QStringLiteral("类"), QString()};
}

// At width 360 three columns with gaps of 10 give tiles of (360 - 20) / 3, about 113. At width 800
// four columns would give 192.5, which the cap cuts to 180.
SheetGrid categorySheetGrid(double width)
{
    SheetGrid grid;
    grid.columns = width >= 560 ? 4 : width >= 330 ? 3 : 2;
    grid.tileWidth = std::min((width - (grid.columns - 1) * 10.0) / grid.columns, 180.0);
    return grid;
}

std::vector<Category> categoriesOf(const std::vector<Json> &maps)
{
    std::vector<Category> out;
    out.reserve(maps.size());
    for (const Json &m : maps)
        out.push_back({jsonInt(jsonField(m, "id")), jsonText(jsonField(m, "title"))});
    return out;
}

// Lays the categories out as one strip that starts with an "all" cell, or as a grid without that
// cell. The strip is used for fewer than four categories or a window less than 500 high.
CategorySection categorySectionLayout(bool chinese, const std::vector<Category> &categories, std::int64_t selectedId,
                                      bool expanded, double width, double windowHeight)
{
    CategorySection section;
    const auto selectedCategory = [&]() -> const Category * {
        for (const Category &c : categories)
            if (c.id == selectedId)
                return &c;
        return nullptr;
    };
    const auto contains = [](const std::vector<CategoryCell> &cells, std::int64_t id) {
        return std::any_of(cells.begin(), cells.end(), [id](const CategoryCell &c) { return c.id == id; });
    };
    const bool shortWindow = windowHeight < 500;
    if (categories.size() < 4 || shortWindow) {
        section.grid = false;
        const int cells = width >= 680 ? 6 : 4;
        section.columns = cells;
        std::vector<CategoryCell> items;
        items.push_back({0, feedPick(chinese, "全部", "All")});
        for (const Category &c : categories)
            items.push_back({c.id, c.title});
        // The strip is cut so that a More cell fits: with 4 cells and 10 categories, All and the
        // first two stay and More comes fourth. A selected category that was cut off replaces the
        // last kept item, so the current choice stays in view.
        if (int(items.size()) > cells) {
            items.resize(size_t(cells - 1));
            const Category *selected = selectedId != 0 ? selectedCategory() : nullptr;
            if (selected && !contains(items, selectedId))
                items.back() = {selected->id, selected->title};
            items.push_back({-1, feedPick(chinese, "更多", "More"), CategoryCell::More});
        }
        // More is not a category, so the mark is limited to Plain cells; with selectedId 0 it
        // falls on the All cell.
        for (CategoryCell &cell : items)
            cell.selected = cell.kind == CategoryCell::Plain && cell.id == selectedId;
        section.cells = std::move(items);
        return section;
    }
    section.grid = true;
    section.columns = width >= 720 ? 8 : width >= 520 ? 6 : 4;
    // Collapsing needs more than two full rows. With 6 columns, 12 categories show in full without
    // a toggle, while 13 collapse to 11 tiles plus the toggle, which again fill two rows.
    const bool canCollapse = int(categories.size()) > 2 * section.columns;
    std::vector<CategoryCell> tiles;
    if (canCollapse && !expanded) {
        for (int i = 0; i < 2 * section.columns - 1; ++i)
            tiles.push_back({categories[size_t(i)].id, categories[size_t(i)].title});
        const Category *selected = selectedId != 0 ? selectedCategory() : nullptr;
        if (selected && !contains(tiles, selectedId))
            tiles.back() = {selected->id, selected->title};
    } else {
        for (const Category &c : categories)
            tiles.push_back({c.id, c.title});
    }
    // The tiles are marked before the toggle is added, because the toggle has id 0 and would
    // otherwise be marked when no category is selected.
    for (CategoryCell &tile : tiles)
        tile.selected = tile.id == selectedId;
    if (canCollapse)
        tiles.push_back({0, expanded ? feedPick(chinese, "收起", "Less") : feedPick(chinese, "更多分类", "More"),
                         CategoryCell::Toggle});
    section.cells = std::move(tiles);
    return section;
}

FeedRequest feedRequest(const FeedParams &p)
{
    FeedRequest r;
    // Own posts take precedence over nearest, so a request with both set is a "mine" request.
    r.action = p.mine ? QStringLiteral("mine") : p.nearest ? QStringLiteral("nearby") : QStringLiteral("feed");
    r.post = r.action == QLatin1String("nearby");
    Json q = Json::object();
    if (!p.serviceId.isEmpty())
        q["service_id"] = p.serviceId.toStdString();
    q["channel"] = p.channel.toStdString();
    q["category_id"] = p.categoryId;
    q["kind"] = p.kind.toStdString();
    static const QStringList states{QStringLiteral("pending"), QStringLiteral("published"), QStringLiteral("rejected"),
                                    QStringLiteral("withdrawn"), QStringLiteral("removed")};
    // A state that is not in the list is left out of the query, and so is a state on a feed other
    // than one's own.
    if (p.mine && states.contains(p.stateFilter))
        q["state"] = p.stateFilter.toStdString();
    // The district applies to the public city feed; for own posts and the other channels the key
    // is sent with an empty value.
    q["district_code"] = p.mine || p.channel != QLatin1String("city") ? std::string() : p.districtCode.toStdString();
    q["search"] = p.search.trimmed().toStdString();
    q["before"] = p.before;
    if (r.post && p.position)
        q["location"] = Json{{"latitude", p.position->first}, {"longitude", p.position->second}};
    r.query = std::move(q);
    return r;
}

FeedReply readFeedReply(const Json &data)
{
    FeedReply reply;
    const auto listAt = [&data](const char *key) {
        const Json &value = jsonField(data, key);
        if (!value.is_null() && !value.is_array())
            throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                               QStringLiteral("Malformed community list: ") + QLatin1String(key));
        return CommunityPost::listOf(value);
    };
    reply.list = listAt("list");
    reply.updated = listAt("updated");
    reply.next = jsonInt(jsonField(data, "next"));
    // This part is lenient where the lists are strict: a value that is not an array is ignored,
    // and so are entries that are not integers.
    if (const Json &removed = jsonField(data, "removed_ids"); removed.is_array())
        for (const Json &id : removed)
            if (id.is_number_integer())
                reply.removed.insert(id.get<std::int64_t>());
    return reply;
}

void sortPosts(std::vector<CommunityPost> &posts, FeedOrder order)
{
    const auto distance = [](const CommunityPost &p) {
        const Json &d = jsonField(p.json(), "distance_m");
        return d.is_number() ? d.get<double>() : 1e10;
    };
    std::stable_sort(posts.begin(), posts.end(), [&](const CommunityPost &a, const CommunityPost &b) {
        // The next key is looked at only on a tie. In nearest order pins are ignored, so a pinned
        // post gets no lead over a closer one.
        if (order.nearest) {
            const double da = distance(a), db = distance(b);
            if (da != db)
                return da < db;
        } else if (order.pinsFirst && a.pinned() != b.pinned()) {
            return a.pinned();
        }
        if (a.shownAt() != b.shownAt())
            return a.shownAt() > b.shownAt();
        return a.id() > b.id();
    });
}

// Drops the removed posts, swaps the others for their fresh copies where there are any, then adds
// the listed posts that were not shown.
std::vector<CommunityPost> mergeRefresh(const std::vector<CommunityPost> &shown, const FeedReply &reply,
                                        FeedOrder order)
{
    // The map points into reply, which outlives it, so building it copies no post. The posts of
    // list go in after those of updated, so the copy from list wins for an id found in both.
    QHash<qint64, const CommunityPost *> byId;
    for (const CommunityPost &p : reply.updated)
        byId.insert(p.id(), &p);
    for (const CommunityPost &p : reply.list)
        byId.insert(p.id(), &p);
    std::vector<CommunityPost> next;
    next.reserve(shown.size() + reply.list.size());
    QSet<qint64> before;
    for (const CommunityPost &p : shown) {
        // The id is noted before the removal check, so a removed post that the answer also lists
        // is not added back below.
        before.insert(p.id());
        if (reply.removed.contains(p.id()))
            continue;
        const CommunityPost *fresh = byId.value(p.id());
        next.push_back(fresh ? *fresh : p);
    }
    for (const CommunityPost &p : reply.list)
        if (!before.contains(p.id())) {
            before.insert(p.id()); // a post twice in one page is shown once
            next.push_back(p);
        }
    sortPosts(next, order);
    return next;
}

// Posts already shown keep their current copy, and the reply's updated and removed parts are not
// looked at.
std::vector<CommunityPost> mergeMore(const std::vector<CommunityPost> &shown, const FeedReply &reply, FeedOrder order)
{
    std::vector<CommunityPost> next = shown;
    QSet<qint64> present;
    for (const CommunityPost &p : shown)
        present.insert(p.id());
    for (const CommunityPost &p : reply.list)
        if (!present.contains(p.id())) {
            present.insert(p.id());
            next.push_back(p);
        }
    sortPosts(next, order);
    return next;
}

std::vector<KindTab> kindTabs(bool chinese, bool mine)
{
    std::vector<KindTab> tabs{{QString(), feedPick(chinese, "全部", "All")},
                              {QStringLiteral("info"), feedPick(chinese, "信息", "Info")},
                              {QStringLiteral("reward"), feedPick(chinese, "悬赏", "Rewards")}};
    if (!mine) {
        tabs.push_back({QStringLiteral("following"), feedPick(chinese, "关注", "Following")});
        tabs.push_back({QStringLiteral("friends"), feedPick(chinese, "朋友", "Friends")});
        tabs.push_back({QStringLiteral("recommended"), feedPick(chinese, "推荐", "For you")});
    }
    return tabs;
}

// A channel other than city outranks the kind: with the full set of tabs, channel "friends" and
// kind "info" give index 4. A code without a tab falls back to 0.
int activeTab(const std::vector<KindTab> &tabs, const QString &channel, const QString &kind)
{
    const QString code = channel != QLatin1String("city") ? channel : kind;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].code == code)
            return int(i);
    return 0;
}

bool isChannel(const QString &code)
{
    return code == QLatin1String("following") || code == QLatin1String("friends") ||
           code == QLatin1String("recommended");
}

QString cardMetaLine(bool chinese, const CommunityPost &post, const QString &localeTag, std::int64_t nowMs)
{
    QStringList place;
    for (const char *key : {"city_title", "district_title"})
        if (const QString part = jsonText(jsonField(post.json(), key)); !part.isEmpty())
            place << part;
    QStringList parts;
    if (!place.isEmpty())
        parts << place.join(QStringLiteral(" · "));
    const QString visibility = post.visibility();
    // Own posts show their visibility whatever it is; on other people's posts the values city,
    // public and empty are left out.
    if (post.mine() || !(visibility.isEmpty() || visibility == QLatin1String("city") || visibility == QLatin1String("public")))
        parts << postVisibilityLabel(chinese, visibility);
    if (const QString time = postTimeLabel(chinese, localeTag, post.shownAt(), nowMs); !time.isEmpty())
        parts << time;
    return parts.join(QStringLiteral(" · "));
}

QString rewardTagText(bool chinese, const CommunityPost &post)
{
    const Json reward = post.reward();
    if (!reward.is_object())
        return QString();
    const Json &amountValue = jsonField(reward, "amount");
    // An amount sent as text is shown as it came and a number as its JSON text, so 5 becomes "5".
    // Another type leaves the amount blank, but the tag is still built.
    const QString amount = amountValue.is_string() ? jsonText(amountValue)
                           : amountValue.is_number() ? QString::fromStdString(amountValue.dump())
                                                     : QString();
    const QString currency = jsonText(jsonField(reward, "currency"));
    const QString label = postRewardLabel(chinese, post);
    if (chinese)
        return QStringLiteral("悬赏 ") + amount + QLatin1Char(' ') +
               (currency == QLatin1String("QMD") ? QStringLiteral("雀雀豆") : currency) + QStringLiteral(" · ") + label;
    return QStringLiteral("Reward ") + amount + QLatin1Char(' ') + currency + QStringLiteral(" · ") + label;
}

QString likeLabel(bool chinese, bool liked, std::int64_t count)
{
    const QString word = liked ? feedPick(chinese, "已赞", "Liked") : feedPick(chinese, "赞", "Like");
    return count >= 1 ? word + QLatin1Char(' ') + QString::number(count) : word;
}

QString replyLabel(bool chinese, std::int64_t count)
{
    return count >= 1 ? QString::number(count) : feedPick(chinese, "回复", "Reply");
}

// The title is trimmed, so one made of spaces counts as empty, as it does in pinInBody.
bool showsTitleLine(const CommunityPost &post)
{
    return !post.title().trimmed().isEmpty() || (post.pinned() && post.body().isEmpty());
}

bool pinInBody(const CommunityPost &post)
{
    return post.pinned() && post.title().trimmed().isEmpty();
}

} // namespace velmora::community
