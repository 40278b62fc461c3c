/*
 * Incoming messages and service notices pass through presentReminder, which claims the id, plays
 * the sound or flashes the taskbar button, and answers whether the caller goes on to build a
 * system notification. The unread side runs apart from that: badge and tray recompute from the
 * rooms, summaries and notices as they stand, and badge skips a result equal to the last one sent.
 * The provider at the end wires both to the engine and to the state it listens to. Coroutines can
 * resume after the controller is gone, so they test the shared m_alive flag after a wait before
 * touching members.
 */
#include "desktop/alert_controller.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "data/local/chat_database_providers.h"
#include "desktop/desktop.h"
#include "desktop/mobile_bridges.h"
#include "desktop/sounds.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_rules.h"
#include "l10n/localized_pick.h"
#include "platform/alerts.h"
#include "realtime/chat_sync.h"
#include "realtime/message_preview.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "state/notices.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"

#include <QLocale>

namespace velmora {

namespace {

struct Texts {
    bool zh;
    QString pick(const char *chinese, const char *english) const
    {
        return localizedPick(zh, chinese, english);
    }
};

Texts textsFor(const AppSettings &settings)
{
    return Texts{alertLanguage(settings) == QLatin1StringView("zh")};
}

bool countsAsUnread(const ConversationSummary &summary)
{
    return summary.unread >= 1 || summary.manualUnread;
}

} // namespace

// The cases are tried in order. With notifications off there is no alert at all, and in the
// foreground the sound is the whole alert. In the background, important alerts replace the app's
// own sound with a system notification; otherwise the alert is sound and flash. For example,
// background with sound on, important alerts off and a call running gives {false, true, false}.
ReminderDecision decideReminder(const AppSettings &settings, bool foreground, bool inCall)
{
    if (!settings.notify)
        return {};
    const bool sound = settings.sound && !inCall;
    if (foreground)
        return {sound, false, false};
    if (settings.importantAlerts)
        return {false, true, true};
    return {sound, true, false};
}

// Muted and hidden rooms, and rooms without a summary, add nothing to the count; a room marked by
// hand adds 1 when its unread number is below 1. Rooms with 3 unread, a manual mark and a muted 5,
// plus 2 notices, give 3 + 1 + 0 + 2 = 6.
BadgeTriple badgeTriple(const QList<Room> &rooms, const QMap<qint64, ConversationSummary> &summaries,
                        const NoticeSummary &notices)
{
    std::int64_t count = 0;
    for (const Room &room : rooms) {
        const auto found = summaries.constFind(room.id);
        if (found == summaries.constEnd() || found->hidden || room.muted)
            continue;
        count += found->unread >= 1 ? found->unread : found->manualUnread ? 1 : 0;
    }
    // The newest id is taken over all summaries, muted and hidden ones too, so a newer message
    // there still changes the triple although the count stays the same.
    std::int64_t newest = 0;
    for (const ConversationSummary &summary : summaries) {
        if (summary.latest && summary.latest->messageId)
            newest = std::max(newest, *summary.latest->messageId);
    }
    count += notices.unread;
    // The sum is kept in 64 bits and capped at INT_MAX before the cast, so a huge total does not
    // wrap to a negative badge.
    return {int(std::min<std::int64_t>(count, INT_MAX)), newest, notices.latestId};
}

bool trayShowsUnread(const QList<Room> &rooms, const QMap<qint64, ConversationSummary> &summaries,
                     const NoticeSummary &notices)
{
    for (const Room &room : rooms) {
        const auto found = summaries.constFind(room.id);
        if (!room.muted && found != summaries.constEnd() && !found->hidden && countsAsUnread(*found))
            return true;
    }
    return notices.unread > 0;
}

QString alertLanguage(const AppSettings &settings)
{
    return resolveAppLanguage(settings.locale, QLocale::system().uiLanguages());
}

AlertController::AlertController(std::shared_ptr<Alerts> alerts, std::shared_ptr<Desktop> desktop,
                                 std::shared_ptr<Sounds> sounds, std::shared_ptr<AndroidBackground> background,
                                 AlertSources sources, AlertReads reads)
    : m_alerts(std::move(alerts)), m_desktop(std::move(desktop)), m_sounds(std::move(sounds)),
      m_background(std::move(background)), m_sources(std::move(sources)), m_reads(std::move(reads))
{
}

AlertController::~AlertController()
{
    *m_alive = false;
}

void AlertController::start()
{
    std::weak_ptr<bool> alive = m_alive;
    m_incoming = m_sources.incoming.listen([this, alive](const IncomingMessage &message) {
        if (alive.lock())
            auto running = onIncoming(message);
    });
    m_events = m_sources.events.listen([this, alive](const Json &event) {
        if (!alive.lock() || !event.is_object())
            return;
        const auto type = event.find("type");
        if (type != event.end() && type->is_string() && type->get<std::string>() == "service_notice")
            auto running = onNotice(event);
    });
    m_roomsRead = m_sources.roomsRead.listen([this, alive](const std::int64_t &room) {
        if (alive.lock() && m_alerts)
            auto running = m_alerts->cancelRoom(room);
    });
    tray();
    // An empty last badge never equals a triple, so badge() sends its next result even when
    // start() runs again with unchanged counts.
    m_lastBadge.reset();
    badge();
}

// The flag is set before the subscriptions end, so a presentReminder still waiting for its claim
// stops when it resumes, and later badge() or tray() calls do nothing.
void AlertController::dispose()
{
    m_disposed = true;
    m_incoming.cancel();
    m_events.cancel();
    m_roomsRead.cancel();
}

// Settings and foreground are sampled before the claim, the call state after it. A refused claim
// ends the alert without sound, flash or notification; with no background object the claim step is
// skipped.
QCoro::Task<bool> AlertController::presentReminder(QString kind, std::int64_t id)
{
    const AppSettings settings = m_reads.settings();
    if (!settings.notify)
        co_return false;
    const bool foreground = m_sources.foreground ? m_sources.foreground() : true;
    const std::shared_ptr<bool> alive = m_alive;
    if (m_background && !co_await m_background->claim(id, kind, m_sources.userId))
        co_return false;
    // *alive is tested first because m_disposed belongs to the object and must not be read once
    // that is gone.
    if (!*alive || m_disposed)
        co_return false;
    const ReminderDecision decision = decideReminder(settings, foreground, m_reads.inCall && m_reads.inCall());
    if (decision.flash && m_desktop)
        auto flashing = m_desktop->flash();
    if (decision.sound && m_sounds)
        auto playing = m_sounds->playReceived();
    co_return decision.notify;
}

// Runs the reminder first and builds the texts just for a message that gets a notification. An
// entry without a message id is dropped, since the claim is made on that id.
QCoro::Task<> AlertController::onIncoming(IncomingMessage message)
{
    const ChatEntry &entry = message.entry;
    if (!entry.messageId)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    if (!co_await presentReminder(QStringLiteral("message"), *entry.messageId) || !*alive)
        co_return;
    // Read again here, because the settings can change while presentReminder waits.
    const AppSettings settings = m_reads.settings();
    const Texts texts = textsFor(settings);
    std::optional<QString> sender;
    if (message.room.kind == QLatin1StringView("group")) {
        // The name the message carries is the fallback. A matching contact replaces it, by its
        // remark or, when that is absent or empty, by its name.
        sender = entry.senderName;
        for (const Contact &contact : m_reads.contacts ? m_reads.contacts() : QList<Contact>{}) {
            if (contact.peerId == entry.userId) {
                sender = contact.remark && !contact.remark->isEmpty() ? *contact.remark : contact.name;
                break;
            }
        }
    }
    static const AppLocalizationsZh zh;
    static const AppLocalizationsEn en;
    const AppLocalizations &localizations = texts.zh ? static_cast<const AppLocalizations &>(zh) : en;
    QString title;
    QString body;
    // With previews off, neither the room title, the sender nor the message text reaches the
    // notification, just a fixed title and sentence.
    if (!settings.preview) {
        title = texts.pick("栖木邻里", "Qimu Linli");
        body = message.mentioned ? texts.pick("有人在群聊中@了你", "Someone mentioned you in a group")
                                 : texts.pick("你收到了一条新消息", "You have a new message");
    } else {
        title = message.room.title;
        body = messagePreview(localizations, entry, m_sources.userId, sender);
        if (message.mentioned)
            body = texts.pick("[有人@我]", "[You were mentioned]") + QLatin1Char(' ') + body;
    }
    co_await m_alerts->message(message.room.id, title, body, settings.sound);
}

QCoro::Task<> AlertController::onNotice(Json event)
{
    const auto idField = event.find("id");
    if (idField == event.end() || !idField->is_number_integer())
        co_return;
    // An unsigned value above INT64_MAX is capped there instead of turning negative, so
    // 18446744073709551615 becomes 9223372036854775807. Zero and negative ids are dropped below.
    const std::int64_t id = idField->is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(
                                                               idField->get<std::uint64_t>(), INT64_MAX))
                                                         : idField->get<std::int64_t>();
    if (id <= 0)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    if (!co_await presentReminder(QStringLiteral("notice"), id) || !*alive)
        co_return;
    const AppSettings settings = m_reads.settings();
    const Texts texts = textsFor(settings);
    // A missing or non-string field reads as empty, which the fallback title below relies on; an
    // empty content stays empty.
    const auto text = [&event](const char *key) {
        const auto found = event.find(key);
        return found != event.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                          : QString();
    };
    QString title = text("title");
    QString body = text("content");
    if (!settings.preview) {
        title = texts.pick("栖木邻里", "Qimu Linli");
        body = texts.pick("你有一条新的服务通知", "You have a new service notice");
    } else if (title.isEmpty()) {
        title = texts.pick("服务通知", "Service notices");
    }
    co_await m_alerts->notice(id, title, body, settings.sound);
}

