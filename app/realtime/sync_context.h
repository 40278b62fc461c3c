#pragma once

// What every job of the sync engine shares: the account, its store and service, the link,
// the clock and log, the engine's open state and the streams the app listens to. The engine
// owns it; each job reads it and keeps its own state to itself.

#include "core/api/random.h"
#include "core/json/json.h"
#include "core/state/stream.h"
#include "data/app_user.h"
#include "data/chat_models.h"
#include "realtime/sync_log.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class AttachmentStore;
class ChatDatabase;
class ChatEncryption;
class Clock;
class RealtimeSocket;
class Repository;

// A received message that should raise a notification.
struct IncomingMessage {
    ChatEntry entry;
    bool mentioned = false;
    Room room;
};

struct SyncContext {
    SyncContext(AppUser user, std::shared_ptr<ChatDatabase> database, std::shared_ptr<Repository> repository,
                RealtimeSocket *socket, std::shared_ptr<AttachmentStore> attachments,
                std::shared_ptr<ChatEncryption> encryption, Clock *clock, RandomSource random, bool foreground);
    ~SyncContext();
    SyncContext(const SyncContext &) = delete;
    SyncContext &operator=(const SyncContext &) = delete;

    // -1 once the engine is closed.
    int connectionNumber() const;
    bool online() const;
    // Still online on the given connection.
    bool current(int connection) const;
    // The link while the engine is open; throws "OFFLINE" once it is closed.
    RealtimeSocket &link() const;
    QString linkName() const;
    const Room *findRoom(std::int64_t roomId) const;
    void log(const QString &line) { syncLog.add(line); }
    // Keeps the engine alive across an await; every job's coroutine holds one.
    std::shared_ptr<const void> hold() const { return keepAlive(); }

    AppUser user;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<Repository> repository;
    // Not owned. Work resumed after dispose may outlive it, so a closed engine never uses it.
    RealtimeSocket *socket;
    std::shared_ptr<AttachmentStore> attachments;
    std::shared_ptr<ChatEncryption> encryption;
    Clock &clock;
    SyncLog syncLog;
    RandomSource random;
    std::function<std::shared_ptr<const void>()> keepAlive;

    bool closed = false;
    QList<Room> rooms;
    bool foreground = true;
    std::optional<std::int64_t> activeRoom;

    StreamController<Json> events;
    StreamController<IncomingMessage> incoming;
    StreamController<std::int64_t> roomsRead;
};

} // namespace velmora
