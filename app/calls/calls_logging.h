#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>

namespace velmora {
Q_DECLARE_LOGGING_CATEGORY(lcCalls)

// The bare class name of a failure for the calls' diagnostics lines ("RealtimeException");
// "Error" for anything that is not a std::exception.
QString callErrorTypeName(const std::exception_ptr &error);
// The error's own text for a diagnostics line ("Error" when it has none).
QString callErrorText(const std::exception_ptr &error);
} // namespace velmora
