#include "pages/chats_page/chat_list_state.h"

#include "core/api/random.h"
#include "core/format/format.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "design/avatar.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/chats_page/chat_list_model.h"
#include "realtime/chat_sync.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/notices.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/people_picker.h"
#include "ui/view_context.h"

#include <QTimer>

namespace velmora {

using namespace chat_list;

namespace {

// Whether `task` ended without an error; the error itself is dropped.
QCoro::Task<bool> succeeds(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QString contactName(const Contact &c)
{
    return c.remark && !c.remark->isEmpty() ? *c.remark : c.name;
}

ChoiceList entriesOf(const std::vector<RoomActionEntry> &entries)
{
    ChoiceList out;
    for (const RoomActionEntry &e : entries) {
        ChoiceValue choice;
        choice.value = int(e.action);
        choice.label = e.label;
        choice.icon = e.icon;
        choice.destructive = e.destructive;
        out.push_back(std::move(choice));
    }
    return out;
}

QString deleteMessage()
{
    return localizedPick(
        QStringLiteral("将删除本机上这个聊天的全部记录。新的消息到来时，聊天会重新出现。"),
        QStringLiteral("Deletes this chat's history on this device. The chat comes back when a new "
                       "message arrives."));
}

} // namespace

ChatListState::ChatListState(QObject *parent) : PageState(parent)
{
    init();
}

ChatListState::ChatListState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    init();
}

// In the wide layout every room is a page of its own with a list of its own: the list that
// takes over keeps the place and the unread-jump cycle of the one before. A new store for
// every change of the signed-in user.
namespace {
struct ChatListPlace {
    double offset = 0;
    std::optional<qint64> jumpTarget;
};
const Provider<std::shared_ptr<ChatListPlace>> chatListPlaceProvider{
    "chatListPlaceProvider", [](Ref &ref) {
        (void)ref.watch(userIdProvider);
        return std::make_shared<ChatListPlace>();
    }};
} // namespace

ChatListState::~ChatListState() = default;

void ChatListState::rememberOffset(double offset)
{
    if (!m_shown)
        return;
    if (const auto place = read(chatListPlaceProvider))
        place->offset = offset;
}

void ChatListState::init()
{
    m_model = new ChatListModel(this);
    const AppLocale &locale = AppLocale::instance();
    m_model->setViewer(locale.isChinese(), locale.locale().bcp47Name(), 0);
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        const AppLocale &l = AppLocale::instance();
        m_model->setViewer(l.isChinese(), l.locale().bcp47Name(), m_me ? m_me->id : 0);
        emit changed();
    });
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &value) {
        if (const RoomDirectory *directory = value.valueOrNull()) {
            m_directory = *directory;
            QHash<qint64, std::shared_ptr<const Room>> refs;
            for (const Room &room : m_directory.rooms) {
                const auto old = m_roomRefs.value(room.id);
                refs.insert(room.id, old && *old == room ? old : std::make_shared<const Room>(room));
            }
            m_roomRefs = std::move(refs);
            m_directoryLoaded = true;
            m_failure = Failure();
        } else if (value.hasError()) {
            m_failure = Failure(value.error());
        }
        rebuild();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        m_contacts = value.valueOrNull() ? value.valueOrNull()->contacts : QList<Contact>();
        rebuild();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        m_me = session && *session ? std::optional<AppUser>((*session)->user) : std::nullopt;
        m_offline = session && *session && (*session)->offline;
        const AppLocale &l = AppLocale::instance();
        m_model->setViewer(l.isChinese(), l.locale().bcp47Name(), m_me ? m_me->id : 0);
        rebuild();
    });
    watch(summariesProvider, [this](const AsyncValue<QMap<qint64, ConversationSummary>> &value) {
        m_summaries = value.valueOrNull() ? *value.valueOrNull() : Summaries();
        QHash<qint64, std::shared_ptr<const ConversationSummary>> refs;
        for (auto it = m_summaries.cbegin(); it != m_summaries.cend(); ++it) {
            const auto old = m_summaryRefs.value(it.key());
            refs.insert(it.key(), old && *old == *it ? old : std::make_shared<const ConversationSummary>(*it));
        }
        m_summaryRefs = std::move(refs);
        rebuild();
    });
    watch(noticesProvider, [this](const NoticeState &state) {
        m_notices = state.hidden ? std::nullopt : std::optional<NoticeSummary>(state.summary);
        m_noticesUnread = state.summary.unread;
        m_noticeIds.clear();
        for (const ServiceNotice &n : state.items)
            m_noticeIds.push_back(n.id);
        rebuild();
    });
    watch(peerReadProvider, [this](const QMap<std::int64_t, std::int64_t> &reads) {
        m_peerRead = reads;
        rebuild();
    });
    if (const auto place = read(chatListPlaceProvider)) {
        m_resumedOffset = place->offset;
        m_planner.resume(place->jumpTarget);
    }
    listen(userIdProvider, [this](const std::optional<qint64> &) { m_planner.forget(); });
    watch(unreadChatJumpProvider, [this](const bool &requested) {
        m_jumpRequested = requested;
        if (requested)
            scheduleUnreadJump();
    });
}

