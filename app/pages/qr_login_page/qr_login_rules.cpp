/*
 * Works out the texts and flags of the sign-in page from a request's details, error, pending
 * decision and busy state, and rules which decision may follow a failed one.
 */
#include "pages/qr_login_page/qr_login_rules.h"

#include "core/format/labels.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"

namespace velmora::qr_login {

QrLoginFace face(const std::optional<Json> &details, const std::exception_ptr &error,
                 const QString &pendingDecision, bool busy)
{
    QrLoginFace out;
    if (error)
        out.errorText = moduleErrorText(AppLocalizations::of(), error);
    if (details) {
        out.hasDetails = true;
        out.deviceName = jsonText(jsonField(*details, "device_name"));
        out.ip = jsonText(jsonField(*details, "ip"));
        out.code = jsonText(jsonField(*details, "code"));
        const Json &state = jsonField(*details, "state");
        if (state == Json("scanned"))
            out.offersDecisions = pendingDecision.isEmpty();
        else if (state == Json("approved"))
            out.outcome = localizedPick("已确认，请回到电脑继续。", "Confirmed. Continue on your computer.");
        else if (state == Json("rejected"))
            out.outcome = localizedPick("已拒绝本次登录。", "Sign-in rejected.");
    }
    // A decision still pending while nothing runs is one that failed. After "approve" both flags
    // are set; after "reject" only the retry, which is itself the rejection.
    if (!busy && !pendingDecision.isEmpty()) {
        out.offersRetryDecision = true;
        out.offersReject = pendingDecision == QLatin1String("approve");
    }
    out.offersReload = !busy && !details;
    return out;
}

// With "approve" pending, both decisions pass; with "reject" pending, "approve" is refused.
bool mayDecide(const QString &pendingDecision, const QString &decision)
{
    return pendingDecision.isEmpty() || pendingDecision == decision || decision == QLatin1String("reject");
}

} // namespace velmora::qr_login
