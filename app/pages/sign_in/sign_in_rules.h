#pragma once

// The decisions of the sign-in screens that need no state: kinds, field checks, the picture
// code, the new-device challenge and the legal texts. Qt Core and Gui only.

#include "core/json/json.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::sign_in {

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

} // namespace velmora::sign_in
