#pragma once

#include "core/storage/secure_store.h"

namespace velmora {

// The store the service client keeps its credential and session records in.
using ApiStore = SecureStore;

} // namespace velmora
