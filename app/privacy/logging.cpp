/*
 * Defines the "velmora.privacy" log category, so its messages can be filtered apart.
 */
#include "privacy/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcPrivacy, "velmora.privacy")
} // namespace velmora
