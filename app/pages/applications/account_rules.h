#pragma once

// The decisions of an application's account page and its management workbench: the service
// menu, when a load is due, how follow answers and directory changes reach the shown record,
// the posts' paging, and what the home overview shows. Pure functions, tested as tables.

#include "core/json/json.h"
#include "pages/applications/applications_rules.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class ApplicationDirectory;

namespace applications {

// A record's reload is skipped for this long after a successful load, unless forced.
constexpr std::int64_t kAccountFreshMs = 300'000;

// No items, and a "type" the client opens (menuItemsOf and applicationMenuVisible of the
// command data serve the menu bar and the conversation alike).
bool isKnownMenuLeaf(const Json &entry);
// The entries of the record's "menu" that the bar shows (applicationMenuVisible), in order.
std::vector<Json> visibleMenu(const Json &record);

// Whether a load runs: forced, nothing shown, never loaded, or at least the fresh span since.
bool loadIsDue(bool force, bool shown, std::optional<std::int64_t> loadedAtMs, std::int64_t nowMs);

// The dashboard with the tip wallet's fields when the wallet says "visible" true.
Json withTipWallet(Json dashboard, const std::optional<Json> &wallet);

// The room of a "consult" answer: a positive decimal integer, else none (the completion fails).
std::optional<std::int64_t> consultRoomOf(const Json &answer);

// The record shown after a follow: the directory's entry for it, else the record sent with the
// answer's "application" over it and "following" from the answer (no directory) or false.
Json recordAfterFollow(const Json &sent, const Json &answer, const ApplicationDirectory *directory);
// The record after a directory change on a public page; none when it stays as it is.
// `known` is false while no directory value has arrived.
std::optional<Json> recordForDirectory(const Json &record, const QString &publicId, bool known,
                                       const ApplicationDirectory *directory);

// The posts after an answer: with `more` the old ones and the page's new ids, else the page.
std::vector<Json> mergePosts(const std::vector<Json> &shown, const std::vector<Json> &page, bool more);
// A post with a like answer written over it.
Json withLikeAnswer(Json post, const Json &answer);

// The header's verified mark: certified, approved and "certified_at" above 0.
bool headerCertified(const Json &record);

// The home overview.
std::int64_t overviewCount(const Json *dashboard, const char *key);
struct CountCell {
    QString key;
    QString label;
    QString value;
    int colour = 0; // 0 fifth tone pair, 1 success, 2 warning, 3 error, 4 primary
    QString section;
    QString state;
    bool tappable = false;
    bool operator==(const CountCell &) const = default;
};
std::vector<CountCell> overviewCounts(const Json &record, const Json *dashboard, bool chinese);
struct AttentionItem {
    QString title;
    QString body;
    QString action;
    QString icon;
    QString section;
    QString state;
    Tone tone = Tone::Muted;
    bool operator==(const AttentionItem &) const = default;
};
std::vector<AttentionItem> attentionItems(const Json &record, const Json *dashboard, bool chinese);
struct RecentPost {
    QString id;
    QString title;
    QString time;
    Tag tag;
    bool operator==(const RecentPost &) const = default;
};
std::vector<RecentPost> recentPosts(const Json *dashboard, bool chinese);
// Beside the certification entry, for the owner only: "未通过" or "待完成".
std::optional<QString> certificationTodoLabel(const Json &record, bool chinese);

// The section shown in the wide layout: the selected one while the record still lists it.
QString shownSection(const std::vector<Section> &sections, const QString &selected);
// "/applications/manage/<id>" + the section's part (posts with "?state="), empty for a
// section without a route.
QString sectionLocation(const QString &id, const QString &section, const QString &state);
// "内容与互动", "用户", "设置与开发" for a group.
QString groupCaption(const QString &group, bool chinese);

} // namespace applications
} // namespace velmora
