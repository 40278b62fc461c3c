/*
 * Decides what the application account page and workbench show, working on JSON records passed in
 * and keeping no state between calls. Load, follow and directory rules return a new record or a
 * yes/no answer, and the caller stores the result. The overview builders turn a record and an
 * optional dashboard into rows that name a target section and a posts filter, and sectionLocation
 * turns such a pair into a route. Boolean fields compared here must be JSON true; a number or text
 * in their place does not match.
 */
#include "pages/applications/account_rules.h"

#include "core/format/format.h"
#include "core/format/labels.h"
#include "data/application_command.h"
#include "data/application_directory.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <cmath>

namespace velmora::applications {

namespace {

// Posts are matched by the text of their id, so both sides of a comparison must go through this
// function.
QString postKey(const Json &post)
{
    return jsonText(jsonField(post, "id"));
}

} // namespace

bool isKnownMenuLeaf(const Json &entry)
{
    return velmora::menuItemsOf(entry).empty() && velmora::applicationMenuVisible(entry);
}

// Positions in this list serve as indexes for the menu bar, so the filter and the order must stay
// the same between listing and opening.
std::vector<Json> visibleMenu(const Json &record)
{
    std::vector<Json> out;
    for (Json &entry : castJsonMaps(jsonField(record, "menu")))
        if (velmora::applicationMenuVisible(entry))
            out.push_back(std::move(entry));
    return out;
}

// With a load at 1,000,000 ms, a call at 1,299,999 is skipped and one at 1,300,000 runs. The
// missing-time test must stand before the subtraction, which dereferences the optional.
bool loadIsDue(bool force, bool shown, std::optional<std::int64_t> loadedAtMs, std::int64_t nowMs)
{
    return force || !shown || !loadedAtMs || nowMs - *loadedAtMs >= kAccountFreshMs;
}

// Without a visible wallet, or when the dashboard is not an object, the dashboard comes back
// unchanged, so overviewCounts adds no tips cell on its account.
Json withTipWallet(Json dashboard, const std::optional<Json> &wallet)
{
    if (!wallet || !dashboard.is_object() || jsonField(*wallet, "visible") != Json(true))
        return dashboard;
    // A null amount becomes "0.00"; other amounts keep their own text rather than being
    // reformatted.
    const Json &amount = jsonField(*wallet, "amount");
    dashboard["tip_visible"] = true;
    dashboard["tip_amount"] = amount.is_null() ? std::string("0.00") : jsonText(amount).toStdString();
    return dashboard;
}

// Accepts a JSON integer or a string of digits: 42 and " 42 " both give 42, while 42.0, "0", "-3"
// and an object give none.
std::optional<std::int64_t> consultRoomOf(const Json &answer)
{
    const Json &room = jsonField(answer, "room_id");
    // Types other than integer and string become an empty text, which then fails the parse below,
    // so one check covers them.
    const QString text = room.is_number_integer() ? QString::number(room.get<std::int64_t>())
                                                  : room.is_string() ? jsonText(room).trimmed() : QString();
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

// The directory's entry replaces the sent record as a whole, so nothing from the answer is merged
// into it.
Json recordAfterFollow(const Json &sent, const Json &answer, const ApplicationDirectory *directory)
{
    if (directory)
        if (std::optional<Json> entry = directory->followed(jsonText(jsonField(sent, "public_id"))))
            return *entry;
    Json record = sent.is_object() ? sent : Json::object();
    const Json &application = jsonField(answer, "application");
    // Keys of the answer's application overwrite those sent, and keys it leaves out keep their
    // sent values.
    if (application.is_object())
        for (auto it = application.begin(); it != application.end(); ++it)
            record[it.key()] = it.value();
    // With a directory at hand, reaching this line means it has no followed entry for the id, so
    // the answer's own flag is ignored.
    record["following"] = directory ? false : jsonField(answer, "following") == Json(true);
    return record;
}

// The tests run in order: nothing known yet, feature switched off, entry found, entry gone. Each
// later one relies on the earlier ones having failed.
std::optional<Json> recordForDirectory(const Json &record, const QString &publicId, bool known,
                                       const ApplicationDirectory *directory)
{
    if (!known || !record.is_object())
        return std::nullopt;
    // A disabled directory takes away following, availability and the menu together, so a record
    // still flagged as available cannot keep its actions.
    if (directory && !directory->enabled()) {
        Json off = record;
        off["following"] = false;
        off["available"] = false;
        off["menu"] = Json::array();
        return off;
    }
    // An entry equal to the record returns none, which spares the caller a change signal for
    // identical content.
    if (directory)
        if (std::optional<Json> entry = directory->followed(publicId))
            return *entry == record ? std::nullopt : entry;
    // No entry exists for a record that still says it is followed, so it was unfollowed elsewhere.
    // The rest of the record stays for the page to show.
    if (jsonField(record, "following") == Json(true)) {
        Json unfollowed = record;
        unfollowed["following"] = false;
        return unfollowed;
    }
    return std::nullopt;
}

// With more set, shown ids 9, 8, 7 and a page of 7, 6 give 9, 8, 7, 6. The older copy of a
// repeated post wins and keeps its place.
std::vector<Json> mergePosts(const std::vector<Json> &shown, const std::vector<Json> &page, bool more)
{
    if (!more)
        return page;
    std::vector<Json> out = shown;
    QSet<QString> seen;
    for (const Json &post : shown)
        seen.insert(postKey(post));
    for (const Json &post : page)
        if (!seen.contains(postKey(post))) {
            // Recording the id here also drops a post that appears twice within the same page.
            seen.insert(postKey(post));
            out.push_back(post);
        }
    return out;
}

// Only keys present in the answer change; an answer that is not an object leaves the post as it
// was.
Json withLikeAnswer(Json post, const Json &answer)
{
    if (post.is_object() && answer.is_object())
        for (auto it = answer.begin(); it != answer.end(); ++it)
            post[it.key()] = it.value();
    return post;
}

bool headerCertified(const Json &record)
{
    return isCertified(record) && jsonInt(jsonField(record, "certified_at")) > 0;
}

// Also used on a record to read a numeric field, so the pointer need not be a dashboard. Null
// gives 0.
std::int64_t overviewCount(const Json *dashboard, const char *key)
{
    if (!dashboard)
        return 0;
    const Json &value = jsonField(*dashboard, key);
    // A value that is not a number (or is not finite) counts as none.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Fractions are cut toward zero, so 12.9 counts as 12. The bound comes before the cast
        // because converting a double outside the integer's range is undefined.
        return std::isfinite(v) && std::fabs(v) < 9e15 ? std::int64_t(std::trunc(v)) : 0;
    }
    return 0;
}

// The four post and follower cells are present even without a dashboard and then show 0, so the
// layout does not wait for the figures.
std::vector<CountCell> overviewCounts(const Json &record, const Json *dashboard, bool chinese)
{
    const auto count = [&](const char *key) { return QString::number(overviewCount(dashboard, key)); };
    std::vector<CountCell> cells{
        {QStringLiteral("followers"), says(chinese, "关注人数", "Followers"), count("followers"), 0,
         QStringLiteral("fans"), {}, isTrue(record, "can_fans")},
        {QStringLiteral("published"), says(chinese, "已发布", "Published"), count("published"), 1,
         QStringLiteral("posts"), QStringLiteral("published"), true},
        {QStringLiteral("pending"), says(chinese, "待审核", "Pending"), count("pending"), 2, QStringLiteral("posts"),
         QStringLiteral("pending"), true},
        {QStringLiteral("rejected"), says(chinese, "已驳回", "Rejected"), count("rejected"), 3,
         QStringLiteral("posts"), QStringLiteral("rejected"), true},
    };
    // The cell appears through the fields withTipWallet adds. It has no section and is not
    // tappable, as there is nowhere to lead.
    if (dashboard && jsonField(*dashboard, "tip_visible") == Json(true)) {
        const Json &amount = jsonField(*dashboard, "tip_amount");
        cells.push_back({QStringLiteral("tips"), says(chinese, "打赏（雀雀豆）", "Tips (beans)"),
                         amount.is_null() ? QStringLiteral("0.00") : jsonText(amount), 4, {}, {}, false});
    }
    return cells;
}

// Certification yields at most one item, since its cases exclude each other. Rejected posts,
// pending posts and the missing menu are then added independently, in that order.
std::vector<AttentionItem> attentionItems(const Json &record, const Json *dashboard, bool chinese)
{
    std::vector<AttentionItem> out;
    const Json &stateValue = jsonField(record, "certification_state");
    // A null state is treated as unverified, so a record without one still prompts for
    // certification; certificationTodoLabel uses the same default.
    const QString state = stateValue.is_null() ? QStringLiteral("unverified") : jsonText(stateValue);
    const bool owner = jsonText(jsonField(record, "role")) == QLatin1String("owner");
    const QString certification = QStringLiteral("certification");
    if (state == QLatin1String("rejected")) {
        const QString reason = jsonText(jsonField(record, "certification_reason")).trimmed();
        out.push_back({says(chinese, "认证未通过", "Certification not approved"),
                       reason.isEmpty() ? says(chinese, "请按要求修改资料后重新提交。", "Update the materials and submit again.")
                                        : reason,
                       says(chinese, "查看", "View"), QStringLiteral("error"), certification, {}, Tone::Danger});
    } else if (state == QLatin1String("pending")) {
        out.push_back({says(chinese, "认证资料审核中", "Certification under review"),
                       says(chinese, "审核期间名称、头像和主体资质不能修改。", "Name, avatar and license are locked during review."),
                       says(chinese, "查看", "View"), QStringLiteral("hourglass"), certification, {}, Tone::Info});
    } else if (state == QLatin1String("unverified")) {
        QStringList missing;
        // overviewCount serves as a number reader here: a null or zero avatar id comes out as 0
        // and counts as missing.
        if (overviewCount(&record, "avatar_annex_id") <= 0)
            missing << says(chinese, "头像", "avatar");
        if (!isTrue(record, "has_license"))
            missing << says(chinese, "主体资质", "license");
        // The missing list matters to the owner alone. With an avatar but no license, the English
        // text is "Still needed: license."; with both present it says the materials are ready.
        QString body;
        if (!owner)
            body = says(chinese, "认证资料由所有者在账号认证中提交。", "The owner submits the certification materials here.");
        else if (!missing.isEmpty())
            body = chinese ? QStringLiteral("还需上传") + missing.join(QStringLiteral("、")) + QStringLiteral("。")
                           : QStringLiteral("Still needed: ") + missing.join(QStringLiteral(", ")) + QLatin1Char('.');
        else
            body = says(chinese, "资料已齐全，可以提交认证审核。", "Materials are ready to submit.");
        out.push_back({says(chinese, "完成应用号认证", "Certify this application"), body, says(chinese, "去认证", "Certify"),
                       QStringLiteral("verified"), certification, {}, Tone::Warn});
    } else if (isTrue(record, "recertification") && jsonText(jsonField(record, "review_state")) == QLatin1String("draft")) {
        // Reached for states other than rejected, pending and unverified, when changed details are
        // still a draft.
        out.push_back({says(chinese, "重新认证资料尚未提交", "Recertification not submitted"),
                       says(chinese, "修改的名称或头像要提交审核通过后才会生效。", "Changed name or avatar applies after approval."),
                       says(chinese, "去提交", "Submit"), QStringLiteral("edit"), certification, {}, Tone::Warn});
    }
    // A null dashboard counts as 0, so neither post item shows before the figures arrive.
    if (const std::int64_t rejected = overviewCount(dashboard, "rejected"); rejected > 0)
        out.push_back({QString::number(rejected) + says(chinese, " 条内容未通过审核", " posts were rejected"),
                       says(chinese, "查看驳回原因，修改后可重新发布。", "See the reasons and republish after editing."),
                       says(chinese, "处理", "Review"), QStringLiteral("report"), QStringLiteral("posts"),
                       QStringLiteral("rejected"), Tone::Danger});
    if (const std::int64_t pending = overviewCount(dashboard, "pending"); pending > 0)
        out.push_back({QString::number(pending) + says(chinese, " 条内容待审核", " posts awaiting review"),
                       says(chinese, "审核通过后自动发布。", "They publish automatically once approved."),
                       says(chinese, "查看", "View"), QStringLiteral("schedule"), QStringLiteral("posts"),
                       QStringLiteral("pending"), Tone::Info});
    // The raw menu is tested, not visibleMenu, so a menu whose entries this client hides still
    // counts as set up.
    if (isTrue(record, "can_edit") && castJsonMaps(jsonField(record, "menu")).empty())
        out.push_back({says(chinese, "还没有服务菜单", "No service menu yet"),
                       says(chinese, "菜单展示在应用号主页底部，方便用户找到常用服务。", "The menu helps followers find your services."),
                       says(chinese, "设置", "Set up"), QStringLiteral("dashboard"), QStringLiteral("menu"), {}, Tone::Muted});
    return out;
}

std::vector<RecentPost> recentPosts(const Json *dashboard, bool chinese)
{
    std::vector<RecentPost> out;
    if (!dashboard)
        return out;
    for (const Json &post : castJsonMaps(jsonField(*dashboard, "recent"))) {
        const QString state = jsonText(jsonField(post, "state"));
        // States not named below keep the muted tone, so an unfamiliar state still gets a row and
        // a tag.
        Tone tone = Tone::Muted;
        if (state == QLatin1String("published"))
            tone = Tone::Success;
        else if (state == QLatin1String("pending"))
            tone = Tone::Info;
        else if (state == QLatin1String("rejected"))
            tone = Tone::Danger;
        out.push_back({jsonText(jsonField(post, "id")), jsonText(jsonField(post, "title")),
                       formatUnixTime(jsonField(post, "created_at")), Tag{reviewStatusLabel(chinese, state), tone, false}});
    }
    return out;
}

// A pending certification gives no label unless a recertification draft is waiting, because there
// is nothing for the owner to do.
std::optional<QString> certificationTodoLabel(const Json &record, bool chinese)
{
    if (jsonText(jsonField(record, "role")) != QLatin1String("owner"))
        return std::nullopt;
    const Json &stateValue = jsonField(record, "certification_state");
    const QString state = stateValue.is_null() ? QStringLiteral("unverified") : jsonText(stateValue);
    if (state == QLatin1String("rejected"))
        return says(chinese, "未通过", "Rejected");
    if (state == QLatin1String("unverified") ||
        (isTrue(record, "recertification") && jsonText(jsonField(record, "review_state")) == QLatin1String("draft")))
        return says(chinese, "待完成", "To do");
    return std::nullopt;
}

// Falls back to the overview when the selected section is no longer listed, for example after the
// record's rights changed.
QString shownSection(const std::vector<Section> &sections, const QString &selected)
{
    for (const Section &s : sections)
        if (s.key == selected)
            return selected;
    return QStringLiteral("overview");
}

// Id "7" with section "posts" and state "rejected" gives
// "/applications/manage/7/posts?state=rejected". The overview is not in the table and gives an
// empty string.
QString sectionLocation(const QString &id, const QString &section, const QString &state)
{
    static const std::vector<std::pair<QString, QString>> parts{
        {QStringLiteral("posts"), QStringLiteral("/posts")},     {QStringLiteral("profile"), QStringLiteral("/edit")},
        {QStringLiteral("menu"), QStringLiteral("/menu")},       {QStringLiteral("shop"), QStringLiteral("/shop")},
        {QStringLiteral("members"), QStringLiteral("/members")}, {QStringLiteral("developer"), QStringLiteral("/developer")},
        {QStringLiteral("certification"), QStringLiteral("/certification")},
        {QStringLiteral("fans"), QStringLiteral("/fans")},
    };
    // Encoding keeps a slash or question mark inside the id from changing the shape of the route.
    const QString base = QStringLiteral("/applications/manage/") + QString::fromUtf8(QUrl::toPercentEncoding(id));
    for (const auto &[key, part] : parts) {
        if (key != section)
            continue;
        QString location = base + part;
        if (section == QLatin1String("posts") && !state.isEmpty())
            location += QStringLiteral("?state=") + QString::fromUtf8(QUrl::toPercentEncoding(state));
        return location;
    }
    return {};
}

// Groups other than content and users share the settings caption, so a new group needs its own
// case to be told apart.
QString groupCaption(const QString &group, bool chinese)
{
    if (group == QLatin1String("content"))
        return says(chinese, "内容与互动", "Content");
    if (group == QLatin1String("users"))
        return says(chinese, "用户", "Users");
    return says(chinese, "设置与开发", "Settings");
}

} // namespace velmora::applications
