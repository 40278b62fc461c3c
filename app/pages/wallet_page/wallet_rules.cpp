/*
 * Decides what the pay password and verification pages say and where they go next, without keeping
 * any state between calls. The functions take the mode, the input or a caught exception and give
 * back a step, a place or a localised text. For the field checks an empty string means the input
 * passes; identityStepError() uses nullopt for that. Identity numbers go through one normalisation
 * both while typing and when checked, so the two agree on full-width and lower-case input.
 */
#include "pages/wallet_page/wallet_rules.h"

#include "core/api/api_exception.h"
#include "l10n/localized_pick.h"

#include <QRegularExpression>
#include <algorithm>

namespace velmora::wallet {

PayStep firstPayStep(PayPasswordMode mode)
{
    return mode == PayPasswordMode::Change ? PayStep::Old : PayStep::Identity;
}

QString payPasswordTitle(PayPasswordMode mode)
{
    switch (mode) {
    case PayPasswordMode::Change:
        return localizedPick("修改支付密码", "Change pay password");
    case PayPasswordMode::Reset:
        return localizedPick("忘记支付密码", "Forgot pay password");
    // Set leaves the switch for the return below it, so the function has a text on every path.
    case PayPasswordMode::Set:
        break;
    }
    return localizedPick("设置支付密码", "Set pay password");
}

bool asksIdentityNumber(PayPasswordMode mode, bool verified)
{
    // Someone who forgot the pay password but was never verified is asked for the sign-in password
    // alone.
    return mode == PayPasswordMode::Reset && verified;
}

QString payStepPrompt(PayPasswordMode mode, PayStep step, bool verified)
{
    switch (step) {
    case PayStep::Identity:
        return asksIdentityNumber(mode, verified)
                   ? localizedPick(
                         "请输入登录密码和实名认证的身份证号，以验证是你本人操作",
                         "Enter your sign-in password and the ID number of your verification to confirm "
                         "it's you")
                   : localizedPick("请输入登录密码，以验证是你本人操作",
                                   "Enter your sign-in password to confirm it's you");
    case PayStep::Old:
        return localizedPick("请输入原支付密码，以验证身份", "Enter your current pay password");
    case PayStep::Again:
        return localizedPick("请再次输入，以确认", "Enter it again to confirm");
    case PayStep::Fresh:
        break;
    }
    // Reached for Fresh only; Change and Reset share the wording about a new password.
    return mode == PayPasswordMode::Set
               ? localizedPick("请设置支付密码，用于提现", "Choose a pay password for withdrawals")
               : localizedPick("请设置新的支付密码", "Choose a new pay password");
}

std::optional<QString> identityStepError(PayPasswordMode mode, bool verified, const QString &loginPassword,
                                         const QString &idNumber)
{
    // The sign-in password is taken as typed: only an empty one is refused.
    if (loginPassword.isEmpty())
        return localizedPick("请输入登录密码", "Enter your sign-in password");
    // Only the length after trimming counts here. A number the service refuses comes back as
    // PAY_ID_NUMBER_INVALID, which leads to this step again.
    if (asksIdentityNumber(mode, verified) && idNumber.trimmed().size() != 18)
        return localizedPick("请输入 18 位身份证号", "Enter the 18-character ID number");
    return std::nullopt;
}

PayStep stepAfterSubmitFailure(PayPasswordMode mode, const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null,
    // as std::rethrow_exception requires.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.code() == QLatin1String("PAY_LOGIN_PASSWORD_INVALID") ||
            e.code() == QLatin1String("PAY_ID_NUMBER_INVALID"))
            return PayStep::Identity;
        // Matches by prefix, and for Change only: there the current password may be the wrong one.
        // The same code in Set or Reset falls through to Fresh.
        if (mode == PayPasswordMode::Change && e.code().startsWith(QLatin1String("PAY_PASSWORD")))
            return PayStep::Old;
    } catch (...) {
    }
    // Everything else, including errors that are no ApiException, lets the user choose the new
    // password again.
    return PayStep::Fresh;
}

QString weakPayPasswordText()
{
    return localizedPick("不能使用重复或连续的数字，如 111111、123456",
                         "Avoid repeated or consecutive digits such as 111111 or 123456");
}

QString payPasswordSavedText(PayPasswordMode mode)
{
    switch (mode) {
    case PayPasswordMode::Change:
        return localizedPick("支付密码已修改", "Pay password changed");
    case PayPasswordMode::Reset:
        return localizedPick("支付密码已重设", "Pay password reset");
    case PayPasswordMode::Set:
        break;
    }
    return localizedPick("支付密码已保存", "Pay password saved");
}

QString normalisedIdentityNumber(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The full-width forms lie 0xFEE0 above their ASCII partners: "１" is U+FF11, and 0xFF11 -
        // 0xFEE0 = 0x31, which is "1".
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        out.append(c);
    }
    // A full-width "ｘ" (U+FF58) has become "x" above and turns into "X" here.
    out = out.toUpper();
    QString kept;
    kept.reserve(out.size());
    // Spaces inside the number go as well, so "12 34" gives "1234".
    for (const QChar c : out)
        if (!c.isSpace() && c.unicode() != 0x3000)
            kept.append(c);
    return kept;
}

