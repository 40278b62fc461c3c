/*
 * Drives the info page of one room: it builds the sections and member tiles on show and carries
 * out what their rows, switches and tiles ask for. Watches on the session, the contacts and the
 * room directory, and one on the group's details while the room is a group, store their values in
 * members and end in present(), which rebuilds the sections. Most actions run the other way as
 * coroutines: ask in a dialog, check that the page is still mounted, then call the service through
 * runGuarded(), or through change() when a group is altered.
 */
#include "pages/chat_info_page/chat_info_page_state.h"

#include "data/repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "realtime/chat_sync.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "state/group_details.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/people_picker.h"
#include "ui/person_opener.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

namespace {

QString pick(const char *zh, const char *en)
{
    return localizedPick(zh, en);
}

// The page each row opens; rows whose page has not landed in this client are left out.
QString pageOfRow(const QString &key)
{
    static const QHash<QString, QString> pages{
        {QStringLiteral("background"), QStringLiteral("chat-background")},
        {QStringLiteral("search"), QStringLiteral("chat-search")},
        {QStringLiteral("scheduled"), QStringLiteral("scheduled-messages")},
        {QStringLiteral("groupCard"), QStringLiteral("group-card")},
        {QStringLiteral("pinnedMessages"), QStringLiteral("pinned-messages")},
        {QStringLiteral("groupManage"), QStringLiteral("group-manage")},
        {QStringLiteral("groupInvites"), QStringLiteral("group-invites")},
    };
    return pages.value(key);
}

// A row with no entry in pageOfRow() is handled in place and stays; "remark" is one. A row with an
// entry stays only if that page is registered, so "search" goes when "chat-search" is unknown. A
// section left without rows is dropped, so no empty block shows.
QList<InfoSectionValue> withLandedPages(QList<InfoSectionValue> sections)
{
    QList<InfoSectionValue> out;
    for (InfoSectionValue &section : sections) {
        QList<InfoRowValue> rows;
        for (const InfoRowValue &row : section.rows) {
            const QString page = pageOfRow(row.key);
            if (page.isEmpty() || hasNamedPage(page))
                rows.push_back(row);
        }
        if (rows.isEmpty())
            continue;
        section.rows = std::move(rows);
        out.push_back(std::move(section));
    }
    return out;
}

} // namespace

ChatInfoPageState::ChatInfoPageState(QObject *parent) : PageState(parent)
{
    start();
}

ChatInfoPageState::ChatInfoPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

ChatInfoPageState::~ChatInfoPageState() = default;

void ChatInfoPageState::start()
{
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *value = session.valueOrNull();
        // Two checks: the session has loaded, and someone is signed in. Otherwise the viewer is
        // unknown, and present() uses id 0 and an empty name.
        m_me = value && *value ? std::optional<AppUser>((*value)->user) : std::nullopt;
        present();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &contacts) {
        const ContactsState *value = contacts.valueOrNull();
        m_friends = value ? value->contacts : QList<Contact>();
        present();
    });
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &directory) {
        // Cleared before the search, so a room missing from the new directory leaves the page too.
        // m_directoryLoaded then lets face() tell "not there" from "not loaded yet".
        m_room.reset();
        m_directoryLoaded = directory.hasValue();
        if (const RoomDirectory *value = directory.valueOrNull())
            for (const Room &r : value->rooms)
                if (r.id == m_roomId) {
                    m_room = r;
                    break;
                }
        // Has to come before present(): it drops the group details when the room is no longer a
        // group, and present() reads them.
        watchGroup();
        present();
    });
    // The texts are picked in the current language while the sections are built, so a language
    // change needs a rebuild.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &ChatInfoPageState::present);
}

