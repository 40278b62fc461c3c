#pragma once

// What the account-security pages show, decided from the service's answers: rows, hints,
// status lines, the password rules and the activity titles, in the app's language.

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace velmora {

// One settings row of the security pages.
struct SecurityRowValue {
    Q_GADGET
    QML_VALUE_TYPE(securityRowValue)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString value MEMBER value)
public:
    QString key;
    QString title;
    QString icon;
    QString value;
    bool operator==(const SecurityRowValue &) const = default;
};

namespace account_security {

// The account security page.
QString accountName(const Json &summary);
QList<SecurityRowValue> signInRows(const Json &summary);
// Shown under the sign-in rows: an authenticator is linked but sign-in does not ask for it.
bool showsUnenforcedHint(const Json &summary);
// Devices, authorized apps, security activity.
QList<SecurityRowValue> activityRows(const Json &summary);

// Both modes of the login password page: min–max bytes from the policy, as sent.
QString passwordRulesText(const Json &policy);

// The phone or e-mail page ("mobile" when `mobile`).
QString contactStatusText(bool mobile, const Json &status);
// The old contact's code is asked for only when one is bound and no authenticator is.
bool needsOldCode(bool mobile, const Json &status);
bool smsUnavailable(bool mobile, const Json &status);

// The two-step verification page.
QString mfaStatusText(const Json &summary);
QString recoveryRemainingText(const Json &summary);
// The recovery codes of an answer, one a line; the not-received text when it has none.
QString recoveryCodesText(const Json &answer);

// The security activity list.
QString eventTitle(const Json &kind);
// Local time as "yyyy-MM-dd HH:mm:ss".
QString eventTime(qint64 unixSeconds);

struct EventRow {
    QString title;
    QString time;
};
struct EventsPage {
    std::vector<EventRow> rows;
    std::optional<qint64> nextBefore; // none when the service has no more
};
// One page of the "events" answer; none when it cannot be shown whole (a "list" that is not
// a list of objects with integer "created_at", or a "next_before" neither integer nor null).
std::optional<EventsPage> readEventsPage(const Json &answer);

} // namespace account_security
} // namespace velmora
