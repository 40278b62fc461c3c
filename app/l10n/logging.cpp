#include "l10n/logging.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcL10n, "velmora.l10n")
} // namespace velmora
