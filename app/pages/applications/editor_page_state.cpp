/*
 * Holds the local working copy of an application record and runs the dialogs that change its menu.
 * A load fills the fields, the menus and the version from one answer; a save checks them, submits
 * them and then leaves the page or reloads it. Each menu operation checks its index, may suspend
 * until a dialog emits finished, checks the index again, and puts an edited copy of the menu list
 * in place through setMenus. The dialog states keep their own text and close once, with save or
 * cancel. Coroutines hold a QPointer to the editor and test it after a wait, since the page may be
 * gone by then.
 */
#include "pages/applications/editor_page_state.h"

#include "core/format/format.h"
#include "core/format/share_links.h"
#include "data/application_command.h"
#include "data/applications_repository.h"
#include "l10n/localized_pick.h"
#include "pages/applications/editor_rules.h"
#include "pages/applications/team_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/applications.h"
#include "ui/dialogs.h"
#include "ui/embedded_page.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QQuickItem>
#include <qcoro/qcorosignal.h>

namespace velmora {

namespace {

// Both texts are decoded as UTF-8 and the choice is made at call time, so an error text kept in a
// member stays in the language that was current when it was set.
QString pickText(const char *zh, const char *en)
{
    return localizedPick(QString::fromUtf8(zh), QString::fromUtf8(en));
}

// The text is dropped silently when the view context has no prompts.
void toastOn(ScreenState &state, const QString &text)
{
    if (Prompts *prompts = ViewContext::of(state).prompts())
        prompts->toast(text);
}

// The group gets a title and items and nothing else, so turning a direct entry into a group
// discards its type and content. The vector is taken by value, which is why its elements can be
// moved out.
Json groupOf(const QString &title, std::vector<Json> items)
{
    Json group = Json::object();
    group["title"] = title.toStdString();
    Json list = Json::array();
    for (Json &item : items)
        list.push_back(std::move(item));
    group["items"] = std::move(list);
    return group;
}

} // namespace

// --- The entry dialog ---------------------------------------------------------------------------

MenuItemDialogState::MenuItemDialogState(std::optional<Json> entry, bool firstLevel, bool hasShop, QObject *parent)
    : QObject(parent), m_firstLevel(firstLevel), m_hasShop(hasShop)
{
    if (entry) {
        m_title = jsonText(jsonField(*entry, "title"));
        m_content = jsonText(jsonField(*entry, "content"));
        m_type = jsonText(jsonField(*entry, "type"));
    }
    // Covers a new entry as well as a stored one without a type, so the selector starts on a real
    // choice.
    if (m_type.isEmpty())
        m_type = QStringLiteral("introduction");
}

QString MenuItemDialogState::heading() const
{
    return m_firstLevel ? pickText("一级菜单", "First-level menu") : pickText("子菜单", "Submenu");
}

QString MenuItemDialogState::nameLabel() const
{
    return m_firstLevel ? pickText("菜单名称", "Menu name") : pickText("名称", "Title");
}

int MenuItemDialogState::nameMax() const
{
    return m_firstLevel ? applications::kMenuTitleMax : applications::kSubmenuTitleMax;
}

void MenuItemDialogState::setTitle(const QString &text)
{
    // An unchanged value emits nothing, so a text field that writes its own value back starts no
    // new round of notifications.
    if (m_title == text)
        return;
    m_title = text;
    Q_EMIT changed();
}

void MenuItemDialogState::setType(const QString &type)
{
    // Shop is refused here as well as being marked disabled in choices(), so a direct write to the
    // property cannot select it without a shop.
    if (m_type == type || (type == QLatin1String("shop") && !m_hasShop))
        return;
    m_type = type;
    // The error described the previous type's field. The content itself is kept, so going from web
    // to posts and back shows the typed address again.
    m_contentError.clear();
    Q_EMIT changed();
}

void MenuItemDialogState::setContent(const QString &text)
{
    if (m_content == text)
        return;
    m_content = text;
    Q_EMIT changed();
}

QList<MenuTypeChoice> MenuItemDialogState::choices() const
{
    return {{QStringLiteral("introduction"), pickText("文字介绍", "Introduction"), true},
            {QStringLiteral("posts"), pickText("城市圈内容", "City posts"), true},
            {QStringLiteral("shop"),
             m_hasShop ? pickText("商店", "Shop") : pickText("商店 · 先开通商城", "Shop · Enable a shop first"), m_hasShop},
            {QStringLiteral("web"), pickText("普通网址", "Web address"), true},
            {QStringLiteral("application"), pickText("应用号网址", "Application address"), true}};
}

QString MenuItemDialogState::field() const
{
    if (m_type == QLatin1String("shop"))
        return QStringLiteral("note");
    if (m_type == QLatin1String("introduction"))
        return QStringLiteral("text");
    if (m_type == QLatin1String("web"))
        return QStringLiteral("url");
    if (m_type == QLatin1String("application"))
        return QStringLiteral("application");
    // Posts has no field or note, and an unrecognised type ends up here too.
    return {};
}

QString MenuItemDialogState::fieldLabel() const
{
    if (m_type == QLatin1String("introduction"))
        return pickText("介绍内容", "Content");
    if (m_type == QLatin1String("web"))
        return pickText("HTTPS 网址", "HTTPS address");
    if (m_type == QLatin1String("application"))
        return pickText("应用号网址或编号", "Application URL or ID");
    return {};
}

QString MenuItemDialogState::note() const
{
    if (m_type == QLatin1String("shop"))
        return m_hasShop ? pickText("打开本应用号的商店，无需设置跳转地址。", "Opens this account’s shop. No address is needed.")
                         : pickText("先开通商城", "Enable a shop first");
    if (m_type == QLatin1String("web"))
        return pickText("只接受 HTTPS 地址，点击后打开网页。", "HTTPS only; opens in the web view.");
    if (m_type == QLatin1String("application"))
        return pickText("支持公开编号，或本站 /qel_voip?application=… 链接。", "A public ID or an application card URL.");
    return {};
}

Json MenuItemDialogState::result() const
{
    // m_content may still hold text typed under another type. Typing an introduction and then
    // choosing posts gives an entry with empty content, not the leftover text.
    const bool contentless = m_type == QLatin1String("posts") || m_type == QLatin1String("shop");
    Json entry = Json::object();
    entry["title"] = m_title.trimmed().toStdString();
    entry["type"] = m_type.toStdString();
    entry["content"] = contentless ? std::string() : m_content.trimmed().toStdString();
    return entry;
}

void MenuItemDialogState::save()
{
    // finished is emitted once per dialog; a second press, or a cancel after a save, does nothing.
    if (m_done)
        return;
    // Title and content are both checked before returning, so one press can show two errors. The
    // title error is rewritten on each press and so goes away once a name is present.
    m_titleError = m_title.trimmed().isEmpty() ? pickText("请填写名称", "Enter a title") : QString();
    const QString content = m_content.trimmed();
    m_contentError.clear();
    if (m_type == QLatin1String("introduction") && content.isEmpty())
        m_contentError = pickText("请填写介绍", "Enter content");
    else if (m_type == QLatin1String("web") && !httpsUriOrNull(content))
        m_contentError = pickText("请输入安全的 HTTPS 网址", "Enter a safe HTTPS address");
    else if (m_type == QLatin1String("application") && !applicationIdOf(content))
        m_contentError = pickText("请输入有效的应用号网址或编号", "Enter a valid application URL or ID");
    // Emitted before the return below, because the page must see new errors as well as errors that
    // have just been cleared.
    Q_EMIT changed();
    if (!m_titleError.isEmpty() || !m_contentError.isEmpty())
        return;
    // setType blocks choosing shop, but a stored entry can arrive with that type when there is no
    // shop. The dialog then stays open, and note() gives the reason.
    if (m_type == QLatin1String("shop") && !m_hasShop)
        return;
    // Set before the signal, because directly connected slots run inside the emit and might call
    // save or cancel again.
    m_done = true;
    Q_EMIT finished(true);
}

void MenuItemDialogState::cancel()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT finished(false);
}