// Everything that belongs to the previous room is cleared before the new one is looked up. Closing
// the watch matters most: going from one group to another, watchGroup() would find a watch already
// active, return early and keep listening to the old group.
void ChatInfoPageState::setRoomId(qint64 roomId)
{
    if (roomId == m_roomId)
        return;
    m_roomId = roomId;
    m_groupWatch.close();
    m_group.reset();
    m_groupError = nullptr;
    m_groupRefreshed = false;
    m_room.reset();
    // The directory watch reports directory changes, not a new room id, so the room is looked up
    // here in what is already loaded.
    if (const AsyncValue<RoomDirectory> directory = read(directoryProvider); const RoomDirectory *value = directory.valueOrNull())
        for (const Room &r : value->rooms)
            if (r.id == m_roomId)
                m_room = r;
    watchGroup();
    present();
}

// Brings the group watch in line with the current room: open for a group, closed for any other
// room or none.
void ChatInfoPageState::watchGroup()
{
    const bool group = m_room && chat_info::roomKind(*m_room) == chat_info::RoomKind::Group;
    // This runs on each directory change; when the watch is already as wanted, it is left alone
    // rather than reopened.
    if (group == m_groupWatch.active())
        return;
    m_groupWatch.close();
    if (!group) {
        m_group.reset();
        m_groupError = nullptr;
        return;
    }
    // Fetched fresh each time the page opens; the stored details show meanwhile.
    if (!m_groupRefreshed) {
        // Only setRoomId() clears this flag, so a group that drops out of the directory and comes
        // back is listened to again but not fetched a second time.
        m_groupRefreshed = true;
        refreshGroup(container(), m_roomId);
    }
    m_groupWatch = container().listen(
        groupProvider(m_roomId),
        [this](const AsyncValue<GroupDetails> &details) {
            if (const GroupDetails *value = details.valueOrNull()) {
                m_group = *value;
                m_groupError = nullptr;
            } else if (details.hasError()) {
                // Earlier details stay in m_group when a refresh fails. The page then keeps
                // showing them, as face() reports an error only while there are no details.
                m_groupError = details.error();
            }
            present();
        },
        true);
}

// Rebuilds all that the view shows from the stored members and announces it. It fetches nothing,
// so it may be called after any change of input.
void ChatInfoPageState::present()
{
    if (m_room) {
        const bool group = chat_info::roomKind(*m_room) == chat_info::RoomKind::Group;
        // Null for a room that is not a group and for a group whose details have not arrived; the
        // member section is then left out.
        const GroupDetails *details = group && m_group ? &*m_group : nullptr;
        chat_info::InfoInputs in{*m_room, details, chat_info::roomContact(*m_room, m_friends),
                                 m_me ? m_me->name : QString()};
        QList<InfoSectionValue> sections;
        if (details) {
            // Kept as a member because openTile() looks up the tapped index in these tiles. The
            // branches without details empty it, so an index cannot reach the tiles of an earlier
            // room.
            m_section = chat_info::groupSection(*details, m_me ? m_me->id : 0, m_friends, m_showAll);
            sections = m_section.sections;
        } else {
            m_section = {};
        }
        // Appended, so the member tiles stand above the general rows.
        sections.append(chat_info::infoSections(in));
        m_sections = withLandedPages(std::move(sections));
    } else {
        m_section = {};
        m_sections.clear();
    }
    emit changed();
}

// Without a room the page is loading until the directory has arrived, and empty after that. A
// group also needs its details: until they come it is loading, or in error if the fetch failed.
// Other rooms need only the directory.
AsyncFace ChatInfoPageState::face() const
{
    if (!m_room)
        return {m_directoryLoaded ? AsyncFace::Empty : AsyncFace::Loading, {}};
    if (chat_info::roomKind(*m_room) == chat_info::RoomKind::Group && !m_group)
        return m_groupError ? AsyncFace{AsyncFace::Error, Failure(m_groupError)} : AsyncFace{AsyncFace::Loading, {}};
    return {AsyncFace::Data, {}};
}

QString ChatInfoPageState::title() const
{
    return m_room ? chat_info::pageTitle(*m_room, m_group ? &*m_group : nullptr) : QString();
}

