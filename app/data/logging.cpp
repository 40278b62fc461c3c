#include "data/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcData, "velmora.data")
} // namespace velmora
