#pragma once

// What the desktop sign-in dialog shows for the request on display.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct DesktopLoginRequest;

struct DesktopLoginFace {
    Q_GADGET
    QML_VALUE_TYPE(desktopLoginFace)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString deviceName MEMBER deviceName)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(bool asksCode MEMBER asksCode)
    Q_PROPERTY(bool offersAllow MEMBER offersAllow)
    Q_PROPERTY(bool offersReject MEMBER offersReject)
    Q_PROPERTY(bool showsCodeField MEMBER showsCodeField)
    Q_PROPERTY(QString retryLabel MEMBER retryLabel)
    Q_PROPERTY(bool deciding MEMBER deciding)
    Q_PROPERTY(QString errorText MEMBER errorText)
public:
    bool shown = false;
    QString host;
    QString deviceName;
    QString ip;         // "IP: …"
    bool asksCode = false;    // the request has a matching code to type; without one only Reject
    bool offersAllow = false; // the first Allow (no decision made yet)
    bool offersReject = false; // beside every other button, unless rejecting is what is retried
    bool showsCodeField = false;
    QString retryLabel;       // the retry of a failed or running decision; empty when none
    bool deciding = false;    // every button is disabled meanwhile
    QString errorText;
    bool operator==(const DesktopLoginFace &) const = default;
};

namespace desktop_login {

// Reject is always offered; Allow only while the request carries a matching code.
DesktopLoginFace face(const DesktopLoginRequest *request, const QString &host);
// The line shown when the typed code is not the one the requesting side shows.
QString mismatchText();

} // namespace desktop_login
} // namespace velmora
