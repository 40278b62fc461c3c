/*
 * Defines the logging category lcKit under the name velmora.kit.
 */
#include "kestrio_ui/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcKit, "velmora.kit")
} // namespace velmora
