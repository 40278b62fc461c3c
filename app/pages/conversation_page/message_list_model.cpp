/*
 * Turns chat entries in ascending order into the rows of a bottom-to-top list, and works out what
 * a tap on a card leads to. setLatest and setWindow drop recalled entries and pass the rest to
 * apply, which builds fresh rows, matches them by entry key against the current ones and signals
 * the differences. The other setters replace shared state such as people, selection or reactions
 * and announce the roles that read it, while data computes those roles on demand. Separator texts
 * are stored in the rows instead, so a language change has to rebuild them.
 */
#include "pages/conversation_page/message_list_model.h"
#include "pages/conversation_page/message_taps.h"

#include "core/format/format.h"
#include "core/format/share_links.h"
#include "core/format/time_labels.h"
#include "data/bubble_texts.h"
#include "data/chat_interactions.h"
#include "state/reactions.h"
#include "kestrio_ui/choice_value.h"
#include "data/link_card.h"
#include "l10n/app_localizations.h"
#include "pages/conversation_page/conversation_people.h"
#include "ui/bubbles/bubble_content.h"

#include <QUrl>

#include <algorithm>

namespace velmora {

namespace {
// Smallest gap between two neighbouring entries that earns a separator, in the unit of the entry
// timestamps.
constexpr qint64 kSeparatorGap = 300;
}

// Neither sorts nor removes duplicates: the result is in ascending order only if both parts are
// and the older part ends before the newer one begins.
QList<ChatEntry> visibleSequence(const QList<ChatEntry> &olderAscending, const QList<ChatEntry> &newer)
{
    QList<ChatEntry> visible;
    visible.reserve(olderAscending.size() + newer.size());
    for (const QList<ChatEntry> *part : {&olderAscending, &newer})
        for (const ChatEntry &entry : *part)
            if (!entry.recalledAt)
                visible.append(entry);
    return visible;
}

// The first entry has no predecessor and so gets a separator; a negative index or an empty list
// gives false. A later index must be below the size, because at() does not tolerate more. The gap
// is measured to the direct predecessor, not to the start of the group: timestamps 1000, 1200,
// 1400 give one separator at the first entry, while 1000, 1300 give two.
bool startsTimeGroup(const QList<ChatEntry> &visible, qsizetype index)
{
    if (index <= 0)
        return index == 0 && !visible.isEmpty();
    return visible.at(index).timestamp - visible.at(index - 1).timestamp >= kSeparatorGap;
}

// An index of -1 scans the whole sequence, and the last index gives an empty queue.
QList<ChatEntry> voiceQueueAfter(const QList<ChatEntry> &visible, qsizetype index)
{
    QList<ChatEntry> queue;
    for (qsizetype i = index + 1; i < visible.size(); ++i) {
        const ChatEntry &e = visible.at(i);
        if (e.kind == QLatin1String("voice") && !e.recalledAt && e.played == false)
            queue.append(e);
    }
    return queue;
}

// Reads the card alone and not the entry's kind, so callers that care whether the entry is a card
// message check that themselves. A card that is missing, malformed or of another type gives
// Kind::None.
CardAction cardActionFor(const ChatEntry &entry)
{
    if (!entry.card || !entry.card->is_object())
        return {};
    const Json &card = *entry.card;
    const QString type = jsonText(jsonField(card, "type"));
    // Only a record that reads as one: an empty or broken item list is a plain bubble.
    if (ChatRecord::tryParse(entry.card))
        return {CardAction::Kind::ChatRecord, jsonText(jsonField(card, "title")), 0, {}};
    if (type == QLatin1String("link")) {
        const std::optional<LinkCard> link = LinkCard::fromJson(card);
        if (!link)
            return {};
        // One link card can mean three things, tried from the narrowest: a post, then an
        // application, then a plain address. Testing for the plain link first would hide the other
        // two, since it accepts whatever the card holds.
        const QString url = link->url().toString();
        if (const auto post = postIdFromLink(url))
            return {CardAction::Kind::Post, {}, *post, {}};
        if (const auto application = applicationIdFromLink(url))
            return {CardAction::Kind::Application, *application, entry.userId, {}};
        return {CardAction::Kind::Link, url, 0, {}};
    }
    if (type == QLatin1String("red_packet")) {
        const Json &id = jsonField(card, "id");
        // Without an integer id there is no packet to ask for, so the card opens nothing rather
        // than packet 0.
        if (!id.is_number_integer())
            return {};
        return {CardAction::Kind::RedPacket, {}, id.get<qint64>(), {}};
    }
    if (type == QLatin1String("person"))
        return {CardAction::Kind::Person, jsonText(jsonField(card, "name")), jsonInt(jsonField(card, "peer_id")),
                jsonText(jsonField(card, "avatar"))};
    return {};
}

// An id of 0 or below, or an empty application id, gives no route, so a half-filled action never
// becomes a broken location.
std::optional<QString> cardRouteFor(const CardAction &action)
{
    if (action.kind == CardAction::Kind::Post && action.id > 0)
        return QStringLiteral("/community/post/") + QString::number(action.id);
    if (action.kind == CardAction::Kind::Application && !action.text.isEmpty()) {
        // Encoding keeps the id within one path segment: "a/b" shared by user 7 becomes
        // "/applications/a%2Fb?ref=7". The encoded bytes are plain ASCII, which is why fromLatin1
        // loses nothing.
        QString location = QStringLiteral("/applications/") + QString::fromLatin1(QUrl::toPercentEncoding(action.text));
        // The sharer becomes the referrer of a follow.
        if (action.id > 0)
            location += QStringLiteral("?ref=") + QString::number(action.id);
        return location;
    }
    return std::nullopt;
}

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) {}

