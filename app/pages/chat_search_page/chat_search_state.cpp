/*
 * Searches one room's stored messages by text, kind, sender and day, and feeds the hits page by
 * page into a list model. Room and group flag must be set before start, which locks them and runs
 * the first search. Filter changes search at once, while typed text waits briefly. Each search
 * takes a new number from m_generation, and an answer whose number is no longer current is
 * dropped, so slow queries cannot overwrite newer ones. Session, directory, group and language
 * changes only rebuild the sender choices and signal; they do not search again.
 */
#include "pages/chat_search_page/chat_search_state.h"

#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "realtime/message_preview.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/group_details.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QPointer>

namespace velmora {

int ChatSearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ChatSearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes before the row is used to index m_entries.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatEntry &e = m_entries[index.row()];
    switch (role) {
    case EntryKeyRole:
        return e.entryKey;
    case IconRole:
        return chat_search::kindIcon(e.kind);
    case Qt::DisplayRole:
    case TitleRole:
        return messagePreview(AppLocalizations::of(), e, m_me);
    case SubtitleRole:
        return e.senderName + QStringLiteral(" · ") + chat_search::resultTime(e.timestamp);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatSearchResultsModel::roleNames() const
{
    return {{EntryKeyRole, "entryKey"}, {IconRole, "icon"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}};
}

void ChatSearchResultsModel::replace(QList<ChatEntry> entries)
{
    // The row range is inclusive, so an empty list must skip this step: its last row would be -1.
    if (!m_entries.isEmpty()) {
        beginRemoveRows({}, 0, int(m_entries.size()) - 1);
        m_entries.clear();
        endRemoveRows();
    }
    append(std::move(entries));
}

void ChatSearchResultsModel::append(QList<ChatEntry> entries)
{
    if (entries.isEmpty())
        return;
    // Both ends are inclusive and must be announced before the list grows: adding 20 entries to 50
    // announces rows 50 to 69.
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size() + entries.size()) - 1);
    m_entries.append(std::move(entries));
    endInsertRows();
}

ChatSearchState::ChatSearchState(QObject *parent) : PageState(parent), m_clock(Clock::system())
{
    init();
}

ChatSearchState::ChatSearchState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock)
{
    init();
}

ChatSearchState::~ChatSearchState() = default;

void ChatSearchState::init()
{
    // Created before the watches because the session callback writes the user id into it.
    m_results = new ChatSearchResultsModel(this);
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *value = session.valueOrNull();
        m_me = value && *value ? std::optional<AppUser>((*value)->user) : std::nullopt;
        m_results->setMyUserId(m_me ? m_me->id : 0);
        present();
    });
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &directory) {
        // Cleared first so that a room no longer in the directory does not linger as a sender
        // choice.
        m_room.reset();
        if (const RoomDirectory *value = directory.valueOrNull())
            for (const Room &r : value->rooms)
                if (r.id == m_roomId)
                    m_room = r;
        present();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &ChatSearchState::present);
}

void ChatSearchState::setRoomIdValue(double roomId)
{
    // After start the room is fixed, because the results and the group subscription belong to it.
    if (m_started || qint64(roomId) == m_roomId)
        return;
    m_roomId = qint64(roomId);
    // Looks the room up at once, since the directory watch would fill it in only at the
    // directory's next change.
    if (const AsyncValue<RoomDirectory> directory = read(directoryProvider); const RoomDirectory *value = directory.valueOrNull())
        for (const Room &r : value->rooms)
            if (r.id == m_roomId)
                m_room = r;
    present();
}

void ChatSearchState::setGroup(bool group)
{
    if (m_started || group == m_group)
        return;
    m_group = group;
    present();
}

void ChatSearchState::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_group)
        m_groupWatch = container().listen(
            groupProvider(m_roomId),
            [this](const AsyncValue<GroupDetails> &details) {
                // An update without a value, such as a failed load, keeps the last known details
                // and with them the member list.
                if (const GroupDetails *value = details.valueOrNull())
                    m_details = *value;
                present();
            },
            true);
    present();
    (void)search();
}

void ChatSearchState::present()
{
    // The chosen sender is held by id in m_sender, not by position, so rebuilding this list does
    // not change the filter.
    m_senders = chat_search::senderChoices(appShowsChinese(), m_group, m_details ? &*m_details : nullptr, m_me, m_room);
    emit changed();
}

QList<ChoiceValue> ChatSearchState::kindPills() const
{
    QList<ChoiceValue> out;
    for (const chat_search::KindPill &p : chat_search::kindPills(appShowsChinese()))
        out.append(makeChoice(p.value, p.label));
    return out;
}

QString ChatSearchState::dayLabel() const
{
    return m_day ? chat_search::dayLabel(*m_day) : localizedPick("选择日期", "Choose date");
}

QStringList ChatSearchState::senderNames() const
{
    QStringList out;
    for (const chat_search::SenderChoice &c : m_senders)
        out << c.name;
    return out;
}

