#pragma once

// What screens watch of the chat engine: followers of the engine objects' observable
// values, the store's watched queries (with the entry windows and summaries of the chat
// store's own header) and two jump requests between screens. Each follows the signed-in
// user: signed out, the followers hold their fallbacks and the queries their empty values.

#include "core/state/follow.h"
#include "core/state/providers.h"
#include "data/local/chat_database_providers.h"

#include <QMap>
#include <QString>
#include <optional>

namespace velmora {

enum class LinkStatus;

extern const NotifierProvider<Follow<LinkStatus>> linkStatusProvider;          // offline when none
extern const NotifierProvider<Follow<QMap<QString, double>>> uploadProgressProvider; // entry key -> 0..1
// Room id -> the highest message id the other side has read.
extern const NotifierProvider<Follow<QMap<std::int64_t, std::int64_t>>> peerReadProvider;
extern const NotifierProvider<Follow<std::optional<QString>>> voicePlayingProvider; // entry key playing

// The chat background chosen for a room ("background." + room id), or none.
extern const StreamProviderFamily<std::optional<QString>, std::int64_t> chatBackgroundProvider;

// A room's interaction records (pin and reactions) by message id, from the store's
// "interaction.<room>." rows; malformed rows are skipped. One empty map without a store.
extern const StreamProviderFamily<QMap<std::int64_t, Json>, std::int64_t> interactionsProvider;

// Asks the chat list to jump to the next unread chat; the chat list sets it back.
class UnreadChatJump : public Notifier<bool> {
public:
    bool build(Ref &ref) override;
    bool request();
    void reset() { setState(false); }
};

// Asks the open conversation of `room` to scroll to the entry `key`.
struct MessageJumpRequest {
    QString key;
    std::int64_t room = 0;
    bool operator==(const MessageJumpRequest &) const = default;
};

class MessageJump : public Notifier<std::optional<MessageJumpRequest>> {
public:
    std::optional<MessageJumpRequest> build(Ref &ref) override;
    void request(MessageJumpRequest jump) { setState(std::move(jump)); }
    void clear();
};

extern const NotifierProvider<UnreadChatJump> unreadChatJumpProvider;
extern const NotifierProvider<MessageJump> messageJumpProvider;

} // namespace velmora