ChatListState::Phase ChatListState::phase() const
{
    if (m_directoryLoaded)
        return Phase::Ready;
    return m_failure.isNull() ? Phase::Loading : Phase::Failed;
}

void ChatListState::setExtent(double extent)
{
    if (extent == m_extent || extent <= 0)
        return;
    m_extent = extent;
    emit changed();
}

void ChatListState::setSelectedRoom(std::optional<qint64> room)
{
    if (room == m_selected)
        return;
    m_selected = room;
    rebuild();
    emit selectionChanged();
}

void ChatListState::setNoticesOpen(bool open)
{
    if (open == m_noticesOpen)
        return;
    m_noticesOpen = open;
    rebuild();
    emit selectionChanged();
}

void ChatListState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    // A request made while another tab showed is carried out now.
    if (shown && m_jumpRequested)
        scheduleUnreadJump();
}

const Room *ChatListState::roomById(qint64 id) const
{
    for (const Room &room : m_directory.rooms)
        if (room.id == id)
            return &room;
    return nullptr;
}

const ConversationSummary *ChatListState::summaryOf(qint64 id) const
{
    const auto it = m_summaries.constFind(id);
    return it == m_summaries.constEnd() ? nullptr : &*it;
}

void ChatListState::rebuild()
{
    m_rooms = chatRoomOrder(m_directory.rooms, m_summaries);
    const qsizetype noticesAt = noticesRowAt(m_rooms, m_summaries, m_notices);

    QHash<std::int64_t, QString> names;
    QList<FaceContact> faceContacts;
    for (const Contact &c : m_contacts) {
        names.insert(c.peerId, contactName(c));
        faceContacts.push_back(FaceContact{c.peerId, c.remark, c.name, c.avatar});
    }
    QHash<std::int64_t, FacePerson> people;
    for (auto it = m_directory.people.cbegin(); it != m_directory.people.cend(); ++it)
        people.insert(it.key(), FacePerson{it->name, it->avatar});
    const std::optional<MemberFace> self =
        m_me ? std::optional<MemberFace>(MemberFace{m_me->id, m_me->name, m_me->avatar}) : std::nullopt;

    // Read when the rows are built: a draft's chips change with the saved draft.
    const std::shared_ptr<DraftItemsStore> drafts = read(draftItemsProvider);
    std::vector<ChatListRow> rows;
    rows.reserve(m_rooms.size() + 1);
    m_rows.clear();
    const auto noticesRow = [&] {
        ChatListRow row;
        row.notices = m_notices.value_or(NoticeSummary{});
        row.selected = m_noticesOpen;
        rows.push_back(std::move(row));
        m_rows.push_back(0);
    };
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        if (qsizetype(i) == noticesAt)
            noticesRow();
        const Room &r = *m_rooms[i];
        ChatListRow row;
        row.id = r.id;
        row.room = m_roomRefs.value(r.id);
        if (!row.room)
            row.room = std::make_shared<const Room>(r);
        row.summary = m_summaryRefs.value(r.id);
        if (row.summary && row.summary->latest)
            row.senderName = names.value(row.summary->latest->userId, row.summary->latest->senderName);
        if (drafts && row.summary && !row.summary->draft.isEmpty())
            row.draftItems = drafts->room(r.id);
        row.peerRead = m_peerRead.value(r.id, r.peerReadMessageId.value_or(0));
        if (isGroup(r))
            row.faces = groupMemberPeople(r.faces, people, faceContacts, self);
        row.selected = m_selected == r.id;
        rows.push_back(std::move(row));
        m_rows.push_back(r.id);
    }
    if (noticesAt == qsizetype(m_rooms.size()))
        noticesRow();
    m_model->setRows(std::move(rows));
    emit changed();
    if (m_jumpRequested)
        scheduleUnreadJump();
}

