/*
 * Keeps the ticked entries as copies and runs the batch actions over them. The free predicates
 * decide what may be forwarded, merged or recalled, and both the can... queries and the batches
 * use them, so what is offered and what is done follow the same rules. An action first asks the
 * user, then checks that the page still exists, and only then hands its work to the page's
 * runBusy. Changes to the selection are reported to the page through changed. The recall and one
 * by one batches read an entry from the database again before acting, because the ticked copy may
 * be out of date.
 */
#include "pages/conversation_page/selection_controller.h"

#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_actions.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/forward_sheet.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

namespace {

// One shared key for batchRunning and the runBusy calls; with differing keys toggle would not
// notice a running batch.
const QString &batchKey()
{
    static const QString key = QStringLiteral("batch");
    return key;
}

bool isOfKind(const ChatEntry &entry, const char *kind)
{
    return entry.kind == QLatin1String(kind);
}

bool cardTypeIn(const ChatEntry &entry, std::initializer_list<const char *> types)
{
    const std::optional<QString> type = entry.cardType();
    // An entry without a card type matches none of the types.
    return type && std::any_of(types.begin(), types.end(), [&](const char *t) { return *type == QLatin1String(t); });
}

bool deliveredMessage(const ChatEntry &entry)
{
    return entry.isMessage() && !entry.recalledAt && entry.delivery == Delivery::delivered;
}

} // namespace

bool forwardEachAllowed(const ChatEntry &entry)
{
    // Of the cards only links pass. Unlike mergeAllowed, this asks for no messageId and does not
    // exclude encrypted entries.
    return deliveredMessage(entry) && !isOfKind(entry, "voice") && !isOfKind(entry, "sealed") &&
           (!isOfKind(entry, "card") || cardTypeIn(entry, {"link"}));
}

bool mergeAllowed(const ChatEntry &entry)
{
    // The messageId is required because forwardMerged sends only ids. Voice messages pass here
    // although they cannot be forwarded one by one.
    return deliveredMessage(entry) && entry.messageId && !entry.encrypted && !isOfKind(entry, "sealed") &&
           (!isOfKind(entry, "card") || cardTypeIn(entry, {"link", "person", "record"}));
}

bool recallAllowed(const ChatEntry &entry, std::optional<qint64> viewerId, const std::optional<Room> &room,
                   const std::optional<GroupDetails> &group)
{
    if (!deliveredMessage(entry) || !entry.messageId || isOfKind(entry, "sealed"))
        return false;
    if (isOfKind(entry, "card") && !cardTypeIn(entry, {"person", "link", "record"}))
        return false;
    if (!viewerId)
        return false;
    // The viewer's own message needs neither room nor group, so this comes before the group check.
    // Another person's message needs a group room, loaded group details and the right that
    // canRecallFrom grants.
    if (entry.userId == *viewerId)
        return true;
    return room && room->kind == QLatin1String("group") && group && canRecallFrom(*group, entry.userId);
}

QSet<QString> SelectionController::selectedKeys() const
{
    QSet<QString> keys;
    for (const ChatEntry &e : m_selected)
        keys.insert(e.entryKey);
    return keys;
}

bool SelectionController::contains(const QString &entryKey) const
{
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [&](const ChatEntry &e) { return e.entryKey == entryKey; });
}

bool SelectionController::batchRunning() const
{
    return m_page.isBusy(batchKey());
}

void SelectionController::changed()
{
    m_page.selectionChanged();
}

void SelectionController::remove(const QString &entryKey)
{
    // Matches by key, because the stored copy can differ from the current entry in other fields.
    std::erase_if(m_selected, [&](const ChatEntry &e) { return e.entryKey == entryKey; });
    changed();
}

void SelectionController::toggle(const ChatEntry &entry)
{
    // The ticks stay fixed while a batch runs, since the batch unticks entries itself as it
    // finishes them.
    if (batchRunning() || entry.delivery != Delivery::delivered)
        return;
    if (contains(entry.entryKey)) {
        remove(entry.entryKey);
        return;
    }
    // Checked after the untick branch, so a full selection of 100 can still be reduced.
    if (int(m_selected.size()) >= kMaxSelected) {
        if (const ViewContext context = ViewContext::of(m_page); context.prompts())
            context.prompts()->toast(localizedPick("每次最多选择 100 条消息", "Select up to 100 messages"));
        return;
    }
    m_selected.push_back(entry);
    changed();
}

void SelectionController::start(const ChatEntry &entry)
{
    m_page.m_selecting = true;
    // An entry that is already ticked is not added twice, which keeps the keys in the list
    // distinct.
    if (!contains(entry.entryKey))
        m_selected.push_back(entry);
    changed();
}

