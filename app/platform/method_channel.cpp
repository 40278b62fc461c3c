/*
 * Carries method calls between the application and runner sides of a messenger by looking up
 * handlers in memory. invokeMethod turns the arguments into channel values, waits for the event
 * loop, finds the opposite side's handler for the channel name and converts its reply the same
 * way. Channels on one messenger share its handler tables, so a handler has to be installed before
 * a call is delivered. Failures reach the awaiting caller as exceptions, while send logs or drops
 * them.
 */
#include "platform/method_channel.h"

#include <QLoggingCategory>
#include <QStringList>
#include <chrono>
#include <limits>
#include <qcoro/qcorotimer.h>

Q_LOGGING_CATEGORY(lcPlatform, "velmora.platform")

namespace velmora {

namespace {

// A QPointer turns null when the messenger is destroyed with its engine, so main() then returns
// null instead of a dangling pointer.
QPointer<ChannelMessenger> g_mainMessenger;

ChannelSide otherSide(ChannelSide side)
{
    return side == ChannelSide::Application ? ChannelSide::Runner : ChannelSide::Application;
}

int sideIndex(ChannelSide side)
{
    return side == ChannelSide::Application ? 0 : 1;
}

// Picks the type by size: 5 becomes an int, 3000000000 a qlonglong. A qlonglong handed to
// toChannelValue doesn't come through here and keeps its type, so a small number may arrive as
// either.
QVariant integerValue(qlonglong v)
{
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return QVariant(int(v));
    return QVariant(v);
}

[[noreturn]] void unsupported(const QVariant &value)
{
    throw PlatformException(QStringLiteral("channel-value"),
                            QStringLiteral("A channel cannot carry a value of type %1")
                                .arg(QString::fromLatin1(value.typeName())));
}

// The parameters are taken by value because the coroutine outlives the call to send and keeps them
// in its frame. Failures end here, since nobody awaits this task to receive them.
QCoro::Task<> dropReply(QCoro::Task<QVariant> call, QString channel, QString method)
{
    try {
        co_await std::move(call);
    } catch (const MissingPluginException &) {
        // Nobody listens yet: a notice without a listener is simply lost.
    } catch (const std::exception &error) {
        qCDebug(lcPlatform).noquote() << channel << method << channelErrorText(error);
    }
}

} // namespace

// m_what is declared last and so built last, once toString can read the code and message; what()
// hands out a pointer into it.
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details)),
      m_what(toString().toStdString())
{
}

QString PlatformException::toString() const
{
    return QStringLiteral("PlatformException(%1, %2)").arg(m_code, m_message);
}

MissingPluginException::MissingPluginException(QString channel, QString method)
    : m_channel(std::move(channel)), m_method(std::move(method)), m_what(toString().toStdString())
{
}

QString MissingPluginException::toString() const
{
    return QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
        .arg(m_method, m_channel);
}

bool isExactlyTrue(const QVariant &value)
{
    // QVariant converts freely, so toBool alone would also accept the int 1 or the string "true".
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QCoro::Task<bool> trueReply(QCoro::Task<QVariant> call)
{
    const QVariant reply = co_await std::move(call);
    co_return isExactlyTrue(reply);
}

QString channelErrorText(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformException *>(&error))
        return platform->toString();
    if (const auto *missing = dynamic_cast<const MissingPluginException *>(&error))
        return missing->toString();
    return QString::fromUtf8(error.what());
}

// Lists and maps are rebuilt item by item through recursion, so an unsupported value at any depth
// throws and rejects the whole value.
QVariant toChannelValue(const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::Long:
        return integerValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Checked before the cast: 9223372036854775808 would otherwise turn into a negative
        // qlonglong.
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qlonglong>::max()))
            unsupported(value);
        return integerValue(qlonglong(v));
    }
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(s);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(toChannelValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toChannelValue(it.value()));
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash source = value.toHash();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toChannelValue(it.value()));
        return map;
    }
    default:
        unsupported(value);
    }
}

