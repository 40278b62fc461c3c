#pragma once

// The chat list's side of the fake service: room settings with a scriptable failure, new
// groups and the file-transfer room with valid and invalid answers, and a directory of many
// rooms (pinned, muted, groups) with notices for the demo and the benchmark.
//
//   FakeChatList &list = FakeChatList::of(service);
//   list.failRoomSettings = 1;       // the next room-settings change is refused
//   list.invalidCreateGroup = 1;     // the next new group answers without a room id
//   list.invalidFileAssistant = 1;   // the next file-transfer room answers room id 0

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <cstdint>
#include <map>

namespace velmora::fake {

class FakeService;

inline constexpr std::int64_t kFirstListRoom = 30'000;
inline constexpr std::int64_t kFirstNewGroup = 40'000;
inline constexpr std::int64_t kBusyRoom = kFirstListRoom + 4;  // 120 unread
inline constexpr std::int64_t kMutedRoom = kFirstListRoom + 6; // muted, 5 unread

class FakeChatList : public QObject {
    Q_OBJECT
public:
    static FakeChatList &of(FakeService &service);

    int failRoomSettings = 0;
    int invalidCreateGroup = 0;
    int invalidFileAssistant = 0;
    std::int64_t fileAssistantRoom = 8000;
    QList<Json> roomSettings; // bodies as received
    QList<Json> createdGroups;

private:
    explicit FakeChatList(FakeService &service);
    struct Settings {
        Json pinnedAt;
        bool muted = false;
        bool saved = false;
    };
    std::map<std::int64_t, Settings> m_settings;
    std::int64_t m_nextGroup = kFirstNewGroup;
};

void registerChatListHandlers(FakeService &service);

// `count` rooms of `me`: every fifth a group, every ninth muted, the first three pinned.
Json chatListRooms(int count, std::int64_t nowSeconds);
// One latest message per room (some unread), 120 in the busy room, 5 in the muted one.
QList<Json> chatListMessages(int count, std::int64_t me, std::int64_t nowSeconds);
// The service notices of the demo: one for each page a notice can open (by business type or
// by link), then three without, the newest unread.
QList<Json> chatListNotices(std::int64_t nowSeconds);
// Queues the directory of the conversation rooms and 1,000 more, their latest messages and
// the notices, after the conversation demo (a newer snapshot version).
void queueChatListDemo(FakeService &service, std::int64_t me, std::int64_t nowSeconds);

} // namespace velmora::fake
