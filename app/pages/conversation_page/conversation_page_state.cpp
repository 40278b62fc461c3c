/*
 * Holds the state of one conversation page and turns what the data sources, the composer and the
 * scroll position report into the values and signals the page shows. init() builds the helpers,
 * and start() then subscribes and fixes the room. The message list has two modes: the latest
 * entries while m_window is empty, or an older and a newer half around a message while it is set.
 * m_windowListsKey tells which window the rows on hand belong to. Work that comes back to the page
 * after a wait holds a QPointer, since the page may be gone by then.
 */
#include "pages/conversation_page/conversation_page_state.h"

#include "core/format/format.h"
#include "core/format/labels.h"
#include "data/application_command.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/composer/composer_sources.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/consult_controller.h"
#include "pages/conversation_page/conversation_header.h"
#include "pages/conversation_page/conversation_people.h"
#include "pages/conversation_page/message_actions.h"
#include "pages/conversation_page/message_list_model.h"
#include "pages/conversation_page/selection_controller.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/screenshots.h"
#include "ui/view_context.h"

#include "data/chat_interactions.h"

#include <QLocale>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>

namespace velmora {

namespace {
// The page that last reported its room as the one on screen: only conversation pages report
// it, so the engine's active room is still this page's room exactly while this holds it.
QPointer<ConversationPageState> &activeRoomOwner()
{
    // The QPointer empties itself when the page is destroyed, but not before the QObject base
    // destructor runs, so the page's own destructor can still compare it with this.
    static QPointer<ConversationPageState> owner;
    return owner;
}
} // namespace

ConversationPageState::ConversationPageState(QObject *parent)
    : PageState(parent), m_clock(Clock::system()), m_link(LinkStatus::offline)
{
    init();
}

ConversationPageState::ConversationPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock), m_link(LinkStatus::offline)
{
    init();
}

// Both constructors end here. The consult controller and the composer must exist before any setter
// runs, because setDirectory() uses them without a null check.
void ConversationPageState::init()
{
    m_messages = new MessageListModel(this);
    m_actions = std::make_unique<MessageActions>(*this);
    m_selection = std::make_unique<SelectionController>(*this);
    m_messages->setTimeLabels(zh(), QLocale().bcp47Name());
    m_messages->setRouteLands([this](const QString &location) {
        const std::shared_ptr<Router> router = read(routerProvider);
        return router && router->hasRoute(location);
    });
    const ViewContext context = ViewContext::of(*this);
    m_consult = new ConsultController(
        m_clock,
        [this](ApplicationCommand command) -> QCoro::Task<Json> {
            co_return co_await runConsult(std::move(command));
        },
        [context](std::exception_ptr error) {
            // A command can fail after the page has left the screen, where there is no place for a
            // toast.
            if (context.mounted())
                showErrorToast(context, error);
        },
        this);
    connect(m_consult, &ConsultController::changed, this, &ConversationPageState::emitChanged);
    connect(this, &PageState::busyChanged, this, &ConversationPageState::emitChanged);
    m_composer = new ComposerState(container(), this);
    connect(m_composer, &ComposerState::edited, this, &ConversationPageState::draftChanged);
    connect(m_composer, &ComposerState::stateChanged, this, &ConversationPageState::emitChanged);
    connect(m_composer, &ComposerState::callRequested, this, &ConversationPageState::startCall);
    connect(m_composer, &ComposerState::recordStarted, this, &ConversationPageState::stopVoice);
    connect(m_composer, &ComposerState::screenshotRequested, this, [this] {
        if (const std::shared_ptr<Screenshots> screenshots = read(screenshotsProvider))
            (void)screenshots->capture();
    });
    connect(m_composer, &ComposerState::showNewest, this, &ConversationPageState::showNewest);
    connect(m_composer, &ComposerState::redPacketRequested, this, &ConversationPageState::sendRedPacket);
    // The last page opened takes the screenshots.
    QPointer<ComposerState> composer(m_composer);
    screenshotTarget() = {this, [composer](const QByteArray &png) {
                              if (composer)
                                  composer->takeScreenshot(png);
                          }};
}

