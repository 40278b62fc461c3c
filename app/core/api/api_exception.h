#pragma once

#include "core/json/json.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace velmora {

// The one error of every service operation. Codes beginning "API_" belong to the
// request protocol and their messages are never shown to the user.
class ApiException : public std::exception {
public:
    ApiException(QString code, QString message = {}, std::optional<int> status = std::nullopt,
                 std::optional<Json> data = std::nullopt);

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const std::optional<int> &status() const noexcept { return m_status; }
    const std::optional<Json> &data() const noexcept { return m_data; }

    bool isAuthFailure() const noexcept;
    bool isNetworkFailure() const noexcept;

    // "ApiException(" + code + ", " + message + ")"
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    QString m_message;
    std::optional<int> m_status;
    std::optional<Json> m_data;
    std::string m_what;
};

// The codes that end a session.
bool isAuthFailureCode(const QString &code);

} // namespace velmora
