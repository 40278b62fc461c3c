/*
 * Answers two method calls with a coroutine. For a peer check, the argument map is first narrowed
 * to two valid ports, and the check then runs on a pool thread while the coroutine waits without
 * blocking its caller.
 */
#include "browser_login_handler.h"

#include "linux/loopback_peer.h"
#include "sign_in_link.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace velmora::runner {

namespace {

std::optional<quint16> portOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // The type is tested first because toInt() also converts strings and doubles: the text "8080"
    // is refused. The range test keeps the cast below exact, as 65536 would wrap to 0.
    if (value.typeId() != QMetaType::Int || value.toInt() < 1 || value.toInt() > 65535)
        return std::nullopt;
    return quint16(value.toInt());
}

} // namespace

std::optional<std::pair<quint16, quint16>> peerPortsOf(const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = argument.toMap();
    const auto local = portOf(map, QStringLiteral("local_port"));
    const auto peer = portOf(map, QStringLiteral("peer_port"));
    if (!local || !peer)
        return std::nullopt;
    return std::pair(*local, *peer);
}

BrowserLoginHandler::BrowserLoginHandler(PeerCheck check)
    : m_check(check ? std::move(check) : PeerCheck(&isLoopbackPeerOfCurrentUser))
{
}

QCoro::Task<QVariant> BrowserLoginHandler::handle(MethodCall call)
{
    if (call.method == QLatin1StringView("take"))
        co_return QString::fromUtf8(PendingLoginLink::take());
    if (call.method == QLatin1StringView("verifyPeer")) {
        const auto ports = peerPortsOf(call.arguments);
        if (!ports)
            co_return false;
        // Check and ports are copied in, so the worker never reads this handler's members.
        auto work = [check = m_check, ports = *ports] { return check(ports.first, ports.second); };
        QFuture<bool> checking = QtConcurrent::run(std::move(work));
        co_return co_await checking;
    }
    // Thrown inside the coroutine, so it surfaces where the task is awaited.
    throw MissingPluginException(QStringLiteral("velmora/browser_login"), call.method);
}

} // namespace velmora::runner
