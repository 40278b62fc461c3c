/*
 * Turns a caught exception into one sentence for the user, in Chinese or English. The
 * exception_ptr overloads rethrow to reach the typed one, which shows an exception's own message
 * only if its code lacks the API_ prefix and the message isn't blank.
 */
#include "core/api/api_error_text.h"

#include "core/api/api_exception.h"
#include "l10n/app_localizations.h"

namespace velmora {

namespace {

QString networkText(const AppLocalizations &l10n)
{
    return l10n.isChinese() ? QStringLiteral("网络连接失败，请检查网络后重试")
                            : QStringLiteral("Can't reach the server. Check your connection and try again.");
}

QString genericText(const AppLocalizations &l10n)
{
    return l10n.isChinese() ? QStringLiteral("操作未完成，请稍后再试")
                            : QStringLiteral("Something went wrong. Please try again.");
}

} // namespace

QString apiErrorText(const AppLocalizations &l10n, const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiException *>(&error);
    if (!api)
        return genericText(l10n);
    // Has to precede the prefix test: this code starts with API_ too and would end in the generic
    // text.
    if (api->code() == QLatin1String("API_NETWORK_FAILED"))
        return networkText(l10n);
    // Protocol messages ("HTTP 502", "Account changed") are never shown.
    if (!api->code().startsWith(QLatin1String("API_")) && !api->message().trimmed().isEmpty())
        return api->message();
    return genericText(l10n);
}

QString apiErrorText(const AppLocalizations &l10n, const std::exception_ptr &error)
{
    if (!error)
        return genericText(l10n);
    try {
        // Rethrowing is the way to get at the object behind the pointer; anything not derived from
        // std::exception gets the generic text.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return apiErrorText(l10n, e);
    } catch (...) {
        return genericText(l10n);
    }
}

QString apiErrorText(const std::exception_ptr &error)
{
    return apiErrorText(AppLocalizations::of(), error);
}

} // namespace velmora