int ChatSearchState::senderIndex() const
{
    // Falls back to 0, the entry for everybody, when no sender is chosen or the chosen id is not
    // in the current list.
    for (size_t i = 0; i < m_senders.size(); ++i)
        if (m_sender && m_senders[i].id == *m_sender)
            return int(i);
    return 0;
}

void ChatSearchState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    m_debounce.reset();
    // Outdates a search still in flight, so hits for the old text cannot appear during the wait.
    // With m_loading set and m_hasMore cleared, loadMore does nothing in that time either.
    ++m_generation;
    m_loading = true;
    m_hasMore = false;
    emit changed();
    QPointer<ChatSearchState> self(this);
    // The search reads m_text when the 250 ms are over, not the text captured here.
    m_debounce = m_clock.singleShot(std::chrono::milliseconds(250), [self] {
        if (self)
            (void)self->search();
    });
}

void ChatSearchState::setKind(const QString &kind)
{
    m_kind = kind.isEmpty() ? std::nullopt : std::optional<QString>(kind);
    (void)search();
}

void ChatSearchState::chooseSender(int index)
{
    // The index comes from the view and may refer to a longer list shown before a rebuild.
    if (index < 0 || size_t(index) >= m_senders.size())
        return;
    const std::int64_t id = m_senders[size_t(index)].id;
    m_sender = id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
    (void)search();
}

void ChatSearchState::setDay(std::optional<QDate> day)
{
    m_day = day;
    (void)search();
}

void ChatSearchState::chooseDay()
{
    (void)pickDay();
}

QCoro::Task<> ChatSearchState::pickDay()
{
    const ViewContext context = ViewContext::of(*this);
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return;
    // Today comes from the injected clock, and serves both as the latest day on offer and as the
    // starting day when none is set.
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs()).date();
    DatePickRequest request{m_day.value_or(today), QDate(2000, 1, 1), today};
    auto picking = prompts->pickDate(request);
    const std::optional<QDate> day = co_await std::move(picking);
    // Cancelling the picker keeps the day filter as it was.
    if (!day || !context.mounted())
        co_return;
    setDay(*day);
}

void ChatSearchState::clearFilters()
{
    m_kind.reset();
    m_day.reset();
    m_sender.reset();
    // The text is cleared directly instead of through setText, which would delay the search by 250
    // ms.
    if (!m_text.isEmpty()) {
        m_text.clear();
        emit textChanged();
    }
    m_debounce.reset();
    (void)search();
}

void ChatSearchState::retry()
{
    (void)search();
}

void ChatSearchState::loadMore()
{
    // Without the loading check, two quick calls would start from the same offset, as the rows of
    // the first have not been added yet.
    if (m_loading || !m_hasMore)
        return;
    (void)search(true);
}

QCoro::Task<> ChatSearchState::search(bool append)
{
    const std::shared_ptr<ChatDatabase> database = read(chatDatabaseProvider);
    if (!database)
        co_return;
    // Taking a new number outdates all earlier searches, including a page being loaded for the
    // previous filters.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    emit changed();
    EntrySearch query;
    query.text = m_text.trimmed();
    query.kind = m_kind;
    query.sender = m_sender;
    if (m_day) {
        const auto [from, until] = chat_search::dayBounds(*m_day);
        query.from = from;
        query.until = until;
    }
    query.limit = chat_search::kPageSize;
    // The next page starts after the rows already shown: with 100 loaded, the offset is 100.
    query.offset = append ? int(m_results->entries().size()) : 0;
    QPointer<ChatSearchState> self(this);
    QList<ChatEntry> page;
    std::exception_ptr failure;
    try {
        page = co_await database->searchEntries(m_roomId, query);
    } catch (...) {
        failure = std::current_exception();
    }
    // An outdated search leaves without touching m_loading, which now belongs to the newer one.
    if (!self || !self->mounted() || generation != self->m_generation)
        co_return;
    // On failure the rows already shown and m_hasMore stay as they are.
    if (failure) {
        m_error = failure;
    } else {
        // A full page of 50 suggests there is more, while 37 means the end. If exactly 50 entries
        // match, one further load finds nothing, append ignores it and m_hasMore turns false.
        m_hasMore = page.size() == chat_search::kPageSize;
        if (append)
            m_results->append(std::move(page));
        else
            m_results->replace(std::move(page));
    }
    m_loading = false;
    emit changed();
}

void ChatSearchState::open(int row)
{
    if (row < 0 || row >= m_results->rowCount())
        return;
    // The jump is requested before the pages are popped, and carries the room id along with the
    // entry key.
    notifier(messageJumpProvider)->request({m_results->entries()[row].entryKey, m_roomId});
    if (const ViewContext context = ViewContext::of(*this); context.navigator())
        context.navigator()->popToRoot();
}

} // namespace velmora
