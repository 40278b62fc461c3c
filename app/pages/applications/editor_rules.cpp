/*
 * Carries a service menu through the editor: readEditorRecord turns the "manage" answer into an
 * EditorRecord, the validate functions check what the user has edited, and editorSaveBody builds
 * the body that goes back. Reading throws on a wrongly shaped answer, while validation returns the
 * first error text in the chosen language, or none. Saving runs normalizeMenus but checks nothing
 * itself, so validateMenus has to pass first. Validation and normalising both ask menuItemsOf
 * whether an entry is a group, so they agree on which rules apply.
 */
#include "pages/applications/editor_rules.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/format/share_links.h"
#include "data/application_command.h"
#include "pages/applications/applications_rules.h"
#include "pages/applications/team_rules.h"

namespace velmora::applications {

namespace {

// Validation and normalising both read titles and content through this, so the text whose length
// was checked is the text that is saved.
QString trimmedText(const Json &entry, const char *key)
{
    return jsonText(jsonField(entry, key)).trimmed();
}

// The types saved with blank content. Validation differs between them: "posts" with content is an
// error, while "shop" accepts leftover content, which is then dropped on saving.
bool contentless(const QString &type)
{
    return type == QLatin1String("posts") || type == QLatin1String("shop");
}

} // namespace

QString menuTypeLabel(bool chinese, const QString &type)
{
    if (type == QLatin1String("shop"))
        return says(chinese, "商店", "Shop");
    if (type == QLatin1String("posts"))
        return says(chinese, "应用号内容", "City posts");
    if (type == QLatin1String("web"))
        return says(chinese, "普通网址", "Web address");
    if (type == QLatin1String("application"))
        return says(chinese, "应用号网址", "Application address");
    return says(chinese, "文字介绍", "Introduction");
}

std::optional<QString> validateMenuLeaf(bool chinese, const Json &entry, bool firstLevel)
{
    // A first-level title has already been checked by validateMenus against its own, shorter
    // limit, so only submenus are checked here.
    if (!firstLevel) {
        const QString title = trimmedText(entry, "title");
        // The length counts UTF-16 units after trimming: 24 pass and 25 fail, and a character
        // outside the basic plane, such as most emoji, counts as two.
        if (title.isEmpty() || title.size() > kSubmenuTitleMax)
            return says(chinese, "请填写每个子菜单的名称", "Enter a name for each submenu");
    }
    const QString type = jsonText(jsonField(entry, "type"));
    const QString content = trimmedText(entry, "content");
    if (type == QLatin1String("shop"))
        return std::nullopt;
    if (type == QLatin1String("posts"))
        return content.isEmpty() ? std::nullopt
                                 : std::optional(says(chinese, "城市圈入口不接受自定义跳转", "City posts do not take a custom address"));
    if (type == QLatin1String("web"))
        return httpsUriOrNull(content) ? std::nullopt
                                       : std::optional(says(chinese, "请输入安全的 HTTPS 网址", "Enter a safe HTTPS address"));
    if (type == QLatin1String("application"))
        return applicationIdOf(content)
                   ? std::nullopt
                   : std::optional(says(chinese, "请输入有效的应用号网址或编号", "Enter a valid application URL or ID"));
    if (type == QLatin1String("introduction"))
        return content.isEmpty() ? std::optional(says(chinese, "请填写介绍", "Enter the introduction")) : std::nullopt;
    // A type outside the five is refused here, even though menuTypeLabel would show it as an
    // introduction.
    return says(chinese, "该服务类型尚未开放", "This service type is not available");
}

std::optional<QString> validateMenus(bool chinese, const std::vector<Json> &menus)
{
    // Six menus pass and a seventh fails before any entry is looked at. The cast keeps the
    // comparison with size() unsigned on both sides.
    if (menus.size() > size_t(kMaxMenus))
        return says(chinese, "最多六个一级菜单", "Up to six first-level menus");
    for (const Json &entry : menus) {
        const QString title = trimmedText(entry, "title");
        if (title.isEmpty() || title.size() > kMenuTitleMax)
            return says(chinese, "请填写每个一级菜单的名称", "Enter a name for each first-level menu");
        const std::vector<Json> items = menuItemsOf(entry);
        // Without submenus the entry is itself the action, so its own type and content are
        // checked. Passing true skips the title, which was checked just above.
        if (items.empty()) {
            if (std::optional<QString> error = validateMenuLeaf(chinese, entry, true))
                return error;
            continue;
        }
        // For a group, only the title, the number of submenus and the submenus themselves are
        // checked. Its own type and content are ignored, which is harmless because normalizeMenus
        // does not save them.
        if (items.size() > size_t(kMaxSubmenus))
            return says(chinese, "每级最多八个子菜单", "Up to eight submenus");
        for (const Json &item : items)
            if (std::optional<QString> error = validateMenuLeaf(chinese, item, false))
                return error;
    }
    return std::nullopt;
}

Json normalizeMenuLeaf(const Json &entry)
{
    const Json &type = jsonField(entry, "type");
    // Only a null type becomes an introduction; an unknown one is kept as it is, since refusing it
    // is left to validateMenuLeaf.
    const QString kind = type.is_null() ? QStringLiteral("introduction") : jsonText(type);
    Json out = Json::object();
    out["title"] = trimmedText(entry, "title").toStdString();
    out["type"] = kind.toStdString();
    // Text left over from an earlier choice of type is dropped: a "shop" entry with content "abc"
    // is saved with content "".
    out["content"] = contentless(kind) ? std::string() : trimmedText(entry, "content").toStdString();
    return out;
}

Json normalizeMenus(const std::vector<Json> &menus)
{
    Json out = Json::array();
    for (const Json &entry : menus) {
        const std::vector<Json> items = menuItemsOf(entry);
        if (items.empty()) {
            out.push_back(normalizeMenuLeaf(entry));
            continue;
        }
        // A group is written without type or content, so an entry that gained submenus loses its
        // former action on saving.
        Json group = Json::object();
        group["title"] = trimmedText(entry, "title").toStdString();
        Json saved = Json::array();
        for (const Json &item : items)
            saved.push_back(normalizeMenuLeaf(item));
        group["items"] = std::move(saved);
        out.push_back(std::move(group));
    }
    return out;
}

namespace {

// Being noreturn, it lets callers go on after the check as if the value were good, for example
// dereferencing the version number.
[[noreturn]] void malformed()
{
    throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QString());
}

QString textOrEmpty(const Json &answer, const char *key)
{
    // Null reads as empty text, but a number, list or object is a malformed answer and is not
    // converted to text.
    const Json &value = jsonField(answer, key);
    if (value.is_null())
        return {};
    if (!value.is_string())
        malformed();
    return jsonText(value);
}

} // namespace

