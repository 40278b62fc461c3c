/*
 * Translates typed calls into named requests on the runner's window channel. Operations hand their
 * name and arguments to invokeMethod and then treat the reply in one of three ways: noValue drops
 * it, trueReply reduces it to a bool, or it is returned untouched for the caller to read. Nothing
 * is caught here, so errors reach the caller through the awaited task. The method names and
 * argument keys are the contract with the runner and must change on both sides together.
 */
#include "platform/window_channel.h"

namespace velmora {

namespace {

// Waits for the call and drops its value, but lets its exception through, so a caller still learns
// that the request failed. The task is taken by value and so lives in this coroutine while it
// waits.
QCoro::Task<> noValue(QCoro::Task<QVariant> call)
{
    co_await std::move(call);
}

} // namespace

QString WindowChannel::channelName()
{
    return QStringLiteral("velmora/window");
}

// The messenger decides which engine's channel is used; the channel name is the same for them all.
WindowChannel::WindowChannel(ChannelMessenger *messenger) : m_channel(channelName(), messenger) {}

QCoro::Task<> WindowChannel::openMediaPreview(QVariantMap selection) const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("openMediaPreview"), selection));
}

QCoro::Task<> WindowChannel::closeMediaPreview() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("closeMediaPreview")));
}

QCoro::Task<> WindowChannel::flash() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("flash")));
}

QCoro::Task<bool> WindowChannel::isForeground() const
{
    return trueReply(m_channel.invokeMethod(QStringLiteral("isForeground")));
}

QCoro::Task<QVariant> WindowChannel::workArea() const
{
    return m_channel.invokeMethod(QStringLiteral("workArea"));
}

// Sends the bare bool as the argument, not a map.
QCoro::Task<bool> WindowChannel::excludeFromCapture(bool exclude) const
{
    return trueReply(m_channel.invokeMethod(QStringLiteral("excludeFromCapture"), exclude));
}

// The key is "pixels" here but "rgba" in setClipboardImage, though both carry RGBA bytes. The size
// is one side of the square: 32 means 32 * 32 * 4 = 4096 bytes. Neither is checked here.
QCoro::Task<> WindowChannel::setBadge(QByteArray rgba, int size, QString text) const
{
    QVariantMap args{
        {QStringLiteral("pixels"), rgba}, {QStringLiteral("size"), size}, {QStringLiteral("text"), text}};
    return noValue(m_channel.invokeMethod(QStringLiteral("badge"), args));
}

// Uses the same "badge" request as setBadge; the absent arguments are what tells clearing from
// setting.
QCoro::Task<> WindowChannel::clearBadge() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("badge")));
}

// The reply is not checked here; VideoFrames::encodeThumbnail does that for posters.
QCoro::Task<QVariant> WindowChannel::thumbnail(QString path, int size) const
{
    QVariantMap args{{QStringLiteral("path"), path}, {QStringLiteral("size"), size}};
    return m_channel.invokeMethod(QStringLiteral("thumbnail"), args);
}

QCoro::Task<QVariant> WindowChannel::clipboard() const
{
    return m_channel.invokeMethod(QStringLiteral("clipboard"));
}

QCoro::Task<bool> WindowChannel::setClipboardImage(QByteArray png, QByteArray rgba, int width,
                                                   int height) const
{
    QVariantMap args{
        {QStringLiteral("rgba"), rgba}, {QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
    // The key is left out when there is no PNG, so the runner gets no empty picture under it.
    if (!png.isEmpty())
        args.insert(QStringLiteral("png"), png);
    return trueReply(m_channel.invokeMethod(QStringLiteral("setClipboardImage"), args));
}

QCoro::Task<bool> WindowChannel::canDial() const
{
    return trueReply(m_channel.invokeMethod(QStringLiteral("canDial")));
}

// Sends the number as a bare text argument, as openUrl does with its address.
QCoro::Task<bool> WindowChannel::dial(QString number) const
{
    return trueReply(m_channel.invokeMethod(QStringLiteral("dial"), number));
}

QCoro::Task<bool> WindowChannel::openUrl(QString url) const
{
    return trueReply(m_channel.invokeMethod(QStringLiteral("openUrl"), url));
}

QCoro::Task<bool> WindowChannel::screenshotHotkey() const
{
    return trueReply(m_channel.invokeMethod(QStringLiteral("screenshotHotkey")));
}

QCoro::Task<QVariant> WindowChannel::captureScreen() const
{
    return m_channel.invokeMethod(QStringLiteral("captureScreen"));
}

// Position and size travel as four separate integers, unchecked; left and top can be negative, as
// the type is signed.
QCoro::Task<> WindowChannel::enterCapture(int left, int top, int width, int height) const
{
    QVariantMap args{{QStringLiteral("left"), left},
                     {QStringLiteral("top"), top},
                     {QStringLiteral("width"), width},
                     {QStringLiteral("height"), height}};
    return noValue(m_channel.invokeMethod(QStringLiteral("enterCapture"), args));
}

QCoro::Task<> WindowChannel::presentCapture() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("presentCapture")));
}

QCoro::Task<> WindowChannel::exitCapture() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("exitCapture")));
}

// Has its meaning only on a channel made with the preview engine's messenger; the default
// constructor argument picks the main one.
QCoro::Task<> WindowChannel::ready() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("ready")));
}

QCoro::Task<> WindowChannel::close() const
{
    return noValue(m_channel.invokeMethod(QStringLiteral("close")));
}

} // namespace velmora
