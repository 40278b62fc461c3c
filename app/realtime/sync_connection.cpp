/*
 * Runs the device's side of the sync protocol, with one sync start in progress at a time.
 * loadDeviceKey must finish before startLink, because registration sends m_deviceKey. Once the
 * socket is online, statusChanged calls subscribe, whose loop runs syncStart: register, send
 * app_sync_start, store what the reply confirms, join rooms, flush receipts. An await can outlast
 * the connection, so code that resumes checks the connection number before it acts. m_subscribed
 * carries the outcome of the latest sync start to waitSubscribed.
 */
#include "realtime/sync_connection.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/address_store.h"
#include "data/local/application_store.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "realtime/chat_sync_support.h"
#include "realtime/read_receipts.h"
#include "realtime/realtime_socket.h"
#include "realtime/sync_context.h"

#include <algorithm>
#include <vector>

namespace velmora {

using namespace chatsync;

SyncConnection::SyncConnection(SyncContext &context, ReadReceipts &receipts,
                               std::chrono::milliseconds catchUpInterval)
    : m_ctx(context), m_receipts(receipts), m_catchUpInterval(catchUpInterval)
{
}

SyncConnection::~SyncConnection() = default;

QCoro::Task<> SyncConnection::loadNoticeBoundary()
{
    const auto hold = m_ctx.hold();
    m_noticeSnapshotThrough = textInt(co_await m_ctx.database->readValue(kNoticeSnapshotKey)).value_or(0);
}

QCoro::Task<> SyncConnection::loadDeviceKey()
{
    const auto hold = m_ctx.hold();
    const std::optional<QString> storedKey = co_await m_ctx.database->readValue(kDeviceKeyKey);
    // An empty stored key counts as none. The new key is saved because registerDevice compares
    // m_deviceKey with a stored marker; a key that changed at every start would have to be
    // registered every time.
    if (storedKey && !storedKey->isEmpty()) {
        m_deviceKey = *storedKey;
    } else {
        m_deviceKey = randomHex(32, m_ctx.random);
        co_await m_ctx.database->putValue(kDeviceKeyKey, m_deviceKey);
    }
}

QCoro::Task<> SyncConnection::startLink()
{
    const auto hold = m_ctx.hold();
    bool registeredOk = true;
    try {
        co_await registerDevice();
    } catch (...) {
        // The link still starts; the next sync start registers again.
        registeredOk = false;
    }
    if (registeredOk && !m_ctx.closed && m_ctx.encryption) {
        try {
            co_await m_ctx.encryption->ensureReady();
        } catch (...) {
        }
    }
    if (!m_ctx.closed)
        m_ctx.socket->start();
}

void SyncConnection::cancelRetry()
{
    m_retryTimer.reset();
}

void SyncConnection::close()
{
    // Answers false to whoever is still in waitSubscribed, so nobody waits on a start that will
    // not finish. A settled result is left alone.
    if (m_subscribed && !m_subscribed->isSettled())
        m_subscribed->resolve(false);
}

QCoro::Task<> SyncConnection::registerDevice()
{
    const auto hold = m_ctx.hold();
    if (m_registered || m_ctx.closed)
        co_return;
    // The marker holds the registered key itself rather than a flag, so it stops matching when the
    // device key is replaced, and the new key gets registered.
    if (co_await m_ctx.database->readValue(kDeviceRegisteredKey) == std::optional<QString>(m_deviceKey)) {
        m_registered = true;
        co_return;
    }
    try {
        co_await m_ctx.repository->registerChatDevice(m_deviceKey);
    } catch (const ApiException &e) {
        // A network failure returns normally with m_registered still false, so the next sync start
        // tries again. Other errors are thrown on: startLink swallows them, syncStart fails with
        // them.
        if (e.isNetworkFailure())
            co_return;
        throw;
    }
    if (m_ctx.closed)
        co_return;
    co_await m_ctx.database->putValue(kDeviceRegisteredKey, m_deviceKey);
    m_registered = true;
}

void SyncConnection::statusChanged(LinkStatus status)
{
    if (m_ctx.closed)
        return;
    QString line = QStringLiteral("socket ") + linkStatusName(status);
    if (status == LinkStatus::online)
        line += QStringLiteral(" #") + QString::number(m_ctx.connectionNumber());
    m_ctx.log(line);
    m_retryTimer.reset();
    m_receipts.cancelRetry();
    if (status == LinkStatus::online) {
        // Joins count for one connection only. A join still in flight keeps its own result and
        // finds the changed connection number when it resumes in ensureJoined.
        m_joinedRooms.clear();
        m_joining.clear();
        subscribe();
    }
}

void SyncConnection::subscribe()
{
    if (m_ctx.closed || !m_ctx.online() || m_subscribing)
        return;
    subscribeLoop();
}

QCoro::Task<> SyncConnection::subscribeLoop()
{
    const auto hold = m_ctx.hold();
    m_subscribing = true;
    int connection = 0;
    // Covers a connection that changes during the sync start. If 3 drops and 4 comes online while
    // syncStart(3) waits, the subscribe call for 4 returns early because m_subscribing is set;
    // then 4 != 3 runs the body again, for 4.
    do {
        connection = m_ctx.connectionNumber();
        std::exception_ptr failure;
        try {
            co_await syncStart(connection);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !m_ctx.closed) {
            m_ctx.log(
                QStringLiteral("subscribe #%1 failed: %2").arg(connection).arg(shortErrorText(errorText(failure))));
            // Only a failure on the live connection needs the timer; a replaced one is handled by
            // the loop condition at once. The weak pointer keeps a pending retry from holding the
            // engine alive.
            if (m_ctx.current(connection)) {
                std::weak_ptr<const void> weak = hold;
                m_retryTimer = m_ctx.clock.singleShot(kSubscribeRetry, [weak, this] {
                    if (const auto alive = weak.lock())
                        subscribe();
                });
            }
        }
    } while (!m_ctx.closed && m_ctx.online() && m_ctx.connectionNumber() != connection);
    m_subscribing = false;
}

QCoro::Task<bool> SyncConnection::cachesComplete()
{
    const auto hold = m_ctx.hold();
    const auto directory = co_await m_ctx.database->readValue(kDirectoryCacheKey);
    const auto contacts = co_await m_ctx.database->readValue(kContactsCacheKey);
    if (!directory || !contacts)
        co_return false;
    // Being present is not enough, the shapes must fit too: contacts of [[],[]] pass, [[]] does
    // not. A false answer makes syncStart send initialize as true.
    const Json d = parseJson(*directory);
    const Json c = parseJson(*contacts);
    co_return d.is_object() && jsonField(d, "rooms").is_array() && jsonField(d, "people").is_object() &&
        c.is_array() && c.size() == 2 && c[0].is_array() && c[1].is_array();
}

QCoro::Task<> SyncConnection::syncStart(int connection)
{
    const auto hold = m_ctx.hold();
    co_await registerDevice();
    if (!m_ctx.current(connection))
        co_return;
    if (m_ctx.encryption) {
        try {
            co_await m_ctx.encryption->ensureReady();
        } catch (...) {
        }
    }
    if (!m_ctx.current(connection))
        co_return;

    auto subscribed = std::make_shared<SharedResult<bool>>();
    if (m_subscribed && !m_subscribed->isSettled())
        m_subscribed->resolve(false);
    m_subscribed = subscribed;
    // From here on every way out must settle this result, or waitSubscribed would hang. The check
    // is needed because close or a later sync start may already have settled it with false.
    auto settle = [subscribed](bool ok) {
        if (!subscribed->isSettled())
            subscribed->resolve(ok);
    };
    ChatDatabase *const database = m_ctx.database.get();
    try {
        const bool initialized =
            (co_await database->readValue(kPushInitializedKey) == std::optional<QString>(QStringLiteral("1"))) &&
            (co_await cachesComplete());
        if (!m_ctx.current(connection)) {
            settle(false);
            co_return;
        }
        const bool hasApplications = co_await LocalApplicationStore(database).hasCache();
        const bool hasAddresses = co_await LocalAddressStore(database).hasCache();
        if (!m_ctx.current(connection)) {
            settle(false);
            co_return;
        }
        // Stays true until a reply has confirmed history_recent with 1 and the marker is stored,
        // so a start that broke off earlier asks again.
        const bool historyRecent =
            co_await database->readValue(kHistoryRecentKey) != std::optional<QString>(QStringLiteral("1"));
        m_ctx.log(QStringLiteral("app_sync_start #%1 initialize=%2 history_recent=%3")
                      .arg(connection)
                      .arg(boolText(!initialized), boolText(historyRecent)));
        Json payload = Json::object();
        payload["device_key"] = toJson(m_deviceKey);
        payload["initialize"] = !initialized;
        payload["initialize_applications"] = !hasApplications;
        payload["initialize_addresses"] = !hasAddresses;
        payload["history_protocol"] = 1;
        payload["history_recent"] = historyRecent;
        const Json reply = co_await m_ctx.link().request(QStringLiteral("app_sync_start"), std::move(payload));
        if (!m_ctx.current(connection)) {
            settle(false);
            co_return;
        }
        m_ctx.log(QStringLiteral("subscribed #%1 history_protocol=%2 history_recent=%3 snapshot=%4")
                      .arg(connection)
                      .arg(valueText(jsonField(reply, "history_protocol")),
                           valueText(jsonField(reply, "history_recent")),
                           valueText(jsonField(reply, "notice_snapshot_through"))));
        if (jsonField(reply, "subscribed") != Json(true))
            throw FormatException(QStringLiteral("Server push sync is unavailable"));
        // The boundary never moves back: with 50 held, a reply of 40 keeps 50 and one of 60 gives
        // 60. A reply without the field keeps 50 as well.
        std::int64_t boundary = m_noticeSnapshotThrough;
        if (reply.is_object() && reply.contains("notice_snapshot_through")) {
            const auto given = integer(reply["notice_snapshot_through"]);
            if (!given || *given < 0)
                throw FormatException(QStringLiteral("Invalid inbox snapshot boundary"));
            boundary = std::max(boundary, *given);
        }
        const bool recent = integer(jsonField(reply, "history_recent")) == std::optional<std::int64_t>(1);
        // One transaction, so the store cannot be marked initialized without its boundary. The
        // member follows after the commit and so never runs ahead of the stored value.
        co_await database->transaction([&](ChatTransaction &t) {
            t.putValue(kNoticeSnapshotKey, QString::number(boundary));
            t.putValue(kPushInitializedKey, QStringLiteral("1"));
            if (recent)
                t.putValue(kHistoryRecentKey, QStringLiteral("1"));
        });
        m_noticeSnapshotThrough = boundary;
        settle(true);
    } catch (...) {
        settle(false);
        throw;
    }

    // The result is already settled, so waiters are not held up by these steps. An exception from
    // them still reaches subscribeLoop, which schedules a retry.
    co_await joinAndLeave();
    co_await m_receipts.flush();
    if (m_ctx.activeRoom && m_ctx.foreground && !m_ctx.closed)
        co_await m_receipts.markRoomRead(*m_ctx.activeRoom);
}

void SyncConnection::catchUp()
{
    if (m_ctx.closed || !m_ctx.online())
        return;
    const qint64 now = m_ctx.clock.nowMs();
    // With an interval of 60000 ms and a last run at 100000, a call at 150000 returns and one at
    // 160000 goes ahead.
    if (m_lastCatchUp && now - *m_lastCatchUp < m_catchUpInterval.count())
        return;
    m_lastCatchUp = now;
    m_ctx.log(QStringLiteral("catch up on #%1").arg(m_ctx.connectionNumber()));
    subscribe();
}

QCoro::Task<bool> SyncConnection::waitSubscribed()
{
    const auto hold = m_ctx.hold();
    // Waits for the start that is the latest at the time of the call. If another replaces it
    // unfinished, the caller gets false, not the newer outcome.
    if (m_subscribed) {
        SharedResult<bool> outcome = *m_subscribed;
        if (!(co_await outcome))
            co_return false;
    }
    co_return !m_ctx.closed;
}

QCoro::Task<> SyncConnection::ensureJoined(std::int64_t roomId)
{
    const auto hold = m_ctx.hold();
    if (m_joinedRooms.contains(roomId))
        co_return;
    if (const auto running = m_joining.value(roomId)) {
        SharedResult<std::monostate> shared = *running;
        co_await shared;
        co_return;
    }
    auto result = std::make_shared<SharedResult<std::monostate>>();
    m_joining.insert(roomId, result);
    // Taken before the request, so that a join answered after a reconnect is not recorded as a
    // join on the new connection.
    const int connection = m_ctx.connectionNumber();
    std::exception_ptr failure;
    try {
        co_await m_ctx.link().request(QStringLiteral("join_room"), keyed("room_id", roomId));
    } catch (...) {
        failure = std::current_exception();
    }
    // After a reconnect the entry may belong to a newer join of the same room; comparing the
    // pointers keeps this older one from removing it.
    if (m_joining.value(roomId) == result)
        m_joining.remove(roomId);
    if (!failure && !m_ctx.closed && m_ctx.connectionNumber() == connection)
        m_joinedRooms.insert(roomId);
    if (failure) {
        result->fail(failure);
        std::rethrow_exception(failure);
    }
    result->resolve();
}

QCoro::Task<> SyncConnection::joinAndLeave()
{
    const auto hold = m_ctx.hold();
    if (m_ctx.closed || !m_ctx.online())
        co_return;
    QSet<std::int64_t> ids;
    for (const Room &room : m_ctx.rooms)
        ids.insert(room.id);
    // QCoro tasks start when called, so the requests run side by side and the loop at the end only
    // collects them. With rooms {1, 2} and joined {2, 3}, it joins 1 and leaves 3.
    std::vector<QCoro::Task<>> work;
    for (const std::int64_t id : ids)
        work.push_back(ignoreFailure(ensureJoined(id)));
    const QSet<std::int64_t> joined = m_joinedRooms;
    for (const std::int64_t id : joined) {
        if (ids.contains(id))
            continue;
        m_joinedRooms.remove(id);
        // The lambda takes parameters instead of captures: the coroutine frame keeps copies of
        // parameters, while captures would die with the temporary lambda at the end of this
        // statement.
        work.push_back(ignoreFailure(
            [](RealtimeSocket *socket, std::int64_t room) -> QCoro::Task<> {
                co_await socket->request(QStringLiteral("leave_room"), keyed("room_id", room));
            }(&m_ctx.link(), id)));
    }
    for (auto &task : work)
        co_await std::move(task);
}

} // namespace velmora
