#pragma once

// The rooms the conversation screen is tried with: the own file-transfer room, a one-to-one
// room, a 12-member group with roles and nicknames and a consult room of an application,
// their histories (one of 10,000 messages) and the consult commands (the application's
// record is the applications model's "detail").
//
//   FakeConsult &consult = FakeConsult::of(service);
//   consult.dropNext = 1;      // the next command's result stays unknown (503)
//   consult.rejectNext = 1;    // the next command is refused (CONSULT_CLOSED, 400)

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <cstdint>

namespace velmora::fake {

class FakeService;
struct FakeRequest;

inline constexpr std::int64_t kSelfRoom = 8000;
inline constexpr std::int64_t kNeighbourRoom = 8001;
inline constexpr std::int64_t kBigGroupRoom = 9003;
inline constexpr std::int64_t kConsultRoom = 8100;
inline constexpr std::int64_t kLongHistoryRoom = 8001;
inline constexpr int kLongHistory = 10'000;

class FakeConsult : public QObject {
    Q_OBJECT
public:
    static FakeConsult &of(FakeService &service);

    int dropNext = 0;
    int rejectNext = 0;
    QList<Json> commands; // bodies of "consult" and "close_consult", as received
    bool closed = false;

private:
    explicit FakeConsult(FakeService &service);
};

void registerConversationHandlers(FakeService &service);

// The rooms of `me` as the directory carries them, and the people they name.
Json conversationRooms(std::int64_t me, std::int64_t nowSeconds);
Json conversationPeople();
// The room's details: members with roles and nicknames.
Json bigGroupDetails(std::int64_t me);
// A forwarded chat record in the big group, one of its items itself a record.
Json recordCardMessage(std::int64_t me, std::int64_t timestamp);
// Queues the directory snapshot of these rooms and their histories for `me` (the long one in
// the one-to-one room), delivered after the client's next sync start.
void queueConversationDemo(FakeService &service, std::int64_t me, std::int64_t nowSeconds);
// `count` messages of the room, oldest first, one a minute up to `lastTimestamp`.
QList<Json> conversationHistory(std::int64_t room, std::int64_t me, int count, std::int64_t lastTimestamp);

} // namespace velmora::fake
