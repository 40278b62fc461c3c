#include "platform/clipboard_image.h"

#include "core/api/format_exception.h"
#include "core/async/thread_pool.h"
#include "platform/platform_logging.h"
#include "platform/window_channel.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <optional>

namespace velmora {

namespace {

// Above 8192 x 8192 x 4 bytes (256 MiB) with room for the reader's own buffers.
constexpr int kReaderAllocationLimitMb = 400;
// zlib level 1 or 2: a quick encode of a large picture, the clipboard keeps it briefly.
constexpr int kClipboardPngQuality = 80;

struct ClipboardPixels {
    QByteArray png;
    QByteArray rgba;
    int width = 0;
    int height = 0;
};

bool exceedsClipboardLimit(const QSize &size)
{
    return qint64(size.width()) * qint64(size.height()) > kClipboardPixelLimit;
}

// Runs on a worker: every buffer, the reader and the frames are locals, released on every
// return and throw.
std::optional<ClipboardPixels> decodeForClipboard(const QByteArray &bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        throw FormatException(QStringLiteral("Image could not be decoded"));
    const QSize declared = reader.size();
    if (declared.isValid() && exceedsClipboardLimit(declared))
        return std::nullopt;
    // read() decodes the first frame only.
    QImage frame = reader.read();
    if (frame.isNull()) {
        qCDebug(lcPlatform).noquote() << QStringLiteral("Clipboard image: ") + reader.errorString();
        throw FormatException(QStringLiteral("Image could not be decoded"));
    }
    if (exceedsClipboardLimit(frame.size()))
        return std::nullopt;

    ClipboardPixels out;
    out.width = frame.width();
    out.height = frame.height();
    // Straight alpha: RGBA8888 is not premultiplied, and its rows of width x 4 bytes need no
    // padding. Converted in place where the depth allows, so a large picture is held twice at most.
    frame.convertTo(QImage::Format_RGBA8888);
    if (frame.isNull() || frame.format() != QImage::Format_RGBA8888)
        return std::nullopt;

    QBuffer encoded(&out.png);
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "png");
    writer.setQuality(kClipboardPngQuality);
    if (!writer.write(frame))
        out.png.clear();
    encoded.close();
    if (out.png.isEmpty())
        return std::nullopt;
    out.rgba = QByteArray(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes());
    if (out.rgba.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

void raiseImageAllocationLimit()
{
    if (QImageReader::allocationLimit() < kReaderAllocationLimitMb)
        QImageReader::setAllocationLimit(kReaderAllocationLimitMb);
}

QCoro::Task<bool> copyImageBytes(QByteArray bytes, ChannelMessenger *messenger)
{
    // A guarded pointer: the engine (and its messenger) may go while the worker decodes.
    QPointer<ChannelMessenger> target(messenger);
    auto decode = [bytes = std::move(bytes)] { return decodeForClipboard(bytes); };
    QCoro::Task<std::optional<ClipboardPixels>> decoding = runOnThreadPool(std::move(decode));
    std::optional<ClipboardPixels> pixels = co_await std::move(decoding);
    if (!pixels)
        co_return false;
    QCoro::Task<bool> copying = copyImageToClipboard(std::move(pixels->png), std::move(pixels->rgba),
                                                     pixels->width, pixels->height, target.data());
    co_return co_await std::move(copying);
}

QCoro::Task<bool> copyImageToClipboard(QByteArray png, QByteArray rgba, int width, int height,
                                       ChannelMessenger *messenger)
{
    const WindowChannel window(messenger);
    try {
        QCoro::Task<bool> setting = window.setClipboardImage(std::move(png), std::move(rgba), width, height);
        co_return co_await std::move(setting);
    } catch (const MissingPluginException &) {
        co_return false;
    } catch (const PlatformException &error) {
        qCDebug(lcPlatform).noquote() << QStringLiteral("Screenshot clipboard: ") + error.toString();
        co_return false;
    }
}

} // namespace velmora