namespace {
// An "X" is kept at any position while typing; that it may only come last is checked by
// identityNumberError().
QString identityCharacters(const QString &text)
{
    QString out;
    for (const QChar c : normalisedIdentityNumber(text))
        if ((c >= u'0' && c <= u'9') || c == u'X')
            out.append(c);
    return out;
}
} // namespace

IdentityEdit identityNumberInput(const QString &text, int caret)
{
    // The caret is brought into 0 to the text's length, so that left() below cuts at a real
    // position.
    const int at = std::clamp(caret, 0, int(text.size()));
    // The new caret is the length of the cleaned part before the old one. For "12-3x" with the
    // caret at 4, the part "12-3" cleans to "123", so the text is "123X" and the caret 3.
    return {identityCharacters(text), int(identityCharacters(text.left(at)).size())};
}

QString realNameError(const QString &name, const QString &serverError)
{
    // The server's error hides the local checks for as long as it is passed in, so the caller has
    // to drop it once the user edits the field.
    if (!serverError.isEmpty())
        return serverError;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return localizedPick("请填写真实姓名", "Enter your real name");
    if (trimmed.size() < 2)
        return localizedPick("真实姓名至少填写 2 个字符", "Enter at least 2 characters");
    // Allows Han characters, ASCII letters, the space and the dots U+00B7 and U+2022; digits and
    // hyphens are refused. Being static, it is compiled once.
    static const QRegularExpression allowed(QStringLiteral("^[\\p{Han}A-Za-z\\x{00B7}\\x{2022} ]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!allowed.match(trimmed).hasMatch())
        return localizedPick("真实姓名只能包含汉字、字母或间隔点",
                             "Use letters or Chinese characters for your name");
    return QString();
}

QString identityNumberError(const QString &number, const QString &serverError)
{
    if (!serverError.isEmpty())
        return serverError;
    // Normalised again here, so the result does not depend on the caller having filtered the text.
    const QString n = normalisedIdentityNumber(number);
    if (n.isEmpty())
        return localizedPick("请填写身份证号", "Enter your identity card number");
    if (n.size() != 18)
        return localizedPick("身份证号应为 18 位，末位可以是 X", "Use 18 characters; the last may be X");
    // Six digits not starting with 0, a year from 1800 to 2099, month, day, three digits, then a
    // digit or "X". A month and day of 1301 or 0132 is refused.
    static const QRegularExpression pattern(QStringLiteral(
        "^[1-9][0-9]{5}(18|19|20)[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])[0-9]{3}[0-9X]$"));
    if (!pattern.match(n).hasMatch())
        return localizedPick("身份证号格式不正确，请核对号码及出生日期",
                             "Check the number and date of birth");
    return QString();
}

QString photoError(const QString &label, const PickedUploads &uploads, const PickedUploads *front)
{
    // Must come first: the comparison of the two sides below calls uploads.front(), which needs a
    // list that is not empty.
    if (uploads.empty())
        return localizedPick(QStringLiteral("请上传") + label, QStringLiteral("Upload ") + label);
    // Errors are looked for before missing ids, since a failed upload without an id would
    // otherwise be reported as still running.
    for (const auto &u : uploads)
        if (u->error)
            return localizedPick(label + QStringLiteral("上传失败，请重新上传"),
                                 QStringLiteral("Upload failed. Try again."));
    for (const auto &u : uploads)
        if (!u->annexId)
            return localizedPick(label + QStringLiteral("正在上传，请等待完成"),
                                 QStringLiteral("Wait for this upload to finish."));
    // Compares the first image of each side. This side has its id by now, so a front that is still
    // uploading cannot count as the same image.
    if (front && !front->empty() && front->front()->annexId == uploads.front()->annexId)
        return localizedPick("请分别上传身份证的两面，不能使用同一张图片",
                             "Upload a different image for each side");
    return QString();
}

VerifyErrorPlace verifyErrorPlace(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Apart from the duplicate code, the place is found by words in the service's message, so
        // a changed wording there moves the text to Submit. A message naming both fields goes to
        // the identity number, which is tested first.
        if (e.code() == QLatin1String("IDENTITY_VERIFY_DUPLICATE") ||
            e.message().contains(QStringLiteral("身份证号")))
            return VerifyErrorPlace::IdentityNumber;
        if (e.message().contains(QStringLiteral("真实姓名")))
            return VerifyErrorPlace::Name;
    } catch (...) {
    }
    return VerifyErrorPlace::Submit;
}

QString rejectedText(const QString &note)
{
    const QString shown = note.isEmpty() ? QStringLiteral("—") : note;
    return localizedPick(QStringLiteral("上次认证未通过：") + shown + QStringLiteral("。请修改后重新提交。"),
                         QStringLiteral("The last request was declined: ") + shown +
                             QStringLiteral(". Correct it and send it again."));
}

} // namespace velmora::wallet
