#pragma once

// What several screens do to another person: send their contact card into chats, send them a
// friend request, block or unblock them. Each reports its outcome as a toast.

#include "data/friend_privacy.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProviderContainer;
class ViewContext;
struct Contact;

// The introduction of a friend request is at most this long.
inline constexpr int kFriendIntroMaxLength = 120;

// Picks chats (the directory's rooms not blocked by the user) and sends the card to each in
// the order picked, storing each answered message as the user's own, unread; the first
// failure is toasted and ends the sends. `forwardMessageId`: the card message forwarded.
QCoro::Task<> sendContactCard(ViewContext context, ProviderContainer &container, qint64 peerId,
                              std::optional<qint64> forwardMessageId = std::nullopt);

// Asks for an introduction and sends the request, then toasts by the answer. Fails
// (CHAT_ADD_PROOF_REQUIRED) before asking when the user has no add proof, and with the
// service's refusal.
QCoro::Task<> addFriend(ViewContext context, ProviderContainer &container, FoundUser user);

// Confirms, then blocks or unblocks: true once the service took the change; false when not
// confirmed, the view went away, or the request failed (toasted).
QCoro::Task<bool> setContactBlocked(ViewContext context, ProviderContainer &container, qint64 peerId,
                                    bool blocked, QString proof = {});

// After a change the service took: the contacts and the directory re-read together. A failing
// re-read is logged, not passed on, so the change is not reported as failed (and repeated);
// the next directory snapshot brings it.
QCoro::Task<> refreshAfterChange(ProviderContainer &container);

// The toast of a friend request's answer.
QString friendRequestToast(const Contact &answer, bool chinese);

} // namespace velmora
