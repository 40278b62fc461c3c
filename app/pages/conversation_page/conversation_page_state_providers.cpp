// What the conversation page watches: the providers behind its fields.

#include "data/application_command.h"
#include "data/applications_repository.h"
#include "data/local/chat_database_providers.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/conversation_header.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_list_model.h"
#include "pages/conversation_page/message_taps.h"
#include "state/applications.h"
#include "state/group_details.h"
#include "state/session.h"
#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "core/format/format.h"
#include "core/format/share_links.h"
#include "l10n/localized_pick.h"
#include "platform/window_channel.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "ui/application_menu.h"
#include "ui/common.h"
#include "ui/open_link.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QTimer>

namespace velmora {

// Fills the page's fields from providers: each callback copies what arrived into members, then
// emits changed or hands the value to a setter or refresh method. connectSources makes the
// subscriptions for session, directory, contacts, calls and interactions, and m_roomId must be set
// before it runs because the interactions key is built from it at once. watchGroup, watchMenu and
// watchList hold narrower subscriptions that are closed and rebuilt as the room, the application
// or the list window changes. The menu and call methods act on the fields gathered this way.
void ConversationPageState::connectSources()
{
    m_database = read(chatDatabaseProvider);
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        const SessionState *state = session.valueOrNull();
        // Two checks: the session may not have loaded, and a loaded session may hold no user.
        // Either way m_me is empty and the composer gets id 0.
        m_me = state && *state ? std::optional<AppUser>((*state)->user) : std::nullopt;
        m_composer->setMe(m_me ? m_me->id : 0);
        refreshPeople();
        emit changed();
    });
    if (m_database) {
        // Only until the draft is in the composer.
        auto summaries = std::make_shared<ProviderSubscription>();
        *summaries = container().listen(
            summariesProvider,
            [this, summaries](const AsyncValue<QMap<qint64, ConversationSummary>> &value) {
                const auto *map = value.valueOrNull();
                // Once the draft is in the composer, later summaries are ignored, so a stored
                // draft cannot replace text being typed.
                if (!map || m_draftLoaded)
                    return;
                setSummaryDraft(map->value(m_roomId).draft);
                QTimer::singleShot(0, this, [summaries] { summaries->close(); });
            },
            true);
        keep(std::move(*summaries));
    }
    watch(directoryProvider, [this](const AsyncValue<RoomDirectory> &directory) {
        // Stays empty when the directory has no value or does not list this room.
        std::optional<Room> room;
        if (const RoomDirectory *value = directory.valueOrNull()) {
            for (const Room &r : value->rooms)
                if (r.id == m_roomId) {
                    room = r;
                    break;
                }
            m_people = value->people;
        }
        // Still loading only while nothing has arrived yet.
        setDirectory(!directory.hasValue() && !directory.hasError(), std::move(room));
        // Runs after setDirectory because it decides from m_room whether group details are needed.
        watchGroup();
    });
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &contacts) {
        m_friends.clear();
        // The first contact for a peerId wins; without the contains check, insert would replace it
        // with a later duplicate.
        if (const ContactsState *value = contacts.valueOrNull())
            for (const Contact &c : value->contacts)
                if (!m_friends.contains(c.peerId))
                    m_friends.insert(c.peerId, c);
        refreshPeople();
    });
    watch(linkStatusProvider, [this](const LinkStatus &status) {
        m_link = status;
        emit changed();
    });
    watch(peerReadProvider, [this](const QMap<std::int64_t, std::int64_t> &reads) {
        // A room without a read mark counts as 0.
        m_peerRead = reads.value(m_roomId, 0);
        refreshPeople();
    });
    watch(callStateProvider, [this](const CallState &call) {
        m_ownCallIdle = call.phase == CallPhase::idle;
        m_ownCallRoom = call.call ? std::optional<qint64>(call.call->roomId) : std::nullopt;
        emit changed();
    });
    watch(conferencesProvider, [this](const QMap<std::int64_t, CallInfo> &conferences) {
        const auto it = conferences.constFind(m_roomId);
        m_conferenceRunning = it != conferences.constEnd();
        // The iterator is dereferenced only when the room was found, since constEnd() points at no
        // entry.
        m_conferenceVideo = m_conferenceRunning && it->isVideo();
        emit changed();
    });
    listen(messageJumpProvider, [this](const std::optional<MessageJumpRequest> &request) {
        setJumpRequest(request ? std::optional<std::pair<QString, qint64>>({request->key, request->room})
                               : std::nullopt);
    });
    watch(interactionsProvider(m_roomId), [this](const AsyncValue<QMap<std::int64_t, Json>> &records) {
        // While the records have no value, the interactions received earlier stay in place.
        if (const auto *value = records.valueOrNull()) {
            m_interactions = *value;
            m_messages->setInteractions(m_interactions);
            emit changed();
        }
    });
    // A request that already exists is stored directly, without going through setJumpRequest;
    // start() takes it later.
    if (const auto request = read(messageJumpProvider))
        m_jumpRequest = std::pair<QString, qint64>(request->key, request->room);
    // Held weakly in m_sync, so the page does not keep the sync object alive, and it has to be
    // locked before each use.
    m_sync = read(chatSyncProvider);
}

