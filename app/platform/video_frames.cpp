/*
 * Produces a JPEG poster beside a video and hands its path to whoever asks. A request passes the
 * folder check, then joins the answer already held for that path or starts a new extraction. The
 * extraction asks the runner for pixels, encodes and writes them on the thread pool, and settles
 * the shared answer. A found poster stays in the map for later requests, while a failed try is
 * taken out so that the next request starts afresh.
 */
#include "platform/video_frames.h"

#include "core/async/shared_result.h"
#include "core/async/thread_pool.h"
#include "data/attachments.h"
#include "platform/platform_logging.h"
#include "platform/window_channel.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSaveFile>

namespace velmora {

namespace {

using Answer = SharedResult<std::optional<QString>>;

// Answers by video path, pending ones included. There is no lock, so the map must be used from one
// thread; the pool job touches only its own copies.
QHash<QString, Answer> &posters()
{
    static QHash<QString, Answer> map;
    return map;
}

QCoro::Task<std::optional<QString>> extract(QString videoPath, ChannelMessenger *messenger)
{
    const QString posterPath = videoPath + QStringLiteral(".poster.jpg");
    // A poster saved by an earlier run is used without calling the runner.
    if (QFile::exists(posterPath))
        co_return posterPath;
    QVariant reply;
    try {
        // WindowChannel's default messenger applies only to an omitted argument, so a null one is
        // replaced here.
        const WindowChannel channel(messenger ? messenger : ChannelMessenger::main());
        reply = co_await channel.thumbnail(videoPath, 480);
    } catch (const MissingPluginException &) {
        // No runner is an ordinary case and stays out of the log, unlike an error reply. Other
        // exceptions pass through to settle.
        co_return std::nullopt;
    } catch (const PlatformException &error) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Video poster unavailable: ") + error.toString();
        co_return std::nullopt;
    }
    // Captures by value, because the job runs on another thread.
    std::function<bool()> write = [reply, posterPath] {
        const QByteArray jpeg = VideoFrames::encodeThumbnail(reply);
        if (jpeg.isEmpty())
            return false;
        // QSaveFile puts the file in place only on commit. A short write therefore leaves no
        // partial poster, which the existence check above would later take for a finished one.
        QSaveFile file(posterPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            return false;
        return file.commit();
    };
    const bool written = co_await runOnThreadPool(std::move(write));
    co_return written ? std::optional<QString>(posterPath) : std::nullopt;
}

// Runs the extraction and passes its outcome to all who wait on the answer. A failed entry leaves
// the map before the waiters are woken, so one that asks again at once gets a new try.
QCoro::Task<> settle(Answer answer, QString videoPath, ChannelMessenger *messenger)
{
    try {
        std::optional<QString> poster = co_await extract(videoPath, messenger);
        // The entry may belong to a newer request if the map was cleared meanwhile; only this
        // request's own entry is removed.
        if (!poster && posters().value(videoPath) == answer)
            posters().remove(videoPath);
        answer.resolve(std::move(poster));
    } catch (...) {
        if (posters().value(videoPath) == answer)
            posters().remove(videoPath);
        answer.fail(std::current_exception());
    }
}

} // namespace

QByteArray VideoFrames::encodeThumbnail(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = reply.toMap();
    const QVariant pixels = map.value(QStringLiteral("pixels"));
    const QVariant width = map.value(QStringLiteral("width"));
    const QVariant height = map.value(QStringLiteral("height"));
    // Checks the stored type, since toLongLong would also convert a text such as "480".
    const auto isInt = [](const QVariant &v) {
        return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
    };
    if (pixels.typeId() != QMetaType::QByteArray || !isInt(width) || !isInt(height))
        return {};
    const qint64 w = width.toLongLong();
    const qint64 h = height.toLongLong();
    const QByteArray bytes = pixels.toByteArray();
    // The side limit keeps w * h * 4 at or below 16384 * 16384 * 4 = 1073741824, so the casts to
    // int below hold. A 480 by 270 picture needs 518400 bytes; surplus bytes are ignored.
    if (w < 1 || h < 1 || w > 16384 || h > 16384 || bytes.size() < w * h * 4)
        return {};
    // Blue, green, red, alpha in memory is ARGB32 on a little-endian machine.
    QImage image(reinterpret_cast<const uchar *>(bytes.constData()), int(w), int(h), int(w * 4),
                 QImage::Format_ARGB32);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 80))
        return {};
    return jpeg;
}

QCoro::Task<std::optional<QString>> VideoFrames::poster(QString videoPath,
                                                        std::shared_ptr<const AttachmentStore> files,
                                                        ChannelMessenger *messenger)
{
    // The path comes from stored messages: never read or write beside a file elsewhere.
    if (!files || !files->holds(videoPath))
        co_return std::nullopt;
    if (const auto found = posters().constFind(videoPath); found != posters().constEnd()) {
        // Copied out of the map, because settle may remove the entry while this request waits.
        const Answer shared = *found;
        co_return co_await shared;
    }
    Answer answer;
    // Must come before settle, which runs at once up to its first wait: a try that fails right
    // there has to find its entry to remove it.
    posters().insert(videoPath, answer);
    auto running = settle(answer, videoPath, messenger);
    co_return co_await answer;
}

void VideoFrames::resetForTests()
{
    posters().clear();
}

} // namespace velmora