ConversationPageState::~ConversationPageState()
{
    // A page opened later has already put itself in as the target. Clearing without this test
    // would take screenshots away from that page.
    if (screenshotTarget().owner == this)
        screenshotTarget() = {};
    // The same rule holds for the active room: it is cleared only by the page that set it last, or
    // closing an old page would clear the room now on screen.
    if (const auto sync = m_sync.lock(); sync && activeRoomOwner() == this)
        sync->setActiveRoom(std::nullopt);
    // Text typed within the last debounce period has not been stored yet; this call saves it
    // before the timer that would have done so is dropped.
    saveDraft();
    m_draftTimer.reset();
    m_flashTimer.reset();
    m_listWatch.clear();
}

bool ConversationPageState::zh() const
{
    return appShowsChinese();
}

void ConversationPageState::setRoomId(qint64 roomId)
{
    if (roomId == m_roomId)
        return;
    // Everything the page holds (draft, window, watches) is of its room: another room is
    // another page.
    if (m_started) {
        qWarning("ConversationPageState: the room of a started page does not change");
        return;
    }
    m_roomId = roomId;
    emit roomIdChanged();
}

void ConversationPageState::setEmbedded(bool embedded)
{
    if (embedded == m_embedded)
        return;
    m_embedded = embedded;
    emit changed();
}

void ConversationPageState::start()
{
    if (m_started)
        return;
    // Set before the calls below, because setJumpRequest() ignores requests until the page is
    // started.
    m_started = true;
    connectSources();
    watchList();
    if (const auto sync = m_sync.lock()) {
        sync->setActiveRoom(m_roomId);
        activeRoomOwner() = this;
    }
    // A request that came in before the start was only remembered. Passing it in again now carries
    // it out.
    setJumpRequest(m_jumpRequest);
}

// ---- what the providers say ----------------------------------------------------------

void ConversationPageState::setDirectory(bool loading, std::optional<Room> room)
{
    m_directoryLoading = loading;
    // The room is stored first, since business(), refreshPeople() and the pointer given to the
    // consult controller all read m_room.
    m_room = std::move(room);
    m_composer->setRoom(m_roomId, m_room ? m_room->kind : QString());
    // Business rooms have no voice input.
    if (business())
        m_composer->setVoiceMode(false);
    m_consult->setRoom(m_room ? &*m_room : nullptr);
    // A room that is not a business room passes an empty id, which replaces the id of the menu
    // watched so far.
    watchMenu(business() ? BusinessState::of(m_room->business).publicId : QString());
    refreshPeople();
    emit changed();
}

void ConversationPageState::setGroup(std::optional<GroupDetails> group)
{
    m_group = std::move(group);
    refreshPeople();
    emit changed();
}

void ConversationPageState::refreshPeople()
{
    // The whole set is rebuilt on each call, so one changed source cannot leave values from an
    // earlier room or user behind. Sources that are not there yet count as id 0 or empty text.
    ListPeople people;
    people.me = m_me ? m_me->id : 0;
    people.myName = m_me ? m_me->name : QString();
    people.myAvatar = m_me ? m_me->avatar : QString();
    people.roomKind = m_room ? m_room->kind : QString();
    people.roomAvatar = m_room ? m_room->avatar : QString();
    people.roomTitle = m_room ? m_room->title : QString();
    people.friends = m_friends;
    people.people = m_people;
    if (m_room && m_room->kind == QLatin1String("group"))
        people.group = m_group;
    people.peerRead = m_peerRead;
    m_messages->setPeople(std::move(people));
}

