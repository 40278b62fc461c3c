#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

// The failure of one realtime request: "OFFLINE", "TIMEOUT", "CLOSED", or the code the
// server put in its error reply ("ERROR" when it gave none).
class RealtimeException : public std::exception {
public:
    RealtimeException(QString code, QString message = {});

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    // Trouble with the link itself rather than a refusal by the server.
    bool isConnectionError() const noexcept;

    // "RealtimeException(" + code + ", " + message + ")"
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    static RealtimeException offline();          // OFFLINE "Not connected"
    static RealtimeException sendFailed();       // CLOSED "Send failed"
    static RealtimeException connectionClosed(); // CLOSED "Connection closed"
    static RealtimeException noAnswer();         // TIMEOUT "No answer"

private:
    QString m_code;
    QString m_message;
    std::string m_what;
};

// The socket could not be opened (refused, TLS, handshake, not open in time) or failed
// while open. The text never carries the URL, which may hold a ticket.
class SocketException : public std::exception {
public:
    explicit SocketException(QString message);
    const QString &message() const noexcept { return m_message; }
    // "SocketException: " + message
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

} // namespace velmora
