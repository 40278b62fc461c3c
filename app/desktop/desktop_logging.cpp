/*
 * Defines the logging category that the sound code writes its warnings to.
 */
#include "desktop/desktop_logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcDesktop, "velmora.desktop")
} // namespace velmora