void MessageListModel::setRouteLands(std::function<bool(const QString &)> lands)
{
    m_routeLands = std::move(lands);
    // OpensCardRole asks this callback for post and application cards, so rows already shown may
    // now answer differently.
    touchAll({OpensCardRole});
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{EntryKeyRole, "entryKey"},     {KindRole, "kind"},           {BodyRole, "body"},
            {NoticeRole, "notice"},         {MineRole, "mine"},           {SenderNameRole, "senderName"},
            {AvatarNameRole, "avatarName"}, {AvatarUrlRole, "avatarUrl"}, {AvatarSeedRole, "avatarSeed"},
            {ReadRole, "read"},             {DeliveryRole, "delivery"},   {SeparatorRole, "separator"},
            {FlashRole, "flash"},           {AnchorRole, "anchor"},       {SelectedRole, "selected"},
            {TimestampRole, "timestamp"},   {ContentRole, "bubble"}, {OpensCardRole, "opensCard"},
            {ReactionsRole, "reactions"}};
}

QString MessageListModel::senderName(const ChatEntry &entry) const
{
    const GroupDetails *group = m_people.group ? &*m_people.group : nullptr;
    return displayNameFor(entry.userId, m_people.friends, entry.senderName, group);
}

// Picks the first source that knows the sender: the own profile, the friends, the group members,
// then other known people. A friend ends the search even with an empty avatar, while a member or
// person without one is passed over.
QString MessageListModel::avatarUrl(const ChatEntry &entry) const
{
    if (entry.userId == m_people.me)
        return m_people.myAvatar;
    if (const auto it = m_people.friends.constFind(entry.userId); it != m_people.friends.constEnd())
        return it->avatar;
    if (m_people.group)
        if (const auto member = m_people.group->memberOf(entry.userId); member && !member->avatar.isEmpty())
            return member->avatar;
    if (const auto it = m_people.people.constFind(entry.userId);
        it != m_people.people.constEnd() && !it->avatar.isEmpty())
        return it->avatar;
    // Outside a group the room's picture stands for the other side. In a group it would show the
    // group instead of the sender, so the result stays empty.
    return m_people.roomKind == QLatin1String("group") ? QString() : m_people.roomAvatar;
}

