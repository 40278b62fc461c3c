#pragma once

#include "core/state/providers.h"

#include <memory>

namespace velmora {

class AttachmentStore;

// The signed-in account's attachment files; none without an account folder or chat store.
// A change of account gives a new store with no downloads in flight.
extern const Provider<std::shared_ptr<AttachmentStore>> attachmentStoreProvider;

} // namespace velmora
