/*
 * Turns the JSON records of applications into what the pages show: error texts, tags, management
 * sections, role labels, invitation lines and pages of the directory. The functions keep no state;
 * each result follows from the arguments, except that the shorter error overload takes the current
 * localizations. The followed list is filtered, sorted and cut here, while a workbench page is
 * only read from the answer; both come out as a FollowedPage whose next is "0" when nothing more
 * can be loaded.
 */
#include "pages/applications/applications_rules.h"

#include "core/api/api_exception.h"
#include "core/format/labels.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"

#include <QStringList>
#include <algorithm>

namespace velmora::applications {

namespace {

QString pick(bool chinese, const char *zh, const char *en)
{
    return QString::fromUtf8(chinese ? zh : en);
}

bool exactlyTrue(const Json &record, const char *key)
{
    // Compares with a JSON boolean, so a missing field, null, the number 1 or the text "true" does
    // not count as true.
    return jsonField(record, key) == Json(true);
}

std::int64_t idOf(const Json &item)
{
    return jsonInt(jsonField(item, "id"));
}

} // namespace

QString applicationsErrorText(const AppLocalizations &l10n, const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer, another API
    // code and any other exception all end at moduleErrorText below, and nothing escapes from
    // here.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        static const QStringList off{QStringLiteral("API_ENDPOINT_UNAVAILABLE"), QStringLiteral("ROUTE_MODULE_NOT_INSTALLED"),
                                     QStringLiteral("ROUTE_MODULE_UNINSTALLED"), QStringLiteral("SERVICE_UNAVAILABLE")};
        if (off.contains(e.code()))
            return localizedPick(l10n, QStringLiteral("应用号暂未开放，请稍后再试。"),
                                 QStringLiteral("Applications are currently unavailable. Please try again later."));
    } catch (...) {
    }
    return moduleErrorText(l10n, error);
}

QString applicationsErrorText(const std::exception_ptr &error)
{
    return applicationsErrorText(AppLocalizations::of(), error);
}

bool isCertified(const Json &record)
{
    return exactlyTrue(record, "certified") && jsonText(jsonField(record, "certification_state")) == QLatin1String("approved");
}

Tag certificationTag(const Json &record, bool chinese)
{
    // The certified test comes first and needs both fields. A record with certified true but state
    // "pending" still reads as under review, and one with state "approved" but certified false
    // falls through to not certified.
    if (isCertified(record))
        return {pick(chinese, "已认证", "Certified"), Tone::Success, true};
    const QString state = jsonText(jsonField(record, "certification_state"));
    if (state == QLatin1String("pending"))
        return {pick(chinese, "认证审核中", "Under review"), Tone::Info, false};
    if (state == QLatin1String("rejected"))
        return {pick(chinese, "认证未通过", "Not approved"), Tone::Danger, false};
    return {pick(chinese, "未认证", "Not certified"), Tone::Muted, false};
}

std::vector<Section> applicationSections(const Json &record)
{
    struct Row {
        const char *key, *zh, *en, *icon, *group, *flag;
    };
    // Table order is display order, and a null flag means the section needs no permission. A
    // record with only can_edit true gets six sections: overview, posts, menu, shop, profile and
    // certification. One with no permissions keeps overview, posts and certification.
    static const Row rows[] = {
        {"overview", "首页", "Home", "⌂", "", nullptr},
        {"posts", "内容管理", "Content", "▤", "content", nullptr},
        {"menu", "服务菜单", "Service menu", "▦", "content", "can_edit"},
        {"shop", "商城管理", "Shop management", "🏪", "content", "can_edit"},
        {"fans", "粉丝管理", "Followers", "👥", "users", "can_fans"},
        {"profile", "账号详情", "Account details", "🪪", "settings", "can_edit"},
        {"certification", "账号认证", "Certification", "✔", "settings", nullptr},
        {"members", "成员管理", "Members", "➕", "settings", "can_members"},
        {"developer", "开发设置", "Developer settings", "</>", "settings", "can_members"},
    };
    std::vector<Section> out;
    for (const Row &r : rows) {
        if (r.flag && !exactlyTrue(record, r.flag))
            continue;
        out.push_back({QString::fromUtf8(r.key), QString::fromUtf8(r.zh), QString::fromUtf8(r.en),
                       QString::fromUtf8(r.icon), QString::fromUtf8(r.group)});
    }
    return out;
}