EditorRecord readEditorRecord(const Json &answer)
{
    if (!answer.is_object())
        malformed();
    EditorRecord record;
    record.name = textOrEmpty(answer, "name");
    record.description = textOrEmpty(answer, "description");
    const Json &menu = jsonField(answer, "menu");
    if (!menu.is_null() && !menu.is_array())
        malformed();
    record.menus = castJsonMaps(menu);
    const Json &version = jsonField(answer, "version");
    // A null version keeps the default 0. Anything else that is not an integer throws, so a
    // misread version cannot be sent back by a later save.
    if (!version.is_null()) {
        const std::optional<std::int64_t> number = jsonInteger(version);
        if (!number)
            malformed();
        record.version = *number;
    }
    // Compares with the JSON value true, so the number 1 or the text "true" counts as false and
    // grants nothing.
    const auto exactlyTrue = [&answer](const char *key) { return jsonField(answer, key) == Json(true); };
    record.hasShop = exactlyTrue("has_shop");
    // A pending review takes editing away even when the answer says can_edit is true.
    record.canEdit = exactlyTrue("can_edit") && jsonText(jsonField(answer, "review_state")) != QLatin1String("pending");
    // Either condition is enough: a pending certification locks the name without identity_locked
    // being set.
    record.nameLocked =
        exactlyTrue("identity_locked") || jsonText(jsonField(answer, "certification_state")) == QLatin1String("pending");
    return record;
}

// The version is passed through unchanged, so the caller should give the one readEditorRecord
// returned with the menus being saved.
Json editorSaveBody(const QString &name, const QString &description, const std::vector<Json> &menus,
                    const QString &manageId, std::int64_t version)
{
    Json body = Json::object();
    body["name"] = name.trimmed().toStdString();
    body["description"] = description.trimmed().toStdString();
    body["menu"] = normalizeMenus(menus);
    body["id"] = managementIdValue(manageId);
    body["version"] = version;
    return body;
}

} // namespace velmora::applications
