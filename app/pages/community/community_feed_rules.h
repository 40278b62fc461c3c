#pragma once

// The decisions behind the community feed and its cards, free of views: where thumbnails go,
// how a category looks, how the category section and sheet are laid out, what a feed request
// asks, how answers merge into the shown list and how it sorts, and the short texts of a card.

#include "core/json/json.h"
#include "data/community_models.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class CommunityPost;

namespace community {

// ---- Photos of a card
struct PhotoGrid {
    bool single = false;
    int columns = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    double radius = 10;
    double boxWidth = 0; // the wrapped box, left-aligned in the card
    static constexpr double kGap = 6;
    bool operator==(const PhotoGrid &) const = default;
};
// `width` below 1 or not finite counts as 300.
PhotoGrid communityPhotosLayout(int count, double width);

// ---- Category looks
struct CategoryStyle {
    QString icon;                      // a Material icon name ("commute", "car", …)
    QString glyph;                     // the character drawn for it
    QString accent; // a brand accent's name ("green", "blue", …); empty: the seeded pair of the id
    bool operator==(const CategoryStyle &) const = default;
};
CategoryStyle communityCategoryStyle(std::int64_t id, const QString &title);

struct SheetGrid {
    int columns = 2;
    double tileWidth = 0;
    bool operator==(const SheetGrid &) const = default;
};
// `width` is the width inside the sheet's side paddings.
SheetGrid categorySheetGrid(double width);

struct Category {
    std::int64_t id = 0;
    QString title;
    bool operator==(const Category &) const = default;
};
std::vector<Category> categoriesOf(const std::vector<Json> &maps);

struct CategoryCell {
    enum Kind { Plain, More, Toggle };
    std::int64_t id = 0;
    QString title;
    Kind kind = Plain;
    bool selected = false;
    bool operator==(const CategoryCell &) const = default;
};
struct CategorySection {
    bool grid = false;
    int columns = 4;
    std::vector<CategoryCell> cells;
    bool operator==(const CategorySection &) const = default;
};
CategorySection categorySectionLayout(bool chinese, const std::vector<Category> &categories, std::int64_t selectedId,
                                      bool expanded, double width, double windowHeight);

// ---- Feed requests and answers
struct FeedParams {
    bool mine = false;
    QString serviceId; // empty: none
    QString stateFilter;
    QString channel = QStringLiteral("city");
    QString kind;
    std::int64_t categoryId = 0;
    QString districtCode;
    QString search;
    std::int64_t before = 0;
    bool nearest = false;
    std::optional<std::pair<double, double>> position; // latitude, longitude
};
struct FeedRequest {
    QString action; // "feed", "mine" or "nearby"
    bool post = false;
    Json query;
};
FeedRequest feedRequest(const FeedParams &params);

// "list" (the well-formed posts), "next" (0 when absent), "removed_ids" and, for a refresh,
// "updated". A "list" that is present and not a list fails with API_RESPONSE_INVALID.
struct FeedReply {
    std::vector<CommunityPost> list;
    std::int64_t next = 0;
    std::vector<CommunityPost> updated;
    QSet<qint64> removed;
};
FeedReply readFeedReply(const Json &data);

// How merged lists sort: by distance first when `nearest` (none counts as 1e10 m), else
// pinned posts first when `pinsFirst` (a paid pin stays on top after a merge); then newest
// shown time, then highest id.
struct FeedOrder {
    bool nearest = false;
    bool pinsFirst = false;
};
void sortPosts(std::vector<CommunityPost> &posts, FeedOrder order);
std::vector<CommunityPost> mergeRefresh(const std::vector<CommunityPost> &shown, const FeedReply &reply,
                                        FeedOrder order);
std::vector<CommunityPost> mergeMore(const std::vector<CommunityPost> &shown, const FeedReply &reply,
                                     FeedOrder order);

// ---- Tabs and filters
struct KindTab {
    QString code;
    QString label;
};
std::vector<KindTab> kindTabs(bool chinese, bool mine);
int activeTab(const std::vector<KindTab> &tabs, const QString &channel, const QString &kind);
bool isChannel(const QString &code);
// The share of a filter pill in its row.
inline int pillFlex(const QString &shown) { return 13 * int(shown.size()) + 36; }

// ---- Card texts
QString cardMetaLine(bool chinese, const CommunityPost &post, const QString &localeTag, std::int64_t nowMs);
QString rewardTagText(bool chinese, const CommunityPost &post); // empty without a reward
QString likeLabel(bool chinese, bool liked, std::int64_t count);
QString replyLabel(bool chinese, std::int64_t count);
// The title line is drawn: a title, or a pin with an empty body.
bool showsTitleLine(const CommunityPost &post);
// The pin badge goes inline before the body (pinned and no title).
bool pinInBody(const CommunityPost &post);

} // namespace community
} // namespace velmora
