#pragma once

// What the call screen reads beside the call: a signed-in user (林晓, 7), the chat with 周一鸣
// (room 8001, peer 8) and no contacts; no call controller.

#include "calls/call_providers.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "state/directory.h"
#include "state/session.h"

#include <QTest>

namespace velmora::test {

inline constexpr std::int64_t kCallUser = 7;
inline constexpr std::int64_t kScreenRoom = 8001;

class FixedCallSession final : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{kCallUser, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

class FixedCallDirectory final : public DirectoryController {
public:
    QCoro::Task<RoomDirectory> build(Ref) override
    {
        RoomDirectory d;
        Room room;
        room.id = kScreenRoom;
        // The tags belong to the title: the tests expect them back unchanged as plain characters.
        room.title = QStringLiteral("<b>周一鸣</b>");
        room.peerId = 8;
        d.rooms.append(room);
        Room group;
        group.id = 9101;
        group.kind = QStringLiteral("group");
        group.title = QStringLiteral("楼道互助群");
        d.rooms.append(group);
        co_return d;
    }
};

class NoContacts final : public ContactsController {
public:
    QCoro::Task<ContactsState> build(Ref) override { co_return ContactsState{}; }
};

inline void overrideCallScreenProviders(ProviderContainer &container, const QString &preferencesFile)
{
    container.overrideWithValue(preferencesProvider, std::make_shared<Preferences>(preferencesFile));
    // With a null controller no call state arrives by itself; tests pass it in through
    // setCallState or applyState.
    container.overrideWithValue(callControllerProvider, std::shared_ptr<CallController>());
    container.overrideWith(sessionProvider, [] { return std::make_shared<FixedCallSession>(); });
    container.overrideWith(directoryProvider, [] { return std::make_shared<FixedCallDirectory>(); });
    container.overrideWith(contactsProvider, [] { return std::make_shared<NoContacts>(); });
    (void)container.read(sessionProvider);
    (void)container.read(directoryProvider);
    // The macro runs the event loop while it polls, so it needs an application object, and its
    // bare return means this function must stay void.
    QTRY_VERIFY(container.read(sessionProvider).valueOrNull() != nullptr);
    QTRY_VERIFY(container.read(directoryProvider).valueOrNull() != nullptr);
}

} // namespace velmora::test