// --- The group name dialog ----------------------------------------------------------------------

GroupNameDialogState::GroupNameDialogState(QString text, QObject *parent) : QObject(parent), m_text(std::move(text)) {}

void GroupNameDialogState::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void GroupNameDialogState::save()
{
    // A name of spaces is not valid, so the caller receives a title that is non-empty after
    // trimming.
    if (m_done || !valid())
        return;
    m_done = true;
    Q_EMIT finished(true);
}

void GroupNameDialogState::cancel()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT finished(false);
}

// --- The editor ---------------------------------------------------------------------------------

EditorState::EditorState(QObject *parent) : ApplicationState(parent)
{
    // controlsEnabled, saveEnabled and canRefresh are computed from running() but notify through
    // changed, so a command change has to be forwarded for the page to update them.
    connect(this, &ApplicationState::commandChanged, this, &EditorState::changed);
}

EditorState::EditorState(ProviderContainer &container, QObject *parent) : ApplicationState(container, parent)
{
    connect(this, &ApplicationState::commandChanged, this, &EditorState::changed);
}

EditorState::~EditorState() = default;

void EditorState::start()
{
    // QML calls this from componentComplete, after the initial properties are set; a further call
    // does not load again.
    if (m_started)
        return;
    m_started = true;
    load();
}