// Brings the group subscription in line with the room's kind. It can be called on every directory
// update: when the wanted and actual states agree it returns, so an unchanged group keeps its
// subscription. A room that disappears counts as no group, which closes the subscription and
// clears the details.
void ConversationPageState::watchGroup()
{
    const bool group = m_room && m_room->kind == QLatin1String("group");
    if (group == m_groupWatch.active())
        return;
    m_groupWatch.close();
    if (!group) {
        setGroup(std::nullopt);
        return;
    }
    m_groupWatch = container().listen(
        groupProvider(m_roomId),
        [this](const AsyncValue<GroupDetails> &details) {
            // Loading and errors are skipped, so the last known details remain.
            if (const GroupDetails *value = details.valueOrNull())
                setGroup(*value);
        },
        true);
}

// Replaces the list's queries to match the current mode, and must be called again after the limit
// or window changes. Latest mode uses one query. Window mode uses two that meet at the anchor's
// timestamp, rank and sortId: one up to it and one after it, each with its own size. Before
// start() there are no queries.
void ConversationPageState::watchList()
{
    m_listWatch.clear();
    if (!m_started)
        return;
    if (!m_window) {
        m_listWatch.push_back(container().listen(
            conversationProvider(RoomWindowKey{m_roomId, m_limit}),
            [this](const AsyncValue<QList<ChatEntry>> &value) { showLatest(value); }, true));
        return;
    }
    // A copy, so both queries use the same anchor and sizes even if m_window changes in between.
    const MessageWindow w = *m_window;
    const auto older = AnchoredWindowKey{m_roomId, w.at.timestamp, w.at.rank, w.at.sortId, w.older};
    const auto newer = AnchoredWindowKey{m_roomId, w.at.timestamp, w.at.rank, w.at.sortId, w.newer};
    m_listWatch.push_back(container().listen(
        entriesUpToProvider(older),
        [this, key = w.key](const AsyncValue<QList<ChatEntry>> &value) {
            // Drops results meant for another window. After a jump from key "a" to "b", a callback
            // that captured "a" returns here; a window that only grew keeps its key and passes.
            if (!m_window || m_window->key != key)
                return;
            if (const auto *list = value.valueOrNull()) {
                m_older = *list;
                m_olderError = nullptr;
            } else if (value.hasError()) {
                // The entries loaded earlier stay in m_older beside the error; the next value
                // clears the error.
                m_olderError = value.error();
            }
            showWindow();
        },
        true));
    m_listWatch.push_back(container().listen(
        entriesAfterProvider(newer),
        [this, key = w.key](const AsyncValue<QList<ChatEntry>> &value) {
            if (!m_window || m_window->key != key)
                return;
            if (const auto *list = value.valueOrNull()) {
                m_newer = *list;
                m_newerError = nullptr;
            } else if (value.hasError()) {
                m_newerError = value.error();
            }
            showWindow();
        },
        true));
}

// The keys must be built exactly as in watchList. A different limit, anchor or size would name
// another query, and the one on screen would not reload.
void ConversationPageState::invalidateList()
{
    if (!m_window) {
        invalidate(conversationProvider(RoomWindowKey{m_roomId, m_limit}));
        return;
    }
    const MessageWindow w = *m_window;
    invalidate(entriesUpToProvider(AnchoredWindowKey{m_roomId, w.at.timestamp, w.at.rank, w.at.sortId, w.older}));
    invalidate(entriesAfterProvider(AnchoredWindowKey{m_roomId, w.at.timestamp, w.at.rank, w.at.sortId, w.newer}));
}

// The command is taken by value and the repository is held in a local, so both live in the
// coroutine frame until the request completes.
QCoro::Task<Json> ConversationPageState::runConsult(ApplicationCommand command)
{
    const auto repository = read(applicationsRepositoryProvider);
    co_return co_await repository->run(std::move(command));
}

QCoro::Task<GroupDetails> ConversationPageState::groupDetails(qint64 roomId)
{
    co_return co_await container().future(groupProvider(roomId));
}

