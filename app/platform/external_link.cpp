/*
 * Filters a URL by form and scheme, then passes an accepted one to the window channel and turns
 * the two runner failures caught here into false. The overload without a messenger supplies the
 * main one and defers to the other.
 */
#include "platform/external_link.h"

#include "platform/method_channel.h"
#include "platform/platform_logging.h"
#include "platform/window_channel.h"

namespace velmora {

bool isExternalLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // Checked before anything else: these never reach the runner, whatever follows.
    const QString scheme = url.scheme().toLower();
    static const QStringList refused{QStringLiteral("file"),  QStringLiteral("content"), QStringLiteral("javascript"),
                                     QStringLiteral("data"),  QStringLiteral("about"),   QStringLiteral("blob")};
    if (refused.contains(scheme))
        return false;
    if (scheme != QLatin1StringView("https") && scheme != QLatin1StringView("http"))
        return false;
    // The host check drops links that have only a path. User info is refused because in
    // "name@host" the text before the @ can pass for the real destination.
    return !url.host().isEmpty() && url.userInfo().isEmpty();
}

QCoro::Task<bool> openExternalLink(QUrl url)
{
    co_return co_await openExternalLink(std::move(url), ChannelMessenger::main());
}

QCoro::Task<bool> openExternalLink(QUrl url, ChannelMessenger *messenger)
{
    if (!isExternalLink(url))
        co_return false;
    const WindowChannel channel(messenger);
    try {
        // FullyEncoded percent-encodes spaces and non-ASCII characters, so the runner receives a
        // plain ASCII string.
        co_return co_await channel.openUrl(url.toString(QUrl::FullyEncoded));
    } catch (const MissingPluginException &) {
        co_return false;
    } catch (const PlatformException &error) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Open link: ") + error.toString();
        co_return false;
    }
}

} // namespace velmora
