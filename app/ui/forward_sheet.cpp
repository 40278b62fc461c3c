/*
 * Runs a picker of chats: directory rooms are joined with friends into candidates, filtered by a
 * query, and ticked into an ordered list of room ids. Provider updates land in setDirectory() and
 * setFriends(), which both end in rebuild(), where candidates are recomputed and ticks without a
 * candidate are dropped. Views read the Search proxy over Rows, and Rows looks up the ticks in the
 * state itself. A change of user empties the list for good and asks the sheet to close.
 * showForwardSheet() waits for the sheet and hands back the ticks.
 */
#include "ui/forward_sheet.h"

#include "l10n/localized_pick.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QSortFilterProxyModel>
#include <QPointer>

namespace velmora {

namespace {

// The self room is tested first, so its fixed name wins over a friend's name; a room without a
// friend keeps its own title.
QString forwardTitleOf(const Room &room, const std::optional<Contact> &friendContact, bool zh)
{
    if (room.kind == QLatin1String("self"))
        return zh ? QStringLiteral("文件传输助手") : QStringLiteral("File Transfer Assistant");
    if (friendContact)
        return friendContact->displayName();
    return room.title;
}

QString forwardSubtitleOf(const Room &room, bool zh)
{
    if (room.kind == QLatin1String("self"))
        return zh ? QStringLiteral("在自己的手机和电脑之间传文件、图片和文字；附件保留 7 天")
                  : QStringLiteral("Send files, pictures and text between your devices. Attachments last 7 days.");
    if (room.kind == QLatin1String("group"))
        return zh ? QStringLiteral("群聊") : QStringLiteral("Group chats");
    return zh ? QStringLiteral("好友") : QStringLiteral("Friends");
}

} // namespace

std::vector<ForwardCandidate> forwardCandidates(const QList<Room> &rooms, const QList<Contact> &friends, bool zh)
{
    // The pointers lead into friends, which stays unchanged while this runs; each candidate takes
    // its own copy of the contact below.
    QHash<qint64, const Contact *> byRoom;
    for (const Contact &c : friends)
        if (c.roomId)
            byRoom.insert(*c.roomId, &c); // the later friend wins
    std::vector<ForwardCandidate> candidates;
    candidates.reserve(size_t(rooms.size()));
    for (const Room &room : rooms) {
        // A block on either the room or its friend is enough to leave the room out.
        if (room.id <= 0 || room.blockedByMe)
            continue;
        const Contact *found = byRoom.value(room.id, nullptr);
        if (found && found->blockedByMe)
            continue;
        ForwardCandidate candidate;
        candidate.room = room;
        if (found)
            candidate.friendContact = *found;
        candidate.title = forwardTitleOf(room, candidate.friendContact, zh);
        // Lower-casing here and in the query makes the search ignore case. Title "Bo", room title
        // "Design" and name "Bob" become the lines "bo", "design" and "bob", so a query of " DES "
        // turns into "des" and matches.
        candidate.searchText = candidate.title.toLower() + QLatin1Char('\n') + room.title.toLower() +
                               QLatin1Char('\n') + (found ? found->name.toLower() : QString());
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

QString normalizedForwardQuery(const QString &query)
{
    return query.trimmed().toLower();
}

bool forwardCandidateMatches(const ForwardCandidate &candidate, const QString &normalizedQuery)
{
    if (normalizedQuery.isEmpty())
        return true;
    // The three texts are joined by line breaks, which a trimmed one-line query cannot span.
    return candidate.searchText.contains(normalizedQuery);
}

// The source model, owned by the state as its child. It stores no ticks: CheckedRole looks the
// room up in the state's m_chosen, so a change of ticks without a model reset has to be followed
// by checksChanged().
class ForwardSheetState::Rows : public QAbstractListModel {
public:
    enum Roles { RoomIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, KindRole, AvatarUrlRole, AvatarSeedRole,
                 CheckedRole };
    explicit Rows(ForwardSheetState *state) : QAbstractListModel(state), m_state(state) {}

    void setCandidates(std::vector<ForwardCandidate> candidates)
    {
        // A full reset makes the proxy and the views read everything again, ticks included.
        beginResetModel();
        m_candidates = std::move(candidates);
        endResetModel();
    }
    const std::vector<ForwardCandidate> &candidates() const { return m_candidates; }
    void checksChanged()
    {
        // An empty model has no first and last index to announce.
        if (!m_candidates.empty())
            emit dataChanged(index(0), index(int(m_candidates.size()) - 1), {CheckedRole});
    }
    void textsChanged(bool zh)
    {
        for (ForwardCandidate &c : m_candidates)
            c.title = forwardTitleOf(c.room, c.friendContact, zh);
        if (!m_candidates.empty())
            emit dataChanged(index(0), index(int(m_candidates.size()) - 1));
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_candidates.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Turns away invalid indexes, rows out of range and children of other rows, which keeps
        // the vector access below in bounds.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const ForwardCandidate &c = m_candidates[size_t(index.row())];
        switch (role) {
        case RoomIdRole:
            return double(c.room.id);
        case Qt::DisplayRole:
        case TitleRole:
            return c.title;
        case SubtitleRole:
            return forwardSubtitleOf(c.room, m_state->zh());
        case KindRole:
            // Kinds other than self and group reach the view as an empty string.
            return c.room.kind == QLatin1String("self") || c.room.kind == QLatin1String("group") ? c.room.kind
                                                                                                   : QString();
        case AvatarUrlRole:
            // The friend's picture wins when there is one; an empty address falls back to the
            // room's.
            return c.friendContact && !c.friendContact->avatar.isEmpty() ? c.friendContact->avatar : c.room.avatar;
        case AvatarSeedRole:
            // The seed is the peer's id where the room has one, so it follows the person and not
            // the room.
            return double(c.room.peerId.value_or(c.room.id));
        case CheckedRole:
            // A linear search is enough, as toggle() keeps the list at nine ids or fewer.
            return std::find(m_state->m_chosen.begin(), m_state->m_chosen.end(), c.room.id) != m_state->m_chosen.end();
        default:
            return {};
        }
    }
    QHash<int, QByteArray> roleNames() const override
    {
        return {{RoomIdRole, "roomId"},       {TitleRole, "title"},         {SubtitleRole, "subtitle"},
                {KindRole, "kind"},           {AvatarUrlRole, "avatarUrl"}, {AvatarSeedRole, "avatarSeed"},
                {CheckedRole, "checked"}};
    }

private:
    ForwardSheetState *m_state;
    std::vector<ForwardCandidate> m_candidates;
};

class ForwardSheetState::Search : public QSortFilterProxyModel {
public:
    explicit Search(QObject *parent) : QSortFilterProxyModel(parent) {}
    void setQuery(const QString &query)
    {
        const QString normalized = normalizedForwardQuery(query);
        // Queries that differ only in case or outer spaces come out equal, so typing a space after
        // "ann" does not filter again.
        if (normalized == m_query)
            return;
        m_query = normalized;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        // The cast holds because the state's constructor sets a Rows as the source.
        const auto *rows = static_cast<const Rows *>(sourceModel());
        return forwardCandidateMatches(rows->candidates()[size_t(sourceRow)], m_query);
    }

private:
    QString m_query;
};

ForwardSheetState::ForwardSheetState(ProviderContainer &container, std::optional<qint64> userId, QObject *parent)
    : ScreenState(container, parent), m_userId(userId)
{
    // Both models have to exist before the watches are set up, because the watch handlers reach
    // m_rows through rebuild().
    m_rows = new Rows(this);
    m_search = new Search(this);
    m_search->setSourceModel(m_rows);
    watch(userIdProvider, [this](const std::optional<qint64> &current) {
        if (current == m_userId)
            return;
        // Set before rebuild(), which then yields no candidates and so drops every tick. The flag
        // is not cleared again, so later directory updates leave the list empty too.
        m_userChanged = true;
        rebuild();
        // Queues the close just once, even when the user changes again before it runs.
        if (!m_closing) {
            m_closing = true;
            // After the current change has been handled everywhere.
            QPointer<ForwardSheetState> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self)
                        return;
                    // Set ahead of both signals, so their handlers already read closing as true.
                    self->m_closeRequested = true;
                    emit self->changed();
                    emit self->closeRequested();
                },
                Qt::QueuedConnection);
        }
    });
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &directory) { setDirectory(directory); });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &contacts) { setFriends(contacts); });
}

