/*
 * Exposes the chat engine's live values and the store's queries to the screens. Four followers
 * share one pattern: a function watches the provider of the source object and returns a way to
 * observe it, or nothing, in which case the given fallback applies. Two families, keyed by room
 * id, turn watched database rows into streams. Two small notifiers carry jump requests from one
 * screen to another and fall back to idle when the user changes.
 */
#include "state/chat_view_providers.h"

#include "data/chat_interactions.h"

#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "state/voice_player.h"

namespace velmora {

const NotifierProvider<Follow<LinkStatus>> linkStatusProvider{
    "linkStatusProvider", Follow<LinkStatus>::factory(
                              [](Ref &ref) -> std::optional<Observed<LinkStatus>> {
                                  // Watching the provider, not just reading it, makes the follower
                                  // move to the new link after a change of account.
                                  auto socket = ref.watch(realtimeSocketProvider);
                                  if (!socket)
                                      return std::nullopt;
                                  // An observed value is a getter for the present state plus a
                                  // stream of changes. The getter captures the shared pointer, so
                                  // the link stays alive as long as something may still ask it.
                                  return Observed<LinkStatus>{[socket] { return socket->status(); },
                                                              socket->statusChanges()};
                              },
                              LinkStatus::offline)};

const NotifierProvider<Follow<QMap<QString, double>>> uploadProgressProvider{
    "uploadProgressProvider", Follow<QMap<QString, double>>::factory(
                                  [](Ref &ref) -> std::optional<Observed<QMap<QString, double>>> {
                                      auto sync = ref.watch(chatSyncProvider);
                                      if (!sync)
                                          return std::nullopt;
                                      return Observed<QMap<QString, double>>{[sync] { return sync->uploadProgress(); },
                                                                                sync->uploadProgressChanges()};
                                  },
                                  {})};

const NotifierProvider<Follow<QMap<std::int64_t, std::int64_t>>> peerReadProvider{
    "peerReadProvider", Follow<QMap<std::int64_t, std::int64_t>>::factory(
                            [](Ref &ref) -> std::optional<Observed<QMap<std::int64_t, std::int64_t>>> {
                                auto sync = ref.watch(chatSyncProvider);
                                if (!sync)
                                    return std::nullopt;
                                // Same pattern as the upload progress: the engine answers with its
                                // present map, and the empty map stands in while there is no
                                // engine.
                                return Observed<QMap<std::int64_t, std::int64_t>>{
                                    [sync] { return sync->peerReads(); }, sync->peerReadsChanges()};
                            },
                            {})};

const NotifierProvider<Follow<std::optional<QString>>> voicePlayingProvider{
    "voicePlayingProvider", Follow<std::optional<QString>>::factory(
                                [](Ref &ref) -> std::optional<Observed<std::optional<QString>>> {
                                    auto player = ref.watch(voicePlayerProvider);
                                    if (!player)
                                        return std::nullopt;
                                    return Observed<std::optional<QString>>::of(player, player->playing());
                                },
                                std::nullopt)};

const StreamProviderFamily<std::optional<QString>, std::int64_t> chatBackgroundProvider{
    "chatBackgroundProvider",
    [](Ref &ref, std::int64_t room) {
        const auto db = ref.watch(chatDatabaseProvider);
        // Without a database the stream still delivers one empty value, so a watcher gets an
        // answer instead of waiting.
        if (!db)
            return Stream<std::optional<QString>>::value(std::nullopt);
        // One row per room: room 42 watches the key "background.42".
        return db->watchValue(QStringLiteral("background.") + QString::number(room)).stream();
    },
    Lifetime::AutoDispose};

const StreamProviderFamily<QMap<std::int64_t, Json>, std::int64_t> interactionsProvider{
    "interactionsProvider",
    [](Ref &ref, std::int64_t room) {
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return Stream<QMap<std::int64_t, Json>>::value({});
        // The dot after the room id is part of the prefix and keeps rooms apart: "interaction.7."
        // does not match the rows of room 70, which start with "interaction.70.".
        return db->watchValuesWithPrefix(QStringLiteral("interaction.%1.").arg(room))
            .stream()
            .map([](const QStringList &values) { return decodeInteractions(values); });
    },
    Lifetime::AutoDispose};

bool UnreadChatJump::build(Ref &ref)
{
    // The id itself is not used. Watching it runs this build again for another user, which drops a
    // jump the previous one left pending.
    ref.watch(userIdProvider);
    return false;
}

bool UnreadChatJump::request()
{
    // The flag stays set until reset() is called; the result is true on every call.
    setState(true);
    return true;
}

// GCC 12 reads the moved payload of an empty optional as maybe uninitialised (a known false
// positive); kept out of line so the suppression covers every caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void MessageJump::clear()
{
    setState(std::optional<MessageJumpRequest>());
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::optional<MessageJumpRequest> MessageJump::build(Ref &ref)
{
    // As with the unread jump, this ties the request to the user, so an entry key of one account
    // is not carried into another.
    ref.watch(userIdProvider);
    return std::nullopt;
}

const NotifierProvider<UnreadChatJump> unreadChatJumpProvider{"unreadChatJumpProvider"};
const NotifierProvider<MessageJump> messageJumpProvider{"messageJumpProvider"};

} // namespace velmora
