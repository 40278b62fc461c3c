#pragma once

// The chat sync side of the fake service: answers "app_sync_start", records the batch and
// history acknowledgements, device registrations and read reports it receives, and streams
// queued events in delivery batches the way the service does: one batch in flight, the
// next after its acknowledgement, everything unacknowledged again after a new sync start.
// History pages can be streamed the same way, a few unacknowledged pages ahead.
//
//   FakeSync &sync = FakeSync::of(service);             // installs its handlers
//   sync.queue(FakeSync::message(3, 101, 9, "hello"));  // delivered in the next batch
//   sync.queue(snapshot, "10002");                      // only to that user's links
//   sync.streaming = true;                              // batches follow each sync start
//   rt.push(sync.historyPage({FakeSync::message(3, 5, 9, "old")}, 5));

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace velmora::fake {

class FakeService;
class FakeRealtime;
struct FakeRequest;

class FakeSync : public QObject {
    Q_OBJECT
public:
    static FakeSync &of(FakeService &service);

    // A chat message object as the service sends it.
    static Json message(std::int64_t room, std::int64_t id, std::int64_t sender, const QString &text,
                        std::int64_t timestamp = 1'700'000'000);
    // {"type":"app_sync_batch","list":[{"delivery_id","event"}…]}
    static Json batch(const QList<std::pair<std::int64_t, Json>> &items);
    // A history page of the messages with a fresh 64-hex token.
    Json historyPage(const QList<Json> &messages, std::int64_t through, bool complete = true);

    // Queues an event for delivery, to `forUser`'s links alone when given (else as onlyUser
    // says); answers its delivery id.
    std::int64_t queue(Json event, const QString &forUser = {});
    // Gives every waiting event without a recipient to this one.
    void assignUnaddressed(const QString &userId);
    // Pushes the next batch of unacknowledged events (at most batchSize, all for one
    // recipient: the oldest event's first, else the next recipient with a link) when none is
    // in flight.
    bool pushNext();
    int unacknowledged() const { return static_cast<int>(m_outbox.size()); }
    // History pages streamed as the service does: queueHistory encodes them, pushHistory
    // pushes until historyWindow pages are out unacknowledged, and each
    // "app_sync_history_ack" lets the next one out. (A service neither writes its whole
    // archive into the socket at once nor encodes it on the client's time.)
    void queueHistory(const QList<Json> &pages);
    void pushHistory();

    // Controls
    Json startReply = Json{{"subscribed", true},
                           {"history_protocol", 1},
                           {"history_recent", 1},
                           {"notice_snapshot_through", 0}};
    bool streaming = false;   // batches follow each sync start and each acknowledgement
    // When set, batches reach only this user's links (the demo user's queue beside a second
    // client of another account, which would otherwise take and acknowledge it).
    QString onlyUser;
    int batchSize = 100;
    int historyWindow = 2;
    // Keeps every chat message queued without a recipient in roomLog (a service's room
    // history, which members who sign in later are sent).
    bool keepRoomLog = false;
    // Called with the caller of each "app_sync_start" before it is answered.
    std::vector<std::function<void(const QString &userId)>> onStart;
    // Read reports of these rooms are refused with "CHAT_ROOM_UNAVAILABLE" and this status
    // (none: the service's code alone).
    std::set<std::int64_t> refusedReadRooms;
    std::optional<int> refusedReadStatus;

    // Records
    QList<Json> starts;                   // "app_sync_start" frames
    QList<QList<std::int64_t>> acks;      // "delivery_ids" of each "app_sync_ack"
    std::set<std::int64_t> acked;         // every delivery id acknowledged so far
    QStringList historyAcks;              // tokens
    QStringList deviceKeys;               // registered device keys
    QList<std::pair<std::int64_t, std::int64_t>> reads; // accepted read reports (room, message)
    QList<std::int64_t> joins;
    // Message id -> room of every chat message queued.
    std::map<std::int64_t, std::int64_t> messageRooms;
    QList<std::int64_t> leaves;
    QList<Json> roomLog; // with keepRoomLog, in queue order

private:
    FakeSync(FakeService &service);
    FakeRealtime &m_realtime;
    struct Pending {
        Json event;
        QString user; // its only recipient; empty: whoever onlyUser lets have it
    };
    std::map<std::int64_t, Pending> m_outbox; // delivery id -> event, unacknowledged
    std::int64_t m_nextDelivery = 1;
    bool m_inFlight = false;
    bool m_starting = false; // in the onStart hooks
    int m_tokens = 0;
    QList<QByteArray> m_historyPages; // encoded, not yet pushed
    int m_historyOut = 0;             // pushed and not yet acknowledged
};

} // namespace velmora::fake
