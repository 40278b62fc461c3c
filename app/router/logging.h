/*
 * Declares the category so separate source files can share it.
 */
#pragma once

#include <QLoggingCategory>

namespace velmora {
Q_DECLARE_LOGGING_CATEGORY(lcRouter)
} // namespace velmora
