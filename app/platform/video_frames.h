#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class AttachmentStore;
class ChannelMessenger;

// Poster pictures of local video files: the system's thumbnail, saved once as
// "<video>.poster.jpg" next to the video.
class VideoFrames {
public:
    VideoFrames() = delete;

    // The poster's path, or none when there is no thumbnail. Only videos inside the account's
    // folder (`files`) are read. Concurrent requests for one video share one extraction; a
    // failed one is tried again on the next request.
    static QCoro::Task<std::optional<QString>> poster(QString videoPath,
                                                      std::shared_ptr<const AttachmentStore> files,
                                                      ChannelMessenger *messenger = nullptr);

    // Encodes a thumbnail reply ({"pixels": BGRA bytes, "width", "height"}) as JPEG of
    // quality 80; empty when the reply is not a usable picture.
    static QByteArray encodeThumbnail(const QVariant &reply);
    // Forgets every answer (tests).
    static void resetForTests();
};

} // namespace velmora
