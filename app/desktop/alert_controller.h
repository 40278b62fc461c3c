#pragma once

// Turns what the chat engine receives into desktop alerts (sound, flashing, notification),
// withdraws a room's notification once it is read, and keeps the taskbar badge and the tray
// icon and menu in step with the unread state.

#include "core/json/json.h"
#include "core/state/providers.h"
#include "core/state/stream.h"
#include "data/chat_models.h"
#include "data/local/chat_database.h"
#include "data/notices.h"
#include "state/settings/app_settings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <tuple>

namespace velmora {

class Alerts;
class AndroidBackground;
class Desktop;
class Sounds;
struct IncomingMessage;

// What one alert does, from the settings and the app's state.
struct ReminderDecision {
    bool sound = false;  // the app's received sound
    bool flash = false;  // the taskbar button
    bool notify = false; // a system notification
    bool operator==(const ReminderDecision &) const = default;
};
ReminderDecision decideReminder(const AppSettings &settings, bool foreground, bool inCall);

// (count, newest message id, newest notice id) of the badge.
using BadgeTriple = std::tuple<int, std::int64_t, std::int64_t>;
BadgeTriple badgeTriple(const QList<Room> &rooms, const QMap<qint64, ConversationSummary> &summaries,
                        const NoticeSummary &notices);
// Whether the tray shows the unread picture.
bool trayShowsUnread(const QList<Room> &rooms, const QMap<qint64, ConversationSummary> &summaries,
                     const NoticeSummary &notices);

// "zh" or "en" for the notification texts.
QString alertLanguage(const AppSettings &settings);

struct AlertSources {
    Stream<IncomingMessage> incoming;
    Stream<Json> events;
    Stream<std::int64_t> roomsRead;
    std::function<bool()> foreground;
    std::int64_t userId = 0;
};

// The current values the controller reads at each step; none while not loaded.
struct AlertReads {
    std::function<AppSettings()> settings;
    std::function<std::optional<QList<Room>>()> rooms;
    std::function<std::optional<QMap<qint64, ConversationSummary>>()> summaries;
    std::function<NoticeSummary()> notices;
    std::function<QList<Contact>()> contacts;
    std::function<bool()> inCall;
};

class AlertController {
public:
    AlertController(std::shared_ptr<Alerts> alerts, std::shared_ptr<Desktop> desktop, std::shared_ptr<Sounds> sounds,
                    std::shared_ptr<AndroidBackground> background, AlertSources sources, AlertReads reads);
    ~AlertController();
    AlertController(const AlertController &) = delete;
    AlertController &operator=(const AlertController &) = delete;

    // Subscribes to the engine's streams and runs the tray and badge steps once.
    void start();
    void dispose();

    // Whether a notification is to be shown; plays the sound and flashes as the rules say.
    QCoro::Task<bool> presentReminder(QString kind, std::int64_t id);
    QCoro::Task<> onIncoming(IncomingMessage message);
    QCoro::Task<> onNotice(Json event);
    void badge();
    void tray();

    // The signed-out state: no notifications, no badge, the normal tray picture.
    static void clear(Alerts &alerts, Desktop &desktop, AndroidBackground &background);

private:
    std::shared_ptr<Alerts> m_alerts;
    std::shared_ptr<Desktop> m_desktop;
    std::shared_ptr<Sounds> m_sounds;
    std::shared_ptr<AndroidBackground> m_background;
    AlertSources m_sources;
    AlertReads m_reads;
    Subscription m_incoming;
    Subscription m_events;
    Subscription m_roomsRead;
    std::optional<BadgeTriple> m_lastBadge;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One build per (engine, signed-out); the app root keeps it alive.
extern const Provider<std::shared_ptr<AlertController>> alertControllerProvider;

} // namespace velmora
