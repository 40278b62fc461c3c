#pragma once

// What the taps on messages lead to: the menu of a message, the voice queue,
// the card a tap opens, the name a long press on an avatar mentions.

#include "core/state/providers.h"
#include "data/chat_models.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// The web link a tap on a card opens: only a plain http or https link card. Community post
// and application links, chat records, red packets and person cards open pages this
// client does not have, so they offer no tap.
std::optional<QUrl> cardLinkToOpen(const ChatEntry &entry);

// The text a long press on a group member's avatar mentions: the member's nickname, else
// their name, else the entry's sender name.
QString mentionNameFor(const ChatEntry &entry, const GroupDetails *group);

} // namespace velmora
