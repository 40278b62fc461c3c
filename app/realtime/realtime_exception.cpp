/*
 * Builds the two exception types for realtime requests and sockets, each with a readable text made
 * once in the constructor. The named factories pair fixed codes with messages, and
 * isConnectionError sorts by code alone.
 */
#include "realtime/realtime_exception.h"

namespace velmora {

// m_what is built by toString, which reads the two other members, so they must stay declared
// before it. Storing the text keeps the pointer returned by what() valid for the object's
// lifetime.
RealtimeException::RealtimeException(QString code, QString message)
    : m_code(std::move(code)), m_message(std::move(message)), m_what(toString().toStdString())
{
}

bool RealtimeException::isConnectionError() const noexcept
{
    return m_code == QLatin1StringView("OFFLINE") || m_code == QLatin1StringView("TIMEOUT") ||
           m_code == QLatin1StringView("CLOSED");
}

QString RealtimeException::toString() const
{
    return QStringLiteral("RealtimeException(") + m_code + QStringLiteral(", ") + m_message +
           QLatin1Char(')');
}

RealtimeException RealtimeException::offline()
{
    return {QStringLiteral("OFFLINE"), QStringLiteral("Not connected")};
}

RealtimeException RealtimeException::sendFailed()
{
    return {QStringLiteral("CLOSED"), QStringLiteral("Send failed")};
}

RealtimeException RealtimeException::connectionClosed()
{
    return {QStringLiteral("CLOSED"), QStringLiteral("Connection closed")};
}

RealtimeException RealtimeException::noAnswer()
{
    return {QStringLiteral("TIMEOUT"), QStringLiteral("No answer")};
}

SocketException::SocketException(QString message)
    : m_message(std::move(message)), m_what(toString().toStdString())
{
}

QString SocketException::toString() const
{
    return QStringLiteral("SocketException: ") + m_message;
}

} // namespace velmora
