/*
 * Turns a typed query into one flat list of result rows and acts on the row the user picks.
 * Contacts and group chats are matched in memory as the text changes, while messages come from an
 * asynchronous database search. Query edits, provider updates, a new locale or highlight color and
 * a finished search all lead to rebuild(), which filters the cached inputs by the current query
 * and replaces the model's rows. changed(text) has to run before searched(text) for the same text,
 * because a search answer is kept only while its text equals the stored query.
 */
#include "pages/search_page/search_page_state.h"

#include "core/format/format.h"
#include "core/format/time_labels.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "design/avatar.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "ui/search_text.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/page_navigator.h"
#include "ui/person_opener.h"
#include "ui/room_texts.h"
#include "ui/view_context.h"

#include <QLoggingCategory>
#include <QVariantMap>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcSearch, "velmora.pages.search")

constexpr int kFolded = 3;

// An empty remark counts as none: remark "" with name "Ann" shows "Ann".
QString displayName(const Contact &c)
{
    return c.remark && !c.remark->isEmpty() ? *c.remark : c.name;
}

QVariantList facesOf(const QList<MemberFace> &faces)
{
    QVariantList out;
    // Ids go to QML as double, its number type, which holds whole numbers exactly up to 2^53.
    for (const MemberFace &f : faces)
        out.push_back(QVariantMap{{QStringLiteral("id"), double(f.id)},
                                  {QStringLiteral("name"), f.name},
                                  {QStringLiteral("avatar"), f.avatar}});
    return out;
}

} // namespace

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{TypeRole, "type"},           {GroupRole, "group"},          {TitleRole, "title"},
            {SubtitleRole, "subtitle"},   {TimeRole, "time"},            {AvatarKindRole, "avatarKind"},
            {AvatarNameRole, "avatarName"}, {AvatarSeedRole, "avatarSeed"}, {AvatarUrlRole, "avatarUrl"},
            {FacesRole, "faces"}};
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Guards the lookup below against an index past the end, for instance one kept from before a
    // reset to fewer rows.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const SearchRow &r = m_rows[size_t(index.row())];
    switch (role) {
    case TypeRole:
        // Sent as a plain int. SearchPageState::RowType offers QML the same values under its own
        // names, so both enums must keep the same order.
        return int(r.type);
    case GroupRole:
        return r.group;
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case TimeRole:
        return r.time;
    case AvatarKindRole:
        return r.avatarKind;
    case AvatarNameRole:
        return r.avatarName;
    case AvatarSeedRole:
        return r.avatarSeed;
    case AvatarUrlRole:
        return r.avatarUrl;
    case FacesRole:
        return r.faces;
    default:
        return {};
    }
}

void SearchResultsModel::setRows(std::vector<SearchRow> rows)
{
    // The results are a new answer to a new query: replaced whole.
    beginResetModel();
    // The swap has to sit between the begin and end calls, so that views drop their old indexes
    // before reading the new rows.
    m_rows = std::move(rows);
    endResetModel();
}

SearchPageState::SearchPageState(QObject *parent) : PageState(parent)
{
    init();
}

SearchPageState::SearchPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    init();
}

void SearchPageState::init()
{
    // Made before the watches below, because their callbacks end in rebuild(), which uses the
    // model without a null check.
    m_results = new SearchResultsModel(this);
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        // Without a value the contacts are emptied, so contact rows disappear instead of staying
        // stale.
        m_contacts = value.valueOrNull() ? value.valueOrNull()->contacts : QList<Contact>();
        rebuild();
    });
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &value) {
        // With no value the directory is emptied too. That also hides message rows, since a
        // message is shown only if its room is found here.
        m_haveDirectory = value.valueOrNull() != nullptr;
        m_directory = m_haveDirectory ? *value.valueOrNull() : RoomDirectory{};
        rebuild();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *s = value.valueOrNull();
        // Two tests are needed: the value may be absent, and a present session state may hold no
        // session. Either way the id becomes 0, which rebuild() takes as having no face of one's
        // own.
        m_user = s && *s ? (*s)->user : AppUser{};
        m_me = s && *s ? (*s)->user.id : 0;
        rebuild();
    });
    // Captions, time labels and member counts are stored in the rows as finished text, so a new
    // language needs new rows.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] { rebuild(); });
}

bool SearchPageState::noResults() const
{
    // The counts are those of the last rebuild(), taken before folding. This can be true while the
    // message search is still running; loading() tells the two states apart.
    return !m_query.isEmpty() && m_counts[0] == 0 && m_counts[1] == 0 && m_counts[2] == 0;
}

QString SearchPageState::noResultsText() const
{
    return localizedPick(QStringLiteral("没有找到“") + m_query + QStringLiteral("”相关的结果"),
                QStringLiteral("No results for “") + m_query + QStringLiteral("”"));
}

void SearchPageState::setHighlightColor(const QColor &color)
{
    // The color is written into the rows' rich text, so a real change needs a rebuild, while an
    // equal one would only reset the model for nothing.
    if (color == m_highlight)
        return;
    m_highlight = color;
    rebuild();
}