QString MessageListModel::avatarName(const ChatEntry &entry) const
{
    if (entry.userId == m_people.me)
        return m_people.myName;
    if (QString name = senderName(entry); !name.isEmpty())
        return name;
    // An entry without its sender's name still shows whose it is, as the chat list does.
    if (const auto it = m_people.friends.constFind(entry.userId); it != m_people.friends.constEnd() && !it->name.isEmpty())
        return it->name;
    if (const auto it = m_people.people.constFind(entry.userId); it != m_people.people.constEnd() && !it->name.isEmpty())
        return it->name;
    return m_people.roomKind == QLatin1String("group") ? QString() : m_people.roomTitle;
}

// Everything but the separator text is derived from the entry and the shared state at call time. A
// new role that reads shared state must therefore also be listed in the touchAll call of the
// setter for that state, or the view keeps the old value.
QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row &row = m_rows[static_cast<size_t>(index.row())];
    const ChatEntry &e = row.entry;
    const bool mine = e.userId == m_people.me;
    switch (role) {
    case EntryKeyRole:
        return e.entryKey;
    case KindRole:
        return e.kind;
    case BodyRole:
        return e.body;
    case NoticeRole:
        return e.kind == QLatin1String("system");
    case MineRole:
        return mine;
    case SenderNameRole:
        return m_people.roomKind == QLatin1String("group") && !mine ? senderName(e) : QString();
    case AvatarNameRole:
        return avatarName(e);
    case AvatarUrlRole:
        return avatarUrl(e);
    case AvatarSeedRole:
        // QML numbers are doubles, which hold integers exactly up to 2^53.
        return static_cast<double>(e.userId);
    case ReadRole:
        // The peer's read position covers all ids up to and including it: with peerRead at 40,
        // message 40 is read and 41 is not. An entry without a message id is never read.
        return e.messageId.has_value() && *e.messageId <= m_people.peerRead;
    case DeliveryRole:
        return deliveryName(e.delivery);
    case SeparatorRole:
        return row.separatorText;
    case FlashRole:
        return m_flashKey && *m_flashKey == e.entryKey;
    case AnchorRole:
        return !m_anchorKey.isEmpty() && m_anchorKey == e.entryKey;
    case SelectedRole:
        return m_selected.contains(e.entryKey);
    // Tells the view whether a tap would do something, so it has to follow the same cases as
    // ConversationPageState::openCard. A kind added to one and not the other gives a card that
    // looks tappable and is not, or the reverse.
    case OpensCardRole: {
        if (cardLinkToOpen(e))
            return true;
        // A person card opens the person page, a red packet its dialog or detail, a chat
        // record its own page (openCard).
        // A post or application card its page, when that page is part of this client.
        const CardAction action = cardActionFor(e);
        const CardAction::Kind kind = action.kind;
        // Returns for post and application cards even when the page is absent, and without a
        // callback the answer is false.
        if (e.kind == QLatin1String("card"))
            if (const std::optional<QString> route = cardRouteFor(action))
                return m_routeLands && m_routeLands(*route);
        // Person and red packet cards count only on an entry of kind "card", whereas a chat record
        // counts on an entry of any kind that carries one.
        return (e.kind == QLatin1String("card") &&
                (kind == CardAction::Kind::Person || kind == CardAction::Kind::RedPacket)) ||
               (e.card && kind == CardAction::Kind::ChatRecord);
    }
    case ReactionsRole: {
        // The early returns hand back this empty list instead of an invalid QVariant, so the view
        // gets the same type with or without reactions.
        ChoiceList pills;
        if (!e.messageId)
            return QVariant::fromValue(pills);
        const auto it = m_interactions.constFind(*e.messageId);
        if (it == m_interactions.constEnd())
            return QVariant::fromValue(pills);
        const ReactionStripModel strip = reactionStrip(*it, m_people.me);
        for (const ReactionPill &pill : strip.pills) {
            ChoiceValue choice;
            choice.value = pill.emoji;
            choice.label = pill.label();
            choice.selected = strip.selected == pill.emoji;
            pills.append(choice);
        }
        return QVariant::fromValue(pills);
    }
    case TimestampRole:
        return QVariant::fromValue<qint64>(e.timestamp);
    case ContentRole: {
        // Built once, on first use, and shared by all later calls. The cast below is needed
        // because the two classes differ and the conditional needs their common base.
        static const AppLocalizationsZh zh;
        static const AppLocalizationsEn en;
        const bool read = e.messageId.has_value() && *e.messageId <= m_people.peerRead;
        return QVariant::fromValue(BubbleContent::make(m_zh ? static_cast<const AppLocalizations &>(zh) : en, e, mine, read));
    }
    default:
        return {};
    }
}

