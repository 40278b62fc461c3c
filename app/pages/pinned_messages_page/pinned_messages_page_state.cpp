/*
 * Loads the pinned message ids of one room, shows them at once as rows without content, then fills
 * each row from the local database. The page state owns the model and is its only writer here; a
 * generation number lets a newer load put an older one out of use. The room must be set before
 * start(), which also watches the group to learn whether the user may unpin. An unpin goes to the
 * service, is saved locally and ends in a fresh load.
 */
#include "pages/pinned_messages_page/pinned_messages_page_state.h"

#include "data/chat_interactions.h"
#include "data/entry_keys.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "pages/pinned_messages_page/pinned_messages_rules.h"
#include "state/chat_view_providers.h"
#include "state/group_details.h"
#include "state/session.h"
#include "l10n/localized_pick.h"
#include "ui/common.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

// Watches the repository, so the functions are rebuilt when it changes. Without one both stay
// empty, and callers must test them before calling.
const Provider<PinServices> pinServicesProvider{"pinServicesProvider", [](Ref &ref) {
                                                    PinServices s;
                                                    const auto repository = ref.watch(repositoryProvider);
                                                    if (!repository)
                                                        return s;
                                                    s.pins = [repository](qint64 room) { return repository->pins(room); };
                                                    s.pinMessage = [repository](qint64 id, bool pinned) {
                                                        return repository->pinMessage(id, pinned);
                                                    };
                                                    return s;
                                                }};

int PinnedMessagesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PinnedMessagesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case MessageIdRole:
        // QML numbers are doubles, so ids cross as double and come back through qint64; this is
        // exact up to 2^53.
        return double(row.messageId);
    case Qt::DisplayRole:
    case TextRole:
        return pinned_messages::rowText(row.entry, appShowsChinese());
    case LiveRole:
        return pinned_messages::isLive(row.entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> PinnedMessagesModel::roleNames() const
{
    return {{MessageIdRole, "messageId"}, {TextRole, "text"}, {LiveRole, "live"}};
}

// Drops the entries found earlier as well: until setEntry() runs for a row, it reads as not on
// this device.
void PinnedMessagesModel::setIds(const std::vector<qint64> &ids)
{
    beginResetModel();
    m_rows.clear();
    for (const qint64 id : ids)
        m_rows.push_back({id, std::nullopt});
    endResetModel();
}

void PinnedMessagesModel::setEntry(qint64 messageId, std::optional<ChatEntry> entry)
{
    // Goes on after a match, so an id listed twice has both rows filled.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].messageId == messageId) {
            m_rows[i].entry = entry;
            emit dataChanged(index(int(i)), index(int(i)), {TextRole, LiveRole});
        }
}

// Gives nothing for an unknown id, a row not yet looked up and a recalled message alike.
std::optional<ChatEntry> PinnedMessagesModel::liveEntry(qint64 messageId) const
{
    for (const Row &row : m_rows)
        if (row.messageId == messageId && pinned_messages::isLive(row.entry))
            return row.entry;
    return std::nullopt;
}

PinnedMessagesPageState::PinnedMessagesPageState(QObject *parent) : PageState(parent)
{
    m_model = new PinnedMessagesModel(this);
}

PinnedMessagesPageState::PinnedMessagesPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    m_model = new PinnedMessagesModel(this);
}

void PinnedMessagesPageState::setRoomIdNumber(double roomId)
{
    // Once started, the group watch and the loads are tied to the room, so a later change is
    // ignored.
    if (m_started || qint64(roomId) == m_roomId)
        return;
    m_roomId = qint64(roomId);
    emit changed();
}

// Depends on m_loaded, m_error and the row count, so load() sets these before it emits changed().
AsyncFace PinnedMessagesPageState::face() const
{
    return futureFace(m_loaded, m_loaded, Failure(m_error), m_model->rowCount() == 0);
}

void PinnedMessagesPageState::start()
{
    if (m_started)
        return;
    m_started = true;
    watch(groupProvider(m_roomId), [this](const AsyncValue<GroupDetails> &details) {
        const GroupDetails *value = details.valueOrNull();
        // While the group is loading or has no value, unpinning stays off.
        m_canUnpin = value && value->canManage();
        emit changed();
    });
    // A QCoro task starts at once and runs on after its Task object is gone, so the result can be
    // dropped here.
    auto task = load();
    Q_UNUSED(task);
}

