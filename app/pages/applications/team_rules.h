#pragma once

// The decisions of an application's team screens: what the owner-change panel shows in each
// state of the change, the confirmation page's message, the service apps' rows and form, and
// the developer settings' save body. Pure functions, tested as tables.

#include "core/json/json.h"

#include <QString>
#include <exception>

namespace velmora::applications {

// The states of a change of owner in which the panel polls.
bool isActiveTransfer(const QString &state);

// What the panel shows for the last transfer record (none: an empty object).
struct TransferView {
    enum class Action { None, Apply, Nominate, Confirm };
    QString hint;
    bool showQr = false;   // the record's "url" as a QR code
    bool showField = false; // the new owner's account
    Action action = Action::None;
    QString actionLabel;
    bool actionOutlined = false;
    bool actionEnabled = false;
    bool showCancel = false; // "取消更换" in every active state
    bool operator==(const TransferView &) const = default;
};
TransferView transferView(const Json &transfer, const QString &account, bool busy, bool chinese);

// The confirmation page: the message shown, and the button's label (empty: no button).
QString transferPageMessage(const Json &inspection, bool confirmed, bool busy, bool chinese);
QString transferPageButton(const Json &inspection, bool confirmed, bool chinese);
// The service's message of a failure (a failure of the client's own, the network, in the
// user's words); "暂时无法确认" for anything but a service failure.
QString transferPageError(const std::exception_ptr &error, bool chinese);
// Steps the page may confirm: "owner" and "successor".
bool isConfirmableStep(const Json &inspection);

// "可编辑应用号资料，管理城市圈内容。" for "admin", the editor's line for "editor".
QString memberRoleDescription(const QString &role, bool chinese);

// The subtitle of a service app's row: client id, callback URLs, flags, Android package.
QString appSummary(const Json &app, bool chinese);

// The body of "integration_save" (without its request key).
Json integrationBody(const QString &id, const Json &integration, const QString &allowlist, const QString &callbackUrl,
                     bool callbackEnabled, bool rotateApp, bool rotateSecret);

// The service app dialog's fields.
struct ServiceAppForm {
    QString name;
    QString redirects; // one URL a line
    bool unionEnabled = false;
    bool membershipEnabled = false;
    QString androidPackage;
    QString prints; // one fingerprint a line
};
ServiceAppForm serviceAppForm(const Json &app);
// At least two dot-separated segments, each an ASCII letter then letters, digits or "_".
bool isAndroidPackage(const QString &text);
// Name of 2 characters or more, a callback URL, and a package with its fingerprints or neither.
bool serviceAppFormValid(const ServiceAppForm &form);
// The dialog's result: name, redirect_uris, union_enabled, membership_enabled, android_package,
// android_sha256.
Json serviceAppResult(const ServiceAppForm &form);

} // namespace velmora::applications

namespace velmora::applications {

// The management id as the service takes it in queries and bodies: the number of its text (the
// text itself when it is none, so the service refuses it).
Json managementIdValue(const QString &id);

} // namespace velmora::applications
