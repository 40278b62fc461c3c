/*
 * Keeps the chat list's rows and turns each new list into the row changes a view needs. Every slot
 * pairs a row's input with a cached presentation that starts empty; data() fills it on demand
 * through presented() or presentedNotice(). setRows() compares inputs, so an unchanged row keeps
 * its cache and a changed one gets a fresh slot, while setViewer() drops all caches because the
 * texts depend on the viewer. Inputs and caches must therefore change together, or the view would
 * show old text.
 */
#include "pages/chats_page/chat_list_model.h"

#include <QSet>
#include <QVariantMap>

namespace velmora {

namespace {

// The pointer test comes first, so rows sharing one object skip the deep comparison. Two nulls are
// equal; a null and an object are not.
template <typename T> bool samePointee(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b)
{
    return a == b || (a && b && *a == *b);
}

} // namespace

// Decides whether setRows() refreshes a row. A new field that affects what is shown has to be
// compared here too, or its changes would never reach the view.
bool ChatListRow::operator==(const ChatListRow &o) const
{
    return id == o.id && selected == o.selected && peerRead == o.peerRead && senderName == o.senderName &&
           draftItems == o.draftItems &&
           samePointee(room, o.room) && samePointee(summary, o.summary) && faces == o.faces && notices == o.notices;
}

ChatListModel::ChatListModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {{RowIdRole, "rowId"},       {NoticeRole, "notice"},         {TitleRole, "title"},
            {TimeRole, "time"},         {AvatarKindRole, "avatarKind"}, {AvatarUrlRole, "avatarUrl"},
            {AvatarSeedRole, "avatarSeed"}, {FacesRole, "faces"},       {BadgeRole, "badge"},
            {BadgeTextRole, "badgeText"}, {MarkRole, "mark"},           {DeliveryRole, "delivery"},
            {TextRole, "text"},         {ReceiptRole, "receipt"},       {MutedRole, "muted"},
            {PinnedRole, "pinned"},     {SelectedRole, "selected"}};
}

int ChatListModel::indexOf(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].input.id == id)
            return int(i);
    return -1;
}

// Fills the slot's mutable cache on first use, which is why a const method can do it. The index
// must be in range and belong to a row with a room. The reference lasts only until the row's cache
// is dropped or the rows change.
const RoomRow &ChatListModel::presented(int index) const
{
    const Slot &slot = m_rows[size_t(index)];
    if (!slot.room) {
        RoomRowInput in;
        in.room = slot.input.room.get();
        in.summary = slot.input.summary.get();
        in.draftItems = &slot.input.draftItems;
        in.myId = m_myId;
        in.senderName = slot.input.senderName;
        in.selected = slot.input.selected;
        in.peerRead = slot.input.peerRead;
        in.zh = m_zh;
        in.localeTag = m_localeTag;
        slot.room = presentRoomRow(in);
    }
    return *slot.room;
}

const NoticeRow &ChatListModel::presentedNotice(int index) const
{
    const Slot &slot = m_rows[size_t(index)];
    if (!slot.notice)
        slot.notice = presentNoticeRow(slot.input.notices, m_zh, m_localeTag);
    return *slot.notice;
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const int i = index.row();
    const ChatListRow &input = m_rows[size_t(i)].input;
    // These roles come straight from the input, so asking for them never causes a row to be
    // presented.
    switch (role) {
    case RowIdRole:
        return double(input.id);
    case NoticeRole:
        // A null room is what marks the notices row here, not its id. Past the branch below,
        // `input.room` can be dereferenced.
        return input.room == nullptr;
    case SelectedRole:
        return input.selected;
    case PinnedRole:
        return input.room != nullptr && input.room->pinnedAt.has_value();
    default:
        break;
    }
    if (!input.room) {
        const NoticeRow &n = presentedNotice(i);
        switch (role) {
        case TitleRole:
            return n.title;
        case TimeRole:
            return n.time;
        case AvatarKindRole:
            return QStringLiteral("notice");
        case BadgeRole:
            // An empty badge text means there is nothing to count, so the badge is left out
            // altogether.
            return n.badgeText.isEmpty() ? NoBadge : CountBadge;
        case BadgeTextRole:
            return n.badgeText;
        case TextRole:
            return n.preview;
        case MarkRole:
        case AvatarUrlRole:
            return QString();
        case DeliveryRole:
            return NoDelivery;
        case ReceiptRole:
            return NoReceipt;
        case MutedRole:
            return false;
        case AvatarSeedRole:
            return 0.0;
        case FacesRole:
            return QVariantList();
        default:
            return {};
        }
    }
    const Room &room = *input.room;
    // A second group answered from the room itself; only the roles after this switch need the
    // presented row.
    switch (role) {
    case AvatarKindRole:
        if (room.kind == QLatin1String("self"))
            return QStringLiteral("self");
        return room.kind == QLatin1String("group") ? QStringLiteral("group") : QStringLiteral("person");
    case AvatarUrlRole:
        return room.avatar;
    case AvatarSeedRole:
        // Peer 42 in room 7 gives seed 42; a room without a peer falls back to its own id, 7.
        return double(room.peerId.value_or(room.id));
    case FacesRole: {
        QVariantList faces;
        for (const MemberFace &f : input.faces)
            faces.push_back(QVariantMap{{QStringLiteral("id"), double(f.id)},
                                        {QStringLiteral("name"), f.name},
                                        {QStringLiteral("avatar"), f.avatar}});
        return faces;
    }
    case MutedRole:
        return room.muted;
    default:
        break;
    }
    const RoomRow &r = presented(i);
    switch (role) {
    case TitleRole:
        return r.title;
    case TimeRole:
        return r.time;
    case BadgeRole:
        return int(r.badge);
    case BadgeTextRole:
        return r.badgeText;
    case MarkRole:
        return r.mark;
    case DeliveryRole:
        return int(r.delivery);
    case TextRole:
        return r.text;
    case ReceiptRole:
        return int(r.receipt);
    default:
        return {};
    }
}

