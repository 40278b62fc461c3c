// Notifications through the freedesktop notification server on the session bus.
#include "platform/alerts.h"
#include "platform/method_channel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorosignal.h>

namespace velmora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Bus and message are taken by value because a coroutine keeps its parameters in its own frame, so
// both outlive the caller's temporaries while the call is pending.
QCoro::Task<QDBusMessage> callBus(QDBusConnection bus, QDBusMessage call, int timeoutMs = 10'000)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    // Qt hands a refused call and one that ran out of time back alike, as an error message, so
    // both reach the caller as a PlatformException.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformException(reply.errorName(), reply.errorMessage());
    co_return reply;
}

// Two tables tie the app's stable ids to the server's ids and are kept in step: show() fills both
// once the server has answered, and onClosed() empties both when the server reports the end. A
// click arrives with the server's id and finds its payload through m_shown, while replacing and
// cancelling start from the app's id through m_serverIds.
class DesktopNotifications final : public QObject, public NotificationClient {
    Q_OBJECT
public:
    DesktopNotifications() = default;

    QCoro::Task<bool> initialize(QString applicationName, QString iconPath) override
    {
        // Connected only here: an Alerts that is never set up never touches the bus.
        m_bus = QDBusConnection::sessionBus();
        if (!m_bus.isConnected())
            throw PlatformException(QStringLiteral("NO_SESSION_BUS"), QStringLiteral("no session bus"));
        m_application = applicationName;
        m_icon = iconPath;
        // Qt matches these slots by their text signature, so the parameter types must stay those
        // of the D-Bus signals: uint and string here, two uints below.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onClosed(uint, uint)));
        // The object may be destroyed while the reply is awaited. The guard is tested before a
        // member is touched again.
        const QPointer<DesktopNotifications> self(this);
        const QDBusMessage reply = co_await callBus(
            m_bus, QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
            // The app waits for this before its first screen: a bus without a server must not hold it.
            3'000);
        if (!self)
            co_return false;
        // A reply without arguments gives an empty list, which turns both markup and actions off.
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        m_markup = capabilities.contains(QStringLiteral("body-markup"));
        m_actions = capabilities.contains(QStringLiteral("actions"));
        co_return true;
    }

    QCoro::Task<> show(Shown notification) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // A server that reads markup would otherwise take a message's "<b>" or "&" as its own.
        const QString body = m_markup ? notification.body.toHtmlEscaped() : notification.body;
        QVariantMap hints;
        if (!notification.sound)
            hints.insert(QStringLiteral("suppress-sound"), true);
        // The list holds pairs of key and label. "default" is the key servers report for a click
        // on the notification itself, and onActionInvoked() waits for that same key.
        const QStringList actions = m_actions ? QStringList{QStringLiteral("default"), m_application} : QStringList{};
        // The order and exact integer types form the signature of Notify, hence the casts. The
        // second argument is the notification to replace, 0 for a new one; the final -1 leaves the
        // display time to the server.
        call << m_application << uint(m_serverIds.value(notification.id, 0)) << m_icon << notification.title
             << body << actions << hints << int(-1);
        const QPointer<DesktopNotifications> self(this);
        const QDBusMessage reply = co_await callBus(m_bus, call);
        if (!self)
            co_return;
        const uint serverId = reply.arguments().value(0).toUInt();
        if (serverId == 0)
            co_return;
        // The table is read again after the wait, since a close or another show() may have changed
        // it. If id 7 was shown as 41 and the server now answers 42, the entry for 41 goes and 7
        // points to 42; if it answers 41 again, the inserts below just refresh the payload.
        if (const uint previous = m_serverIds.value(notification.id, 0); previous && previous != serverId)
            m_shown.remove(previous);
        m_serverIds.insert(notification.id, serverId);
        m_shown.insert(serverId, {notification.id, notification.payload});
    }

    QCoro::Task<> cancel(int id) override
    {
        // The tables are left alone here: the server's NotificationClosed signal makes onClosed()
        // clear them.
        const uint serverId = m_serverIds.value(id, 0);
        if (!serverId)
            co_return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
        call << serverId;
        co_await callBus(m_bus, call);
    }

    QCoro::Task<> cancelAll() override
    {
        // The keys are copied first because onClosed() can shrink the table during the waits. An
        // id that has gone by its turn is looked up as 0 and skipped by cancel().
        const QList<int> ids = m_serverIds.keys();
        for (const int id : ids)
            co_await cancel(id);
    }

    std::optional<QString> launchPayload() override { return std::nullopt; }
    void setClickHandler(std::function<void(const QString &)> handler) override { m_onClick = std::move(handler); }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &action)
    {
        if (action != QLatin1StringView("default"))
            return;
        const auto found = m_shown.constFind(serverId);
        if (found == m_shown.constEnd() || !m_onClick)
            return;
        m_onClick(found->payload);
    }

    void onClosed(uint serverId, uint reason)
    {
        Q_UNUSED(reason);
        const auto found = m_shown.constFind(serverId);
        if (found == m_shown.constEnd())
            return;
        // The stable id may already belong to a newer notification, whose mapping must survive the
        // close of an older one.
        if (m_serverIds.value(found->id) == serverId)
            m_serverIds.remove(found->id);
        m_shown.erase(found);
    }

private:
    struct Entry {
        int id = 0;
        QString payload;
    };

    QDBusConnection m_bus{QString()};
    QString m_application;
    QString m_icon;
    bool m_markup = false;
    // Stays true when the capability query fails, so show() then still offers the click action.
    bool m_actions = true;
    QHash<int, uint> m_serverIds; // stable id -> the server's id of what it shows
    QHash<uint, Entry> m_shown;   // the server's id -> what was shown
    std::function<void(const QString &)> m_onClick;
};

} // namespace

std::unique_ptr<NotificationClient> makeDesktopNotifications()
{
    return std::make_unique<DesktopNotifications>();
}

} // namespace velmora

#include "desktop_notifications.moc"