void EditorState::setManageId(const QString &id)
{
    // The id is fixed once loading has started, since loads and saves both send it. Changing it
    // later could save one application's fields under another's id.
    if (m_started || m_id == id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void EditorState::setMenuMode(bool on)
{
    if (m_started || m_menuMode == on)
        return;
    m_menuMode = on;
    Q_EMIT changed();
}

void EditorState::attach(QQuickItem *view)
{
    // A null view clears the embedding, and a later save then pops the route instead of reloading.
    setEmbedding(view ? EmbeddedPage::maybeOf(view) : nullptr);
}

void EditorState::setEmbedding(EmbeddedPage *embedding)
{
    // Held in a QPointer, so the editor counts as not embedded once the page object is destroyed.
    m_embedding = embedding;
    Q_EMIT changed();
}

bool EditorState::embedded() const
{
    return m_embedding != nullptr;
}

void EditorState::setName(const QString &text)
{
    if (m_name == text)
        return;
    m_name = text;
    // The error goes away as soon as the name is edited; the next save checks it afresh.
    m_nameError.clear();
    Q_EMIT fieldsChanged();
}

void EditorState::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    Q_EMIT fieldsChanged();
}

QString EditorState::menuHeader() const
{
    return pickText("菜单结构 · ", "Menu structure · ") + QString::number(m_menus.size()) + QStringLiteral("/") +
           QString::number(applications::kMaxMenus);
}

bool EditorState::canAddMenu() const
{
    return m_menus.size() < size_t(applications::kMaxMenus);
}

// Flattens the two levels into one list in display order. A group with two submenus followed by a
// direct entry gives kinds 0, 1, 1, 2, 0, 2 while neither has reached the submenu limit.
QList<MenuRowValue> EditorState::rows() const
{
    const bool chinese = appShowsChinese();
    QList<MenuRowValue> out;
    for (int i = 0; i < int(m_menus.size()); ++i) {
        const Json &entry = m_menus[size_t(i)];
        const std::vector<Json> items = menuItemsOf(entry);
        MenuRowValue head;
        head.index = i;
        head.title = jsonText(jsonField(entry, "title"));
        // What makes an entry a group is having items, not its type; one with an empty item list
        // is shown as opening directly.
        head.group = !items.empty();
        head.subtitle = head.group ? pickText("子菜单 · ", "Submenus · ") + QString::number(items.size()) + QStringLiteral("/") +
                                         QString::number(applications::kMaxSubmenus)
                                   : pickText("直接打开 · ", "Opens directly · ") +
                                         applications::menuTypeLabel(chinese, jsonText(jsonField(entry, "type")));
        out.append(head);
        for (int j = 0; j < int(items.size()); ++j)
            out.append(MenuRowValue{1, i, j, jsonText(jsonField(items[size_t(j)], "title")),
                                    applications::menuTypeLabel(chinese, jsonText(jsonField(items[size_t(j)], "type"))),
                                    false});
        // Direct entries get the add row too, since adding a submenu is how they become groups.
        // The row carries the group flag so the page can tell the cases apart, and it is left out
        // at the limit.
        if (items.size() < size_t(applications::kMaxSubmenus))
            out.append(MenuRowValue{2, i, -1, {}, {}, head.group});
    }
    return out;
}

// The one place that assigns m_menus. The rows, the header and canAddMenu depend on the signal
// sent here, so a change made directly to the vector would not reach the page.
void EditorState::setMenus(std::vector<Json> menus)
{
    m_menus = std::move(menus);
    Q_EMIT menusChanged();
}

// --- Loading and saving -------------------------------------------------------------------------

void EditorState::load()
{
    (void)doLoad();
}

// Overwrites local edits with the stored record. On failure the earlier values stay, because
// fields are assigned only after the answer has been read into a record.
QCoro::Task<> EditorState::doLoad()
{
    const QPointer<EditorState> self(this);
    m_loading = true;
    setError(nullptr);
    Q_EMIT changed();
    try {
        Json query = Json::object();
        query["id"] = applications::managementIdValue(m_id);
        query["menu_shop"] = 1;
        auto asking = read(applicationsRepositoryProvider)->get(QStringLiteral("manage"), std::move(query));
        const Json answer = co_await std::move(asking);
        // self is tested first: mounted() is a call on this object, which may have been destroyed
        // during the wait.
        if (!self || !mounted())
            co_return;
        applications::EditorRecord record = applications::readEditorRecord(answer);
        m_hasShop = record.hasShop;
        m_canEdit = record.canEdit;
        m_nameLocked = record.nameLocked;
        // Must come from the same answer as the fields, because a save sends them together.
        m_version = record.version;
        m_name = record.name;
        m_description = record.description;
        m_nameError.clear();
        setMenus(std::move(record.menus));
        Q_EMIT fieldsChanged();
    } catch (...) {
        if (!self || !mounted())
            co_return;
        setError(std::current_exception());
    }
    // Reached after success and failure alike. After a failed first load m_canEdit is still false,
    // so doSave returns at once and the empty fields are not sent.
    m_loading = false;
    Q_EMIT changed();
}

void EditorState::save()
{
    (void)doSave();
}

QCoro::Task<> EditorState::doSave()
{
    if (!m_canEdit || running() || m_loading)
        co_return;
    // Counted after trimming, so " a " has size 1 and is refused. Menu mode skips the check
    // because the name is not what is being edited there.
    if (!m_menuMode && m_name.trimmed().size() < 2) {
        m_nameError = pickText("至少两个字", "At least 2 characters");
        Q_EMIT fieldsChanged();
        co_return;
    }
    // The whole menu goes back with either mode, so a bad stored menu stops a profile save too.
    if (const std::optional<QString> error = applications::validateMenus(appShowsChinese(), m_menus)) {
        toastOn(*this, *error);
        co_return;
    }
    const QPointer<EditorState> self(this);
    Completion done = [self](Json answer) -> QCoro::Task<> {
        if (!self || !self->mounted())
            co_return;
        // Only a JSON true selects the recertification text; any other value reports the change as
        // applied.
        toastOn(*self, jsonField(answer, "recertification") == Json(true)
                           ? pickText("已保存到重新认证资料，认证通过后生效", "Saved to the recertification draft; it applies after approval")
                           : pickText("已保存并生效", "Saved and applied"));
        // A page of its own is finished after a save and leaves the route. An embedded one stays
        // open, so it reloads to pick up the version its next save must send.
        if (!self->m_embedding) {
            if (const std::shared_ptr<Router> router = self->read(routerProvider))
                router->pop();
            co_return;
        }
        auto loading = self->doLoad();
        co_await std::move(loading);
        // doLoad stores a failure as the error and does not throw it, so the pane is told about
        // the save even if the reload failed. The embedding is tested again as it may have gone
        // during the reload.
        if (self && self->mounted() && self->m_embedding)
            self->m_embedding->notifyChanged();
    };
    auto sending = submit(QStringLiteral("save"),
                          applications::editorSaveBody(m_name, m_description, m_menus, m_id, m_version),
                          std::move(done));
    co_await std::move(sending);
}

// --- The menu operations ------------------------------------------------------------------------

QCoro::Task<std::optional<Json>> EditorState::askEntry(std::optional<Json> entry, bool firstLevel)
{
    // One dialog at a time. The empty result is the same as for a cancel, and callers treat both
    // as no change.
    if (m_menuDialog || m_groupDialog)
        co_return std::nullopt;
    const QPointer<EditorState> self(this);
    // The editor is the parent, so the dialog dies with it and the QPointer turns null.
    QPointer<MenuItemDialogState> dialog = new MenuItemDialogState(std::move(entry), firstLevel, m_hasShop, this);
    m_menuDialog = dialog;
    Q_EMIT dialogsChanged();
    // Suspends until the dialog's save or cancel emits finished.
    const bool saved = co_await qCoro(dialog.data(), &MenuItemDialogState::finished);
    if (!self || !dialog)
        co_return std::nullopt;
    // Cleared and announced before the deletion, so the page lets go of the dialog while it still
    // exists.
    m_menuDialog = nullptr;
    Q_EMIT dialogsChanged();
    // Deferred because the dialog may still be inside its finished emit when this resumes. It also
    // keeps the object alive for result() below.
    dialog->deleteLater();
    if (!saved || !mounted())
        co_return std::nullopt;
    co_return dialog->result();
}

// Follows the same steps as askEntry and shares its one-dialog rule.
QCoro::Task<std::optional<QString>> EditorState::askGroupName(QString title)
{
    if (m_menuDialog || m_groupDialog)
        co_return std::nullopt;
    const QPointer<EditorState> self(this);
    QPointer<GroupNameDialogState> dialog = new GroupNameDialogState(std::move(title), this);
    m_groupDialog = dialog;
    Q_EMIT dialogsChanged();
    const bool saved = co_await qCoro(dialog.data(), &GroupNameDialogState::finished);
    if (!self || !dialog)
        co_return std::nullopt;
    m_groupDialog = nullptr;
    Q_EMIT dialogsChanged();
    dialog->deleteLater();
    if (!saved || !mounted())
        co_return std::nullopt;
    co_return dialog->text().trimmed();
}

void EditorState::editLeaf(int index)
{
    (void)doEditLeaf(index);
}

QCoro::Task<> EditorState::doEditLeaf(int index)
{
    // A negative index means add and needs room for another entry; otherwise the index must point
    // at an existing one.
    if (!editable() || index >= int(m_menus.size()) || (index < 0 && !canAddMenu()))
        co_return;
    std::optional<Json> initial;
    if (index >= 0) {
        const Json &entry = m_menus[size_t(index)];
        const Json &type = jsonField(entry, "type");
        // Just the three fields of a direct entry go to the dialog, and its result replaces the
        // whole element. This is therefore meant for entries without submenus; a group has
        // renameGroup, which keeps its items.
        initial = Json{{"title", jsonText(jsonField(entry, "title")).toStdString()},
                       {"type", type.is_null() ? std::string("introduction") : jsonText(type).toStdString()},
                       {"content", jsonText(jsonField(entry, "content")).toStdString()}};
    }
    const QPointer<EditorState> self(this);
    auto asking = askEntry(std::move(initial), true);
    std::optional<Json> result = co_await std::move(asking);
    if (!self || !result)
        co_return;
    // Copied after the wait, since a reload may have replaced the menus while the dialog was open.
    // If the list has become too short for the index, the result is dropped.
    std::vector<Json> menus = m_menus;
    if (index < 0)
        menus.push_back(std::move(*result));
    else if (index < int(menus.size()))
        menus[size_t(index)] = std::move(*result);
    setMenus(std::move(menus));
}

void EditorState::removeMenu(int index)
{
    // Refused while a dialog is open, because the waiting operation remembers its index. With a
    // dialog open on entry 2, removing entry 0 would make its result land on what used to be entry
    // 3.
    if (!editable() || m_menuDialog || m_groupDialog || index < 0 || index >= int(m_menus.size()))
        return;
    std::vector<Json> menus = m_menus;
    menus.erase(menus.begin() + index);
    setMenus(std::move(menus));
}

void EditorState::renameGroup(int index)
{
    (void)doRenameGroup(index);
}

QCoro::Task<> EditorState::doRenameGroup(int index)
{
    if (!editable() || index < 0 || index >= int(m_menus.size()))
        co_return;
    const QPointer<EditorState> self(this);
    auto asking = askGroupName(jsonText(jsonField(m_menus[size_t(index)], "title")));
    const std::optional<QString> title = co_await std::move(asking);
    if (!self || !title || index >= int(m_menus.size()))
        co_return;
    std::vector<Json> menus = m_menus;
    // Changes the title in place, so the group's items are left as they are.
    menus[size_t(index)]["title"] = title->toStdString();
    setMenus(std::move(menus));
}

void EditorState::addSubmenu(int index)
{
    (void)doAddSubmenu(index);
}

QCoro::Task<> EditorState::doAddSubmenu(int index)
{
    if (!editable() || m_menuDialog || m_groupDialog || index < 0 || index >= int(m_menus.size()))
        co_return;
    const QPointer<EditorState> self(this);
    const std::vector<Json> items = menuItemsOf(m_menus[size_t(index)]);
    if (items.size() >= size_t(applications::kMaxSubmenus)) {
        toastOn(*this, pickText("每级最多八个子菜单", "Up to eight submenus"));
        co_return;
    }
    // The first submenu turns a direct entry into a group, which loses its own type and content,
    // so the user confirms before the entry dialog opens. Later submenus skip this question.
    if (items.empty()) {
        std::vector<DialogChoice> actions{{pickText("取消", "Cancel"), false, DialogTone::Normal},
                                          {pickText("继续", "Continue"), true, DialogTone::Primary}};
        auto confirming = showAppDialog(ViewContext::of(*this), std::move(actions), pickText("添加子菜单", "Add a submenu"),
                                        pickText("添加后，点击这一级只会展开子菜单，不再直接打开当前功能。",
                                                 "After this, the first-level menu only opens its submenu."));
        const std::optional<QVariant> answer = co_await std::move(confirming);
        // A dismissed dialog gives no answer and Cancel gives false; both stop here with the menu
        // untouched.
        if (!self || !mounted() || !answer || !answer->toBool())
            co_return;
    }
    auto asking = askEntry(std::nullopt, false);
    std::optional<Json> result = co_await std::move(asking);
    if (!self || !result || index >= int(m_menus.size()))
        co_return;
    std::vector<Json> menus = m_menus;
    // The items are read again instead of reusing the list from before the dialogs, which may be
    // out of date by now.
    std::vector<Json> next = menuItemsOf(menus[size_t(index)]);
    next.push_back(std::move(*result));
    menus[size_t(index)] = groupOf(jsonText(jsonField(menus[size_t(index)], "title")), std::move(next));
    setMenus(std::move(menus));
}

void EditorState::editSubmenu(int index, int sub)
{
    (void)doEditSubmenu(index, sub);
}

// Both indexes are checked before the dialog and again after it, as either level may have been
// reloaded in between.
QCoro::Task<> EditorState::doEditSubmenu(int index, int sub)
{
    if (!editable() || index < 0 || index >= int(m_menus.size()))
        co_return;
    const std::vector<Json> items = menuItemsOf(m_menus[size_t(index)]);
    if (sub < 0 || sub >= int(items.size()))
        co_return;
    const QPointer<EditorState> self(this);
    auto asking = askEntry(items[size_t(sub)], false);
    std::optional<Json> result = co_await std::move(asking);
    if (!self || !result || index >= int(m_menus.size()))
        co_return;
    std::vector<Json> menus = m_menus;
    std::vector<Json> next = menuItemsOf(menus[size_t(index)]);
    if (sub >= int(next.size()))
        co_return;
    // Replaces the submenu at its position, so the order is kept; the group is then rebuilt around
    // its current title.
    next[size_t(sub)] = std::move(*result);
    menus[size_t(index)] = groupOf(jsonText(jsonField(menus[size_t(index)], "title")), std::move(next));
    setMenus(std::move(menus));
}

void EditorState::removeSubmenu(int index, int sub)
{
    (void)doRemoveSubmenu(index, sub);
}

QCoro::Task<> EditorState::doRemoveSubmenu(int index, int sub)
{
    if (!editable() || m_menuDialog || m_groupDialog || index < 0 || index >= int(m_menus.size()))
        co_return;
    std::vector<Json> rest = menuItemsOf(m_menus[size_t(index)]);
    if (sub < 0 || sub >= int(rest.size()))
        co_return;
    rest.erase(rest.begin() + sub);
    const QString title = jsonText(jsonField(m_menus[size_t(index)], "title"));
    std::vector<Json> menus = m_menus;
    // While other submenus remain, the removal takes effect at once without a dialog.
    if (!rest.empty()) {
        menus[size_t(index)] = groupOf(title, std::move(rest));
        setMenus(std::move(menus));
        co_return;
    }
    // The last submenu gone, the entry needs an action of its own again.
    const QPointer<EditorState> self(this);
    // Nothing has been removed yet: cancelling this dialog leaves the last submenu in place. It
    // opens as a first-level entry with the group's title filled in, and the saved result replaces
    // the whole group.
    auto asking = askEntry(Json{{"title", title.toStdString()}, {"type", "introduction"}, {"content", ""}}, true);
    std::optional<Json> result = co_await std::move(asking);
    if (!self || !result || index >= int(m_menus.size()))
        co_return;
    // The earlier copy was taken before the wait, so it is refreshed to keep whatever changed
    // meanwhile.
    menus = m_menus;
    menus[size_t(index)] = std::move(*result);
    setMenus(std::move(menus));
}

} // namespace velmora
