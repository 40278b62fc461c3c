#pragma once

// The user's applications directory as the sync engine and follow results keep it in the
// account's chat store.

#include "core/state/providers.h"

#include <memory>

namespace velmora {

class ApplicationDirectory;

// Null without a store or before a directory was stored; every write of the cache gives a new
// object. A stored directory that is not valid JSON or fails its checks is the error state
// until the next good write.
extern const StreamProvider<std::shared_ptr<const ApplicationDirectory>> applicationDirectoryProvider;

// The directory's "verified" is exactly the JSON value true.
bool applicationsVerified(const ApplicationDirectory &directory);

} // namespace velmora
