#pragma once

// Personal data state: the "mine" repository, favourite files, the address book and
// signatures, each following the signed-in account.

#include "core/json/json.h"
#include "core/state/directory_refresh.h"
#include "data/mine.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

extern const Provider<std::shared_ptr<MineRepository>> mineRepositoryProvider;

// The account's favourite files; null while nobody is signed in. A change of account
// gives a new object with no downloads.
extern const Provider<std::shared_ptr<FavoriteFiles>> favoriteFilesProvider;

// The address book, always a copy of the list in the account's chat store (which the
// sync engine and the answers to changes keep current).
class AddressesController : public DirectoryRefresh<std::vector<Address>> {
public:
    QCoro::Task<std::vector<Address>> build(Ref ref) override;
    // Fails with "ADDRESS_SYNC_PENDING" while the store holds no list yet.
    QCoro::Task<std::vector<Address>> fetchDirectory() override;

    // Service failures pass on unchanged before anything is stored; an ended session
    // also signs out.
    QCoro::Task<> remove(std::int64_t id);
    QCoro::Task<Address> save(Address address);

private:
    QCoro::Task<Json> change(QString action, Json body);
};

extern const AsyncNotifierProvider<AddressesController> addressesProvider;

// A user's profile signature; the empty text when it cannot be read (never fails).
extern const FutureProviderFamily<QString, qint64> signatureProvider;

} // namespace velmora