void PinnedMessagesPageState::retry()
{
    auto task = load();
    Q_UNUSED(task);
}

QCoro::Task<> PinnedMessagesPageState::load()
{
    const PinServices services = read(pinServicesProvider);
    if (!services.pins)
        co_return;
    // Marks this load as the newest. If load 1 still waits when a retry starts load 2, load 1
    // comes back to find 1 != 2 and leaves the model and the error alone.
    const int generation = ++m_generation;
    m_loaded = false;
    m_error = nullptr;
    emit changed();
    // The page may be destroyed during any co_await below; the pointer then turns null and must be
    // tested before a member is touched.
    QPointer<PinnedMessagesPageState> self(this);
    std::vector<qint64> ids;
    try {
        ids = pinned_messages::pinnedMessageIds(co_await services.pins(m_roomId));
    } catch (...) {
        if (self && self->mounted() && generation == self->m_generation) {
            self->m_error = std::current_exception();
            emit self->changed();
        }
        co_return;
    }
    if (!self || !self->mounted() || generation != self->m_generation)
        co_return;
    // The rows appear before any local lookup, so a slow database does not hold back the list.
    m_model->setIds(ids);
    m_loaded = true;
    emit changed();
    co_await lookUp(std::move(ids), generation);
}

// Looks the ids up one after another and updates each row as its answer comes. Without a database
// the rows keep their empty entries.
QCoro::Task<> PinnedMessagesPageState::lookUp(std::vector<qint64> ids, int generation)
{
    const std::shared_ptr<ChatDatabase> database = read(chatDatabaseProvider);
    if (!database)
        co_return;
    QPointer<PinnedMessagesPageState> self(this);
    for (const qint64 id : ids) {
        std::optional<ChatEntry> entry;
        try {
            entry = co_await database->entryByKey(messageEntryKey(id));
        } catch (...) {
            // A store that cannot answer leaves the row "not on this device".
        }
        // Tested after each wait: a newer load may have replaced the rows, and its own lookup
        // fills them.
        if (!self || !self->mounted() || generation != self->m_generation)
            co_return;
        m_model->setEntry(id, std::move(entry));
    }
}

void PinnedMessagesPageState::unpin(double messageId)
{
    auto task = unpinTask(qint64(messageId));
    Q_UNUSED(task);
}

QCoro::Task<> PinnedMessagesPageState::unpinTask(qint64 messageId)
{
    // Checks the right to unpin again here, whatever the caller showed, and needs the service
    // function to be there.
    const PinServices services = read(pinServicesProvider);
    if (!services.pinMessage || !m_canUnpin)
        co_return;
    const std::shared_ptr<ChatDatabase> database = read(chatDatabaseProvider);
    QPointer<PinnedMessagesPageState> self(this);
    // Holds its own copies and no pointer to the page. The service's answer is saved to the local
    // database when there is one, before the list is loaded again.
    BusyAction action = [services, database, messageId]() -> QCoro::Task<> {
        const Json answer = co_await services.pinMessage(messageId, false);
        if (database)
            co_await saveInteraction(database.get(), answer);
    };
    ViewContext context = ViewContext::of(*this);
    // The order of the tests counts: the wait comes first, and only then is it known whether the
    // page still exists. A false result ends here without a reload.
    if (!co_await runGuarded(std::move(context), std::move(action)) || !self || !self->mounted())
        co_return;
    co_await self->load();
}

void PinnedMessagesPageState::open(double messageId)
{
    // Only a row with a live local copy can be opened, because the jump needs that entry's key.
    const std::optional<ChatEntry> entry = m_model->liveEntry(qint64(messageId));
    if (!entry)
        return;
    // The jump is requested before the pages are popped, as popping to the root can take this page
    // away.
    notifier(messageJumpProvider)->request({entry->entryKey, m_roomId});
    if (const ViewContext context = ViewContext::of(*this); context.navigator())
        context.navigator()->popToRoot();
}

} // namespace velmora