// An empty anchor key means no anchor, so going back to the latest list also clears the mark left
// by a window.
void MessageListModel::setLatest(const QList<ChatEntry> &ascending)
{
    apply(visibleSequence(ascending, {}), {});
}

void MessageListModel::setWindow(const QString &anchorKey, const QList<ChatEntry> &olderNewestFirst,
                                 const QList<ChatEntry> &newer)
{
    // The anchor comes first in the older list, so after the reversal it is the last older entry
    // and sits right before the newer ones.
    QList<ChatEntry> older(olderNewestFirst.rbegin(), olderNewestFirst.rend());
    apply(visibleSequence(older, newer), anchorKey);
}

// Replaces the content with the fewest row signals the single kept run allows. The view's scroll
// position and delegates depend on these signals matching m_rows at each step, so no row may
// change outside a begin/end pair or without dataChanged.
void MessageListModel::apply(QList<ChatEntry> visible, QString anchorKey)
{
    // Taken before the key and rows change, to be compared at the end.
    const int before = anchorRow();
    std::vector<Row> next;
    next.reserve(static_cast<size_t>(visible.size()));
    // Walks backwards because rows run newest first: with three entries, row 0 is index 2. The
    // separator test still needs the ascending sequence and its index.
    for (qsizetype i = visible.size() - 1; i >= 0; --i) {
        Row row{visible.at(i), startsTimeGroup(visible, i), {}};
        if (row.separator)
            row.separatorText = chatTimeLabel(m_zh, m_localeTag, row.entry.timestamp);
        next.push_back(std::move(row));
    }
    const QString oldAnchor = std::exchange(m_anchorKey, std::move(anchorKey));
    m_visible = std::move(visible);

    // One run of rows that keep their keys stays; what lies before and after it is removed and
    // inserted, so a new entry (or the oldest leaving the latest 50) is one insert or removal.
    const int oldCount = static_cast<int>(m_rows.size());
    const int newCount = static_cast<int>(next.size());
    QHash<QString, int> newIndex;
    newIndex.reserve(newCount);
    for (int k = 0; k < newCount; ++k)
        newIndex.insert(next[static_cast<size_t>(k)].entry.entryKey, k);
    int oldStart = 0;
    int newStart = -1;
    // Finds the first current row that survives. From keys E D C B A to F E D C B, that is E with
    // oldStart 0 and newStart 1, and the run is the 4 rows E D C B. F is then inserted at 0 and A
    // removed at 5. With no survivor, both starts move to the ends, so all old rows go and all new
    // ones come in.
    for (; oldStart < oldCount; ++oldStart) {
        const auto it = newIndex.constFind(m_rows[static_cast<size_t>(oldStart)].entry.entryKey);
        if (it != newIndex.constEnd()) {
            newStart = *it;
            break;
        }
    }
    int run = 0;
    if (newStart >= 0)
        while (oldStart + run < oldCount && newStart + run < newCount &&
               m_rows[static_cast<size_t>(oldStart + run)].entry.entryKey ==
                   next[static_cast<size_t>(newStart + run)].entry.entryKey)
            ++run;
    else
        oldStart = oldCount, newStart = newCount;
    const auto removeRows = [this](int first, int count) {
        if (count <= 0)
            return;
        beginRemoveRows({}, first, first + count - 1);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
        endRemoveRows();
    };
    // Moves the rows out of next, which is fine as the ranges inserted lie outside the kept run,
    // and the loop below reads only that run.
    const auto insertRows = [this, &next](int at, int from, int count) {
        if (count <= 0)
            return;
        beginInsertRows({}, at, at + count - 1);
        m_rows.insert(m_rows.begin() + at, std::make_move_iterator(next.begin() + from),
                      std::make_move_iterator(next.begin() + from + count));
        endInsertRows();
    };
    // Before the run, then after it.
    removeRows(0, oldStart);
    insertRows(0, 0, newStart);
    // After the first two steps the run begins at newStart, so positions from here on are those of
    // the new list.
    removeRows(newStart + run, oldCount - oldStart - run);
    insertRows(newStart + run, newStart + run, newCount - newStart - run);
    // Kept rows whose content, separator or anchor mark changed.
    for (int k = newStart; k < newStart + run; ++k) {
        Row &row = m_rows[static_cast<size_t>(k)];
        Row &fresh = next[static_cast<size_t>(k)];
        // The anchor mark is not part of Row, so comparing rows cannot notice it. Both the row
        // that lost it and the one that gained it need a signal. Separators are part of Row: an
        // oldest entry that gains a close predecessor loses its separator and is caught by the
        // comparison.
        const bool anchorMoved = oldAnchor != m_anchorKey &&
                                 (fresh.entry.entryKey == oldAnchor || fresh.entry.entryKey == m_anchorKey);
        if (row == fresh && !anchorMoved)
            continue;
        row = std::move(fresh);
        const QModelIndex at = index(k);
        emit dataChanged(at, at);
    }
    if (oldCount != newCount)
        emit countChanged();
    // Rows inserted in front shift the anchor although its key is unchanged, hence the comparison
    // of positions rather than keys.
    if (anchorRow() != before)
        emit anchorRowChanged();
}

