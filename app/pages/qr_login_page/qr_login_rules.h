#pragma once

// What the QR sign-in confirmation page shows for its request.

#include "core/json/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

namespace velmora {

struct QrLoginFace {
    Q_GADGET
    QML_VALUE_TYPE(qrLoginFace)
    Q_PROPERTY(bool hasDetails MEMBER hasDetails)
    Q_PROPERTY(QString deviceName MEMBER deviceName)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString errorText MEMBER errorText)
    Q_PROPERTY(bool offersDecisions MEMBER offersDecisions)
    Q_PROPERTY(QString outcome MEMBER outcome)
    Q_PROPERTY(bool offersRetryDecision MEMBER offersRetryDecision)
    Q_PROPERTY(bool offersReject MEMBER offersReject)
    Q_PROPERTY(bool offersReload MEMBER offersReload)
public:
    bool hasDetails = false;
    QString deviceName;
    QString ip;
    QString code;
    QString errorText;
    bool offersDecisions = false;     // Confirm and Reject, for a request waiting for one
    QString outcome;                  // the line after a decision; empty otherwise
    bool offersRetryDecision = false; // after a failed decision, that decision again
    bool offersReject = false;        // Reject beside the retry of a failed approval
    bool offersReload = false;        // the load failed or has not succeeded yet
    bool operator==(const QrLoginFace &) const = default;
};

namespace qr_login {

QrLoginFace face(const std::optional<Json> &details, const std::exception_ptr &error,
                 const QString &pendingDecision, bool busy);
// Whether a decision may be sent now: after a failed one only the same, or a rejection.
bool mayDecide(const QString &pendingDecision, const QString &decision);

} // namespace qr_login
} // namespace velmora