void ConversationPageState::setSummaryDraft(const QString &draft)
{
    if (m_draftLoaded)
        return;
    // Set even when the draft is empty or loses to newer input, because saveDraft() writes nothing
    // until this is true. Later summaries no longer touch the text.
    m_draftLoaded = true;
    // What the user put in before the stored draft was read is newer than it: the draft
    // must not clear it.
    if (!m_text.isEmpty() || m_composer->itemCount() > 0)
        return;
    const auto store = read(composerItemsProvider);
    // The draft is only text, so the live items that saveDraft() kept for this room are passed
    // along to go with it.
    const QString text = m_composer->model().restore(draft, store ? store->room(m_roomId) : nullptr);
    if (!text.isEmpty()) {
        m_text = text;
        // Updated together with m_text, so that the restored text coming back through
        // draftChanged() is not taken for typing and cannot open the mention sheet.
        m_lastText = text;
        m_composer->setContent(text);
        emit draftRestored(text);
    }
}

void ConversationPageState::setJumpRequest(const std::optional<std::pair<QString, qint64>> &request)
{
    m_jumpRequest = request;
    if (!m_started || !request || request->second != m_roomId)
        return;
    const auto taken = *request;
    QPointer<ConversationPageState> self(this);
    // The request is used once. It is cleared on a later turn of the event loop, and only if it is
    // still the same one, so a newer request made in between survives.
    QTimer::singleShot(0, this, [self, taken] {
        if (self && self->m_jumpRequest == taken)
            self->clearJumpRequest();
    });
    requestJump(taken.first);
}

// ---- header and consult ---------------------------------------------------------------

ConversationPageState::Phase ConversationPageState::phase() const
{
    // A known room wins over loading, so a directory refresh that still carries the room does not
    // send the page back to its loading state.
    if (m_room)
        return Phase::Ready;
    return m_directoryLoading ? Phase::Loading : Phase::NotReady;
}

QString ConversationPageState::title() const
{
    return headerTitle(m_room ? &*m_room : nullptr, zh());
}

QString ConversationPageState::statusText() const
{
    return linkStatusText(m_link, zh());
}

bool ConversationPageState::business() const
{
    return m_room && m_room->kind == QLatin1String("business");
}

bool ConversationPageState::canEndConsult() const
{
    return business() && !BusinessState::of(m_room->business).closed;
}

bool ConversationPageState::consultBusy() const
{
    return m_consult->busy();
}

ConversationPageState::Bottom ConversationPageState::bottom() const
{
    // The order sets the priority: without a room there is no bar at all, and a running selection
    // hides the wait bar as well as the composer.
    if (!m_room)
        return Bottom::None;
    if (m_selecting)
        return Bottom::Selection;
    if (business() && !m_consult->canReply())
        return Bottom::WaitBar;
    return Bottom::Composer;
}

QString ConversationPageState::consultHint() const
{
    return business() ? consultHintText(BusinessState::of(m_room->business), zh()) : QString();
}

QString ConversationPageState::waitText() const
{
    if (!business())
        return {};
    // A command without a confirmed result comes before the state line, since the room data may
    // not show yet whether it took effect.
    if (m_consult->pending())
        return localizedPick("结果未确认，重试本次操作", "Result unconfirmed; retry the action");
    return consultWaitText(BusinessState::of(m_room->business), zh());
}

bool ConversationPageState::consultPending() const
{
    return m_consult->pending().has_value();
}

bool ConversationPageState::canConsultAgain() const
{
    // Only the customer side can open a new consult, and not while an earlier command is still
    // unsettled.
    return business() && !m_consult->pending() && !BusinessState::of(m_room->business).operatorSide;
}

QString ConversationPageState::consultErrorText() const
{
    const std::exception_ptr error = m_consult->error();
    return error ? moduleErrorText(ViewContext::of(const_cast<ConversationPageState &>(*this)).localizations(), error)
                 : QString();
}

