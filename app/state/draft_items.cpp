#include "state/draft_items.h"

#include "state/session.h"

namespace velmora {

void DraftItemsStore::setRoom(qint64 roomId, DraftItems items)
{
    if (items.isEmpty())
        m_rooms.remove(roomId);
    else
        m_rooms.insert(roomId, std::move(items));
}

const Provider<std::shared_ptr<DraftItemsStore>> draftItemsProvider{
    "draftItemsProvider", [](Ref &ref) {
        // Watched only for its changes: another user starts with an empty store.
        (void)ref.watch(userIdProvider);
        return std::make_shared<DraftItemsStore>();
    }};

} // namespace velmora