// The view cannot wait for a task, so this and the two calls below start a coroutine and drop its
// handle; a QCoro task runs on without it.
void ChatInfoPageState::tapRow(const QString &key)
{
    (void)openRow(key);
}

void ChatInfoPageState::setSwitch(const QString &key, bool on)
{
    (void)changeSwitch(key, on);
}

void ChatInfoPageState::tapTile(int index)
{
    (void)openTile(index);
}

void ChatInfoPageState::toggleAllMembers()
{
    m_showAll = !m_showAll;
    present();
}

// The result comes in through the open group watch. A previous error stays on show until details
// arrive or a newer error replaces it, as the watch clears it only along with a value.
void ChatInfoPageState::retry()
{
    refreshGroup(container(), m_roomId);
}

void ChatInfoPageState::openPage(const QString &name, QVariantMap properties)
{
    (void)pushNamedPage(ViewContext::of(*this), name, std::move(properties));
}

// The key is taken by value because the coroutine can outlive the caller's string. Keys with an
// action of their own are tried first, then those that open a page; an unknown key does nothing.
QCoro::Task<> ChatInfoPageState::openRow(QString key)
{
    if (!m_room)
        co_return;
    const bool group = chat_info::roomKind(*m_room) == chat_info::RoomKind::Group;
    const QVariantMap room{{QStringLiteral("roomId"), double(m_roomId)}};
    if (key == QLatin1String("remark"))
        co_await editRemark();
    else if (key == QLatin1String("participant"))
        co_await openParticipant();
    else if (key == QLatin1String("groupNickname"))
        co_await editNickname();
    else if (key == QLatin1String("groupName"))
        co_await editGroupName();
    else if (key == QLatin1String("announcement"))
        co_await editAnnouncement();
    else if (key == QLatin1String("clearHistory"))
        co_await clearHistory();
    else if (key == QLatin1String("leave") || key == QLatin1String("unfriend"))
        co_await leave();
    else if (key == QLatin1String("search"))
        openPage(pageOfRow(key), {{QStringLiteral("roomId"), double(m_roomId)}, {QStringLiteral("group"), group}});
    else if (!pageOfRow(key).isEmpty())
        openPage(pageOfRow(key), room);
}

QCoro::Task<> ChatInfoPageState::changeSwitch(QString key, bool on)
{
    if (!m_room)
        co_return;
    const std::shared_ptr<DirectoryController> directory = notifier(directoryProvider);
    // Only the setting that was tapped gets a value; the other two stay empty, so "off" (false)
    // and "not touched" (empty) remain distinct. An unknown key ends the call before anything is
    // sent.
    std::optional<bool> muted, pinned, saved;
    if (key == QLatin1String("muted"))
        muted = on;
    else if (key == QLatin1String("pinned"))
        pinned = on;
    else if (key == QLatin1String("saved"))
        saved = on;
    else
        co_return;
    runWithErrorToast(directory->updateRoomSettings(*m_room, muted, pinned, saved), ViewContext::of(*this));
}