void SearchPageState::changed(const QString &text)
{
    // Compared after trimming, so going from "ann" to "ann " keeps the rows and the expanded
    // sections.
    const QString t = text.trimmed();
    if (t == m_query)
        return;
    m_query = t;
    m_expanded.clear();
    // For a non-empty query the old messages stay, and rebuild() shows those that still match
    // until the new search answers. Clearing m_searchedText here makes loading() true again if the
    // same text is typed after the field was emptied.
    if (t.isEmpty()) {
        m_messages.clear();
        m_searchedText.clear();
    }
    rebuild();
}

void SearchPageState::searched(const QString &text)
{
    // The query itself is not set here: a text that differs from m_query is searched, but its
    // answer is dropped.
    const QString t = text.trimmed();
    if (!t.isEmpty())
        runSearch(t);
}

QCoro::Task<> SearchPageState::runSearch(QString text)
{
    // The page may be destroyed while the search is awaited, so after that point members are
    // reached only through this pointer. The text is taken by value so that it lives in the
    // coroutine's frame.
    const QPointer<SearchPageState> self(this);
    QList<ChatEntry> results;
    if (const auto db = read(chatDatabaseProvider)) {
        try {
            auto searching = db->searchAllText(text);
            results = co_await std::move(searching);
        } catch (const std::exception &e) {
            // A failed search goes on as one with no hits, so that loading() still ends.
            qCDebug(lcSearch) << "Search:" << e.what();
            results.clear();
        } catch (...) {
            qCDebug(lcSearch) << "Search: unknown error";
            results.clear();
        }
    }
    // The null test must come first, as the second one reads through the pointer. If the answer
    // for "ab" arrives after "abc" was typed, it is dropped here.
    if (!self || text != self->m_query)
        co_return;
    self->m_messages = std::move(results);
    self->m_searchedText = text;
    self->rebuild();
}

void SearchPageState::showMore(int group)
{
    // The section stays expanded through later rebuilds until the query changes.
    m_expanded.insert(group);
    rebuild();
}