void ChatListState::scheduleUnreadJump()
{
    if (m_jumpScheduled)
        return;
    m_jumpScheduled = true;
    // At the end of the current frame, once the rows of this build are laid out.
    QTimer::singleShot(0, this, [this] { jumpToNextUnread(); });
}

void ChatListState::jumpToNextUnread()
{
    m_jumpScheduled = false;
    if (!mounted() || !m_shown || !m_jumpRequested)
        return;
    notifier(unreadChatJumpProvider)->reset();
    m_jumpRequested = false;
    const double offset = m_planner.next(m_rows, m_summaries, m_noticesUnread, m_extent);
    if (const auto place = read(chatListPlaceProvider))
        place->jumpTarget = m_planner.target();
    emit scrollRequested(offset);
}

void ChatListState::goTo(const QString &location)
{
    if (const auto router = read(routerProvider))
        router->go(location);
}

void ChatListState::openRow(double id)
{
    const qint64 room = qint64(id);
    goTo(room == 0 ? QStringLiteral("/chats/notices") : chatRoutePath(room));
}

ChoiceList ChatListState::menuEntries(double id) const
{
    const qint64 room = qint64(id);
    if (room == 0)
        return entriesOf(
            {{RoomAction::Delete, localizedPick(QStringLiteral("删除该聊天"), QStringLiteral("Delete chat")),
              QStringLiteral("✕"), true}});
    const Room *r = roomById(room);
    return r ? entriesOf(roomMenuActions(*r, summaryOf(room), appShowsChinese())) : ChoiceList();
}

ChoiceList ChatListState::swipeEntries(double id) const
{
    const qint64 room = qint64(id);
    if (room == 0)
        return menuEntries(0);
    const Room *r = roomById(room);
    return r ? entriesOf(roomSwipeActions(*r, summaryOf(room), appShowsChinese())) : ChoiceList();
}

ChoiceList ChatListState::moreEntries() const
{
    const auto entry = [](NewAction value, QString label, QString icon, bool enabled = true) {
        ChoiceValue choice;
        choice.value = int(value);
        choice.label = std::move(label);
        choice.icon = std::move(icon);
        choice.enabled = enabled;
        return choice;
    };
    const bool friendPage = hasNamedPage(QStringLiteral("add-friend"));
    return ChoiceList{
        entry(NewAction::Assistant,
              localizedPick(QStringLiteral("文件传输助手"), QStringLiteral("File Transfer Assistant")),
              QStringLiteral("▣")),
        entry(NewAction::Group, localizedPick(QStringLiteral("发起群聊"), QStringLiteral("New group")),
              QStringLiteral("◎")),
        entry(NewAction::Friend, localizedPick(QStringLiteral("添加朋友"), QStringLiteral("Add friend")),
              QStringLiteral("+"), friendPage),
        entry(NewAction::ReadAll,
              localizedPick(QStringLiteral("全部标为已读"), QStringLiteral("Mark all as read")),
              QStringLiteral("✓"))};
}