// Works only for a room that has a contact among the viewer's friends, as the remark is stored
// under the contact's id.
QCoro::Task<> ChatInfoPageState::editRemark()
{
    const std::optional<Contact> contact = m_room ? chat_info::roomContact(*m_room, m_friends) : std::nullopt;
    if (!contact)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    PromptOptions options{pick("只有你能看到备注", "Only you see the remark"), contact->remark.value_or(QString()), 30, 1};
    const std::optional<QString> text = co_await showPromptDialog(context, pick("设置备注", "Set remark"), options);
    // No text means the dialog was dismissed. An empty text is an answer and is sent.
    if (!text || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    const auto contacts = notifier(contactsProvider);
    const auto directory = notifier(directoryProvider);
    // Sent also when unchanged: the service's copy may differ from what this device shows.
    auto step = [repository, contacts, directory, id = contact->id, remark = *text]() -> QCoro::Task<> {
        // The refreshes follow the save so that they fetch the new remark. If the save throws,
        // neither runs.
        co_await repository->setContactRemark(id, remark);
        co_await contacts->refresh();
        co_await directory->refresh();
    };
    co_await runGuarded(context, std::move(step));
}

// Shared path of the group changes: runs the action through runGroupChange() under runGuarded().
// The result is false when the page is already gone, otherwise what runGuarded() reports; invite()
// relies on it before showing its message.
QCoro::Task<bool> ChatInfoPageState::change(std::function<QCoro::Task<>()> action)
{
    if (!mounted())
        co_return false;
    // The step gets the container and the room id as copies and never uses the page itself, so a
    // later setRoomId() cannot redirect a change already under way.
    ProviderContainer *c = &container();
    const qint64 roomId = m_roomId;
    auto step2 = [c, action = std::move(action), roomId]() -> QCoro::Task<> {
        co_await runGroupChange(*c, action, roomId);
    };
    ViewContext context = ViewContext::of(*this);
    co_return co_await runGuarded(std::move(context), std::move(step2));
}

QCoro::Task<> ChatInfoPageState::editNickname()
{
    if (!m_group)
        co_return;
    // Copied because the group watch may replace m_group while the dialog is open. The answer is
    // compared with the name the user was shown.
    const QString current = m_group->nickname;
    const ViewContext context = ViewContext::of(*this);
    PromptOptions options{pick("最多 20 个字，只在本群显示", "Up to 20 characters, shown only in this group"), current, 20, 1};
    const std::optional<QString> text =
        co_await showPromptDialog(context, pick("我在本群的昵称", "My name in this group"), options);
    // An unchanged name is not sent. An empty one is, unlike in editGroupName().
    if (!text || *text == current || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    auto step3 = [repository, roomId = m_roomId, nickname = *text]() -> QCoro::Task<> {
        co_await repository->setGroupNickname(roomId, nickname);
    };
    co_await change(std::move(step3));
}

QCoro::Task<> ChatInfoPageState::editGroupName()
{
    // Only someone who may manage the group gets the dialog; for others the tap does nothing.
    if (!m_group || !m_group->canManage())
        co_return;
    const QString current = m_group->title;
    const ViewContext context = ViewContext::of(*this);
    PromptOptions options{QString(), current, 40, 1};
    const std::optional<QString> text = co_await showPromptDialog(context, pick("群聊名称", "Group name"), options);
    // A group cannot be left without a name here: an empty answer ends the edit just as a
    // dismissed dialog does.
    if (!text || text->isEmpty() || *text == current || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    auto step4 = [repository, roomId = m_roomId, title = *text]() -> QCoro::Task<> {
        co_await repository->renameGroup(roomId, title);
    };
    co_await change(std::move(step4));
}

QCoro::Task<> ChatInfoPageState::editAnnouncement()
{
    if (!m_group)
        co_return;
    const QString current = m_group->announcement;
    const ViewContext context = ViewContext::of(*this);
    // Members who cannot manage the group may only read the announcement, and nothing opens when
    // there is none.
    if (!m_group->canManage()) {
        if (!current.isEmpty())
            co_await showTextDialog(context, current, pick("群公告", "Announcement"));
        co_return;
    }
    PromptOptions options{pick("发布后将通知全部群成员，留空表示清除", "Everyone in the group is notified. Leave empty to clear it."),
                          current, 500, 6};
    const std::optional<QString> text = co_await showPromptDialog(context, pick("群公告", "Announcement"), options);
    // An empty text passes this test when there was an announcement, and clears it. A dismissed
    // dialog gives no text at all, so the two are not confused.
    if (!text || *text == current || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    auto step5 = [repository, roomId = m_roomId, announcement = *text]() -> QCoro::Task<> {
        co_await repository->announceGroup(roomId, announcement);
    };
    co_await change(std::move(step5));
}

QCoro::Task<> ChatInfoPageState::clearHistory()
{
    const ViewContext context = ViewContext::of(*this);
    const QString text = pick("只删除本机上的聊天记录，其他人不受影响。",
                              "Deletes the history on this device only. Others are not affected.");
    ConfirmOptions options{true, pick("清空聊天记录", "Clear chat history")};
    if (!co_await showConfirm(context, pick("清空", "Clear"), text, options) || !context.mounted())
        co_return;
    const std::shared_ptr<ChatSync> sync = read(chatSyncProvider);
    if (!sync)
        co_return;
    auto step6 = [sync, roomId = m_roomId]() -> QCoro::Task<> { co_await sync->clearHistory(roomId); };
    // Run directly rather than through change(): the history is cleared through the chat sync, not
    // by a change to the group, and the row serves other rooms too.
    co_await runGuarded(context, std::move(step6));
}

// Serves both the "leave" and the "unfriend" row; the kind of the room, not the key, decides which
// of the two happens.
QCoro::Task<> ChatInfoPageState::leave()
{
    if (!m_room)
        co_return;
    const bool group = chat_info::roomKind(*m_room) == chat_info::RoomKind::Group;
    const std::optional<Contact> contact = chat_info::roomContact(*m_room, m_friends);
    // Outside a group the contact's id is what unfriend() needs, so a room without a contact stops
    // here, before any question is asked.
    if (!group && !contact)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    const ConfirmOptions options{true, group ? pick("退出群聊", "Leave group") : pick("删除好友", "Remove friend")};
    const QString confirmLabel = group ? pick("退出", "Leave") : pick("删除", "Delete");
    const QString message = group ? pick("退出后不会通知群聊中其他成员，且不会再接收此群聊消息。",
                                         "Others are not told you left, and you stop receiving this group's messages.")
                                  : pick("删除后双方的聊天记录也会清空，可以重新添加好友。",
                                         "The chat history is erased for both of you. You can add each other again later.");
    const bool confirmed = co_await showConfirm(context, confirmLabel, message, options);
    if (!confirmed || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    const auto contacts = notifier(contactsProvider);
    const auto directory = notifier(directoryProvider);
    const qint64 roomId = m_roomId;
    const qint64 contactId = contact ? contact->id : 0;
    QPointer<ChatInfoPageState> self(this);
    // Uses only the local copies above, not the page, so it can finish after the page has gone.
    // The directory is refreshed last in both cases, once the service has dropped the group or the
    // friend; the contacts change only when a friend is removed.
    auto step7 = [=]() -> QCoro::Task<> {
        if (group) {
            co_await repository->leaveGroup(roomId);
        } else {
            co_await repository->unfriend(contactId);
            co_await contacts->refresh();
        }
        co_await directory->refresh();
    };
    const bool ok = co_await runGuarded(context, std::move(step7));
    // The page may have been destroyed during the wait, so the guarded pointer is tested before
    // any member is used. After a failure the page stays open.
    if (ok && self && self->mounted())
        self->closed();
}

// The pushed pages are popped first, so that none of them covers the chat list the router then
// goes to. Either step is skipped when its provider has nothing.
void ChatInfoPageState::closed()
{
    if (const std::shared_ptr<Navigator> navigator = read(navigatorProvider))
        navigator->popToRoot();
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->go(QStringLiteral("/chats"));
}

QCoro::Task<> ChatInfoPageState::openTile(int index)
{
    // This check also covers invite(), removeSeveral() and openMember(), which read m_group
    // without testing it.
    if (!m_group || index < 0 || index >= m_section.tiles.size())
        co_return;
    // A copy, since present() may replace the tiles while the coroutine waits.
    const MemberTileValue tile = m_section.tiles.at(index);
    switch (tile.kind) {
    case MemberTileValue::Kind::Invite:
        co_await invite();
        break;
    case MemberTileValue::Kind::Remove:
        co_await removeSeveral();
        break;
    case MemberTileValue::Kind::Member:
        // Looked up again by id in the current details; a member who is no longer there opens
        // nothing.
        if (const std::optional<GroupMember> member = m_group->memberOf(tile.userId))
            co_await openMember(*member);
        break;
    }
}

QCoro::Task<> ChatInfoPageState::invite()
{
    // The candidates and the note come from one copy, so they agree with each other even if the
    // watch brings newer details.
    const GroupDetails details = *m_group;
    const ViewContext context = ViewContext::of(*this);
    if (!context.prompts())
        co_return;
    PickPeopleIdsOptions options;
    options.emptyText = pick("好友都已在群里", "All your friends are already in this group");
    options.note = chat_info::inviteNote(details);
    QCoro::Task<std::optional<std::vector<qint64>>> picking =
        pickPeopleIds(context, chat_info::inviteCandidates(details, m_friends), pick("邀请好友", "Invite friends"),
                      std::move(options));
    const std::optional<std::vector<qint64>> picked = co_await std::move(picking);
    if (!picked || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    // change() returns only whether the step succeeded, so the service's answer travels through
    // this shared flag. It is read only after success and picks between "sent for approval" and
    // "invited".
    auto pending = std::make_shared<bool>(false);
    auto step8 = [repository, pending, roomId = m_roomId, ids = *picked]() -> QCoro::Task<> {
        *pending = co_await repository->inviteToGroup(roomId, ids);
    };
    const bool ok = co_await change(std::move(step8));
    // Mounted is tested again, as the page may have closed during the request; the invitation
    // itself still stands.
    if (ok && context.mounted() && context.prompts())
        context.prompts()->toast(*pending ? pick("已发送给群主或群管理员确认", "Sent to the owner and admins for approval")
                                          : pick("已邀请", "Invited"));
}

QCoro::Task<> ChatInfoPageState::removeSeveral()
{
    const GroupDetails details = *m_group;
    const ViewContext context = ViewContext::of(*this);
    if (!context.prompts())
        co_return;
    PickPeopleIdsOptions options;
    options.danger = true;
    // The viewer's own id goes along with the details, as who may be removed depends on who asks.
    QCoro::Task<std::optional<std::vector<qint64>>> picking =
        pickPeopleIds(context, chat_info::removeCandidates(details, m_me ? m_me->id : 0, m_friends),
                      pick("移出成员", "Remove members"), options);
    const std::optional<std::vector<qint64>> picked = co_await std::move(picking);
    if (!picked || !context.mounted())
        co_return;
    // With three people picked the question reads "Remove the 3 selected members?".
    const QString count = QString::number(picked->size());
    const QString message = localizedPick(QStringLiteral("将选中的 ") + count + QStringLiteral(" 位成员移出群聊？只有对方会收到通知。"),
                                          QStringLiteral("Remove the ") + count +
                                              QStringLiteral(" selected members? Only they are notified."));
    if (!co_await showConfirm(context, pick("移出", "Remove"), message) || !context.mounted())
        co_return;
    const auto repository = read(repositoryProvider);
    // One after another in the picked order; the first failure ends the run.
    auto step9 = [repository, roomId = m_roomId, ids = *picked]() -> QCoro::Task<> {
        // Members removed before a failure stay removed; nothing is rolled back.
        for (const qint64 id : ids)
            co_await repository->removeMember(roomId, id);
    };
    co_await change(std::move(step9));
}

QCoro::Task<> ChatInfoPageState::openMember(GroupMember member)
{
    // The member's person page, its menu holding what the viewer may do to the member (none
    // on the viewer's own tile) beside its own entries, "举报" among them.
    const GroupDetails details = *m_group;
    const qint64 me = m_me ? m_me->id : 0;
    PersonOpenOptions options;
    options.group = details;
    const QPointer<ChatInfoPageState> self(this);
    // The menu belongs to the person page and can be tapped after this page has gone. Each entry
    // therefore holds a guarded pointer and its own copies of the action and the member.
    for (const chat_info::MemberAction &action : chat_info::memberActions(me, member, details))
        options.actions.push_back(
            {action.danger, action.label, [self, action, member]() { return runMemberActionOf(self, action, member); }});
    auto opening = openPersonPage(ViewContext::of(*this), member.avatar, member.name, member.id, std::move(options));
    co_await std::move(opening);
}

// The gate between a menu entry and the page: nothing happens once the page is destroyed or no
// longer mounted. It takes its arguments by value, so they last as long as the coroutine.
QCoro::Task<> ChatInfoPageState::runMemberActionOf(QPointer<ChatInfoPageState> page, chat_info::MemberAction action,
                                                   GroupMember member)
{
    if (page && page->mounted())
        co_await page->runMemberAction(std::move(action), std::move(member));
}

QCoro::Task<> ChatInfoPageState::openParticipant()
{
    // A room without a peer id has no person to open.
    if (!m_room || !m_room->peerId)
        co_return;
    const std::optional<Contact> contact = chat_info::roomContact(*m_room, m_friends);
    // The contact's name comes first; the room's title stands in when the peer is not among the
    // friends.
    const QString name = contact ? contact->name : m_room->title;
    auto opening = openPersonPage(ViewContext::of(*this), m_room->avatar, name, *m_room->peerId);
    co_await std::move(opening);
}

QCoro::Task<> ChatInfoPageState::runMemberAction(chat_info::MemberAction action, GroupMember member)
{
    const ViewContext context = ViewContext::of(*this);
    const auto repository = read(repositoryProvider);
    const qint64 roomId = m_roomId;
    const qint64 id = member.id;
    // Worked out before any dialog opens, so the question names the person as the page knew them
    // when the entry was tapped.
    const QString name = displayNameFor(id, chat_info::friendsById(m_friends), member.name, m_group ? &*m_group : nullptr);
    using K = chat_info::MemberAction::Kind;
    // The two that cannot be undone by another tap ask first.
    if (action.kind == K::Transfer) {
        const QString message = localizedPick(QStringLiteral("确定选择 ") + name + QStringLiteral(" 为新群主？你将自动放弃群主身份。"),
                                              QStringLiteral("Make ") + name +
                                                  QStringLiteral(" the owner? You will no longer be the owner."));
        ConfirmOptions options{true, pick("群主管理权转让", "Transfer ownership")};
        if (!co_await showConfirm(context, pick("转让", "Transfer"), message, options) || !context.mounted())
            co_return;
    } else if (action.kind == K::Remove) {
        const QString message = localizedPick(QStringLiteral("将 ") + name + QStringLiteral(" 移出群聊？只有对方会收到通知。"),
                                              QStringLiteral("Remove ") + name +
                                                  QStringLiteral(" from the group? Only they are notified."));
        if (!co_await showConfirm(context, pick("移出", "Remove"), message) || !context.mounted())
            co_return;
    }
    // The step runs after the dialogs and captures plain values only, neither the page nor the
    // action.
    const K kind = action.kind;
    const bool silenced = member.silenced;
    auto step = [repository, roomId, id, kind, silenced]() -> QCoro::Task<> {
        switch (kind) {
        case K::RemoveAdmin:
        case K::MakeAdmin:
            // One call serves both kinds: MakeAdmin passes true, RemoveAdmin false.
            co_await repository->setGroupAdmin(roomId, id, kind == K::MakeAdmin);
            break;
        case K::Mute:
        case K::Unmute:
            // The new state is the opposite of the member's state when the menu was built: a
            // silenced member gets false, any other true.
            co_await repository->silenceMember(roomId, id, !silenced);
            break;
        case K::Transfer:
            co_await repository->transferGroup(roomId, id);
            break;
        case K::Remove:
            co_await repository->removeMember(roomId, id);
            break;
        }
    };
    co_await change(std::move(step));
}

} // namespace velmora
