#pragma once

// Sending a person's contact card into chats the user picks.

#include <QtGlobal>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProviderContainer;
class ViewContext;

// Lets the user pick rooms of the directory (not those they blocked) and sends the card of
// `peerId` to each in order, storing each answered message as the user's own; the outcome
// is a toast.
QCoro::Task<> sendContactCard(ViewContext context, ProviderContainer &container, qint64 peerId,
                              std::optional<qint64> forwardMessageId);

} // namespace velmora