void ConversationPageState::consultAction(const QString &action)
{
    if (!business())
        return;
    // The coroutine runs on after its handle is dropped. Its outcome arrives through the
    // controller's changed signal, not through this call.
    auto task = m_consult->act(action);
    Q_UNUSED(task);
}

ChoiceList ConversationPageState::menuEntries() const
{
    return business() ? m_menu : ChoiceList();
}

bool ConversationPageState::conferenceVisible() const
{
    return m_room && m_room->kind == QLatin1String("group") &&
           conferenceBannerVisible(m_conferenceRunning, m_ownCallIdle, m_ownCallRoom, m_roomId);
}

QString ConversationPageState::mutedText() const
{
    if (!m_room || m_room->kind != QLatin1String("group"))
        return {};
    return composerMutedText(m_group ? &*m_group : nullptr, m_me ? m_me->id : 0, zh()).value_or(QString());
}

bool ConversationPageState::voiceMode() const
{
    // Both the getter and the setter exclude business rooms, so voice mode reads as off there
    // whatever the composer holds.
    return m_composer->voiceMode() && !business();
}

void ConversationPageState::setVoiceMode(bool on)
{
    m_composer->setVoiceMode(on && !business());
}

int ConversationPageState::composerItemCount() const
{
    return m_composer->itemCount();
}

std::vector<ComposerItem> ConversationPageState::composerItems() const
{
    std::vector<ComposerItem> items;
    for (const auto &[marker, item] : m_composer->model().liveItems())
        items.push_back(item);
    return items;
}

void ConversationPageState::leaveSelection()
{
    m_selection->clear();
}

void ConversationPageState::startSelection(const ChatEntry &entry)
{
    m_selection->start(entry);
}

void ConversationPageState::selectionChanged()
{
    m_messages->setSelectedKeys(m_selection->selectedKeys());
    emit changed();
}

int ConversationPageState::selectedCount() const
{
    return int(m_selection->selected().size());
}

bool ConversationPageState::canForwardSelection() const
{
    return !batchBusy() && m_selection->canForward();
}

bool ConversationPageState::canRecallSelection() const
{
    return !batchBusy() && m_selection->canRecall();
}

bool ConversationPageState::canDeleteSelection() const
{
    return !batchBusy() && m_selection->canDelete();
}

bool ConversationPageState::batchBusy() const
{
    return m_selection->batchRunning();
}

int ConversationPageState::pinnedCount() const
{
    if (!m_room || m_room->kind != QLatin1String("group"))
        return 0;
    return int(std::count_if(m_interactions.cbegin(), m_interactions.cend(),
                             [](const Json &record) { return interactionPinned(record); }));
}

// ---- the message window -----------------------------------------------------------------

QString ConversationPageState::listKey() const
{
    // The prefix keeps the two modes apart: a message whose key is "latest" gives "window:latest",
    // never the key of the newest list.
    return m_window ? QStringLiteral("window:") + m_window->key : QStringLiteral("latest");
}

ConversationPageState::ListPhase ConversationPageState::listPhase() const
{
    const bool hasRows = m_messages->count() > 0;
    if (m_window) {
        // A window needs both halves. While one is missing, an error on either side means failed;
        // once both are there, a later error does not hide the rows.
        if (!m_older || !m_newer)
            return m_olderError || m_newerError ? ListPhase::Failed : ListPhase::Loading;
    } else if (!m_latest) {
        return m_listError ? ListPhase::Failed : ListPhase::Loading;
    }
    return hasRows ? ListPhase::Ready : ListPhase::Empty;
}

Failure ConversationPageState::listFailure() const
{
    return Failure(m_window ? (m_olderError ? m_olderError : m_newerError) : m_listError);
}

QString ConversationPageState::pendingAction() const
{
    return m_consult->pending() ? m_consult->pending()->action() : QString();
}

