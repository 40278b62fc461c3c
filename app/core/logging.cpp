#include "core/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcCore, "velmora.core")
} // namespace velmora
