#pragma once

// The service menu of an application as its editor checks and saves it: at most six
// first-level entries, each either a direct entry (title, type, content) or a group of one to
// eight submenus (title, items); the five action types and their labels. Pure functions,
// tested as tables.

#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::applications {

inline constexpr int kMaxMenus = 6;
inline constexpr int kMaxSubmenus = 8;
inline constexpr int kMenuTitleMax = 20;
inline constexpr int kSubmenuTitleMax = 24;

// "文字介绍", "应用号内容", "普通网址", "应用号网址", "商店"; any other type is labelled as an
// introduction.
QString menuTypeLabel(bool chinese, const QString &type);
// The first error of one entry (a submenu's title is checked too); none when it may be saved.
std::optional<QString> validateMenuLeaf(bool chinese, const Json &entry, bool firstLevel);
// The first error of the whole menu, in list order; none when it may be saved.
std::optional<QString> validateMenus(bool chinese, const std::vector<Json> &menus);
// {title, type, content} in that order, trimmed; "posts" and "shop" carry no content and a
// missing type is an introduction.
Json normalizeMenuLeaf(const Json &entry);
// The saved form: a group keeps only its title and its submenus, any other entry is a leaf.
Json normalizeMenus(const std::vector<Json> &menus);

// What the editor reads of a "manage" answer. A name or description that is neither text nor
// null, a version that is neither an integer nor null, or a menu that is not a list fails as
// a malformed answer (ApiException "API_RESPONSE_INVALID").
struct EditorRecord {
    QString name;
    QString description;
    std::vector<Json> menus;
    std::int64_t version = 0;
    bool canEdit = false;
    bool nameLocked = false;
    bool hasShop = false;
};
EditorRecord readEditorRecord(const Json &answer);
// The "save" body: name, description, menu (normalised), id, version, in that order.
Json editorSaveBody(const QString &name, const QString &description, const std::vector<Json> &menus,
                    const QString &manageId, std::int64_t version);

} // namespace velmora::applications