void ConversationPageState::scrolled(double offset, double minExtent, double maxExtent)
{
    const ScrollGeometry geometry{offset, minExtent, maxExtent};
    if (!m_window) {
        // Zero while no latest entries are held, as after toLatest(), so rows left over from a
        // window are not counted as loaded latest ones.
        const int loaded = m_latest ? static_cast<int>(m_latest->size()) : 0;
        if (const auto grown = MessageWindowModel::grownLimit(geometry, loaded, m_limit)) {
            m_limit = *grown;
            watchList();
            emit windowChanged();
        }
        return;
    }
    const auto count = [](const std::optional<QList<ChatEntry>> &list) {
        return list ? std::optional<int>(static_cast<int>(list->size())) : std::nullopt;
    };
    // After a jump the halves on hand may still belong to the window before it. Their sizes are
    // passed on only when the keys match; otherwise the model is told that nothing is known.
    const bool current = m_windowListsKey == m_window->key;
    if (const auto grown = MessageWindowModel::grownWindow(*m_window, geometry, current ? count(m_older) : std::nullopt,
                                                           current ? count(m_newer) : std::nullopt)) {
        m_window = *grown;
        watchList();
        emit windowChanged();
    }
}

void ConversationPageState::scrollEnded(double offset, double minExtent, double maxExtent)
{
    // Whether the newest edge is reached can only be judged from both halves of this very window,
    // so a scroll that ends while one is still loading changes nothing.
    if (!m_window || m_windowListsKey != m_window->key || !m_older || !m_newer)
        return;
    if (const auto limit =
            MessageWindowModel::limitAtNewestEdge(*m_window, {offset, minExtent, maxExtent},
                                                  static_cast<int>(m_older->size()), static_cast<int>(m_newer->size())))
        toLatest(*limit);
}

void ConversationPageState::toLatest(int limit)
{
    if (!m_window)
        return;
    m_window.reset();
    m_limit = limit;
    // The latest entries seen before the jump are stale, and their window may be gone with its
    // watch: until the fresh ones arrive, the rows still shown are the window's and must not
    // grow the limit as if they were the latest.
    m_latest.reset();
    m_older.reset();
    m_newer.reset();
    // The watches take no arguments, so the mode and the limit must be in place before this call.
    watchList();
    emit windowChanged();
}

double ConversationPageState::fillWindow(double offset, double minExtent, double maxExtent, double olderPartHeight,
                                         double viewportHeight)
{
    // NaN stands for "do not move", because any ordinary number, 0 included, is a valid offset. A
    // caller has to test it with isnan, as NaN does not equal itself.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (!m_window || m_windowListsKey != m_window->key || !m_older || !m_newer)
        return none;
    const WindowFill fill = MessageWindowModel::fill(*m_window, {offset, minExtent, maxExtent},
                                                     static_cast<int>(m_older->size()),
                                                     static_cast<int>(m_newer->size()), olderPartHeight, viewportHeight);
    switch (fill.kind) {
    case WindowFill::Kind::JumpTo:
        return fill.offset;
    case WindowFill::Kind::ToLatest:
        // The window has turned into the newest list, so an offset worked out for the window would
        // no longer fit.
        toLatest(fill.limit);
        return none;
    case WindowFill::Kind::None:
        break;
    }
    return none;
}