void ChatListState::openSheet(double id)
{
    if (qint64(id) == 0)
        noticeSheet();
    else
        roomSheet(qint64(id));
}

QCoro::Task<> ChatListState::noticeSheet()
{
    const QPointer<ChatListState> self(this);
    auto sheet = showActionSheet(
        ViewContext::of(*this),
        {SheetAction{int(RoomAction::Delete),
                     localizedPick(QStringLiteral("删除该聊天"), QStringLiteral("Delete chat")), true}});
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!chosen || !self)
        co_return;
    auto deleting = self->deleteNotices();
    co_await std::move(deleting);
}

QCoro::Task<> ChatListState::roomSheet(qint64 roomId)
{
    const QPointer<ChatListState> self(this);
    const Room *room = roomById(roomId);
    if (!room)
        co_return;
    std::vector<SheetAction> actions;
    for (const RoomActionEntry &e : roomMenuActions(*room, summaryOf(roomId), appShowsChinese()))
        actions.push_back(SheetAction{int(e.action), e.label, e.destructive});
    auto sheet = showActionSheet(ViewContext::of(*this), std::move(actions));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!chosen || !self)
        co_return;
    auto running = self->runRoomAction(roomId, RoomAction(chosen->toInt()));
    co_await std::move(running);
}

void ChatListState::runAction(double id, int action)
{
    if (qint64(id) == 0) {
        deleteNotices();
        return;
    }
    runRoomAction(qint64(id), RoomAction(action));
}

QCoro::Task<> ChatListState::runRoomAction(qint64 roomId, RoomAction action)
{
    const QPointer<ChatListState> self(this);
    const Room *found = roomById(roomId);
    if (!found)
        co_return;
    const Room room = *found;
    const ViewContext context = ViewContext::of(*this);
    switch (action) {
    case RoomAction::Unread:
        if (const auto db = read(chatDatabaseProvider)) {
            // Reported to nobody: the row simply stays as it was.
            auto marking = succeeds(db->markUnread(roomId));
            co_await std::move(marking);
        }
        co_return;
    case RoomAction::Read:
        if (const auto sync = read(chatSyncProvider)) {
            auto marking = succeeds(sync->markRoomRead(roomId));
            co_await std::move(marking);
        }
        co_return;
    case RoomAction::Hide:
        if (const auto db = read(chatDatabaseProvider)) {
            auto hiding = succeeds(db->hideConversation(roomId));
            const bool hidden = co_await std::move(hiding);
            if (hidden && self && self->m_selected == roomId)
                self->goTo(QStringLiteral("/chats"));
        }
        co_return;
    case RoomAction::Delete: {
        auto asking = showConfirm(context, localizedPick(QStringLiteral("删除"), QStringLiteral("Delete")),
                                  deleteMessage());
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self)
            co_return;
        if (const auto sync = read(chatSyncProvider))
            runWithErrorToast(sync->clearHistory(roomId), context);
        if (self->m_selected == roomId)
            self->goTo(QStringLiteral("/chats"));
        co_return;
    }
    case RoomAction::Pin:
        runWithErrorToast(notifier(directoryProvider)->updateRoomSettings(room, std::nullopt, !room.pinnedAt.has_value()),
                          context);
        co_return;
    case RoomAction::Mute:
        runWithErrorToast(notifier(directoryProvider)->updateRoomSettings(room, !room.muted), context);
        co_return;
    }
}

QCoro::Task<> ChatListState::deleteNotices()
{
    const QPointer<ChatListState> self(this);
    auto asking =
        showConfirm(ViewContext::of(*this), localizedPick(QStringLiteral("删除"), QStringLiteral("Delete")),
                    deleteMessage());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    auto clearing = notifier(noticesProvider)->clear();
    co_await std::move(clearing);
    if (self && self->m_noticesOpen)
        self->goTo(QStringLiteral("/chats"));
}

