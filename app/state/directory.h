#pragma once

// The room directory and the contacts of the signed-in account. Both are read from the
// chat store's key-value caches that the sync engine fills from directory snapshots; they
// never wait for the network, and re-read whenever any row under "cache." changes.

#include "core/state/directory_refresh.h"
#include "state/room_directory.h"

#include <QString>
#include <functional>
#include <optional>

namespace velmora {

class DirectoryController : public DirectoryRefresh<RoomDirectory> {
public:
    QCoro::Task<RoomDirectory> build(Ref ref) override;
    // The cached directory sorted, or the empty directory.
    QCoro::Task<RoomDirectory> fetchDirectory() override;
    // Shows the change at once, sends it, shows and caches the service's answer; on failure
    // re-reads the cache (withdrawing the change) and rethrows. An absent value is unchanged.
    QCoro::Task<> updateRoomSettings(Room room, std::optional<bool> muted = std::nullopt,
                                     std::optional<bool> pinned = std::nullopt,
                                     std::optional<bool> saved = std::nullopt);
};

class ContactsController : public DirectoryRefresh<ContactsState> {
public:
    QCoro::Task<ContactsState> build(Ref ref) override;
    // The cached lists split, or two empty lists; fails for a cache of fewer than two lists.
    QCoro::Task<ContactsState> fetchDirectory() override;
    // Accepts or declines `request` as the page shows it. Sends nothing when the latest copy
    // is no longer pending; fails CHAT_REQUEST_PROTOCOL_OUTDATED when that copy has no
    // version and CHAT_REQUEST_UPDATED when it differs from the one shown. A refusal because
    // the request was meanwhile answered elsewhere counts as done.
    QCoro::Task<> respond(Contact request, bool accept);
    // The service's answer into the cache and the state, in one store transaction; an answer
    // older than the copy held changes nothing.
    QCoro::Task<> applyResponse(Contact response);
};

// The copy of the request with this id in the state: among the requests first, else the friends.
std::optional<Contact> latestRequestCopy(const ContactsState &state, std::int64_t id);
// The lists after the answer, or none when a held copy is newer than the answer.
std::optional<ContactsState> withResponse(const ContactsState &base, const Contact &response);

extern const AsyncNotifierProvider<DirectoryController> directoryProvider;
extern const AsyncNotifierProvider<ContactsController> contactsProvider;

// The first step of every build of a cache-mirroring controller: a new refresh
// generation, and a refresh (failures ignored) on every emission of the account store's
// "cache." rows, the first one included. `refresh` runs the controller's own refresh.
void bindCacheRefresh(Ref &ref, std::function<void()> refresh);
// Runs a refresh whose failure only the controller's state shows.
QCoro::Task<> ignoreRefreshFailure(QCoro::Task<> refresh);
template <typename T> void bindDirectoryRefresh(DirectoryRefresh<T> &controller, Ref &ref)
{
    controller.resetRefresh(ref);
    std::weak_ptr<AsyncNotifier<T>> weak = controller.shared_from_this();
    bindCacheRefresh(ref, [weak] {
        if (auto self = std::static_pointer_cast<DirectoryRefresh<T>>(weak.lock()))
            ignoreRefreshFailure(self->refresh());
    });
}

// Reads "cache." + name from the account's store and decodes it; none without a store, a
// row, or on any failure.
QCoro::Task<std::optional<Json>> readCacheJson(Ref ref, QString name);

} // namespace velmora