QString applicationRoleLabel(const QString &role, bool chinese)
{
    if (!chinese)
        return role;
    if (role == QLatin1String("owner"))
        return QStringLiteral("所有者");
    if (role == QLatin1String("admin"))
        return QStringLiteral("运营管理员");
    if (role == QLatin1String("editor"))
        return QStringLiteral("内容编辑");
    return QStringLiteral("成员");
}

// Works on the full list each time, so the cursor is an id and not an offset. With 45 matches
// numbered 1 to 45, the first page holds 45 to 26 and next is "26"; the second holds 25 to 6 with
// next "6"; the third holds 5 to 1 with next "0".
FollowedPage pageFollowed(const std::vector<Json> &following, const QString &query, const QString &cursor, bool more)
{
    const QString needle = query.trimmed().toLower();
    const std::int64_t below = jsonInt(Json(cursor.toStdString()));
    std::vector<Json> kept;
    for (const Json &item : following) {
        const bool matches = jsonText(jsonField(item, "name")).toLower().contains(needle) ||
                             jsonText(jsonField(item, "public_id")).toLower().contains(needle);
        // The comparison is >= because the cursor is the last id already shown; with > that item
        // would appear again on the next page.
        if (!matches || (more && idOf(item) >= below))
            continue;
        kept.push_back(item);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Json &a, const Json &b) { return idOf(a) > idOf(b); });
    FollowedPage page;
    // Measured before the cut, since afterwards the size no longer tells whether more matched.
    // Exactly 20 matches leave next at "0".
    const bool further = kept.size() > std::size_t(kDirectoryPageSize);
    if (further)
        kept.resize(std::size_t(kDirectoryPageSize));
    if (further)
        page.next = QString::number(idOf(kept.back()));
    page.list = std::move(kept);
    return page;
}

FollowedPage readListAnswer(const Json &answer)
{
    FollowedPage page;
    page.list = jsonMaps(jsonField(answer, "list"));
    const QString next = jsonText(jsonField(answer, "next")).trimmed();
    page.next = next.isEmpty() ? QStringLiteral("0") : next;
    return page;
}

std::vector<Json> readInvitations(const Json &boot)
{
    return jsonMaps(jsonField(boot, "invitations"));
}

QString invitationRoleLine(const Json &invitation, bool chinese)
{
    const QString role = jsonText(jsonField(invitation, "role"));
    return chinese ? QStringLiteral("邀请你成为") + applicationRoleLabel(role, true) : QStringLiteral("Invitation: ") + role;
}

QString directoryEmptyText(DirectoryMode mode, const QString &query, bool synced, bool chinese)
{
    // The order of the cases matters. A blank search asks for input whether or not the copy is
    // synced, the workbench ignores synced because its list comes from the service, and an
    // unsynced search for "cafe" reports the missing sync rather than claiming no results.
    const QString trimmed = query.trimmed();
    if (mode == DirectoryMode::Search && trimmed.isEmpty())
        return pick(chinese, "输入名称或编号，搜索已关注的应用号", "Enter a name or ID to search followed applications");
    if (mode == DirectoryMode::Workbench)
        return pick(chinese, "暂无应用号", "No applications yet");
    if (!synced)
        return pick(chinese, "应用号资料尚未同步，请连接服务器完成同步。",
                    "Application data has not synced yet. Connect to the server to sync.");
    if (mode == DirectoryMode::Search)
        return chinese ? QStringLiteral("没有找到“") + trimmed + QStringLiteral("”相关的结果")
                       : QStringLiteral("No results for “") + trimmed + QStringLiteral("”");
    return pick(chinese, "暂无关注的应用号\n可扫描应用号二维码，或从同城圈内容进入介绍页关注",
                "No followed applications\nScan an application QR code or open its profile from a city post to follow");
}

QString says(bool chinese, const char *zh, const char *en)
{
    return QString::fromUtf8(chinese ? zh : en);
}

bool isTrue(const Json &record, const char *key)
{
    return jsonField(record, key) == Json(true);
}

} // namespace velmora::applications
