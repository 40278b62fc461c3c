/*
 * Builds the data for trying the conversation screen: four fixed rooms, the people in them,
 * generated histories and one forwarded chat record. queueConversationDemo ties the parts
 * together: it publishes one directory snapshot made from the room, people and group builders,
 * then queues the messages through FakeSync. The builders keep no state and work from their
 * arguments and two constant tables, so equal arguments give equal data. The consult commands
 * stand apart: FakeConsult belongs to the service, records what it receives and holds the switches
 * that make the next command fail.
 */
#include "handlers_conversation.h"

#include "fake_people.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "handlers_repository.h"

namespace velmora::fake {

namespace {

struct Neighbour {
    std::int64_t id;
    const char *name;
    const char *nickname;
    const char *role;
};

// The 19 members of the big group; the signed-in user is added as an admin (20 in all).
const Neighbour kNeighbours[] = {
    {10002, "周一鸣", "一鸣（楼下花店）", "owner"}, {10003, "陈婉清", "", "admin"},
    {10004, "何家乐", "3 栋何师傅", "member"},      {10005, "孙晓雯", "", "member"},
    {10006, "李建国", "老李", "member"},            {10007, "王芳", "", "member"},
    {10008, "赵磊", "跑团赵磊", "member"},          {10009, "钱多多", "", "member"},
    {10010, "吴桐", "", "member"},                  {10011, "郑佳", "佳佳", "member"},
    {10012, "冯远", "", "member"},        {10013, "许静", "", "member"},
    {10014, "马骁", "2 栋马骁", "member"},   {10015, "朱琳", "", "member"},
    {10016, "胡斌", "", "member"},          {10017, "郭晓燕", "燕子", "member"},
    {10018, "林海", "", "member"},          {10019, "高远", "", "member"},
    {10020, "罗敏", "", "member"},
};

const char *const kLines[] = {
    "早上好，今天小区停水到中午。", "收到，谢谢提醒！", "快递柜满了，有人知道放哪吗？",
    "放门卫那边就行。", "周六义卖需要帮忙的请报名～", "我可以去摆摊。", "楼下花店今天有新到的绣球。",
    "好的，下班去看看。", "电梯又在检修了。", "晚上一起跑步吗？",
};

// Fills in every field of a room, so callers name only what differs between rooms. peer_id is null
// unless a peer is given, and a business argument left out becomes an empty object, not null.
Json room(std::int64_t id, const char *kind, const QString &title, std::optional<std::int64_t> peer,
          std::int64_t members, const Json &business = Json::object())
{
    Json r = Json::object();
    r["id"] = id;
    r["kind"] = kind;
    r["title"] = title.toStdString();
    r["peer_id"] = peer ? Json(*peer) : Json(nullptr);
    r["avatar"] = "";
    r["pinned_at"] = nullptr;
    r["muted"] = false;
    r["member_count"] = members;
    r["faces"] = Json::array();
    // Compared through string_view because kind is a const char pointer, and == on two pointers
    // would compare addresses instead of text.
    r["role"] = std::string_view(kind) == "group" ? "admin" : "";
    r["saved"] = false;
    r["pending_invites"] = 0;
    r["read_message_id"] = 0;
    r["peer_read_message_id"] = nullptr;
    r["members_at"] = 0;
    r["interaction_epoch"] = 1;
    r["blocked_by_me"] = false;
    r["business"] = business;
    return r;
}

} // namespace

FakeConsult &FakeConsult::of(FakeService &service)
{
    return addOnOf<FakeConsult>(service, [&] { return new FakeConsult(service); });
}

FakeConsult::FakeConsult(FakeService &service) : QObject(&service)
{
    for (const char *action : {"consult", "close_consult"}) {
        service.on(
            QStringLiteral("user@qel_service_user_") + QLatin1String(action),
            [this, action](const FakeRequest &r) -> Json {
                // Recorded before the switches are looked at, so a dropped or refused command
                // still shows up in the list.
                commands << r.body;
                // dropNext is used up before rejectNext: with both at 1, the first command answers
                // 503, the second 400 and the third succeeds. A failed command leaves closed as it
                // was.
                if (dropNext > 0) {
                    --dropNext;
                    throw FakeError(QStringLiteral("API_UPSTREAM_TIMEOUT"), QStringLiteral("upstream timeout"), 503);
                }
                if (rejectNext > 0) {
                    --rejectNext;
                    throw FakeError(QStringLiteral("CONSULT_CLOSED"), QStringLiteral("本次咨询已结束"), 400);
                }
                // One flag serves both commands, so a later consult opens the consultation again
                // after close_consult.
                closed = std::string_view(action) == "close_consult";
                return Json{{"room_id", kConsultRoom}, {"closed", closed}};
            },
            true);
    }
}

void registerConversationHandlers(FakeService &service)
{
    FakeConsult::of(service);
}

Json conversationRooms(std::int64_t me, std::int64_t nowSeconds)
{
    Json rooms = Json::array();
    rooms.push_back(room(kSelfRoom, "self", QStringLiteral("文件传输助手"), std::nullopt, 1));
    rooms.push_back(room(kNeighbourRoom, "", QStringLiteral("周一鸣"), 10002, 2));
    // The extra one is the signed-in user, whom bigGroupDetails puts in front of the table: 19 + 1
    // = 20. The count and the member list have to change together.
    rooms.push_back(room(kBigGroupRoom, "group", QStringLiteral("栖木花园业主群"), std::nullopt,
                         static_cast<std::int64_t>(std::size(kNeighbours)) + 1));
    Json business = Json{{"operator", false},
                         {"closed", false},
                         {"reply_until", nowSeconds + 24 * 3600},
                         {"public_id", "a0123456789abcdef0123"},
                         {"service_id", 31}};
    rooms.push_back(room(kConsultRoom, "business", QStringLiteral("栖木花店"), std::nullopt, 2, business));
    (void)me;
    return rooms;
}

Json conversationPeople()
{
    Json people = Json::object();
    for (const Neighbour &n : kNeighbours)
        people[std::to_string(n.id)] = Json{{"name", n.name}, {"avatar", ""}};
    return people;
}

Json bigGroupDetails(std::int64_t me)
{
    Json members = Json::array();
    members.push_back(Json{{"id", me}, {"name", "林晓"}, {"nickname", ""}, {"avatar", ""}, {"role", "admin"},
                           {"silenced", false}});
    for (const Neighbour &n : kNeighbours)
        members.push_back(Json{{"id", n.id}, {"name", n.name}, {"nickname", n.nickname}, {"avatar", ""},
                               {"role", n.role}, {"silenced", false}});
    return Json{{"id", kBigGroupRoom}, {"title", "栖木花园业主群"}, {"announcement", "周六上午 9 点小区义卖。"},
                {"role", "admin"}, {"mute_all", false}, {"members", members}};
}

// Times are counted back from the end: the last message has lastTimestamp, the one before it is 60
// seconds older, and the one seven places back is 7 * 60 + 600 = 1,020 seconds older.
QList<Json> conversationHistory(std::int64_t roomId, std::int64_t me, int count, std::int64_t lastTimestamp)
{
    QList<Json> messages;
    messages.reserve(count);
    // Ids are the room's number times 100,000 plus a position from 1, so room 8001 starts at
    // 800,100,001. Rooms can't collide as long as count stays within 100,000.
    const std::int64_t base = roomId * 100'000;
    for (int i = 0; i < count; ++i) {
        // In the big group the senders take turns through the table. Elsewhere the other side is
        // the table's first entry, 10002, and every third message, starting with the first, comes
        // from me.
        const Neighbour &n = kNeighbours[roomId == kBigGroupRoom ? i % std::size(kNeighbours) : 0];
        const bool mine = roomId != kBigGroupRoom && i % 3 == 0;
        const std::int64_t sender = mine ? me : n.id;
        // Every seventh gap is long enough to start a new time group.
        const std::int64_t timestamp = lastTimestamp - static_cast<std::int64_t>(count - 1 - i) * 60 -
                                       ((count - 1 - i) / 7) * 600;
        Json m = FakeSync::message(roomId, base + i + 1, sender, QString::fromUtf8(kLines[i % std::size(kLines)]),
                                   timestamp);
        m["sender_name"] = mine ? "林晓" : n.name;
        messages << std::move(m);
    }
    return messages;
}

Json recordCardMessage(std::int64_t me, std::int64_t timestamp)
{
    (void)me;
    const auto item = [](const char *name, const char *kind, const char *text, std::int64_t time) {
        return Json{{"name", name}, {"kind", kind}, {"text", text}, {"time", time}};
    };
    Json items = Json::array({item("周一鸣", "text", "周六上午 9 点在小区广场集合，义卖摊位按楼栋分。", timestamp - 3'600),
                              item("陈婉清", "image", "", timestamp - 3'500),
                              item("何家乐", "file", "义卖物品清单.xlsx", timestamp - 3'400),
                              item("陈婉清", "record", "筹备组聊天记录", timestamp - 3'300),
                              item("周一鸣", "text", "大家有需要帮忙搬桌子的，在群里说一声。", timestamp - 3'200)});
    // The offset 90,001 lies above the 200 ids queueConversationDemo gives this room's history, so
    // the card doesn't repeat one of them. Sender 10003 and the sender_name set below are the same
    // table entry.
    Json m = FakeSync::message(kBigGroupRoom, kBigGroupRoom * 100'000 + 90'001, 10003, QStringLiteral("[聊天记录]"),
                               timestamp);
    m["sender_name"] = "陈婉清";
    m["message_kind"] = "card";
    m["card"] = Json{{"type", "record"}, {"title", "义卖筹备的聊天记录"}, {"items", items}};
    return m;
}

void queueConversationDemo(FakeService &service, std::int64_t me, std::int64_t nowSeconds)
{
    FakeSync &sync = FakeSync::of(service);
    Json groups = Json::object();
    groups[std::to_string(kBigGroupRoom)] = bigGroupDetails(me);
    FakeDirectory::of(service).publish(me, Json{{"type", "chat_directory_snapshot"},
                                                    {"version", nowSeconds},
                                                    {"directory", {{"rooms", conversationRooms(me, nowSeconds)}, {"people", conversationPeople()}}},
                                                    {"groups", groups}});
    const std::int64_t last = nowSeconds - 120;
    for (const Json &m : conversationHistory(kLongHistoryRoom, me, kLongHistory, last))
        sync.queue(m);
    for (const Json &m : conversationHistory(kBigGroupRoom, me, 200, last))
        sync.queue(m);
    // One minute later than the group's last history message and queued after it, so the card is
    // the newest entry of the room.
    sync.queue(recordCardMessage(me, last + 60));
    for (const Json &m : conversationHistory(kConsultRoom, me, 12, last))
        sync.queue(m);
    sync.streaming = true;
}

} // namespace velmora::fake
