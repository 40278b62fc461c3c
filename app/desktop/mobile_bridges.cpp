/*
 * Answers background calls with fixed values from coroutines that never wait, and provides the
 * bridge objects. Claims and screen-share preparation report success, so callers carry on as if
 * the platform had agreed.
 */
#include "desktop/mobile_bridges.h"

namespace velmora {

// The arguments are ignored, so a repeated claim for the same notification also gets true.
QCoro::Task<bool> AndroidBackground::claim(std::int64_t, QString, std::int64_t)
{
    co_return true;
}

QCoro::Task<std::optional<std::int64_t>> AndroidBackground::takeTarget()
{
    co_return std::nullopt;
}

QCoro::Task<> AndroidBackground::updateBadge(int, std::int64_t, std::int64_t)
{
    co_return;
}

QCoro::Task<> AndroidBackground::reset()
{
    co_return;
}

QCoro::Task<> AndroidBackground::updateCallNotification(bool, QString)
{
    co_return;
}

QCoro::Task<bool> AndroidBackground::prepareScreenShare()
{
    co_return true;
}

QCoro::Task<> AndroidBackground::releaseScreenShare()
{
    co_return;
}

const Provider<std::shared_ptr<AndroidBackground>> androidBackgroundProvider{
    "androidBackgroundProvider", [](Ref &) { return std::make_shared<AndroidBackground>(); }};

const Provider<std::shared_ptr<IOSCommunication>> iosBridgeProvider{
    "iosBridgeProvider", [](Ref &ref) {
        auto bridge = std::make_shared<IOSCommunication>();
        // The callback's shared pointer keeps the bridge alive until it has been closed.
        ref.onDispose([bridge] { bridge->close(); });
        return bridge;
    }};

const Provider<bool> iosCommunicationProvider{"iosCommunicationProvider", [](Ref &ref) {
                                                  // The bridge itself is dropped; the answer is true
                                                  // whatever its state.
                                                  ref.read(iosBridgeProvider);
                                                  return true;
                                              }};

} // namespace velmora