QCoro::Task<> ChatListState::markAllRead()
{
    const auto sync = read(chatSyncProvider);
    if (!sync)
        co_return;
    const QList<Room> rooms = m_directory.rooms;
    const QList<std::int64_t> notices = m_noticeIds;
    const auto controller = notifier(noticesProvider);
    for (const Room &room : rooms) {
        auto marking = sync->markRoomRead(room.id);
        co_await std::move(marking);
    }
    auto reading = controller->markRead(notices);
    co_await std::move(reading);
}

QCoro::Task<> ChatListState::newGroup()
{
    const QPointer<ChatListState> self(this);
    const ViewContext context = ViewContext::of(*this);
    PeoplePickRequest request;
    request.title = localizedPick(QStringLiteral("发起群聊"), QStringLiteral("New group"));
    for (const Contact &c : m_contacts)
        request.candidates.push_back(PeopleCandidate{c.avatar, c.peerId, contactName(c)});
    request.emptyText = localizedPick(QStringLiteral("还没有好友"), QStringLiteral("No friends yet"));
    request.minimum = 2;
    request.minimumText =
        localizedPick(QStringLiteral("请至少选择 2 位好友"), QStringLiteral("Choose at least 2 friends"));
    request.note = localizedPick(QStringLiteral("选择好友，开始一起聊天"),
                                 QStringLiteral("Choose friends to start a group"));
    request.nameHint =
        localizedPick(QStringLiteral("群名称（可选）"), QStringLiteral("Group name (optional)"));
    auto picking = pickPeople(context, std::move(request));
    const std::optional<PeoplePickResult> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    const auto router = read(routerProvider);
    const auto repository = read(repositoryProvider);
    const auto directory = notifier(directoryProvider);
    // One key per confirmed pick: a repeated creation is recognised by the service.
    const QString key = newRequestKey();
    const PeoplePickResult result = *picked;
    auto action = [router, repository, directory, key, result]() -> QCoro::Task<> {
        const qint64 room = co_await repository->createGroup(result.name, result.ids, key);
        auto refreshing = directory->refresh();
        co_await std::move(refreshing);
        if (router)
            router->go(chatRoutePath(room));
    };
    auto guarded = runGuarded(context, std::move(action));
    co_await std::move(guarded);
}

QCoro::Task<> ChatListState::openFileAssistant()
{
    const ViewContext context = ViewContext::of(*this);
    const auto router = read(routerProvider);
    const auto repository = read(repositoryProvider);
    const auto directory = notifier(directoryProvider);
    const auto sync = read(chatSyncProvider);
    auto action = [router, repository, directory, sync]() -> QCoro::Task<> {
        const qint64 room = co_await repository->fileAssistantRoom();
        if (sync) {
            auto events = sync->eventQueue();
            co_await std::move(events);
        }
        auto refreshing = directory->refresh();
        co_await std::move(refreshing);
        if (router)
            router->go(chatRoutePath(room));
    };
    auto guarded = runGuarded(context, std::move(action));
    co_await std::move(guarded);
}

void ChatListState::runMore(int action)
{
    switch (NewAction(action)) {
    case NewAction::Assistant:
        openFileAssistant();
        return;
    case NewAction::Group:
        newGroup();
        return;
    case NewAction::Friend:
        (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("add-friend"));
        return;
    case NewAction::ReadAll:
        runWithErrorToast(markAllRead(), ViewContext::of(*this));
        return;
    }
}

void ChatListState::retry()
{
    runWithErrorToast(notifier(directoryProvider)->refresh(), ViewContext::of(*this));
}

void ChatListState::openSearch()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("search"));
}

void ChatListState::openRecentPages()
{
    (void)showRecentPages(ViewContext::of(*this));
}

QCoro::Task<> showRecentPages(ViewContext context)
{
    const std::optional<PageContent> page = namedPage(QStringLiteral("recent-pages"));
    if (!page)
        co_return;
    PageRequest request{page->page, page->properties};
    request.transition = PageTransition::FromAbove;
    (void)co_await pushPage(std::move(context), std::move(request));
}

} // namespace velmora
