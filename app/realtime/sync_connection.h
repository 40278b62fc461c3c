#pragma once

// The sync engine's side of the link: the device key and its registration, the sync start on
// every new connection (retried while the connection lasts), catching up when the user comes
// back, and the rooms joined on the link.

#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace velmora {

class ClockTimer;
class ReadReceipts;
struct SyncContext;
enum class LinkStatus;
template <typename T> class SharedResult;

class SyncConnection {
public:
    static constexpr std::chrono::seconds kSubscribeRetry{10};

    SyncConnection(SyncContext &context, ReadReceipts &receipts, std::chrono::milliseconds catchUpInterval);
    ~SyncConnection();
    SyncConnection(const SyncConnection &) = delete;
    SyncConnection &operator=(const SyncConnection &) = delete;

    // At start: the notice boundary and the device key (made once per store).
    QCoro::Task<> loadNoticeBoundary();
    QCoro::Task<> loadDeviceKey();
    // Registers the device and readies encryption, then starts the link.
    QCoro::Task<> startLink();

    void statusChanged(LinkStatus status);
    // A sync start soon, unless one ran within the catch-up interval.
    void catchUp();
    void forgetLastCatchUp() { m_lastCatchUp.reset(); }
    // Joins a room on the link once per connection; joins in flight are shared.
    QCoro::Task<> ensureJoined(std::int64_t roomId);
    // Joins the rooms of the directory and leaves those no longer in it.
    QCoro::Task<> joinAndLeave();
    // False when the sync start of this connection failed or was abandoned, or the engine closed.
    QCoro::Task<bool> waitSubscribed();

    const QString &deviceKey() const { return m_deviceKey; }
    std::int64_t noticeSnapshotThrough() const { return m_noticeSnapshotThrough; }
    void cancelRetry();
    void close();

private:
    void subscribe();
    QCoro::Task<> subscribeLoop();
    QCoro::Task<> syncStart(int connection);
    QCoro::Task<> registerDevice();
    QCoro::Task<bool> cachesComplete();

    SyncContext &m_ctx;
    ReadReceipts &m_receipts;
    std::chrono::milliseconds m_catchUpInterval;
    QString m_deviceKey;
    bool m_registered = false;
    bool m_subscribing = false;
    std::unique_ptr<ClockTimer> m_retryTimer;
    std::optional<qint64> m_lastCatchUp; // clock milliseconds
    std::shared_ptr<SharedResult<bool>> m_subscribed;
    std::int64_t m_noticeSnapshotThrough = 0;
    QSet<std::int64_t> m_joinedRooms;
    QHash<std::int64_t, std::shared_ptr<SharedResult<std::monostate>>> m_joining;
};

} // namespace velmora
