/*
 * Holds the outcome of a failed service operation and sorts it by its code. Both class checks
 * compare only the code, so the HTTP status and the message have no say in them.
 */
#include "core/api/api_exception.h"

#include <array>

namespace velmora {

ApiException::ApiException(QString code, QString message, std::optional<int> status, std::optional<Json> data)
    : m_code(std::move(code)), m_message(std::move(message)), m_status(status), m_data(std::move(data))
{
    // Built once, because what() is noexcept and returns a pointer into this string. toString()
    // reads the members, so this has to run after they are initialised.
    m_what = toString().toStdString();
}

bool isAuthFailureCode(const QString &code)
{
    // Matching is exact and case-sensitive; "40300" is compared as text, not as a number.
    static const std::array<QLatin1StringView, 6> codes = {
        QLatin1StringView("AUTH_TOKEN_INVALID"),          QLatin1StringView("AUTH_TOKEN_MISSING"),
        QLatin1StringView("AUTH_ACCOUNT_STATUS_INVALID"), QLatin1StringView("AUTH_LOGIN_REQUIRED"),
        QLatin1StringView("AUTH_RENEWAL_INVALID"),        QLatin1StringView("40300"),
    };
    for (const auto &c : codes) {
        if (code == c)
            return true;
    }
    return false;
}

bool ApiException::isAuthFailure() const noexcept
{
    return isAuthFailureCode(m_code);
}

bool ApiException::isNetworkFailure() const noexcept
{
    return m_code == QLatin1StringView("API_NETWORK_FAILED");
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(") + m_code + QStringLiteral(", ") + m_message + QLatin1Char(')');
}

} // namespace velmora
