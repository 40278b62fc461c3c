#include "realtime/chat_sync.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/chat_interactions.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/address_store.h"
#include "data/local/application_store.h"
#include "data/local/chat_database.h"
#include "data/local/notice_store.h"
#include "data/repository.h"
#include "realtime/chat_sync_support.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"

namespace velmora {

using namespace chatsync;

ChatSync::ChatSync(AppUser user, std::shared_ptr<ChatDatabase> database, std::shared_ptr<Repository> repository,
                   RealtimeSocket *socket, std::shared_ptr<AttachmentStore> attachments,
                   std::shared_ptr<ChatEncryption> encryption, DirectoryRefreshHook refreshDirectory,
                   Options options)
    : m_user(std::move(user)), m_database(std::move(database)), m_repository(std::move(repository)),
      m_socket(socket), m_attachments(std::move(attachments)), m_encryption(std::move(encryption)),
      m_clock(options.clock ? *options.clock : Clock::system()), m_catchUpInterval(options.catchUpInterval),
      m_log(options.clock), m_refreshDirectory(std::move(refreshDirectory)),
      m_random(options.random ? std::move(options.random) : secureRandom()),
      m_fetchLinkCard(std::move(options.fetchLinkCard)), m_foreground(options.foreground)
{
}

ChatSync::~ChatSync() = default;

int ChatSync::connectionNumber() const
{
    return m_closed ? -1 : m_socket->connections();
}

bool ChatSync::online() const
{
    return !m_closed && m_socket->status() == LinkStatus::online;
}

RealtimeSocket &ChatSync::link() const
{
    if (m_closed)
        throw RealtimeException::offline();
    return *m_socket;
}

QString ChatSync::linkName() const
{
    return m_closed ? QStringLiteral("closed") : linkStatusName(m_socket->status());
}

bool ChatSync::current(int connection) const
{
    return !m_closed && online() && connectionNumber() == connection;
}

// ---- start and shutdown

QCoro::Task<> ChatSync::start()
{
    auto self = shared_from_this();
    const std::int64_t me = m_user.id;
    // A message still "sending" was cut off with the run that sent it (a crash, a kill): it
    // becomes a failed one the user can send again. Its client message id stays, so the
    // service never stores it twice.
    const QList<std::int64_t> conversations = co_await m_database->transaction([](ChatTransaction &t) {
        const QList<std::int64_t> rooms = t.conversationRoomIds();
        for (const std::int64_t room : rooms)
            for (const ChatEntry &entry : t.unsentEntries(room))
                if (entry.delivery == Delivery::sending)
                    t.setDelivery(entry.entryKey, Delivery::failed,
                                  entry.kind == QLatin1String("text") || entry.kind == QLatin1String("card")
                                      ? QStringLiteral("CONFIRMATION_TIMEOUT")
                                      : QStringLiteral("UPLOAD_INTERRUPTED"));
        return rooms;
    });
    for (const std::int64_t room : conversations)
        co_await m_database->applyReadThrough(room, 0, me);

    m_noticeSnapshotThrough = textInt(co_await m_database->readValue(kNoticeSnapshotKey)).value_or(0);

    const QList<Room> cached = cachedRooms(co_await m_database->readValue(kDirectoryCacheKey));
    for (const Room &room : cached)
        if (room.readMessageId >= 1)
            co_await m_database->applyReadThrough(room.id, room.readMessageId, me);

    const QMap<QString, QString> applied = co_await m_database->valuesWithPrefix(kReadAppliedPrefix);
    for (const QString &value : applied) {
        const Json record = parseJson(value);
        const auto room = integer(jsonField(record, "room_id"));
        const auto message = integer(jsonField(record, "message_id"));
        if (room && message)
            m_appliedReads[*room] = std::max(m_appliedReads.value(*room), *message);
    }

    if (const auto peers = co_await m_database->readValue(kPeerReadsKey)) {
        const Json map = parseJson(*peers);
        if (map.is_object()) {
            QMap<std::int64_t, std::int64_t> merged = m_peerReads;
            for (auto it = map.begin(); it != map.end(); ++it) {
                const auto room = textInt(QString::fromStdString(it.key()));
                const auto message = integer(it.value());
                if (room && message)
                    merged[*room] = std::max(merged.value(*room), *message);
            }
            publishPeerReads(std::move(merged));
        }
    }

    const std::optional<QString> storedKey = co_await m_database->readValue(kDeviceKeyKey);
    if (storedKey && !storedKey->isEmpty()) {
        m_deviceKey = *storedKey;
    } else {
        m_deviceKey = randomHex(32, m_random);
        co_await m_database->putValue(kDeviceKeyKey, m_deviceKey);
    }
    if (m_closed)
        co_return;

    co_await m_log.load(m_database);
    if (m_closed)
        co_return;
    log(QStringLiteral("sync start user=%1 device=%2… foreground=%3")
            .arg(me)
            .arg(m_deviceKey.left(8), boolText(m_foreground)));

    m_socket->setLog(m_log.sink());
    std::weak_ptr<ChatSync> weak = self;
    m_subscriptions.push_back(m_socket->statusChanges().listen([weak](const LinkStatus &status) {
        if (auto engine = weak.lock())
            engine->statusChanged(status);
    }));
    m_subscriptions.push_back(m_socket->events().listen([weak](const Json &event) {
        if (auto engine = weak.lock())
            engine->enqueue(event);
    }));

    bool registeredOk = true;
    try {
        co_await registerDevice();
    } catch (...) {
        // The link still starts; the next sync start registers again.
        registeredOk = false;
    }
    if (registeredOk && !m_closed && m_encryption) {
        try {
            co_await m_encryption->ensureReady();
        } catch (...) {
        }
    }
    if (!m_closed)
        m_socket->start();
}

QCoro::Task<> ChatSync::dispose()
{
    auto self = shared_from_this();
    if (!m_closed) {
        m_closed = true;
        m_subscribeRetryTimer.reset();
        m_readRetryTimer.reset();
        log(QStringLiteral("sync closed"));
        for (Subscription &subscription : m_subscriptions)
            subscription.cancel();
        m_subscriptions.clear();
        m_eventQueue.clear();
        auto waiters = std::move(m_queueWaiters);
        m_queueWaiters.clear();
        for (auto &waiter : waiters)
            waiter.second->resolve();
        if (m_subscribed && !m_subscribed->isSettled())
            m_subscribed->resolve(false);
        m_events.close();
        m_incoming.close();
        m_roomsRead.close();
        m_peerReadsChanges.close();
        m_uploadProgressChanges.close();
    }
    co_await m_log.flush();
}

QCoro::Task<> ChatSync::registerDevice()
{
    auto self = shared_from_this();
    if (m_registered || m_closed)
        co_return;
    if (co_await m_database->readValue(kDeviceRegisteredKey) == std::optional<QString>(m_deviceKey)) {
        m_registered = true;
        co_return;
    }
    try {
        co_await m_repository->registerChatDevice(m_deviceKey);
    } catch (const ApiException &e) {
        if (e.isNetworkFailure())
            co_return;
        throw;
    }
    if (m_closed)
        co_return;
    co_await m_database->putValue(kDeviceRegisteredKey, m_deviceKey);
    m_registered = true;
}

// ---- connection and sync start

void ChatSync::statusChanged(LinkStatus status)
{
    if (m_closed)
        return;
    QString line = QStringLiteral("socket ") + linkStatusName(status);
    if (status == LinkStatus::online)
        line += QStringLiteral(" #") + QString::number(connectionNumber());
    log(line);
    m_subscribeRetryTimer.reset();
    m_readRetryTimer.reset();
    if (status == LinkStatus::online) {
        m_joinedRooms.clear();
        m_joining.clear();
        subscribe();
    }
}

void ChatSync::subscribe()
{
    if (m_closed || !online() || m_subscribing)
        return;
    subscribeLoop();
}

QCoro::Task<> ChatSync::subscribeLoop()
{
    auto self = shared_from_this();
    m_subscribing = true;
    int connection = 0;
    do {
        connection = connectionNumber();
        std::exception_ptr failure;
        try {
            co_await syncStart(connection);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !m_closed) {
            log(QStringLiteral("subscribe #%1 failed: %2").arg(connection).arg(shortErrorText(errorText(failure))));
            if (current(connection)) {
                std::weak_ptr<ChatSync> weak = self;
                m_subscribeRetryTimer = m_clock.singleShot(kSubscribeRetry, [weak] {
                    if (auto engine = weak.lock())
                        engine->subscribe();
                });
            }
        }
    } while (!m_closed && online() && connectionNumber() != connection);
    m_subscribing = false;
}

QCoro::Task<bool> ChatSync::cachesComplete()
{
    auto self = shared_from_this();
    const auto directory = co_await m_database->readValue(kDirectoryCacheKey);
    const auto contacts = co_await m_database->readValue(kContactsCacheKey);
    if (!directory || !contacts)
        co_return false;
    const Json d = parseJson(*directory);
    const Json c = parseJson(*contacts);
    co_return d.is_object() && jsonField(d, "rooms").is_array() && jsonField(d, "people").is_object() &&
        c.is_array() && c.size() == 2 && c[0].is_array() && c[1].is_array();
}

QCoro::Task<> ChatSync::syncStart(int connection)
{
    auto self = shared_from_this();
    co_await registerDevice();
    if (!current(connection))
        co_return;
    if (m_encryption) {
        try {
            co_await m_encryption->ensureReady();
        } catch (...) {
        }
    }
    if (!current(connection))
        co_return;

    auto subscribed = std::make_shared<SharedResult<bool>>();
    if (m_subscribed && !m_subscribed->isSettled())
        m_subscribed->resolve(false);
    m_subscribed = subscribed;
    auto settle = [subscribed](bool ok) {
        if (!subscribed->isSettled())
            subscribed->resolve(ok);
    };
    try {
        const bool initialized =
            (co_await m_database->readValue(kPushInitializedKey) == std::optional<QString>(QStringLiteral("1"))) &&
            (co_await cachesComplete());
        if (!current(connection)) {
            settle(false);
            co_return;
        }
        const bool hasApplications = co_await LocalApplicationStore(m_database.get()).hasCache();
        const bool hasAddresses = co_await LocalAddressStore(m_database.get()).hasCache();
        if (!current(connection)) {
            settle(false);
            co_return;
        }
        const bool historyRecent =
            co_await m_database->readValue(kHistoryRecentKey) != std::optional<QString>(QStringLiteral("1"));
        log(QStringLiteral("app_sync_start #%1 initialize=%2 history_recent=%3")
                .arg(connection)
                .arg(boolText(!initialized), boolText(historyRecent)));
        Json payload = Json::object();
        payload["device_key"] = toJson(m_deviceKey);
        payload["initialize"] = !initialized;
        payload["initialize_applications"] = !hasApplications;
        payload["initialize_addresses"] = !hasAddresses;
        payload["history_protocol"] = 1;
        payload["history_recent"] = historyRecent;
        const Json reply = co_await link().request(QStringLiteral("app_sync_start"), std::move(payload));
        if (!current(connection)) {
            settle(false);
            co_return;
        }
        log(QStringLiteral("subscribed #%1 history_protocol=%2 history_recent=%3 snapshot=%4")
                .arg(connection)
                .arg(valueText(jsonField(reply, "history_protocol")), valueText(jsonField(reply, "history_recent")),
                     valueText(jsonField(reply, "notice_snapshot_through"))));
        if (jsonField(reply, "subscribed") != Json(true))
            throw FormatException(QStringLiteral("Server push sync is unavailable"));
        std::int64_t boundary = m_noticeSnapshotThrough;
        if (reply.is_object() && reply.contains("notice_snapshot_through")) {
            const auto given = integer(reply["notice_snapshot_through"]);
            if (!given || *given < 0)
                throw FormatException(QStringLiteral("Invalid inbox snapshot boundary"));
            boundary = std::max(boundary, *given);
        }
        const bool recent = integer(jsonField(reply, "history_recent")) == std::optional<std::int64_t>(1);
        co_await m_database->transaction([&](ChatTransaction &t) {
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

    co_await joinAndLeave();
    co_await flushReadReceipts();
    if (m_activeRoom && m_foreground && !m_closed)
        co_await markRoomRead(*m_activeRoom);
}

void ChatSync::catchUp()
{
    if (m_closed || !online())
        return;
    const qint64 now = m_clock.nowMs();
    if (m_lastCatchUp && now - *m_lastCatchUp < m_catchUpInterval.count())
        return;
    m_lastCatchUp = now;
    log(QStringLiteral("catch up on #%1").arg(connectionNumber()));
    subscribe();
}

void ChatSync::setForeground(bool foreground)
{
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    log(QString(foreground ? "foreground" : "background") + QStringLiteral(" socket=") +
        linkName());
    if (foreground) {
        if (m_activeRoom)
            detach(markRoomRead(*m_activeRoom));
        m_lastCatchUp.reset();
        catchUp();
    }
}

void ChatSync::setActiveRoom(std::optional<std::int64_t> roomId)
{
    if (roomId != m_activeRoom)
        log(QStringLiteral("active room ") + (roomId ? QString::number(*roomId) : QStringLiteral("-")) +
            QStringLiteral(" socket=") + linkName());
    m_activeRoom = roomId;
    if (roomId && m_foreground) {
        detach(markRoomRead(*roomId));
        catchUp();
    }
}

void ChatSync::setRooms(QList<Room> rooms)
{
    QHash<std::int64_t, Room> previous;
    for (const Room &room : m_rooms)
        previous.insert(room.id, room);
    m_rooms = std::move(rooms);
    for (const Room &room : m_rooms) {
        if (room.kind == QLatin1String("group"))
            continue;
        const auto before = previous.constFind(room.id);
        const bool isNew = before == previous.cend();
        if (isNew || before->interactionEpoch != room.interactionEpoch || before->blockedByMe != room.blockedByMe) {
            expireStaleOutbox(room.id);
            if (room.blockedByMe && !m_closed)
                m_roomsRead.add(room.id);
        }
    }
    QMap<std::int64_t, std::int64_t> reads = m_peerReads;
    bool raised = false;
    for (const Room &room : m_rooms) {
        if (room.peerReadMessageId && *room.peerReadMessageId > reads.value(room.id)) {
            reads[room.id] = *room.peerReadMessageId;
            raised = true;
        }
    }
    if (raised)
        publishPeerReads(std::move(reads));
    if (online() && !m_closed) {
        detach(joinAndLeave());
        detach(flushReadReceipts());
    }
}

QCoro::Task<> ChatSync::ensureJoined(std::int64_t roomId)
{
    auto self = shared_from_this();
    if (m_joinedRooms.contains(roomId))
        co_return;
    if (const auto running = m_joining.value(roomId)) {
        SharedResult<std::monostate> shared = *running;
        co_await shared;
        co_return;
    }
    auto result = std::make_shared<SharedResult<std::monostate>>();
    m_joining.insert(roomId, result);
    const int connection = connectionNumber();
    std::exception_ptr failure;
    try {
        co_await link().request(QStringLiteral("join_room"), keyed("room_id", roomId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_joining.value(roomId) == result)
        m_joining.remove(roomId);
    if (!failure && !m_closed && connectionNumber() == connection)
        m_joinedRooms.insert(roomId);
    if (failure) {
        result->fail(failure);
        std::rethrow_exception(failure);
    }
    result->resolve();
}

QCoro::Task<> ChatSync::joinAndLeave()
{
    auto self = shared_from_this();
    if (m_closed || !online())
        co_return;
    QSet<std::int64_t> ids;
    for (const Room &room : m_rooms)
        ids.insert(room.id);
    std::vector<QCoro::Task<>> work;
    for (const std::int64_t id : ids)
        work.push_back(ignoreFailure(ensureJoined(id)));
    const QSet<std::int64_t> joined = m_joinedRooms;
    for (const std::int64_t id : joined) {
        if (ids.contains(id))
            continue;
        m_joinedRooms.remove(id);
        work.push_back(ignoreFailure(
            [](RealtimeSocket *socket, std::int64_t room) -> QCoro::Task<> {
                co_await socket->request(QStringLiteral("leave_room"), keyed("room_id", room));
            }(&link(), id)));
    }
    for (auto &task : work)
        co_await std::move(task);
}

// ---- the event queue

void ChatSync::enqueue(Json event)
{
    if (m_closed)
        return;
    m_eventQueue.push_back(std::move(event));
    ++m_eventsQueued;
    if (!m_draining)
        drainEvents();
}

QCoro::Task<> ChatSync::drainEvents()
{
    auto self = shared_from_this();
    m_draining = true;
    while (!m_eventQueue.empty() && !m_closed) {
        Json event = std::move(m_eventQueue.front());
        m_eventQueue.pop_front();
        // The event is handed over whole (a history page is ~30 KB of JSON); only its type
        // is kept for the failure line.
        const QString type = jsonText(jsonField(event, "type"));
        std::exception_ptr failure;
        try {
            co_await handleEvent(std::move(event));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !m_closed)
            log(QStringLiteral("event ") + type + QStringLiteral(" failed: ") + shortErrorText(errorText(failure)));
        ++m_eventsHandled;
        releaseQueueWaiters();
    }
    m_draining = false;
    // Dropped events (dispose) count as handled for whoever waits.
    m_eventsHandled = m_eventsQueued;
    releaseQueueWaiters();
}

void ChatSync::releaseQueueWaiters()
{
    std::vector<std::shared_ptr<SharedResult<std::monostate>>> ready;
    std::erase_if(m_queueWaiters, [&](const auto &waiter) {
        if (waiter.first > m_eventsHandled)
            return false;
        ready.push_back(waiter.second);
        return true;
    });
    for (const auto &result : ready)
        result->resolve();
}

QCoro::Task<> ChatSync::eventQueue()
{
    auto self = shared_from_this();
    if (m_closed || m_eventsHandled >= m_eventsQueued)
        co_return;
    auto result = std::make_shared<SharedResult<std::monostate>>();
    m_queueWaiters.emplace_back(m_eventsQueued, result);
    SharedResult<std::monostate> waiting = *result;
    co_await waiting;
}

QCoro::Task<> ChatSync::handleEvent(Json event, bool queued)
{
    auto self = shared_from_this();
    if (m_closed)
        co_return;
    const QString type = jsonText(jsonField(event, "type"));
    const auto forward = [this, &event] {
        if (!m_closed)
            m_events.add(event);
    };
    if (type == QLatin1String("app_sync_batch")) {
        co_await handleBatch(std::move(event));
    } else if (type == QLatin1String("app_sync_history")) {
        co_await handleHistory(std::move(event));
    } else if (type == QLatin1String("chat_available") || type == QLatin1String("chat_directory_changed") ||
               type == QLatin1String("insite_read") || type == QLatin1String("insite.message") ||
               type == QLatin1String("chat_sync_noop") || type == QLatin1String("transport_closed") ||
               type == QLatin1String("user_joined") || type == QLatin1String("user_left")) {
        // Nothing to do.
    } else if (type == QLatin1String("chat_encryption_access")) {
        if (!queued)
            forward();
    } else if (type == QLatin1String("chat_directory_snapshot")) {
        if (queued)
            co_await applySnapshot(std::move(event));
        else
            forward();
    } else if (type == QLatin1String("service_notice")) {
        if (queued)
            co_await storeNotice(event);
    } else if (type == QLatin1String("service_notice_deleted")) {
        if (queued)
            co_await LocalNoticeStore(m_database.get()).deleteNotice(jsonInt(jsonField(event, "notice_id")));
        else
            forward();
    } else if (type == QLatin1String("chat_interaction")) {
        co_await saveInteraction(m_database.get(), event);
    } else if (type == QLatin1String("chat_read")) {
        co_await ownRead(event);
    } else if (type == QLatin1String("chat_peer_read")) {
        co_await peerRead(event);
    } else if (type == QLatin1String("chat_room_purged")) {
        co_await purgeRoom(event);
    } else if (type == QLatin1String("chat_message")) {
        co_await applyMessage(std::move(event));
    } else if (type == QLatin1String("voip_ended") || type == QLatin1String("conference_ended")) {
        // The call screens must learn that the call ended even when its record cannot be kept.
        std::exception_ptr failure;
        try {
            co_await storeCall(event);
        } catch (...) {
            failure = std::current_exception();
        }
        forward();
        if (failure)
            std::rethrow_exception(failure);
    } else if (queued) {
        throw FormatException(QStringLiteral("Unsupported queued event"));
    } else {
        forward();
    }
}

QCoro::Task<> ChatSync::storeNotice(const Json &event)
{
    auto self = shared_from_this();
    const Json notice = event;
    const bool isNew = co_await LocalNoticeStore(m_database.get()).putNotice(notice);
    const auto id = integer(jsonField(notice, "id"));
    if (isNew && jsonField(notice, "is_read") != Json(true) && id && *id > m_noticeSnapshotThrough && !m_closed)
        m_events.add(notice);
}

QCoro::Task<> ChatSync::storeCall(const Json &event)
{
    auto self = shared_from_this();
    const Json call = jsonField(event, "call");
    if (!call.is_object())
        co_return;
    const bool group = jsonText(jsonField(event, "type")) == QLatin1String("conference_ended");
    co_await storeEntry(ChatEntry::fromCall(CallRecord::fromJson(call, group)));
}

QCoro::Task<> ChatSync::ownRead(const Json &event)
{
    auto self = shared_from_this();
    const auto room = integer(jsonField(event, "room_id"));
    const auto message = integer(jsonField(event, "message_id"));
    if (!room || *room <= 0 || !message || *message < 0)
        co_return;
    const bool allRead = co_await m_database->applyReadThrough(*room, *message, m_user.id);
    raiseApplied(*room, *message);
    if (allRead && !m_closed)
        m_roomsRead.add(*room);
}

QCoro::Task<> ChatSync::peerRead(const Json &event)
{
    auto self = shared_from_this();
    const auto room = integer(jsonField(event, "room_id"));
    const auto message = integer(jsonField(event, "message_id"));
    if (!room || !message || *message <= m_peerReads.value(*room))
        co_return;
    QMap<std::int64_t, std::int64_t> reads = m_peerReads;
    reads[*room] = *message;
    publishPeerReads(std::move(reads));
    co_await m_database->putValue(kPeerReadsKey, peerReadsText());
}

QCoro::Task<> ChatSync::purgeRoom(const Json &event)
{
    auto self = shared_from_this();
    const auto room = integer(jsonField(event, "room_id"));
    if (!room || *room <= 0)
        co_return;
    std::optional<std::int64_t> through = integer(jsonField(event, "through"));
    if (through && *through <= 0)
        through.reset();
    const ClearedRoom cleared = co_await m_database->clearRoom(*room, through);
    for (const QString &path : cleared.attachments)
        if (m_attachments)
            co_await m_attachments->deleteFile(path);
    if (!m_closed)
        m_roomsRead.add(*room);
    co_await m_database->saveDraft(*room, QString());
    m_appliedReads.remove(*room);
    const QString id = QString::number(*room);
    co_await m_database->transaction([&](ChatTransaction &t) {
        for (const char *prefix : {kReadAppliedPrefix, kReadPendingPrefix, "schedule.request.", "background."})
            t.deleteValue(QLatin1String(prefix) + id);
        for (const std::int64_t message : cleared.messageIds)
            t.deleteValue(QLatin1String(kPendingKeyPrefix) + QString::number(message));
        for (const QString &client : cleared.clientMessageIds)
            for (const char *prefix : {"schedule.draft.", "chat.outbox.epoch.", "e2ee.intent.", "e2ee.outbox."})
                t.deleteValue(QLatin1String(prefix) + client);
        const QString interactions = QStringLiteral("interaction.") + id + QLatin1Char('.');
        for (const QString &key : t.valuesWithPrefix(interactions).keys())
            t.deleteValue(key);
    });
    if (m_peerReads.contains(*room)) {
        QMap<std::int64_t, std::int64_t> reads = m_peerReads;
        reads.remove(*room);
        publishPeerReads(std::move(reads));
        co_await m_database->putValue(kPeerReadsKey, peerReadsText());
    }
}

void ChatSync::publishPeerReads(QMap<std::int64_t, std::int64_t> reads)
{
    m_peerReads = std::move(reads);
    if (!m_closed)
        m_peerReadsChanges.add(m_peerReads);
}

QString ChatSync::peerReadsText() const
{
    Json map = Json::object();
    for (auto it = m_peerReads.cbegin(); it != m_peerReads.cend(); ++it)
        map[QString::number(it.key()).toStdString()] = it.value();
    return compactJsonText(map);
}

void ChatSync::raiseApplied(std::int64_t roomId, std::int64_t messageId)
{
    if (messageId > m_appliedReads.value(roomId))
        m_appliedReads[roomId] = messageId;
}

// ---- messages

std::optional<ChatSync::Prepared> ChatSync::preparePlain(const Json &message)
{
    const bool sealed = jsonText(jsonField(message, "message_kind")) == QLatin1String("sealed");
    const bool recalled = !jsonField(message, "recalled_at").is_null();
    if (sealed && !recalled)
        return std::nullopt;
    Prepared prepared;
    prepared.entry = ChatEntry::fromJson(message);
    if (recalled && integer(jsonField(message, "message_id")))
        prepared.pendingValue = QString();
    return prepared;
}

QCoro::Task<ChatSync::Prepared> ChatSync::prepareMessage(Json message)
{
    auto self = shared_from_this();
    if (std::optional<Prepared> plain = preparePlain(message))
        co_return std::move(*plain);
    Prepared prepared;
    Json fallback = message;
    fallback["message"] = kSealedPlaceholder;
    fallback["attachment"] = nullptr;
    prepared.fallback = ChatEntry::fromJson(fallback);
    prepared.fallbackPending = compactJsonText(message);
    try {
        if (!m_encryption)
            throw FormatException(QStringLiteral("Encryption unavailable"));
        const Json plain = co_await m_encryption->decryptMessage(message);
        prepared.entry = ChatEntry::fromJson(plain);
        prepared.replaceSealed = true;
        prepared.pendingValue = QString();
    } catch (...) {
        prepared.entry = *prepared.fallback;
        prepared.pendingValue = prepared.fallbackPending;
        prepared.fallback.reset();
    }
    co_return prepared;
}

bool ChatSync::maybeReadNow(const ChatEntry &entry, bool historical) const
{
    return !historical && m_foreground && m_activeRoom == std::optional<std::int64_t>(entry.roomId) &&
        entry.kind != QLatin1String("sealed");
}

// No savepoint of its own: each caller's transaction or savepoint undoes all of it.
ChatSync::Stored ChatSync::storeStep(ChatTransaction &t, const ChatEntry &entry, bool historical,
                                     bool readCandidate) const
{
    Stored stored;
    // The marker only matters for a message that may be read at once (never a history one).
    if (readCandidate) {
        stored.marker = t.readMarker(entry.roomId);
        stored.readNow = !t.hasSealedAfter(entry.roomId, stored.marker);
    }
    const bool own = entry.userId == m_user.id;
    stored.own = own;
    stored.mentioned = entry.mentionsUser(m_user.id);
    stored.result = t.putEntry(entry, own, stored.readNow, m_user.id, stored.mentioned);
    if (entry.recalledAt && entry.messageId)
        writeRecalledInteraction(t, entry.roomId, *entry.messageId);
    stored.historical = historical;
    return stored;
}

ChatSync::Stored ChatSync::writePrepared(ChatTransaction &t, const Prepared &prepared, bool historical,
                                         bool readCandidate, bool savepoint) const
{
    const QString pendingKey =
        QLatin1String(kPendingKeyPrefix) + QString::number(prepared.entry.messageId.value_or(0));
    const auto writeIn = [&](ChatTransaction &n, const ChatEntry &entry, bool replace,
                             const std::optional<QString> &pending) {
        if (replace)
            n.replaceSealed(entry);
        Stored stored = storeStep(n, entry, historical, readCandidate);
        if (pending && entry.messageId)
            n.putValue(pendingKey, *pending);
        return stored;
    };
    if (!savepoint)
        return writeIn(t, prepared.entry, prepared.replaceSealed, prepared.pendingValue);
    const auto write = [&](const ChatEntry &entry, bool replace, const std::optional<QString> &pending) {
        return t.nested([&](ChatTransaction &n) { return writeIn(n, entry, replace, pending); });
    };
    if (!prepared.fallback)
        return write(prepared.entry, prepared.replaceSealed, prepared.pendingValue);
    try {
        return write(prepared.entry, prepared.replaceSealed, prepared.pendingValue);
    } catch (...) {
        return write(*prepared.fallback, false, prepared.fallbackPending);
    }
}

QCoro::Task<> ChatSync::afterStore(const Stored &stored, bool historical)
{
    auto self = shared_from_this();
    const PutResult &result = stored.result;
    if (result.releasedPath && m_attachments)
        co_await m_attachments->deleteFile(result.releasedPath);
    if (m_closed)
        co_return;
    const ChatEntry &entry = result.entry;
    std::optional<Room> room;
    for (const Room &r : m_rooms)
        if (r.id == entry.roomId)
            room = r;
    const bool afterMarker = stored.readNow && !stored.own && entry.messageId && *entry.messageId > stored.marker;
    if (!historical && result.inserted && !result.ignored && (result.unread || afterMarker) && !entry.recalledAt &&
        room && (entry.kind != QLatin1String("system") || stored.mentioned) && (!room->muted || stored.mentioned))
        m_incoming.add(IncomingMessage{entry, stored.mentioned, *room});
    if (stored.readNow && entry.messageId)
        co_await markRoomRead(entry.roomId);
}

QCoro::Task<PutResult> ChatSync::storeEntry(ChatEntry entry, bool historical)
{
    auto self = shared_from_this();
    const bool candidate = maybeReadNow(entry, historical);
    const Stored stored = co_await m_database->transaction(
        [&](ChatTransaction &t) { return storeStep(t, entry, historical, candidate); });
    co_await afterStore(stored, historical);
    co_return stored.result;
}

QCoro::Task<> ChatSync::applyMessage(Json message, bool historical)
{
    auto self = shared_from_this();
    const Prepared prepared = co_await prepareMessage(std::move(message));
    if (m_closed)
        co_return;
    const bool candidate = maybeReadNow(prepared.entry, historical);
    const Stored stored = co_await m_database->transaction(
        [&](ChatTransaction &t) { return writePrepared(t, prepared, historical, candidate); });
    co_await afterStore(stored, historical);
}

} // namespace velmora
