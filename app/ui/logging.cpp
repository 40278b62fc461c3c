#include "ui/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcUi, "velmora.ui")
} // namespace velmora