ForwardSheetState::~ForwardSheetState() = default;

bool ForwardSheetState::zh() const
{
    return appShowsChinese();
}

QAbstractItemModel *ForwardSheetState::rows() const
{
    return m_search;
}

void ForwardSheetState::setDirectory(const AsyncValue<RoomDirectory> &directory)
{
    // A value replaces the rooms and clears the error. An error counts only before the first
    // value; after that the last rooms stay usable.
    if (const RoomDirectory *value = directory.valueOrNull()) {
        m_hasDirectory = true;
        m_rooms = value->rooms;
        m_error = nullptr;
    } else if (directory.hasError() && !m_hasDirectory) {
        m_error = directory.error();
    }
    rebuild();
}

void ForwardSheetState::setFriends(const AsyncValue<ContactsState> &contacts)
{
    // Without a value the friends known so far are kept. Rooms do not wait for them: until friends
    // arrive they are listed under their own titles.
    if (const ContactsState *value = contacts.valueOrNull())
        m_friends = value->contacts;
    rebuild();
}

void ForwardSheetState::rebuild()
{
    std::vector<ForwardCandidate> candidates;
    if (!m_userChanged && m_hasDirectory)
        candidates = forwardCandidates(m_rooms, m_friends, zh());
    // Rooms that left the candidates leave the chosen set, which keeps its order.
    std::erase_if(m_chosen, [&](qint64 id) {
        return std::none_of(candidates.begin(), candidates.end(),
                            [id](const ForwardCandidate &c) { return c.room.id == id; });
    });
    // Comes after the pruning above, which still reads the candidates; the reset then shows the
    // ticks that remain.
    m_rows->setCandidates(std::move(candidates));
    emit changed();
}

