/*
 * Asks the runner over a method channel for the pending sign-in link and for a check of a
 * connection's peer. Nothing is caught here, so a failed call reaches whoever awaits the task.
 */
#include "platform/browser_login_channel.h"

namespace velmora {

namespace {

QCoro::Task<QString> textOf(QCoro::Task<QVariant> call)
{
    const QVariant reply = co_await std::move(call);
    // A reply of another type reads as an empty link.
    co_return reply.typeId() == QMetaType::QString ? reply.toString() : QString();
}

} // namespace

QString BrowserLoginChannel::channelName()
{
    return QStringLiteral("velmora/browser_login");
}

BrowserLoginChannel::BrowserLoginChannel(ChannelMessenger *messenger) : m_channel(channelName(), messenger) {}

QCoro::Task<QString> BrowserLoginChannel::take() const
{
    return textOf(m_channel.invokeMethod(QStringLiteral("take")));
}

QCoro::Task<bool> BrowserLoginChannel::verifyPeer(int localPort, int peerPort) const
{
    QVariantMap args{{QStringLiteral("local_port"), localPort}, {QStringLiteral("peer_port"), peerPort}};
    return trueReply(m_channel.invokeMethod(QStringLiteral("verifyPeer"), args));
}

} // namespace velmora
