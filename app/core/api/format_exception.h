#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

// A "format error" with a fixed English message (stored records, transfer files,
// link addresses, directory payloads).
class FormatException : public std::exception {
public:
    explicit FormatException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString())
    {
    }

    const QString &message() const noexcept { return m_message; }
    // "FormatException: " + message
    QString toString() const { return QStringLiteral("FormatException: ") + m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

} // namespace velmora