void SelectionController::clear()
{
    // The page's flag and the list are reset together, before the page is told, so it does not see
    // one without the other.
    m_page.m_selecting = false;
    m_selected.clear();
    changed();
}

bool SelectionController::recallable(const ChatEntry &entry) const
{
    const std::optional<qint64> me = m_page.m_me ? std::optional<qint64>(m_page.m_me->id) : std::nullopt;
    const bool sameRoom = m_page.m_room && m_page.m_room->id == entry.roomId;
    // Room and group details are passed on only if they belong to the entry's room. Otherwise
    // recallAllowed gets none and accepts only the viewer's own messages.
    return recallAllowed(entry, me, sameRoom ? m_page.m_room : std::nullopt, sameRoom ? m_page.m_group : std::nullopt);
}

bool SelectionController::canForward() const
{
    if (m_selected.empty())
        return false;
    // Mirrors the choices in forwardSelected: forwarding one by one needs every entry to qualify,
    // merging needs just one. A text with a voice message therefore fails the first test but can
    // pass the second.
    return std::all_of(m_selected.begin(), m_selected.end(), forwardEachAllowed) ||
           std::any_of(m_selected.begin(), m_selected.end(), mergeAllowed);
}

bool SelectionController::canRecall() const
{
    // One recallable entry is enough, because recallSelected filters out the others.
    return std::any_of(m_selected.begin(), m_selected.end(), [this](const ChatEntry &e) { return recallable(e); });
}

QCoro::Task<> SelectionController::recallSelected()
{
    const MessageServices services = m_page.read(messageServicesProvider);
    const std::shared_ptr<ChatDatabase> database = m_page.read(chatDatabaseProvider);
    if (!services.recall || !database)
        co_return;
    const ViewContext context = ViewContext::of(m_page);
    // The page can be destroyed while the coroutine waits. This guarded pointer turns null then,
    // so it must be checked after a wait before m_page or any member is used.
    QPointer<ConversationPageState> page(&m_page);
    const bool confirmed = co_await showConfirm(
        context, localizedPick("撤回", "Recall"),
        localizedPick("撤回选中的消息？其他人将不再看到这些内容。",
                      "Recall the selected messages? Other people will no longer see them."));
    if (!confirmed || !page || !page->mounted())
        co_return;
    // Collected after the confirmation, so it reflects the selection at that moment. The batch
    // needs its own copy because remove changes m_selected while the loop runs.
    std::vector<ChatEntry> targets;
    for (const ChatEntry &e : m_selected)
        if (recallable(e))
            targets.push_back(e);
    if (targets.empty())
        co_return;
    // Shared between the batch and the code after runBusy, which reads both to choose the message.
    auto firstError = std::make_shared<std::exception_ptr>();
    auto recalled = std::make_shared<int>(0);
    BusyAction batch = [page, services, database, targets, firstError, recalled]() -> QCoro::Task<> {
        for (const ChatEntry &target : targets) {
            try {
                // The entry may have been recalled or deleted since it was ticked, so the stored
                // state decides, and an entry that no longer qualifies is skipped.
                const std::optional<ChatEntry> current = co_await database->entryByKey(target.entryKey);
                if (!page || !current || !page->m_selection->recallable(*current))
                    continue;
                co_await services.recall(*current);
                ++*recalled;
                if (page && page->mounted())
                    page->m_selection->remove(target.entryKey);
            } catch (...) {
                // A failure does not stop the loop; the remaining targets are still tried and only
                // the first error is kept.
                if (!*firstError)
                    *firstError = std::current_exception();
            }
        }
    };
    co_await m_page.runBusy(std::move(batch), batchKey());
    if (!page || !page->mounted())
        co_return;
    // Skipped and failed entries stay ticked and keep selection mode open. Once none are left,
    // clear ends the mode.
    if (page->m_selection->m_selected.empty())
        page->m_selection->clear();
    // An error takes precedence over the success message: with three recalled and one failed, only
    // the error shows.
    if (*firstError)
        showErrorToast(context, *firstError);
    else if (*recalled > 0 && context.prompts())
        context.prompts()->toast(localizedPick("已撤回", "Recalled"));
}

