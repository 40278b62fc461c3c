#pragma once

// The app library's own logging category (start-up, migration of older installations).

#include <QLoggingCategory>

namespace velmora {
Q_DECLARE_LOGGING_CATEGORY(lcApp)
} // namespace velmora
