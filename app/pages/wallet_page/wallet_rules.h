#pragma once

// The decisions of the pay password and identity verification pages, free of any view.

#include "ui/upload_field.h"
#include "ui/wallet/pay_authorization.h"

#include <QString>
#include <exception>
#include <optional>

namespace velmora::wallet {

// The steps of the pay password page, in this order.
enum class PayStep { Identity, Old, Fresh, Again };

// The page's first step: the current pay password for a change, else the sign-in password.
PayStep firstPayStep(PayPasswordMode mode);
QString payPasswordTitle(PayPasswordMode mode);
QString payStepPrompt(PayPasswordMode mode, PayStep step, bool verified);
// Whether the reset of a verified user asks for the identity number.
bool asksIdentityNumber(PayPasswordMode mode, bool verified);
// The error that keeps the page on the identity step, or none to go on.
std::optional<QString> identityStepError(PayPasswordMode mode, bool verified, const QString &loginPassword,
                                         const QString &idNumber);
// Where a refused submit goes back to.
PayStep stepAfterSubmitFailure(PayPasswordMode mode, const std::exception_ptr &error);
QString weakPayPasswordText();
QString payPasswordSavedText(PayPasswordMode mode);

// Full-width forms to ASCII, upper case, without white space or ideographic spaces.
QString normalisedIdentityNumber(const QString &text);
struct IdentityEdit {
    QString text;
    int caret = 0;
    bool operator==(const IdentityEdit &) const = default;
};
// Every edit of the identity number field: normalised, only digits and "X", the caret where
// the part before it ends up.
IdentityEdit identityNumberInput(const QString &text, int caret);

// Empty when valid; the server's error, when set, wins.
QString realNameError(const QString &name, const QString &serverError = {});
QString identityNumberError(const QString &number, const QString &serverError = {});
// A photo field labelled `label`; `front` is the other side's list for the back field.
QString photoError(const QString &label, const PickedUploads &uploads, const PickedUploads *front = nullptr);

// Where a failed verification submit shows its text.
enum class VerifyErrorPlace { IdentityNumber, Name, Submit };
VerifyErrorPlace verifyErrorPlace(const std::exception_ptr &error);
// "上次认证未通过：" + note (— when empty) + "。请修改后重新提交。"
QString rejectedText(const QString &note);

} // namespace velmora::wallet
