/*
 * Fetches sign-in links from the runner over a method channel, at once and again whenever the
 * runner announces one, and asks it about the peer of a local connection. An announcement's
 * arguments are not read; it only triggers another take.
 */
#include "platform/browser_login.h"

namespace velmora {

namespace {

QCoro::Task<QString> textOf(QCoro::Task<QVariant> call)
{
    const QVariant reply = co_await std::move(call);
    co_return reply.typeId() == QMetaType::QString ? reply.toString() : QString();
}

} // namespace

QString BrowserLogin::channelName()
{
    return QStringLiteral("velmora/browser_login");
}

BrowserLogin::BrowserLogin(ChannelMessenger *messenger) : m_channel(channelName(), messenger) {}

QCoro::Task<QString> BrowserLogin::take() const
{
    return textOf(m_channel.invokeMethod(QStringLiteral("take")));
}

namespace {

QCoro::Task<> deliverPending(const BrowserLogin *channel, std::function<void(const QString &)> onLink)
{
    try {
        const QString link = co_await channel->take();
        if (!link.isEmpty())
            onLink(link);
    } catch (...) {
        // No runner behind the channel, or it failed: there is no link to hand over.
    }
}

} // namespace

void BrowserLogin::listen(std::function<void(const QString &)> onLink)
{
    // Installed before the first take, so a link announced while that take is running gets a
    // delivery of its own. The discarded tasks run on by themselves, and nobody would receive an
    // exception from them.
    m_channel.setMethodCallHandler([this, onLink](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("available"))
            (void)deliverPending(this, onLink);
        co_return QVariant();
    });
    (void)deliverPending(this, std::move(onLink));
}

void BrowserLogin::dispose()
{
    m_channel.setMethodCallHandler({});
}

QCoro::Task<bool> BrowserLogin::verifyPeer(int localPort, int peerPort) const
{
    QVariantMap args{{QStringLiteral("local_port"), localPort}, {QStringLiteral("peer_port"), peerPort}};
    try {
        // Awaiting inside the try lets the catch see a failure; returning the task itself would
        // pass the failure to the caller.
        co_return co_await trueReply(m_channel.invokeMethod(QStringLiteral("verifyPeer"), std::move(args)));
    } catch (...) {
        // No runner, or it failed: the peer is not known to be ours.
        co_return false;
    }
}

} // namespace velmora
