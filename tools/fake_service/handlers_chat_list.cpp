/*
 * Answers three chat list requests (room settings, new group, file-transfer room) and generates
 * the rooms, messages and notices that fill a long list. The constructor registers the handlers,
 * which share public counters that a test sets beforehand and that count down as they fire. The
 * generators keep no state: rooms and messages are both computed from the same index i, so ids,
 * peers and names agree between them. The demo function joins these with the conversation rooms,
 * publishes the directory, then queues the messages and notices.
 */
#include "handlers_chat_list.h"

#include "fake_people.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "handlers_contacts.h"
#include "handlers_repository.h"
#include "handlers_conversation.h"

#include <QDateTime>

namespace velmora::fake {

namespace {

// Both the room title and the sender name index this with i % 12, so a one-to-one room and its
// messages show the same person: room 13 is titled with entry 1 plus the number 13.
const char *const kNames[] = {"王阿姨", "快递站小周", "物业客服", "楼下水果店", "宠物医院", "老同学群",
                              "跑步搭子", "社区食堂", "家政李姐", "篮球群",  "健身房前台", "花艺课"};
const char *const kLines[] = {"明天见～", "好的，收到", "[图片]", "那我晚点过去", "这周末有空吗？",
                              "谢谢啦！", "已经放在门口了", "价格可以再商量"};

Json listRoom(std::int64_t id, int i, std::int64_t now)
{
    // Groups fall on i = 0, 5, 10 and so on. The peer id of the others, 50'000 + i, must match the
    // sender id that chatListMessages computes.
    const bool group = i % 5 == 0;
    Json r = Json::object();
    r["id"] = id;
    r["kind"] = group ? "group" : "";
    r["title"] = QStringLiteral("%1 %2").arg(QString::fromUtf8(kNames[i % std::size(kNames)])).arg(i).toStdString();
    r["peer_id"] = group ? Json(nullptr) : Json(50'000 + i);
    r["avatar"] = "";
    // The first three rooms were pinned about a day ago, one minute apart, so room 2 has the
    // latest pin and room 0 the earliest.
    r["pinned_at"] = i < 3 ? Json(now - 86'400 + i * 60) : Json(nullptr);
    // True for i = 6, 15, 24 and so on; the 6 is what makes kMutedRoom, kFirstListRoom + 6, a
    // muted room.
    r["muted"] = i % 9 == 6;
    r["member_count"] = group ? 3 + i % 40 : 2;
    r["faces"] = group ? Json::array({10002, 10003, 10004}) : Json::array();
    r["role"] = group ? "member" : "";
    r["saved"] = false;
    r["pending_invites"] = 0;
    r["read_message_id"] = 0;
    r["peer_read_message_id"] = nullptr;
    r["members_at"] = 0;
    r["interaction_epoch"] = 1;
    r["blocked_by_me"] = false;
    r["business"] = Json::object();
    return r;
}

} // namespace

FakeChatList &FakeChatList::of(FakeService &service)
{
    return addOnOf<FakeChatList>(service, [&] { return new FakeChatList(service); });
}

FakeChatList::FakeChatList(FakeService &service) : QObject(&service)
{
    service.on(
        QStringLiteral("user@qel_chat_user_room_settings"),
        [this](const FakeRequest &r) -> Json {
            // Logged before the failure check, so a refused change also appears in roomSettings.
            roomSettings << r.body;
            // A value of 2 refuses the next two changes. The throw comes before m_settings is
            // touched, so a refused change leaves the stored settings as they were.
            if (failRoomSettings > 0) {
                --failRoomSettings;
                throw FakeError(QStringLiteral("CHAT_ROOM_SETTINGS_UNAVAILABLE"), QStringLiteral("设置暂时无法保存"), 400);
            }
            const std::int64_t room = jsonInt(jsonField(r.body, "room_id"));
            // A room's first change creates its entry from the defaults in Settings, not from the
            // directory's values.
            Settings &s = m_settings[room];
            // A key missing from the body keeps its stored value, and the answer returns all three
            // settings merged. Pinning again renews the time; anything other than true unpins.
            if (r.body.contains("pinned"))
                s.pinnedAt = r.body["pinned"] == Json(true) ? Json(QDateTime::currentSecsSinceEpoch()) : Json(nullptr);
            if (r.body.contains("muted"))
                s.muted = r.body["muted"] == Json(true);
            if (r.body.contains("saved"))
                s.saved = r.body["saved"] == Json(true);
            return Json{{"room_id", room}, {"pinned_at", s.pinnedAt}, {"muted", s.muted}, {"saved", s.saved}};
        },
        true);
    service.on(
        QStringLiteral("user@qel_chat_user_create_group"),
        [this](const FakeRequest &r) -> Json {
            createdGroups << r.body;
            // The invalid answer carries text where a number belongs. It returns before
            // m_nextGroup advances, so no id is used up: the next valid group still gets 40'000 if
            // it is the first.
            if (invalidCreateGroup > 0) {
                --invalidCreateGroup;
                return Json{{"room_id", "soon"}};
            }
            return Json{{"room_id", m_nextGroup++}};
        },
        true);
    service.on(
        QStringLiteral("user@qel_chat_user_file_assistant"),
        [this](const FakeRequest &) -> Json {
            if (invalidFileAssistant > 0) {
                --invalidFileAssistant;
                return Json{{"room_id", 0}};
            }
            return Json{{"room_id", fileAssistantRoom}};
        },
        true);
}

void registerChatListHandlers(FakeService &service)
{
    FakeChatList::of(service);
}

// Ids run on from 30'000, so a count above 10'000 would reach kFirstNewGroup. The busy room needs
// a count of at least 5 and the muted one at least 7; zero gives an empty array.
Json chatListRooms(int count, std::int64_t nowSeconds)
{
    Json rooms = Json::array();
    for (int i = 0; i < count; ++i)
        rooms.push_back(listRoom(kFirstListRoom + i, i, nowSeconds));
    return rooms;
}

QList<Json> chatListMessages(int count, std::int64_t me, std::int64_t nowSeconds)
{
    QList<Json> out;
    for (int i = 0; i < count; ++i) {
        const std::int64_t room = kFirstListRoom + i;
        // Leaves each room its own block of ids, which holds while a room has fewer than 1000
        // messages: the busy room 30'004 uses 30'004'001 to 30'004'120.
        const std::int64_t base = room * 1000;
        // The time of the room's newest message. Rooms are 45 minutes apart, so room 0 is the most
        // recent and the list order follows i.
        const std::int64_t at = nowSeconds - 300 - std::int64_t(i) * 2'700;
        const int messages = room == kBusyRoom ? 120 : room == kMutedRoom ? 5 : 1;
        for (int m = 0; m < messages; ++m) {
            // Every third room's latest message is the user's own (read), the others unread.
            const bool mine = messages == 1 && i % 3 == 1;
            // Earlier messages step back 30 seconds each and the last lands exactly on at. In the
            // busy room the first is 119 * 30 = 3'570 seconds older, so the returned list is not
            // sorted by time across rooms.
            Json message = FakeSync::message(room, base + m + 1, mine ? me : 50'000 + i,
                                             QString::fromUtf8(kLines[(i + m) % std::size(kLines)]),
                                             at - (messages - 1 - m) * 30);
            message["sender_name"] = mine ? "林晓" : kNames[i % std::size(kNames)];
            out << std::move(message);
        }
    }
    return out;
}

QList<Json> chatListNotices(std::int64_t nowSeconds)
{
    // The shared base has neither a business type nor a link; typed and linked each add one of the
    // two.
    const auto notice = [](std::int64_t id, const char *title, const char *content, std::int64_t at, bool read) {
        return Json{{"type", "service_notice"}, {"id", id},         {"title", title},
                    {"content", content},       {"created_at", at}, {"is_read", read}};
    };
    // One notice for each page a notice can open, by business type or by link, then the
    // three of the chat list (the newest unread).
    const auto typed = [&](std::int64_t id, const char *title, const char *content, std::int64_t at, bool read,
                           const char *type, const char *businessId) {
        Json n = notice(id, title, content, at, read);
        n["business_type"] = type;
        n["business_id"] = businessId;
        return n;
    };
    const auto linked = [&](std::int64_t id, const char *title, const char *content, std::int64_t at, bool read,
                            const char *link) {
        Json n = notice(id, title, content, at, read);
        n["link"] = link;
        return n;
    };
    const std::int64_t day = 86'400;
    // Not strictly by time: notice 17, two hours old, stands before notices 1 and 2, which are
    // days old. The 15 in its link is an invitation id, not notice 15.
    return {typed(11, "跑腿任务已被接单", "你发布的“代取快递”已被邻居接单，预计 30 分钟内送达", nowSeconds - day * 6, true,
                  "errand_task", "42"),
            linked(12, "帖子收到新评论", "你在城市圈发布的“周末跳蚤市场”有 3 条新评论", nowSeconds - day * 5, true,
                   "/community/post/5"),
            linked(13, "充值到账", "你的钱包充值 ¥50.00 已到账", nowSeconds - day * 4, true, "/wallet/deposits"),
            typed(14, "提现已受理", "提现 ¥120.00 预计 1 个工作日内到账", nowSeconds - day * 3, true, "pay_draw", ""),
            linked(15, "实名认证已通过", "你已完成实名认证，可以发布跑腿任务了", nowSeconds - day * 3 + 600, true,
                   "/verify"),
            linked(16, "新设备登录提醒", "你的账号在一台新电脑上登录，如非本人操作请修改密码", nowSeconds - day * 2 - 600,
                   false, "/settings/security"),
            linked(17, "服务邀请", "“栖木便民店”邀请你成为店铺成员", nowSeconds - 7'200, false,
                   "/applications/x1#invitation/15"),
            notice(1, "您的快递已放入驿站", "您的快递已放入驿站", nowSeconds - day * 2, true),
            notice(2, "物业费账单已生成", "物业费账单已生成", nowSeconds - day, true),
            notice(3, "社区团购订单已发货", "社区团购订单已发货", nowSeconds - 1'800, false)};
}

// The two rooms pinned here get times three days back, shifted by the last digit of their id, so
// they are older than the pins from listRoom.
void queueChatListDemo(FakeService &service, std::int64_t me, std::int64_t nowSeconds)
{
    FakeSync &sync = FakeSync::of(service);
    Json rooms = conversationRooms(me, nowSeconds);
    // The neighbour and the owners' group are pinned too.
    for (Json &room : rooms)
        if (room["id"] == Json(kNeighbourRoom) || room["id"] == Json(kBigGroupRoom))
            room["pinned_at"] = nowSeconds - 3 * 86'400 + room["id"].get<std::int64_t>() % 10;
    for (const Json &room : chatListRooms(1'000, nowSeconds))
        rooms.push_back(room);
    saveDemoGroups(rooms);
    // Keyed by the room id as text, since JSON object keys are strings. Only the big group gets
    // details; the generated groups have just their room entry.
    Json groups = Json::object();
    groups[std::to_string(kBigGroupRoom)] = bigGroupDetails(me);
    FakeDirectory::of(service).publish(me, Json{{"type", "chat_directory_snapshot"},
                                                    {"version", nowSeconds + 1},
                                                    {"directory", {{"rooms", rooms}, {"people", conversationPeople()}}},
                                                    {"groups", groups}});
    // The count must match the 1'000 rooms above so that these messages belong to published rooms.
    // It yields 998 + 120 + 5 = 1'123 messages.
    for (const Json &m : chatListMessages(1'000, me, nowSeconds))
        sync.queue(m);
    for (const Json &n : chatListNotices(nowSeconds))
        sync.queue(n);
    sync.streaming = true;
}

} // namespace velmora::fake
