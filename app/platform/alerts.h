#pragma once

// The program's desktop notifications: one per room and one per service notice, replaced by
// their stable ids, and clicks turned into notification targets (a room id above 0, or -1 for
// the notices page).

#include "core/state/providers.h"
#include "core/state/stream.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// The platform's local-notification client. Failures of the platform are PlatformException.
class NotificationClient {
public:
    struct Shown {
        int id = 0; // stable: a newer notification with the same id replaces the older one
        QString title;
        QString body;
        QString payload; // handed back when the notification is clicked
        bool sound = true;
    };
    virtual ~NotificationClient() = default;

    // Whether the platform took the application's name and icon.
    virtual QCoro::Task<bool> initialize(QString applicationName, QString iconPath) = 0;
    virtual QCoro::Task<> show(Shown notification) = 0;
    virtual QCoro::Task<> cancel(int id) = 0;
    virtual QCoro::Task<> cancelAll() = 0;
    // The payload of the notification whose click started this process, if any.
    virtual std::optional<QString> launchPayload() = 0;
    virtual void setClickHandler(std::function<void(const QString &payload)> handler) = 0;
};

// The desktop's notification server (freedesktop notifications on the session bus).
std::unique_ptr<NotificationClient> makeDesktopNotifications();

class Alerts {
public:
    // Without a client the desktop's notification server is used.
    explicit Alerts(std::unique_ptr<NotificationClient> client = {});
    virtual ~Alerts();
    Alerts(const Alerts &) = delete;
    Alerts &operator=(const Alerts &) = delete;

    // Sets the notifications up once under the product's name; a platform that refuses
    // leaves every later operation inert.
    QCoro::Task<> init(QString productName);
    virtual bool ready() const { return m_ready; }
    QCoro::Task<bool> isReady() const;
    // On the desktop the user is asked nothing: answers whether the component is ready.
    virtual QCoro::Task<bool> requestPermission();

    QCoro::Task<> message(std::int64_t room, QString title, QString body, bool sound);
    QCoro::Task<> notice(std::int64_t noticeId, QString title, QString body, bool sound);
    QCoro::Task<> cancelRoom(std::int64_t room);
    QCoro::Task<> cancelNotice(std::int64_t noticeId);
    QCoro::Task<> cancelAll();

    Stream<std::int64_t> taps() const { return m_taps.stream(); }
    // The target of a click that nobody could take yet, once.
    std::optional<std::int64_t> takeLaunchTarget();

    // "notice:…" gives -1; otherwise the payload as a decimal integer, or none.
    static std::optional<std::int64_t> parseTarget(const std::optional<QString> &payload);
    static int messageId(std::int64_t room);
    static int noticeId(std::int64_t noticeId);
    // A click on a notification with this payload.
    void handleClick(const QString &payload);

private:
    std::unique_ptr<NotificationClient> m_client;
    StreamController<std::int64_t> m_taps;
    bool m_ready = false;
    std::optional<std::int64_t> m_launchTarget;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<std::shared_ptr<Alerts>> alertsProvider;

} // namespace velmora