void SearchPageState::rebuild()
{
    const bool zh = appShowsChinese();
    const QString localeTag = AppLocale::instance().locale().bcp47Name();
    const QString q = m_query.toLower();
    std::vector<SearchRow> rows;
    // Reset before the early return, so an empty query leaves no counts behind.
    m_counts[0] = m_counts[1] = m_counts[2] = 0;
    if (q.isEmpty()) {
        m_results->setRows({});
        emit changed();
        return;
    }
    // Holds pointers into m_directory.rooms, so that list must not change while this function
    // runs.
    QHash<qint64, const Room *> rooms;
    for (const Room &room : m_directory.rooms)
        rooms.insert(room.id, &room);
    QHash<qint64, QString> names;
    QList<FaceContact> faceContacts;
    for (const Contact &c : m_contacts) {
        names.insert(c.peerId, displayName(c));
        faceContacts.push_back(FaceContact{c.peerId, c.remark, c.name, c.avatar});
    }
    QHash<std::int64_t, FacePerson> people;
    for (auto it = m_directory.people.cbegin(); it != m_directory.people.cend(); ++it)
        people.insert(it.key(), FacePerson{it->name, it->avatar});
    const std::optional<MemberFace> self =
        m_me ? std::optional<MemberFace>(MemberFace{m_me, m_user.name, m_user.avatar}) : std::nullopt;

    // A one-to-one room is seeded by its peer's id, the same seed the contact row uses, so both
    // rows agree for one person. The room id stands in when there is no peer.
    const auto roomAvatar = [&](SearchRow &row, const Room &room) {
        if (isGroup(room) && m_haveDirectory) {
            row.avatarKind = QStringLiteral("group");
            row.faces = facesOf(groupMemberPeople(room.faces, people, faceContacts, self));
            row.avatarSeed = double(room.id);
        } else {
            row.avatarKind = QStringLiteral("person");
            row.avatarSeed = double(room.peerId.value_or(room.id));
        }
        row.avatarName = room.title;
        row.avatarUrl = room.avatar;
    };
    // Records the full number of hits, then adds a caption and the rows. With 5 hits and the
    // section not expanded it adds 3 rows and a "Show more" row; with exactly 3 it adds all 3 and
    // no extra row.
    const auto section = [&](Group group, const QString &label, std::vector<SearchRow> items) {
        m_counts[int(group)] = int(items.size());
        if (items.empty())
            return;
        SearchRow caption;
        caption.type = SearchRow::Type::Caption;
        caption.group = int(group);
        caption.title = label;
        rows.push_back(caption);
        const bool all = m_expanded.contains(int(group)) || items.size() <= size_t(kFolded);
        const size_t shown = all ? items.size() : size_t(kFolded);
        for (size_t i = 0; i < shown; ++i)
            rows.push_back(std::move(items[i]));
        if (!all) {
            SearchRow more;
            more.type = SearchRow::Type::More;
            more.group = int(group);
            more.title = localizedPick(QStringLiteral("查看更多"), QStringLiteral("Show more"));
            rows.push_back(more);
        }
    };

    std::vector<SearchRow> contacts;
    for (const Contact &c : m_contacts) {
        const QString shown = displayName(c);
        // Either name may match, so a contact renamed by a remark is still found by their own
        // name.
        if (!shown.toLower().contains(q) && !c.name.toLower().contains(q))
            continue;
        SearchRow row;
        row.type = SearchRow::Type::Contact;
        row.group = int(Group::Contacts);
        row.title = highlightMatches(shown, m_query, m_highlight);
        // When a remark hides the own name, the own name goes underneath, so a match on it is
        // visible.
        if (shown != c.name)
            row.subtitle = localizedPick(QStringLiteral("昵称："), QStringLiteral("Nickname: ")).toHtmlEscaped() +
                           highlightMatches(c.name, m_query, m_highlight);
        row.avatarKind = QStringLiteral("person");
        row.avatarName = shown;
        row.avatarSeed = double(c.peerId);
        row.avatarUrl = c.avatar;
        row.room = c.roomId;
        row.userId = c.peerId;
        row.personName = c.name;
        contacts.push_back(std::move(row));
    }
    std::vector<SearchRow> groups;
    for (const Room &room : m_directory.rooms) {
        // One-to-one rooms are left out here; the people in them are found through the contacts.
        if (!isGroup(room) || !room.title.toLower().contains(q))
            continue;
        SearchRow row;
        row.type = SearchRow::Type::Group;
        row.group = int(Group::Groups);
        row.title = highlightMatches(room.title, m_query, m_highlight);
        row.subtitle = memberCountText(room.memberCount, zh).toHtmlEscaped();
        roomAvatar(row, room);
        row.room = room.id;
        groups.push_back(std::move(row));
    }
    std::vector<SearchRow> messages;
    for (const ChatEntry &e : m_messages) {
        const Room *room = rooms.value(e.roomId);
        // The body is checked again because m_messages may still belong to an earlier query.
        if (!room || !e.body.toLower().contains(q))
            continue;
        SearchRow row;
        row.type = SearchRow::Type::Message;
        row.group = int(Group::Messages);
        row.title = room->title.toHtmlEscaped();
        row.time = shortTimeLabel(zh, localeTag, e.timestamp);
        QString prefix;
        // A sender among the contacts appears under the name the user gave them, others under the
        // name carried by the message.
        const QString sender = names.value(e.userId, e.senderName);
        // Only other people's messages in a group name their sender, as in "Ann: hello".
        if (isGroup(*room) && e.userId != m_me && !sender.isEmpty())
            prefix = sender + (zh ? QStringLiteral("：") : QStringLiteral(": "));
        // The subtitle is rich text, so the prefix is escaped on its own before the highlighted
        // excerpt is joined to it.
        row.subtitle = prefix.toHtmlEscaped() + highlightMatches(messageExcerpt(e.body, m_query), m_query, m_highlight);
        roomAvatar(row, *room);
        row.room = room->id;
        row.entryKey = e.entryKey;
        messages.push_back(std::move(row));
    }
    // The order of these three calls is the order of the sections on the page.
    section(Group::Contacts, localizedPick(QStringLiteral("联系人"), QStringLiteral("Contacts")), std::move(contacts));
    section(Group::Groups, localizedPick(QStringLiteral("群聊"), QStringLiteral("Group chats")), std::move(groups));
    section(Group::Messages, localizedPick(QStringLiteral("聊天记录"), QStringLiteral("Messages")), std::move(messages));
    m_results->setRows(std::move(rows));
    // Emitted after the model is filled, so that bindings read counts and rows of the same query.
    emit changed();
}

void SearchPageState::activate(int index)
{
    const auto &rows = m_results->rows();
    if (index < 0 || index >= int(rows.size()))
        return;
    // A copy, because showMore() replaces the model's rows and closing the page may destroy them
    // while the values are still needed.
    const SearchRow row = rows[size_t(index)];
    switch (row.type) {
    case SearchRow::Type::Caption:
        return;
    case SearchRow::Type::More:
        showMore(row.group);
        return;
    case SearchRow::Type::Message:
        // The jump is requested before the fall through to opening the room, so the request is
        // already there when the chat route is entered.
        if (row.room)
            notifier(messageJumpProvider)->request(MessageJumpRequest{row.entryKey, *row.room});
        [[fallthrough]];
    case SearchRow::Type::Group:
    case SearchRow::Type::Contact:
        if (row.room) {
            openRoom(*row.room);
            return;
        }
        // A friend without a room: the search page closes and the person page opens from
        // the navigator's context (this page is gone by then).
        if (Navigator *navigator = ViewContext::of(*this).navigator())
            navigator->popToRoot();
        (void)openPersonPage(ViewContext::of(container(), nullptr), row.avatarUrl, row.personName, row.userId);
        return;
    }
}

void SearchPageState::openRoom(qint64 room)
{
    // Read before popping, since this page may be gone afterwards; from there on only the local
    // router and the argument are used.
    const auto router = read(routerProvider);
    if (Navigator *navigator = ViewContext::of(*this).navigator())
        navigator->popToRoot();
    if (router)
        router->go(chatRoutePath(room));
}

} // namespace velmora