void ForwardSheetState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // The filter is renewed before the signals, so the phase and the empty texts already fit the
    // new query when handlers read them.
    m_search->setQuery(query);
    emit queryChanged();
    emit changed();
}

ForwardSheetState::Phase ForwardSheetState::phase() const
{
    // After a change of user this is skipped, so the emptied sheet counts as Empty even if no
    // directory ever arrived.
    if (!m_hasDirectory && !m_userChanged)
        return m_error ? Phase::Failed : Phase::Loading;
    return m_search->rowCount() > 0 ? Phase::Ready : Phase::Empty;
}

QString ForwardSheetState::emptyTitle() const
{
    // A query of spaces counts as none: the text then says there is nothing to choose from, not
    // that the search found nothing.
    return normalizedForwardQuery(m_query).isEmpty()
               ? localizedPick("暂无可转发的好友或群聊", "No friends or group chats to forward to")
               : localizedPick("没有匹配的结果", "No matches");
}

QString ForwardSheetState::emptyMessage() const
{
    return normalizedForwardQuery(m_query).isEmpty()
               ? localizedPick("添加好友或加入群聊后，可在这里选择。列表会自动更新。",
                               "Add friends or join a group to choose here. This list updates automatically.")
               : QString();
}

QString ForwardSheetState::sendLabel() const
{
    const QString send = localizedPick("发送", "Send");
    // Three ticks give "Send (3)"; without ticks the bare word is shown.
    return m_chosen.empty() ? send : send + QStringLiteral(" (%1)").arg(m_chosen.size());
}

int ForwardSheetState::visibleCount() const
{
    return m_search->rowCount();
}

qint64 ForwardSheetState::visibleRoomAt(int row) const
{
    // The row counts filtered rows. One out of range gives an invalid variant, which converts to
    // 0, an id that no candidate has.
    return qint64(m_search->index(row, 0).data(Rows::RoomIdRole).toDouble());
}

void ForwardSheetState::toggle(double roomId)
{
    const qint64 id = qint64(roomId);
    const auto &candidates = m_rows->candidates();
    // An id that is no longer a candidate is ignored, for example when a rebuild removed the room
    // just before the tap. The filter plays no part here, so a ticked room that the search hides
    // stays ticked.
    if (std::none_of(candidates.begin(), candidates.end(), [id](const ForwardCandidate &c) { return c.room.id == id; }))
        return;
    // Unticking is tried before the limit is checked, so it still works with nine ticks. A further
    // room at that point changes nothing and sends no signal.
    const auto it = std::find(m_chosen.begin(), m_chosen.end(), id);
    if (it != m_chosen.end()) {
        m_chosen.erase(it);
    } else if (int(m_chosen.size()) >= kMaxRooms) {
        if (const ViewContext context = ViewContext::of(*this); context.prompts())
            context.prompts()->toast(localizedPick("一次最多转发给 9 个聊天", "Forward to up to 9 chats at a time"));
        return;
    } else {
        m_chosen.push_back(id);
    }
    m_rows->checksChanged();
    emit changed();
}

void ForwardSheetState::retry()
{
    const ViewContext context = ViewContext::of(*this);
    const auto directory = notifier(directoryProvider);
    runWithErrorToast(directory->refresh(), context);
}

QCoro::Task<std::optional<std::vector<qint64>>> showForwardSheet(ViewContext context, ProviderContainer &container)
{
    if (!context.prompts())
        co_return std::nullopt;
    // Shared with the prompt and also held here, so the ticks can still be read after the sheet
    // has closed.
    auto state = std::make_shared<ForwardSheetState>(container, container.read(userIdProvider));
    const bool sent = co_await context.prompts()->forwardSheet(state);
    // Confirming with nothing ticked counts as a dismissal.
    if (!sent || state->chosen().empty())
        co_return std::nullopt;
    co_return state->chosen();
}

} // namespace velmora
