#include "calls/call_media.h"

namespace velmora {

QCoro::Task<std::shared_ptr<LocalMedia>> WebRtcCallMedia::open(bool)
{
    throw MediaUnavailable(QStringLiteral("missing"));
    co_return std::shared_ptr<LocalMedia>();
}

QCoro::Task<std::shared_ptr<MediaStream>> WebRtcCallMedia::captureScreen(int, std::optional<QString>)
{
    throw MediaUnavailable(QStringLiteral("missing"));
    co_return std::shared_ptr<MediaStream>();
}

QCoro::Task<> WebRtcCallMedia::setSpeaker(bool)
{
    co_return;
}

} // namespace velmora
