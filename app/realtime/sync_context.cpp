/*
 * Answers the questions the sync jobs ask about the shared link and rooms. Each link query tests
 * closed before it touches the socket, since the socket may be gone by then. Jobs take
 * connectionNumber before an await and pass it to current afterwards, to learn whether their work
 * still applies.
 */
#include "realtime/sync_context.h"

#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"

namespace velmora {

// A null clock falls back to the system clock and an empty random source to idRandom. Inside the
// initializers the names mean the parameters, not the members.
SyncContext::SyncContext(AppUser user, std::shared_ptr<ChatDatabase> database,
                         std::shared_ptr<Repository> repository, RealtimeSocket *socket,
                         std::shared_ptr<AttachmentStore> attachments, std::shared_ptr<ChatEncryption> encryption,
                         Clock *clock, RandomSource random, bool foreground)
    : user(std::move(user)), database(std::move(database)), repository(std::move(repository)), socket(socket),
      attachments(std::move(attachments)), encryption(std::move(encryption)),
      clock(clock ? *clock : Clock::system()), syncLog(clock),
      random(random ? std::move(random) : idRandom()), foreground(foreground)
{
}

SyncContext::~SyncContext() = default;

int SyncContext::connectionNumber() const
{
    return closed ? -1 : socket->connections();
}

bool SyncContext::online() const
{
    return !closed && socket->status() == LinkStatus::online;
}

bool SyncContext::current(int connection) const
{
    return !closed && online() && connectionNumber() == connection;
}

RealtimeSocket &SyncContext::link() const
{
    if (closed)
        throw RealtimeException::offline();
    return *socket;
}

QString SyncContext::linkName() const
{
    return closed ? QStringLiteral("closed") : linkStatusName(socket->status());
}

// The pointer leads into rooms, so it must not be kept across an await or a change to that list.
const Room *SyncContext::findRoom(std::int64_t roomId) const
{
    for (const Room &room : rooms)
        if (room.id == roomId)
            return &room;
    return nullptr;
}

} // namespace velmora