QCoro::Task<> SelectionController::forwardSelected()
{
    // std::all_of is true for an empty list, so emptiness is tested separately.
    const bool each = !m_selected.empty() && std::all_of(m_selected.begin(), m_selected.end(), forwardEachAllowed);
    const auto mergeable = std::count_if(m_selected.begin(), m_selected.end(), mergeAllowed);
    if (!each && mergeable == 0)
        co_return;
    std::vector<SheetAction> choices;
    if (each)
        choices.push_back(SheetAction{QStringLiteral("each"), localizedPick("逐条转发", "Forward individually")});
    if (mergeable > 0)
        choices.push_back(SheetAction{QStringLiteral("merge"), localizedPick("合并转发", "Combine and forward")});
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    const std::optional<QVariant> chosen = co_await showActionSheet(context, std::move(choices));
    if (!chosen || !page || !page->mounted())
        co_return;
    if (chosen->toString() == QLatin1String("each")) {
        // Reached through the guarded page, since the wait for the sheet may have outlasted the
        // earlier state.
        co_await page->m_selection->eachSelected(false);
    } else if (mergeable <= kMaxMerged) {
        co_await page->m_selection->forwardMerged();
    } else if (context.prompts()) {
        context.prompts()->toast(localizedPick("一次最多合并转发 20 条", "Combine up to 20 messages"));
    }
}

QCoro::Task<> SelectionController::eachSelected(bool remove)
{
    const MessageServices services = m_page.read(messageServicesProvider);
    const std::shared_ptr<ChatDatabase> database = m_page.read(chatDatabaseProvider);
    if (!services.recall || !services.forwardTo || !database)
        co_return;
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    std::vector<qint64> rooms;
    // Deleting asks for confirmation and leaves rooms empty; forwarding asks for the target rooms,
    // and choosing none cancels.
    if (remove) {
        const bool confirmed = co_await showConfirm(
            context, localizedPick("删除", "Delete"), localizedPick("删除所选本地记录？", "Delete selected local messages?"));
        if (!confirmed)
            co_return;
    } else {
        const std::optional<std::vector<qint64>> chosen = co_await showForwardSheet(context, m_page.container());
        if (!chosen || chosen->empty())
            co_return;
        rooms = *chosen;
    }
    if (!page || !page->mounted())
        co_return;
    std::vector<ChatEntry> ordered = m_selected;
    // Entries are ticked in any order, so they are put in the order of comparePosition before
    // sending. Entries that compare equal keep their tick order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ChatEntry &a, const ChatEntry &b) { return a.comparePosition(b) < 0; });
    BusyAction batch = [page, services, database, ordered, rooms, remove]() -> QCoro::Task<> {
        // Nothing is caught here, so an exception ends the batch: entries finished before it are
        // already unticked, the later ones stay ticked.
        for (const ChatEntry &selected : ordered) {
            const std::optional<ChatEntry> current = co_await database->entryByKey(selected.entryKey);
            if (!current)
                continue; // gone: it stays ticked
            if (remove) {
                co_await services.deleteLocal(*current);
            } else {
                const bool otherCard = isOfKind(*current, "card") && !cardTypeIn(*current, {"link"});
                // Applies the content rules again to the fresh entry, as it may have been recalled
                // since it was ticked.
                const bool sendable = !current->recalledAt && current->isMessage() && !otherCard &&
                                      !isOfKind(*current, "voice") && !isOfKind(*current, "sealed");
                // An entry goes to all chosen rooms before the next one starts, so three entries
                // and two rooms make six sends, one after another.
                if (sendable)
                    for (const qint64 room : rooms)
                        co_await services.forwardTo(*current, room);
            }
            if (page && page->mounted())
                page->m_selection->remove(selected.entryKey);
        }
        if (page && page->mounted())
            page->m_selection->clear();
    };
    co_await m_page.runBusy(std::move(batch), batchKey());
}

// The limit of kMaxMerged is checked in forwardSelected, so another caller has to check it first.
QCoro::Task<> SelectionController::forwardMerged()
{
    const MessageServices services = m_page.read(messageServicesProvider);
    if (!services.mergeForward)
        co_return;
    const ViewContext context = ViewContext::of(m_page);
    QPointer<ConversationPageState> page(&m_page);
    const std::optional<std::vector<qint64>> rooms = co_await showForwardSheet(context, m_page.container());
    if (!rooms || rooms->empty() || !page || !page->mounted())
        co_return;
    QList<std::int64_t> ids;
    // Entries that cannot be merged are left out. mergeAllowed also guarantees that messageId
    // holds a value, which makes the dereference valid.
    for (const ChatEntry &e : m_selected)
        if (mergeAllowed(e))
            ids.append(*e.messageId);
    // Read before the batch starts, so the batch captures plain values and does not need the page.
    const qint64 source = m_page.roomId();
    BusyAction batch = [services, rooms = *rooms, ids, source]() -> QCoro::Task<> {
        for (const qint64 room : rooms)
            co_await services.mergeForward(source, ids, room);
    };
    const bool done = co_await m_page.runBusy(std::move(batch), batchKey());
    // Without success the selection is kept, so the user can try again.
    if (!done || !page || !page->mounted())
        co_return;
    page->m_selection->clear();
    if (context.prompts())
        context.prompts()->toast(localizedPick("已转发", "Forwarded"));
}

} // namespace velmora