void ChatListModel::setViewer(bool zh, QString localeTag, std::int64_t myId)
{
    // Returning early matters because anything past this point throws away every cached
    // presentation.
    if (zh == m_zh && localeTag == m_localeTag && myId == m_myId)
        return;
    m_zh = zh;
    m_localeTag = std::move(localeTag);
    m_myId = myId;
    for (Slot &slot : m_rows) {
        slot.room.reset();
        slot.notice.reset();
    }
    // Without a role list dataChanged covers all roles. An empty list is skipped, as it has no
    // first or last index to name.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void ChatListModel::resetRows(std::vector<ChatListRow> rows)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (ChatListRow &r : rows)
        m_rows.push_back(Slot{std::move(r), std::nullopt, std::nullopt});
    endResetModel();
    Q_EMIT countChanged();
}

// Turns the current rows into the new ones step by step. From ids 1,2,3,4 to 3,1,5,4: row 2 is
// removed, 3 moves up to index 0, 1 is already in place, 5 is inserted at index 2 and 4 stays. Ids
// must be unique within `rows`, since they alone decide which old row matches which new one.
void ChatListModel::setRows(std::vector<ChatListRow> rows)
{
    // With nothing on screen there is no row to preserve, so the first fill is a single reset;
    // empty to empty signals nothing.
    if (m_rows.empty()) {
        if (!rows.empty())
            resetRows(std::move(rows));
        return;
    }
    const int before = int(m_rows.size());
    // Rows that are gone, from the end so the indices stay valid.
    QSet<qint64> wanted;
    wanted.reserve(qsizetype(rows.size()));
    for (const ChatListRow &r : rows)
        wanted.insert(r.id);
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows[size_t(i)].input.id))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    // Then walk the new order: a row in place is kept or updated, one further down moves up,
    // one not there yet is inserted.
    for (int i = 0; i < int(rows.size()); ++i) {
        ChatListRow &target = rows[size_t(i)];
        if (i < int(m_rows.size()) && m_rows[size_t(i)].input.id == target.id) {
            Slot &slot = m_rows[size_t(i)];
            // An equal row is left alone and keeps its cached presentation. A changed one gets a
            // new slot with empty caches before the view is told to read it again.
            if (!(slot.input == target)) {
                slot = Slot{std::move(target), std::nullopt, std::nullopt};
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        int from = -1;
        // Rows before `i` are already final, so the search for the old position starts after it.
        for (int j = i + 1; j < int(m_rows.size()); ++j)
            if (m_rows[size_t(j)].input.id == target.id) {
                from = j;
                break;
            }
        if (from < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(m_rows.begin() + i, Slot{std::move(target), std::nullopt, std::nullopt});
            endInsertRows();
            continue;
        }
        // `from` is always greater than `i`, so this is an upward move. Qt takes the destination
        // as the row to insert before, which is then simply `i`.
        beginMoveRows({}, from, from, {}, i);
        // The whole slot is moved out before the erase, so a row that only changed position keeps
        // its cached presentation.
        Slot moved = std::move(m_rows[size_t(from)]);
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + i, std::move(moved));
        endMoveRows();
        Slot &slot = m_rows[size_t(i)];
        // Moving and changing are separate steps: the content is compared only after
        // endMoveRows(), when index(i) names the row's new position.
        if (!(slot.input == target)) {
            slot = Slot{std::move(target), std::nullopt, std::nullopt};
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
    // Compared once at the end, so removals and inserts that balance out, as in four rows becoming
    // four others, send no count signal.
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
}

} // namespace velmora