// Unloaded rooms or summaries leave the current badge as it is, so the count does not drop to zero
// while data is loading.
void AlertController::badge()
{
    if (m_disposed)
        return;
    const std::optional<QList<Room>> rooms = m_reads.rooms();
    const std::optional<QMap<qint64, ConversationSummary>> summaries = m_reads.summaries();
    if (!rooms || !summaries)
        return;
    const BadgeTriple triple = badgeTriple(*rooms, *summaries, m_reads.notices());
    if (m_lastBadge == triple)
        return;
    m_lastBadge = triple;
    if (m_background)
        auto updating = m_background->updateBadge(std::get<0>(triple), std::get<1>(triple), std::get<2>(triple));
    if (m_desktop)
        auto sending = m_desktop->setBadge(std::get<0>(triple));
}

// Unlike badge(), this treats unloaded lists as empty: the menu gets its texts before any chat
// data is there, and until then unread notices alone can switch the picture.
void AlertController::tray()
{
    if (m_disposed || !m_desktop)
        return;
    const Texts texts = textsFor(m_reads.settings());
    m_desktop->setTrayMenu(texts.pick("打开栖木邻里", "Open Qimu Linli"), texts.pick("退出", "Quit"),
                           texts.pick("栖木邻里", "Qimu Linli"));
    m_desktop->setTrayUnread(trayShowsUnread(m_reads.rooms().value_or(QList<Room>{}),
                                             m_reads.summaries().value_or(QMap<qint64, ConversationSummary>{}),
                                             m_reads.notices()));
}

