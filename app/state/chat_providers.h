#pragma once

// The chat machinery of the signed-in account, built once per user on first use and
// released when the user signs out or changes: the encryption service, the realtime link,
// the sync engine and the voice player. The account folder, the store and the attachment
// store come from their own headers; all of them hold nothing while signed out.

#include "core/state/providers.h"
#include "realtime/realtime_socket.h"

#include <QList>
#include <memory>

namespace velmora {

class ChatEncryption;
class ChatSync;
class VoicePlayer;
struct Room;

// How the link reaches the service (the product's defaults); tests point it elsewhere.
extern const Provider<RealtimeSocketOptions> realtimeSocketOptionsProvider;

extern const Provider<std::shared_ptr<ChatEncryption>> encryptionProvider;
// Starts stopped; the engine starts it. A renewal of the access token reconnects it, and
// the service ending the session ends the session here.
extern const Provider<std::shared_ptr<RealtimeSocket>> realtimeSocketProvider;
// Started on build; fed the directory's rooms. A link coming online under a session
// restored offline makes the session confirm itself.
extern const Provider<std::shared_ptr<ChatSync>> chatSyncProvider;
extern const Provider<std::shared_ptr<VoicePlayer>> voicePlayerProvider;

// Whether the app's window is shown and not minimised; the app root keeps it. An engine made
// while it is false starts in the background.
class AppForeground : public Notifier<bool> {
public:
    bool build(Ref &) override { return true; }
    void set(bool foreground) { setState(foreground); }
};
extern const NotifierProvider<AppForeground> appForegroundProvider;

// The engine's directory reload: refreshes the room directory and the contacts together
// and answers the directory's rooms (none before a first load). Either failure fails it.
QCoro::Task<QList<Room>> refreshDirectoryAndContacts(Ref ref);

} // namespace velmora
