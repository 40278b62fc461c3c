/*
 * Shows desktop notifications for rooms and service notices, and turns clicks back into targets. A
 * payload string links the two directions: showing writes it, and a click or the launch of the
 * process hands it back for parsing. Until init has succeeded, the calls that show or cancel
 * return without doing anything. A click goes to the taps stream if someone listens there, and
 * otherwise waits as the launch target until it is taken.
 */
#include "platform/alerts.h"

#include "platform/app_assets.h"
#include "platform/method_channel.h"

#include <QLoggingCategory>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcAlerts, "velmora.platform.alerts")

bool isTarget(std::int64_t target)
{
    return target > 0 || target == -1;
}

// The notification id of a value folded into [offset, offset + modulus).
int foldedId(std::int64_t value, std::int64_t modulus, std::int64_t offset)
{
    // The remainder keeps the sign of the value, so one modulus is added before the second
    // remainder: -1 with modulus 900,000,000 gives 899,999,999. Values a whole modulus apart share
    // an id.
    const std::int64_t rest = ((value % modulus) + modulus) % modulus;
    return int(rest + offset);
}

void printFailure(const QString &prefix, const std::exception &error)
{
    qCWarning(lcAlerts).noquote() << prefix + channelErrorText(error);
}

} // namespace

Alerts::Alerts(std::unique_ptr<NotificationClient> client)
    : m_client(client ? std::move(client) : makeDesktopNotifications())
{
    std::weak_ptr<bool> alive = m_alive;
    m_client->setClickHandler([this, alive](const QString &payload) {
        if (alive.lock())
            handleClick(payload);
    });
}

Alerts::~Alerts()
{
    *m_alive = false;
}

// A failed attempt leaves m_ready false, so a later call tries again.
QCoro::Task<> Alerts::init(QString productName)
{
    if (m_ready)
        co_return;
    // This copy keeps the flag readable if the object is destroyed while initialize is suspended;
    // members may be touched only after the flag is checked.
    const std::shared_ptr<bool> alive = m_alive;
    const QString icon = assetPath(QStringLiteral("assets\\icon_1024.png"));
    try {
        const bool ready = co_await m_client->initialize(productName, icon);
        if (!*alive)
            co_return;
        m_ready = ready;
        if (const std::optional<QString> payload = m_client->launchPayload()) {
            if (const auto target = parseTarget(payload); target && isTarget(*target))
                m_launchTarget = target;
        }
    } catch (const PlatformException &error) {
        printFailure(QStringLiteral("Notifications unavailable: "), error);
    } catch (const std::invalid_argument &error) {
        qCWarning(lcAlerts).noquote() << QStringLiteral("Notifications unavailable: ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<bool> Alerts::isReady() const
{
    co_return m_ready;
}

QCoro::Task<bool> Alerts::requestPermission()
{
    co_return ready();
}

// The payload is the room in decimal digits, which parseTarget reads back on a click.
QCoro::Task<> Alerts::message(std::int64_t room, QString title, QString body, bool sound)
{
    if (!m_ready)
        co_return;
    try {
        // Named, not a braced temporary inside co_await: GCC 12 destroys such a temporary twice.
        NotificationClient::Shown shown{messageId(room), title, body, QString::number(room), sound};
        co_await m_client->show(std::move(shown));
    } catch (const PlatformException &error) {
        printFailure(QStringLiteral("Notification failed: "), error);
    }
}

QCoro::Task<> Alerts::notice(std::int64_t id, QString title, QString body, bool sound)
{
    if (!m_ready)
        co_return;
    try {
        // The prefix makes parseTarget answer -1 for every notice; the id after the colon is not
        // read back.
        NotificationClient::Shown shown{noticeId(id), title, body, QStringLiteral("notice:") + QString::number(id),
                                        sound};
        co_await m_client->show(std::move(shown));
    } catch (const PlatformException &error) {
        printFailure(QStringLiteral("Notification failed: "), error);
    }
}

QCoro::Task<> Alerts::cancelRoom(std::int64_t room)
{
    if (!m_ready)
        co_return;
    try {
        // The id is recomputed from the room, so nothing has to remember what was shown.
        co_await m_client->cancel(messageId(room));
    } catch (const PlatformException &) {
    }
}

QCoro::Task<> Alerts::cancelNotice(std::int64_t id)
{
    if (!m_ready)
        co_return;
    try {
        co_await m_client->cancel(noticeId(id));
    } catch (const PlatformException &) {
    }
}

QCoro::Task<> Alerts::cancelAll()
{
    if (!m_ready)
        co_return;
    try {
        co_await m_client->cancelAll();
    } catch (const PlatformException &) {
    }
}

std::optional<std::int64_t> Alerts::takeLaunchTarget()
{
    const std::optional<std::int64_t> target = std::exchange(m_launchTarget, std::nullopt);
    return target && isTarget(*target) ? target : std::nullopt;
}

std::optional<std::int64_t> Alerts::parseTarget(const std::optional<QString> &payload)
{
    const QString text = payload.value_or(QString());
    if (text.startsWith(QLatin1StringView("notice:")))
        return -1;
    // Decimal digits with an optional sign, nothing else.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong tolerates surrounding blanks and a plus sign, so " 12" and "+5" are refused here,
    // while "-7" passes and is left to isTarget. A missing payload has become an empty string, for
    // which ok is false.
    if (!ok || text.trimmed() != text || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return std::int64_t(value);
}

int Alerts::messageId(std::int64_t room)
{
    // Rooms occupy 10,000 to 900,009,999 and so never meet the notices, which start at
    // 1,900,000,000.
    return foldedId(room, 900'000'000, 10'000);
}

int Alerts::noticeId(std::int64_t id)
{
    // The highest result is 2,099,999,999, which still fits a 32-bit int.
    return foldedId(id, 200'000'000, 1'900'000'000);
}

void Alerts::handleClick(const QString &payload)
{
    const std::optional<std::int64_t> target = parseTarget(payload);
    if (!target || !isTarget(*target))
        return;
    if (!m_taps.hasListener()) {
        m_launchTarget = target;
        return;
    }
    m_taps.add(*target);
}

const Provider<std::shared_ptr<Alerts>> alertsProvider{
    "alertsProvider", [](Ref &) { return std::make_shared<Alerts>(); }};

} // namespace velmora