ChannelMessenger::ChannelMessenger(QObject *parent) : QObject(parent) {}

ChannelMessenger::~ChannelMessenger() = default;

ChannelMessenger *ChannelMessenger::forEngine(QObject *engine)
{
    if (!engine)
        return nullptr;
    // Direct children only, so a messenger under some nested object is not mistaken for this
    // engine's own. A new one is the engine's child and is deleted with it.
    if (auto *existing = engine->findChild<ChannelMessenger *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ChannelMessenger(engine);
}

ChannelMessenger *ChannelMessenger::main()
{
    return g_mainMessenger;
}

void ChannelMessenger::setMain(ChannelMessenger *messenger)
{
    g_mainMessenger = messenger;
}

void ChannelMessenger::setHandler(ChannelSide side, const QString &channel, MethodHandler handler,
                                  const void *owner)
{
    auto &handlers = m_handlers[sideIndex(side)];
    // Installing replaces whatever is there, whoever owns it; removal checks the owner. If A
    // installs, B replaces it and A is then destroyed, A's removal finds B as owner and leaves the
    // handler in place.
    if (handler) {
        handlers.insert(channel, Entry{std::move(handler), owner});
        return;
    }
    const auto it = handlers.constFind(channel);
    if (it != handlers.cend() && it->owner == owner)
        handlers.erase(it);
}

MethodHandler ChannelMessenger::handler(ChannelSide side, const QString &channel) const
{
    return m_handlers[sideIndex(side)].value(channel).handler;
}

MethodChannel::MethodChannel(QString name, ChannelMessenger *messenger, ChannelSide side)
    : m_name(std::move(name)), m_messenger(messenger), m_side(side)
{
}

MethodChannel::~MethodChannel()
{
    if (m_handlerSet && m_messenger)
        m_messenger->setHandler(m_side, m_name, {}, this);
}

void MethodChannel::setMethodCallHandler(MethodHandler handler)
{
    if (!m_messenger)
        return;
    m_handlerSet = bool(handler);
    m_messenger->setHandler(m_side, m_name, std::move(handler), this);
}

// Everything the call needs is copied before the first suspension: the channel object
// may be gone by the time the call is delivered.
QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    const QVariant args = toChannelValue(arguments);
    const QPointer<ChannelMessenger> messenger = m_messenger;
    const QString channel = m_name;
    const ChannelSide target = otherSide(m_side);

    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Checked after the wait, because the engine may have gone meanwhile. The lookup is just as
    // late, so a handler installed after invokeMethod was called but before delivery still gets
    // the call.
    if (!messenger)
        throw MissingPluginException(channel, method);
    // This copy has to live until the reply: a lambda coroutine reads its captures from the
    // function object, which replacing or removing the handler could otherwise destroy mid-call.
    const MethodHandler handler = messenger->handler(target, channel);
    if (!handler)
        throw MissingPluginException(channel, method);

    // The call's task is a named local: g++ 12 mishandles temporaries inside co_await.
    QCoro::Task<QVariant> answer = handler(MethodCall{method, args});
    QVariant reply;
    try {
        reply = co_await std::move(answer);
    } catch (const PlatformException &) {
        // Passed on unchanged to keep the code and details; the last catch would flatten both
        // channel exceptions into the code "error".
        throw;
    } catch (const MissingPluginException &) {
        throw;
    } catch (const std::exception &error) {
        // A handler's own failure reaches the caller as an error reply, as from a native side.
        throw PlatformException(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
    co_return toChannelValue(reply);
}

void MethodChannel::send(QString method, QVariant arguments) const
{
    // method is copied into both calls, not moved, because the order in which arguments are
    // evaluated is unspecified.
    dropReply(invokeMethod(method, std::move(arguments)), m_name, method);
}

} // namespace velmora