void ConversationPageState::clearJumpRequest()
{
    const auto jump = notifier(messageJumpProvider);
    const std::optional<MessageJumpRequest> current = jump->state();
    // The shared request is cleared only if it is still the one this page took. If the page holds
    // key "a" and the provider has moved on to "b", "b" survives and only the local copy is
    // dropped.
    if (current && m_jumpRequest && current->key == m_jumpRequest->first && current->room == m_jumpRequest->second)
        jump->clear();
    m_jumpRequest.reset();
}

void ConversationPageState::watchMenu(const QString &publicId)
{
    // The same application keeps its subscription and its loaded menu.
    if (publicId == m_menuPublicId)
        return;
    m_menuPublicId = publicId;
    m_menuWatch.close();
    m_menuJson.clear();
    m_menu.clear();
    if (publicId.isEmpty())
        return;
    m_menuWatch = container().listen(
        applicationPublicProvider(publicId),
        [this](const AsyncValue<Json> &profile) {
            m_menuJson.clear();
            m_menu.clear();
            // Hidden while the profile loads or when it fails.
            if (const Json *value = profile.valueOrNull()) {
                for (const Json &entry : castJsonMaps(jsonField(*value, "menu"))) {
                    if (!applicationMenuVisible(entry))
                        continue;
                    ChoiceValue choice;
                    // The value is the position among visible entries, not in the profile. With A,
                    // a hidden B and C, C gets 1 and m_menuJson[1] is C. m_menu and m_menuJson
                    // must therefore grow together.
                    choice.value = int(m_menu.size());
                    choice.label = jsonText(jsonField(entry, "title"));
                    m_menu.append(choice);
                    m_menuJson.push_back(entry);
                }
            }
            emit changed();
        },
        true);
}

ChoiceList ConversationPageState::appMenuItems(int entry) const
{
    ChoiceList items;
    // The menu can be emptied or shortened by a profile update, so an old index yields no items.
    if (entry < 0 || entry >= static_cast<int>(m_menuJson.size()))
        return items;
    for (const Json &item : menuItemsOf(m_menuJson[static_cast<size_t>(entry)])) {
        ChoiceValue choice;
        choice.value = int(items.size());
        choice.label = jsonText(jsonField(item, "title"));
        items.append(choice);
    }
    return items;
}

void ConversationPageState::openAppMenu(int entry, int item)
{
    if (entry < 0 || entry >= static_cast<int>(m_menuJson.size()))
        return;
    // Copied, so the chosen entry does not depend on m_menuJson staying unchanged while it opens.
    Json chosen = m_menuJson[static_cast<size_t>(entry)];
    if (item >= 0) {
        const std::vector<Json> items = menuItemsOf(chosen);
        // A sub-item index that no longer exists opens nothing, not even its parent entry.
        if (item >= static_cast<int>(items.size()))
            return;
        chosen = items[static_cast<size_t>(item)];
    }
    openApplicationMenuItem(chosen);
}

void ConversationPageState::openApplicationMenuItem(const Json &entry)
{
    // A conversation has no posts section to show.
    const QString publicId = m_room && business() ? BusinessState::of(m_room->business).publicId : QString();
    // The qualifier is required: inside the class the plain name finds this one-argument member
    // and hides the free function.
    velmora::openApplicationMenuItem(*this, entry, publicId);
}

void ConversationPageState::openDetails()
{
    if (!m_room)
        return;
    if (business()) {
        const QString publicId = BusinessState::of(m_room->business).publicId;
        // Encoding keeps the id a single path segment: "a/b" becomes "a%2Fb".
        const QString path = QStringLiteral("/applications/") + QString::fromUtf8(QUrl::toPercentEncoding(publicId)) +
                             QStringLiteral("/profile");
        if (const std::shared_ptr<Router> router = read(routerProvider); router && router->hasRoute(path))
            router->push(path);
        // A business room never falls through to the chat-info page, even when the route is
        // absent.
        return;
    }
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("chat-info"), {{QStringLiteral("roomId"), double(m_roomId)}});
}

void ConversationPageState::startCall(bool video)
{
    (void)startCallTask(video);
}

QCoro::Task<> ConversationPageState::startCallTask(bool video)
{
    const std::shared_ptr<CallController> calls = read(callControllerProvider);
    if (!calls || !m_room)
        co_return;
    // Taken before the await, so that after a failed call it can tell whether the page is still
    // there to show the message.
    const ViewContext context = ViewContext::of(*this);
    try {
        co_await calls->startCall(*m_room, video);
    } catch (const std::exception &e) {
        if (context.mounted())
            showCallUnavailable(context, e);
    }
}

} // namespace velmora
