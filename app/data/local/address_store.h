#pragma once

#include "core/json/json.h"
#include "data/address.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class ChatTransaction;

// Checks and decodes an address list in input order. FormatException "Invalid address
// directory", "Invalid saved address" or "Multiple default addresses".
std::vector<Address> decodeAddresses(const Json &value);

// The user's address book in the chat store; only a higher version replaces it.
class LocalAddressStore {
public:
    explicit LocalAddressStore(ChatDatabase *database) : database(database) {}

    QCoro::Task<std::optional<std::vector<Address>>> load() const;
    QCoro::Task<bool> hasCache() const;
    QCoro::Task<> save(std::int64_t version, Json list) const;
    // The same as a step of the caller's transaction (the sync engine's snapshot), nested
    // in it: a failing step undoes only its own writes and passes the error on.
    static void save(ChatTransaction &t, std::int64_t version, const Json &list);
    QCoro::Task<> applyResponse(Json answer) const;

    ChatDatabase *database;
};

} // namespace velmora
