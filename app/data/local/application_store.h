#pragma once

#include "core/json/json.h"
#include "data/application_directory.h"

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class ChatTransaction;

// The user's application directory in the chat store: the last full copy with its
// version, and follow changes not yet confirmed by a full copy at least as new.
class LocalApplicationStore {
public:
    explicit LocalApplicationStore(ChatDatabase *database) : database(database) {}

    QCoro::Task<std::optional<ApplicationDirectory>> load() const;
    QCoro::Task<bool> hasCache() const;
    QCoro::Task<> save(std::int64_t version, Json directory) const;
    // The same as a step of the caller's transaction (the sync engine's snapshot), nested
    // in it: a failing step undoes only its own writes and passes the error on.
    static void save(ChatTransaction &t, std::int64_t version, const Json &directory);
    QCoro::Task<> applyResponse(Json response) const;

    ChatDatabase *database;
};

} // namespace velmora
