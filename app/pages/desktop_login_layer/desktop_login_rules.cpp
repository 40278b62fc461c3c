/*
 * Derives the whole content of the sign-in dialog from one request and the host name, without
 * keeping state.
 */
#include "pages/desktop_login_layer/desktop_login_rules.h"

#include "core/format/labels.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "state/desktop_login.h"

namespace velmora::desktop_login {

DesktopLoginFace face(const DesktopLoginRequest *request, const QString &host)
{
    DesktopLoginFace out;
    // Without a request the defaults apply, and shown stays false.
    if (!request)
        return out;
    out.shown = true;
    out.host = host;
    out.deviceName = jsonText(jsonField(request->details, "device_name"));
    out.ip = QStringLiteral("IP: ") + jsonText(jsonField(request->details, "ip"));
    out.asksCode = matchingCode(request->details).has_value();
    out.deciding = request->deciding;
    // With nothing pending, Reject is offered, plus Allow if there is a code. A pending approval
    // offers its retry beside Reject. A pending rejection offers only its retry and hides the code
    // field.
    out.offersReject = request->pendingDecision != QLatin1String("reject");
    out.showsCodeField = out.asksCode && out.offersReject;
    if (request->pendingDecision.isEmpty())
        out.offersAllow = out.asksCode;
    else if (request->pendingDecision == QLatin1String("approve"))
        out.retryLabel = localizedPick("重试允许登录", "Retry approval");
    else
        out.retryLabel = localizedPick("重试拒绝登录", "Retry rejection");
    // Independent of the buttons: the error text is set whenever the request carries an error.
    if (request->error)
        out.errorText = moduleErrorText(AppLocalizations::of(), request->error);
    return out;
}

QString mismatchText()
{
    return localizedPick("核对码不一致，请输入网页或程序上显示的六位数字。",
                         "The code does not match. Enter the six digits shown by the website or program.");
}

} // namespace velmora::desktop_login
