#pragma once

// The decisions of the sign-in screens that need no state: kinds, what the card shows, field
// checks, the picture code, the new-device challenge and the legal texts. Qt Core and Gui only.

#include "core/json/json.h"
#include "kestrio_ui/choice_value.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

namespace sign_in {
enum class Step { Form, MultiFactor, NewDevice };
} // namespace sign_in

// What the sign-in and sign-up card shows, made from its state by sign_in::authFace.
struct AuthFace {
    Q_GADGET
    QML_VALUE_TYPE(authFace)
    Q_PROPERTY(QList<velmora::ChoiceValue> kinds MEMBER kinds)
    Q_PROPERTY(bool showKindSelector MEMBER showKindSelector)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString kindLabel MEMBER kindLabel)
    Q_PROPERTY(QString kindIcon MEMBER kindIcon)
    Q_PROPERTY(int kindMaxLength MEMBER kindMaxLength)
    Q_PROPERTY(int kindInputHints MEMBER kindInputHints)
    Q_PROPERTY(QString identifierHelp MEMBER identifierHelp)
    Q_PROPERTY(bool showPassword MEMBER showPassword)
    Q_PROPERTY(QString passwordHelp MEMBER passwordHelp)
    Q_PROPERTY(bool passwordSubmits MEMBER passwordSubmits)
    Q_PROPERTY(bool showConfirm MEMBER showConfirm)
    Q_PROPERTY(bool showCodeRow MEMBER showCodeRow)
    Q_PROPERTY(bool showUseCodeLink MEMBER showUseCodeLink)
    Q_PROPERTY(QString useCodeLinkText MEMBER useCodeLinkText)
    Q_PROPERTY(QString codeButtonText MEMBER codeButtonText)
    Q_PROPERTY(bool policyFailed MEMBER policyFailed)
    Q_PROPERTY(bool submitEnabled MEMBER submitEnabled)
    Q_PROPERTY(bool registrationOpen MEMBER registrationOpen)
public:
    sign_in::Step step = sign_in::Step::Form;
    // The allowed kinds in index order, the one in force selected.
    QList<ChoiceValue> kinds;
    bool showKindSelector = false;
    QString kind;
    QString kindLabel;
    QString kindIcon;
    int kindMaxLength = 32;
    int kindInputHints = 0; // Qt::InputMethodHints
    QString identifierHelp;
    bool showPassword = true;
    QString passwordHelp;
    bool passwordSubmits = false;
    bool showConfirm = false;
    bool showCodeRow = false;
    bool showUseCodeLink = false;
    QString useCodeLinkText;
    QString codeButtonText;
    bool policyFailed = false;
    bool submitEnabled = false;
    bool registrationOpen = true;
    bool operator==(const AuthFace &) const = default;
};

namespace sign_in {

// The state of the card that its face is made from.
struct AuthInputs {
    bool signUp = false;
    const Json *index = nullptr;  // the mode's index; none while it has no value
    const Json *policy = nullptr; // the security policy; none while it has no value
    bool policyFailed = false;
    QString picked; // the kind the user picked in this mode, empty for the index's default
    bool useCode = false;
    bool challenge = false;
    bool mfaRequired = false;
    bool captcha = false;
    int countdown = 0;
    bool busy = false;
    bool agreed = false;
};

AuthFace authFace(const AuthInputs &in);
// The kind in force alone, for the requests.
QString kindInForce(const AuthInputs &in);

// The kind that signs in with an account name and a password.
inline const QString kAccountKind = QStringLiteral("user_name");

// The allowed kinds of an index's list (texts only, in order), ["user_name"] without one.
QStringList allowedKinds(const Json &index, const char *listKey);
// The picked kind, else the index's default, else "user_name"; the first allowed when not allowed.
QString kindInForce(const Json &index, const char *listKey, const char *defaultKey, const QString &picked);

enum class Check { Passes, Empty, Invalid };
// Trims the text first. user_name is checked on sign-up only.
Check checkIdentifier(const QString &kind, const QString &text, bool signUp);
// Sign-up password against the policy's "password_policy"; false without one or without
// integer limits.
bool passwordMeetsPolicy(const QString &password, const Json &policy);

// The bytes of a data URI (base64 or percent-encoded), none when it is not one or is larger
// than the cap.
inline constexpr qsizetype kMaxCaptchaUri = 1 << 20;
std::optional<QByteArray> decodeDataUri(const QString &uri);
// The picture, a null image when the bytes are not a picture of at most 1024 by 1024.
QImage decodeCaptchaPicture(const QByteArray &bytes);

// One verification method of a challenge: its name and what the service shows for it.
using Method = std::pair<QString, QString>;
// A new-device challenge names itself with texts under "challenge_id" and "challenge_proof".
bool isChallenge(const Json &data);
std::vector<Method> challengeMethods(const Json &challenge);
// "attempts_left" read leniently; none when absent or unreadable.
std::optional<qint64> attemptsLeft(const Json &data);
// 20 hex digits once white space and hyphens are removed.
bool isRecoveryCode(const QString &text);

// The paragraphs of a legal text: (first line or empty, rest). A piece without a line break
// is all rest.
struct Paragraph {
    QString heading; // empty for a piece without a line break
    QString body;
};
std::vector<Paragraph> legalParagraphs(const QString &text);

} // namespace sign_in
} // namespace velmora