void ConversationPageState::requestJump(const QString &key)
{
    auto task = jumpTo(key);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::jumpTo(QString key)
{
    // A local copy keeps the database object alive during the wait, even if the page drops its own
    // pointer.
    const std::shared_ptr<ChatDatabase> database = m_database;
    if (!database)
        co_return;
    QPointer<ConversationPageState> self(this);
    std::optional<ChatEntry> entry;
    try {
        entry = co_await database->entryByKey(key);
    } catch (...) {
        // A store that fails here has nothing to jump to.
    }
    if (!self || !self->mounted())
        co_return;
    // The entry may be missing or not usable in this room. Without a window the jump ends here and
    // the list stays as it was.
    const std::optional<MessageWindow> window = MessageWindowModel::jumpWindow(entry, m_roomId);
    if (!window)
        co_return;
    m_window = *window;
    // Both halves are dropped so that listPhase() reports loading and the old sizes cannot steer
    // the new window.
    m_older.reset();
    m_newer.reset();
    setFlash(key);
    watchList();
    emit windowChanged();
    // Sent after windowChanged(), so listeners have switched to the new list before they are asked
    // to scroll in it.
    emit scrollToAnchor(key);
}

void ConversationPageState::setFlash(const QString &key)
{
    // Stops the timer of the previous flash, which would otherwise end the new one early. Jumping
    // to the same key again just restarts the time, without a signal.
    m_flashTimer.reset();
    if (m_flashKey != key) {
        m_flashKey = key;
        m_messages->setFlashKey(m_flashKey);
        emit flashChanged();
    }
    QPointer<ConversationPageState> self(this);
    m_flashTimer = m_clock.singleShot(std::chrono::milliseconds(MessageWindowModel::kFlashMs), [self] {
        if (!self)
            return;
        self->m_flashKey.reset();
        self->m_messages->setFlashKey(std::nullopt);
        emit self->flashChanged();
    });
}

void ConversationPageState::retryList()
{
    // Errors go first: with entries still missing, listPhase() would otherwise keep reporting a
    // failure instead of loading.
    m_listError = m_olderError = m_newerError = nullptr;
    invalidateList();
    watchList();
    emit listChanged();
}

void ConversationPageState::showLatest(const AsyncValue<QList<ChatEntry>> &value)
{
    // A late result of the latest list must not replace the rows of a window the user has jumped
    // to.
    if (m_window)
        return;
    if (const auto *list = value.valueOrNull()) {
        m_latest = *list;
        m_listError = nullptr;
        m_messages->setLatest(*list);
    } else if (value.hasError()) {
        // Entries already loaded are kept, so a failed refresh leaves the list readable; the phase
        // turns to failed only when there were none.
        m_listError = value.error();
    }
    emit listChanged();
}

void ConversationPageState::showWindow()
{
    if (!m_window)
        return;
    // The model gets both halves together. Until the second one arrives it keeps its old rows, and
    // m_windowListsKey keeps naming their window.
    if (m_older && m_newer) {
        m_windowListsKey = m_window->key;
        m_messages->setWindow(m_window->key, *m_older, *m_newer);
    }
    emit listChanged();
}

// ---- draft and mentions -----------------------------------------------------------------

void ConversationPageState::draftChanged(const QString &text, int cursor)
{
    const QString previous = m_lastText;
    m_text = text;
    // A cursor move alone leaves the text equal and skips the mention check, but it still restarts
    // the save timer below.
    if (text != m_lastText) {
        m_lastText = text;
        auto task = checkMention(previous, text, cursor);
        Q_UNUSED(task);
    }
    QPointer<ConversationPageState> self(this);
    // Replacing the timer drops the earlier one, so a run of quick edits leads to one save after
    // the last of them.
    m_draftTimer = m_clock.singleShot(kDraftDebounce, [self] {
        if (self)
            self->saveDraft();
    });
    emit changed();
}

void ConversationPageState::saveDraft()
{
    // Before the stored draft has been read, m_text may be empty just for that reason, and saving
    // it would wipe the draft.
    if (!m_draftLoaded)
        return;
    // The live items stay with the room while the user is elsewhere.
    if (const auto store = read(composerItemsProvider))
        store->setRoom(m_roomId, m_composer->model().liveItems());
    if (!m_database)
        return;
    // The lambda captures nothing: its arguments are copied into the coroutine, so the write can
    // finish after both the lambda and the page are gone.
    auto task = [](std::shared_ptr<ChatDatabase> database, qint64 room, QString text) -> QCoro::Task<> {
        try {
            co_await database->saveDraft(room, std::move(text));
        } catch (...) {
            // A closed store keeps the previous draft; the page has nothing to show.
        }
    }(m_database, m_roomId, m_text);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::checkMention(QString previous, QString text, int cursor)
{
    if (!mentionTyped(previous, text, cursor))
        co_return;
    if (!m_room || m_room->kind != QLatin1String("group"))
        co_return;
    QPointer<ConversationPageState> self(this);
    // A copy, because m_room may be replaced while the group details are awaited.
    const Room room = *m_room;
    GroupDetails group;
    try {
        group = co_await groupDetails(room.id);
    } catch (...) {
        // Without the details, the sheet is still offered with a group made from the room itself.
        group = substituteGroup(room);
    }
    if (!self || !self->mounted())
        co_return;
    const ViewContext context = ViewContext::of(*this);
    if (!context.prompts())
        co_return;
    ActionSheetRequest sheet;
    sheet.title = localizedPick("选择提醒的人", "Choose who to mention");
    sheet.cancelLabel = localizedPick("取消", "Cancel");
    for (const MentionChoice &choice : mentionChoices(group, m_me ? m_me->id : 0, zh()))
        sheet.actions.push_back({choice.label, choice.label, false, false});
    const std::optional<QVariant> chosen = co_await context.prompts()->actionSheet(std::move(sheet));
    if (!self || !self->mounted() || !chosen)
        co_return;
    // The space separates the name from what is typed next: choosing "Ann" inserts "Ann ".
    const QString insert = chosen->toString() + QLatin1Char(' ');
    m_composer->insertAt(cursor, insert);
    emit insertAtCursor(insert);
}

// ---- dropped files ------------------------------------------------------------------------

void ConversationPageState::dropUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    // Web addresses and other remote links are skipped. If nothing local remains, the empty list
    // ends the drop without a message.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    dropFiles(paths);
}

void ConversationPageState::dropFiles(const QStringList &paths)
{
    auto task = dropFilesTask(paths);
    Q_UNUSED(task);
}

QCoro::Task<> ConversationPageState::dropFilesTask(QStringList paths)
{
    if (paths.isEmpty() || !dropEnabled())
        co_return;
    QPointer<ConversationPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // A named action: a capturing lambda written inside co_await is destroyed twice by g++ 12.
    BusyAction action = [self, paths, context]() -> QCoro::Task<> {
            // The free places left in the message: with 17 items under a limit of 20, collect() is
            // told 3.
            const int room = kMaxComposerItems - self->composerItemCount();
            QList<DroppedFile> files;
            try {
                files = co_await DroppedFiles::collect(paths, room);
            } catch (const DropRejected &rejected) {
                if (context.prompts())
                    context.prompts()->toast(dropRejectedText(appShowsChinese(), rejected));
                co_return;
            }
            if (!self)
                co_return;
            // Counted again because items may have been added during the wait: 18 now present plus
            // 3 dropped makes 21, and the whole drop is refused rather than cut short.
            if (self->composerItemCount() + files.size() > kMaxComposerItems) {
                if (context.prompts())
                    context.prompts()->toast(
                        localizedPick("一条消息最多放 20 个图片或文件", "A message holds up to 20 pictures or files"));
                co_return;
            }
            std::vector<ComposerItem> items;
            for (const DroppedFile &file : files) {
                // A file that was already read keeps its name and bytes; otherwise just the path
                // and size are passed on.
                if (file.bytes)
                    items.push_back(ComposerItem::fromFileBytes(file.name, *file.bytes));
                else
                    items.push_back(ComposerItem::fromPath(file.path, file.size));
            }
            self->addComposerItems(std::move(items));
            co_return;
        };
    co_await runBusy(std::move(action), QStringLiteral("drop"));
}

void ConversationPageState::addComposerItems(std::vector<ComposerItem> items)
{
    m_composer->addItems(std::move(items));
    emit changed();
}

} // namespace velmora
