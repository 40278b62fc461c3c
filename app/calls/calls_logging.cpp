/*
 * Turns a captured exception into short text for the calls' log lines by rethrowing it and
 * catching it by type. One function yields a class name through errorTypeName, the other the
 * what() text.
 */
#include "calls/calls_logging.h"

#include "core/format/labels.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcCalls, "velmora.calls")

QString callErrorTypeName(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorTypeName(e);
    } catch (...) {
        return QStringLiteral("Error");
    }
}
QString callErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Error");
}

} // namespace velmora
