/*
 * Defines the logging category that Design::create passes to its gate.
 */
#include "design/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcDesign, "velmora.design")
} // namespace velmora
