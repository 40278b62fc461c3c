#include "app_logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcApp, "velmora.app")
} // namespace velmora
