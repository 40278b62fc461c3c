#pragma once

// The applications feature's decisions: error texts, certification tags, management sections,
// role labels, and the paging of the followed directory. Pure functions, tested as tables.

#include "core/json/json.h"

#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace velmora {

class AppLocalizations;

namespace applications {

// The text in the reader's language: Chinese or English, from UTF-8.
QString says(bool chinese, const char *zh, const char *en);

// Whether `record` holds true (a JSON boolean) under `key`.
bool isTrue(const Json &record, const char *key);

// The tones of the application views: the success, warning, error, primary and secondary
// colours.
enum class Tone { Success, Warn, Danger, Info, Muted };

struct Tag {
    QString label;
    Tone tone = Tone::Muted;
    bool certified = false;
    bool operator==(const Tag &) const = default;
};

// One management section of an application; `group` is "content", "users" or "settings",
// empty for the home section.
struct Section {
    QString key;
    QString zh;
    QString en;
    QString icon;
    QString group;
    bool operator==(const Section &) const = default;
};

// "应用号暂未开放，请稍后再试。" for the codes of a feature that is off or not installed;
// otherwise moduleErrorText.
QString applicationsErrorText(const AppLocalizations &l10n, const std::exception_ptr &error);
QString applicationsErrorText(const std::exception_ptr &error);

// "certified" is true and "certification_state" is "approved".
bool isCertified(const Json &record);
// The certification tag of a record.
Tag certificationTag(const Json &record, bool chinese);
// The sections of a management record, in order; a permission counts only when exactly true.
std::vector<Section> applicationSections(const Json &record);
// "所有者", "运营管理员", "内容编辑", else "成员"; in English the role itself.
QString applicationRoleLabel(const QString &role, bool chinese);

// One page of the followed applications that match the needle (name or public id, both
// lower-cased; an empty needle keeps all), highest id first, 20 at a time; with `more` only ids
// below the cursor. `next` is the page's last id as text when more matched, else "0".
struct FollowedPage {
    std::vector<Json> list;
    QString next = QStringLiteral("0");
};
constexpr int kDirectoryPageSize = 20;
FollowedPage pageFollowed(const std::vector<Json> &following, const QString &query, const QString &cursor,
                          bool more);

// A page of the workbench's "list" answer: its objects (other entries dropped) and the next
// cursor as text, "0" when missing or empty so a malformed answer never offers "Load more".
FollowedPage readListAnswer(const Json &answer);
// The "invitations" objects of a bootstrap answer.
std::vector<Json> readInvitations(const Json &boot);
// "邀请你成为" + the role label / "Invitation: " + the role.
QString invitationRoleLine(const Json &invitation, bool chinese);

// What the directory shows when its list is empty, not loading and without error.
enum class DirectoryMode { Followed, Search, Workbench };
QString directoryEmptyText(DirectoryMode mode, const QString &query, bool synced, bool chinese);

} // namespace applications
} // namespace velmora
