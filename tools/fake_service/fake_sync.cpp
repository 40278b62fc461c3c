/*
 * Plays the server half of chat sync over the fake realtime link. Handlers installed by the
 * constructor record what the client sends, and a map of unacknowledged events, keyed by delivery
 * id, feeds the outgoing batches. Queueing fills the map, pushing a batch removes nothing from it,
 * and only an acknowledgement erases entries, which is why a new sync start can send the rest
 * again. History pages take a separate path with their own window and acknowledgements. Pushes
 * that follow a request are posted with zero timers, so they run after the handler has returned
 * its reply.
 */
#include "fake_sync.h"

#include "fake_realtime.h"
#include "fake_service.h"

#include <QTimer>

namespace velmora::fake {

FakeSync &FakeSync::of(FakeService &service)
{
    return addOnOf<FakeSync>(service, [&] { return new FakeSync(service); });
}

FakeSync::FakeSync(FakeService &service) : QObject(&service), m_realtime(FakeRealtime::of(service))
{
    m_realtime.on(QStringLiteral("app_sync_start"), [this](const RealtimeRequest &r) {
        starts << r.frame;
        // What the hooks queue goes out after the answer, with the rest.
        m_starting = true;
        for (const auto &hook : onStart)
            hook(r.userId);
        m_starting = false;
        // A new subscription: whatever was in flight is delivered again.
        m_inFlight = false;
        // The handler's return value is the reply, so the push has to wait for the event loop.
        // Passing `this` as context drops the call if the object is destroyed first.
        if (streaming)
            QTimer::singleShot(0, this, [this] { pushNext(); });
        return startReply;
    });
    m_realtime.on(QStringLiteral("app_sync_ack"), [this](const RealtimeRequest &r) {
        QList<std::int64_t> ids;
        for (const Json &id : jsonField(r.frame, "delivery_ids"))
            if (id.is_number_integer()) {
                ids << id.get<std::int64_t>();
                acked.insert(id.get<std::int64_t>());
                // Erasing an unknown or repeated id does nothing, so duplicate acknowledgements
                // are harmless; they still show up in `acks`.
                m_outbox.erase(id.get<std::int64_t>());
            }
        acks << ids;
        // Any acknowledgement frees the slot, even a partial one. If 1, 2 and 3 were sent and only
        // 1 and 3 are named, 2 stays in the outbox and leads the next batch.
        m_inFlight = false;
        if (streaming)
            QTimer::singleShot(0, this, [this] { pushNext(); });
        return Json::object();
    });
    m_realtime.on(QStringLiteral("app_sync_history_ack"), [this](const RealtimeRequest &r) {
        historyAcks << jsonText(jsonField(r.frame, "token"));
        // Pages pushed by hand from historyPage are not counted as out, so their acknowledgements
        // must not take the count below zero.
        if (m_historyOut > 0) {
            --m_historyOut;
            // After the reply, which the client awaits before its next page.
            QTimer::singleShot(0, this, [this] { pushHistory(); });
        }
        return Json::object();
    });
    m_realtime.on(QStringLiteral("join_room"), [this](const RealtimeRequest &r) {
        joins << jsonInt(jsonField(r.frame, "room_id"));
        return Json::object();
    });
    m_realtime.on(QStringLiteral("leave_room"), [this](const RealtimeRequest &r) {
        leaves << jsonInt(jsonField(r.frame, "room_id"));
        return Json::object();
    });
    service.on(
        QStringLiteral("user@qel_chat_user_device"),
        [this](const FakeRequest &r) {
            deviceKeys << jsonText(jsonField(r.body, "device_key"));
            return Json::object();
        },
        true);
    service.on(
        QStringLiteral("user@qel_chat_user_read"),
        [this](const FakeRequest &r) {
            if (refusedReadRooms.count(jsonInt(jsonField(r.body, "room_id"))))
                throw FakeError(QStringLiteral("CHAT_ROOM_UNAVAILABLE"), QStringLiteral("会话暂不可用"),
                                refusedReadStatus);
            reads.append(std::make_pair(jsonInt(jsonField(r.body, "room_id")), jsonInt(jsonField(r.body, "message_id"))));
            return Json::object();
        },
        true);
}

Json FakeSync::message(std::int64_t room, std::int64_t id, std::int64_t sender, const QString &text,
                       std::int64_t timestamp)
{
    Json m = Json::object();
    m["type"] = "chat_message";
    m["room_id"] = room;
    m["message_id"] = id;
    // Padding gives 32 characters in total: id 101 becomes "c", 28 zeros and "101".
    m["client_message_id"] = QStringLiteral("c%1").arg(id, 31, 10, QLatin1Char('0')).toStdString();
    m["user_id"] = sender;
    m["sender_name"] = "Lin";
    m["message_kind"] = "text";
    m["message"] = toJson(text);
    m["timestamp"] = timestamp;
    m["recalled_at"] = nullptr;
    m["mentions"] = Json::array();
    return m;
}

Json FakeSync::batch(const QList<std::pair<std::int64_t, Json>> &items)
{
    Json list = Json::array();
    for (const auto &[delivery, event] : items)
        list.push_back(Json{{"delivery_id", delivery}, {"event", event}});
    return Json{{"type", "app_sync_batch"}, {"list", list}};
}

Json FakeSync::historyPage(const QList<Json> &messages, std::int64_t through, bool complete)
{
    Json list = Json::array();
    for (const Json &m : messages)
        list.push_back(m);
    const QString token = QStringLiteral("%1").arg(++m_tokens, 64, 16, QLatin1Char('a'));
    return Json{{"type", "app_sync_history"},
                {"token", token.toStdString()},
                {"through", through},
                {"list", list},
                {"complete", complete}};
}

std::int64_t FakeSync::queue(Json event, const QString &forUser)
{
    // Ids only grow, and the outbox is a map sorted by id, so walking it gives the events in queue
    // order.
    const std::int64_t id = m_nextDelivery++;
    if (jsonField(event, "message_id").is_number_integer() && jsonField(event, "room_id").is_number_integer()) {
        messageRooms[jsonInt(jsonField(event, "message_id"))] = jsonInt(jsonField(event, "room_id"));
        if (keepRoomLog && forUser.isEmpty() && jsonText(jsonField(event, "type")) == QLatin1String("chat_message"))
            roomLog << event;
    }
    m_outbox.emplace(id, Pending{std::move(event), forUser});
    return id;
}

void FakeSync::queueHistory(const QList<Json> &pages)
{
    for (const Json &page : pages)
        m_historyPages.append(QByteArray::fromStdString(compactJson(page)));
}

void FakeSync::pushHistory()
{
    while (m_historyOut < historyWindow && !m_historyPages.isEmpty()) {
        // A result of 0 leaves the page at the front and uncounted, so a later call tries the same
        // page again.
        if (m_realtime.pushRaw(m_historyPages.front()) == 0)
            return;
        m_historyPages.removeFirst();
        ++m_historyOut;
    }
}

void FakeSync::assignUnaddressed(const QString &userId)
{
    for (auto &[delivery, pending] : m_outbox)
        if (pending.user.isEmpty())
            pending.user = userId;
}

bool FakeSync::pushNext()
{
    if (m_inFlight || m_starting || m_outbox.empty())
        return false;
    // One batch per recipient ("" is every link), so one account's events never reach, and
    // are never acknowledged by, another's client.
    const auto recipientOf = [this](const Pending &p) { return p.user.isEmpty() ? onlyUser : p.user; };
    QStringList tried;
    // With 1 for A, 2 for B and 3 for A, the first batch is 1 and 3 for A. B gets its turn in this
    // call only if the push to A reaches nobody; `tried` keeps A from being attempted again at 3.
    for (const auto &[delivery, first] : m_outbox) {
        const QString to = recipientOf(first);
        if (tried.contains(to))
            continue;
        tried << to;
        QList<std::pair<std::int64_t, Json>> items;
        for (auto it = m_outbox.begin(); it != m_outbox.end() && items.size() < batchSize; ++it)
            if (recipientOf(it->second) == to)
                items.append(std::make_pair(it->first, it->second.event));
        const Json next = batch(items);
        if ((to.isEmpty() ? m_realtime.push(next) : m_realtime.pushTo(to, next)) > 0) {
            // One flag covers all recipients, so B's batch also waits for A's acknowledgement.
            m_inFlight = true;
            return true;
        }
    }
    return false;
}

} // namespace velmora::fake
