/*
 * Answers the version and service address from build-time macros; a function-local static holds
 * the override, and an empty or invalid one falls back to the built-in address.
 */
#include "core/config/app_config.h"

namespace velmora {

namespace {
QUrl &overrideUrl()
{
    static QUrl url;
    return url;
}
} // namespace

QString appVersion()
{
    return QStringLiteral(VELMORA_VERSION);
}

QUrl builtInServiceBaseUrl()
{
    return QUrl(QStringLiteral(VELMORA_SERVICE_URL));
}

QUrl serviceBaseUrl()
{
    const QUrl &url = overrideUrl();
    return url.isValid() && !url.isEmpty() ? url : builtInServiceBaseUrl();
}

void setServiceBaseUrl(const QUrl &url)
{
    overrideUrl() = url;
}

} // namespace velmora