void MessageListModel::touchAll(const QList<int> &roles)
{
    // With no rows, index(0) would be invalid and must not be announced.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1), roles);
}

void MessageListModel::setPeople(ListPeople people)
{
    if (people == m_people)
        return;
    m_people = std::move(people);
    // ContentRole is included because the bubble is built from the own-message and read flags.
    touchAll({MineRole, SenderNameRole, AvatarNameRole, AvatarUrlRole, ReadRole, ContentRole});
}

void MessageListModel::setFlashKey(const std::optional<QString> &key)
{
    if (key == m_flashKey)
        return;
    const std::optional<QString> old = std::exchange(m_flashKey, key);
    // Two rows change, the one that stops flashing and the one that starts; a key no longer in the
    // list is skipped.
    for (const std::optional<QString> &k : {old, key}) {
        if (!k)
            continue;
        if (const int row = rowOfKey(*k); row >= 0)
            emit dataChanged(index(row), index(row), {FlashRole});
    }
}

void MessageListModel::setSelectedKeys(const QSet<QString> &keys)
{
    if (keys == m_selected)
        return;
    m_selected = keys;
    touchAll({SelectedRole});
}

void MessageListModel::setInteractions(const QMap<std::int64_t, Json> &records)
{
    if (records == m_interactions)
        return;
    m_interactions = records;
    touchAll({ReactionsRole});
}

void MessageListModel::setTimeLabels(bool zh, QString localeTag)
{
    if (zh == m_zh && localeTag == m_localeTag)
        return;
    m_zh = zh;
    m_localeTag = std::move(localeTag);
    // These texts are stored, so data would go on returning the old language without this loop.
    for (Row &row : m_rows)
        if (row.separator)
            row.separatorText = chatTimeLabel(m_zh, m_localeTag, row.entry.timestamp);
    touchAll({SeparatorRole, ContentRole});
}

// Also -1 when a key is set but its entry is not among the rows, for instance because it was
// recalled.
int MessageListModel::anchorRow() const
{
    return m_anchorKey.isEmpty() ? -1 : rowOfKey(m_anchorKey);
}

// The pointer reaches into m_rows and ends with the next change of the rows; copy the entry to
// keep it longer.
const ChatEntry *MessageListModel::entryAt(int row) const
{
    return row >= 0 && row < count() ? &m_rows[static_cast<size_t>(row)].entry : nullptr;
}

int MessageListModel::rowOfKey(const QString &key) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].entry.entryKey == key)
            return static_cast<int>(i);
    return -1;
}

} // namespace velmora
