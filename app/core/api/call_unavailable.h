#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

// A call that cannot start or be accepted. `code` names the reason: "busy", "offline",
// "conferenceDisabled", "media:denied", "media:missing", "media:busy", "shareBusy",
// "shareDenied", "shareFailed" or another code.
class CallUnavailable : public std::exception {
public:
    explicit CallUnavailable(QString code)
        : m_code(std::move(code)), m_what("CallUnavailable(" + m_code.toStdString() + ")")
    {
    }
    const QString &code() const noexcept { return m_code; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    std::string m_what;
};

} // namespace velmora
