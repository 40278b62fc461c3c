#include "calls/calls_logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcCalls, "velmora.calls")
} // namespace velmora
