#pragma once

// What the chat list needs to know of each room's pending composer attachments: the kind and
// name behind every placeholder of a stored draft. The composer keeps it current; the
// attachments themselves stay with the composer.

#include "core/state/providers.h"

#include <QChar>
#include <QHash>
#include <QString>
#include <memory>

namespace velmora {

// A pending composer attachment as a draft names it.
struct DraftItem {
    QString kind; // "image" or another kind (a file)
    QString name;
    bool operator==(const DraftItem &) const = default;
};
using DraftItems = QHash<QChar, DraftItem>;

class DraftItemsStore {
public:
    // Empty for a room without pending attachments.
    DraftItems room(qint64 roomId) const { return m_rooms.value(roomId); }
    // Empty items remove the room.
    void setRoom(qint64 roomId, DraftItems items);

private:
    QHash<qint64, DraftItems> m_rooms;
};

// In memory only; a new store for every change of the signed-in user.
extern const Provider<std::shared_ptr<DraftItemsStore>> draftItemsProvider;

} // namespace velmora
