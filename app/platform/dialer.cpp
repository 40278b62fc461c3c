#include "platform/dialer.h"

#include "platform/platform_logging.h"
#include "platform/window_channel.h"

#include <QRegularExpression>

namespace velmora {

namespace {

ChannelMessenger *messengerOr(ChannelMessenger *messenger)
{
    return messenger ? messenger : ChannelMessenger::main();
}

} // namespace

bool Dialer::isNumber(const QString &number)
{
    // ASCII digits only: \d would also take full-width and other scripts' digits, which the
    // desktop's handler cannot dial. Anchored at both ends: "$" alone lets a final line
    // break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{3,20}")));
    return pattern.match(number).hasMatch();
}

QCoro::Task<bool> Dialer::canDial(ChannelMessenger *messenger)
{
    const WindowChannel channel(messengerOr(messenger));
    try {
        co_return co_await channel.canDial();
    } catch (const MissingPluginException &) {
        co_return false;
    } catch (const PlatformException &) {
        co_return false;
    }
}

QCoro::Task<bool> Dialer::dial(QString number, ChannelMessenger *messenger)
{
    if (!isNumber(number))
        co_return false;
    const WindowChannel channel(messengerOr(messenger));
    try {
        co_return co_await channel.dial(number);
    } catch (const MissingPluginException &) {
        co_return false;
    } catch (const PlatformException &error) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Dial: ") + error.toString();
        co_return false;
    }
}

} // namespace velmora
