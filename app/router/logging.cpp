/*
 * Defines the category the router and its page stacks log to.
 */
#include "router/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcRouter, "velmora.router")
} // namespace velmora