void AlertController::clear(Alerts &alerts, Desktop &desktop, AndroidBackground &background)
{
    auto resetting = background.reset();
    auto cancelling = alerts.cancelAll();
    desktop.setTrayUnread(false);
    auto clearing = desktop.setBadge(0);
}

const Provider<std::shared_ptr<AlertController>> alertControllerProvider{
    "alertControllerProvider", [](Ref &ref) -> std::shared_ptr<AlertController> {
        const std::shared_ptr<Alerts> alerts = ref.read(alertsProvider);
        const std::shared_ptr<Desktop> desktop = ref.read(desktopProvider);
        const std::shared_ptr<AndroidBackground> background = ref.read(androidBackgroundProvider);
        // True just for a loaded session that is empty. While the session has no value this is
        // false, so a start without an engine does not wipe the notifications and the badge.
        const bool signedOut = ref.watch(sessionProvider, [](const AsyncValue<SessionState> &value) {
            const SessionState *session = value.valueOrNull();
            return session && !*session;
        });
        const std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider);
        if (!sync) {
            if (signedOut)
                AlertController::clear(*alerts, *desktop, *background);
            return nullptr;
        }
        // Held weakly so this callback does not keep a finished engine alive; with the engine gone
        // it reports foreground, which rules out flashing and notifications.
        std::weak_ptr<ChatSync> weakSync = sync;
        AlertSources sources{sync->incoming(), sync->events(), sync->roomsRead(),
                             [weakSync] {
                                 const std::shared_ptr<ChatSync> s = weakSync.lock();
                                 return !s || s->isForeground();
                             },
                             sync->user().id};
        Ref reader = ref;
        AlertReads reads;
        reads.settings = [reader] { return reader.read(settingsProvider); };
        reads.rooms = [reader]() -> std::optional<QList<Room>> {
            const AsyncValue<RoomDirectory> directory = reader.read(directoryProvider);
            if (const RoomDirectory *value = directory.valueOrNull())
                return value->rooms;
            return std::nullopt;
        };
        reads.summaries = [reader]() -> std::optional<QMap<qint64, ConversationSummary>> {
            const AsyncValue<QMap<qint64, ConversationSummary>> summaries = reader.read(summariesProvider);
            if (const auto *value = summaries.valueOrNull())
                return *value;
            return std::nullopt;
        };
        reads.notices = [reader] { return reader.read(noticesProvider).summary; };
        reads.contacts = [reader] {
            const AsyncValue<ContactsState> contacts = reader.read(contactsProvider);
            const ContactsState *value = contacts.valueOrNull();
            return value ? value->contacts : QList<Contact>{};
        };
        reads.inCall = [reader] { return reader.read(callStateProvider).phase != CallPhase::idle; };

        auto controller = std::make_shared<AlertController>(alerts, desktop, ref.read(soundsProvider), background,
                                                            std::move(sources), std::move(reads));
        std::weak_ptr<AlertController> weak = controller;
        const auto trayAndBadge = [weak](const auto &) {
            if (const auto c = weak.lock()) {
                c->tray();
                c->badge();
            }
        };
        // A settings change can alter the tray texts but no input of the badge, so the badge is
        // not recomputed here.
        ref.listen(settingsProvider, [weak](const AppSettings &) {
            if (const auto c = weak.lock())
                c->tray();
        });
        ref.listen(summariesProvider, trayAndBadge);
        ref.listen(directoryProvider, trayAndBadge);
        ref.listen(noticesProvider, trayAndBadge);
        // This handler owns the controller, whereas the listeners above hold it weakly and so do
        // not prolong its life.
        ref.onDispose([controller] { controller->dispose(); });
        controller->start();
        return controller;
    }};

} // namespace velmora
