/*
 * Holds the sign-in card's decisions as free functions that keep no state between calls.
 * authFace() turns one set of inputs into everything the card shows, after kindInForce() has
 * settled which identifier kind applies. The checks for identifiers, passwords and recovery codes
 * work on plain text and JSON. The rest reads service data: captcha data URIs and their pictures,
 * new-device challenges and legal texts.
 */
#include "pages/sign_in/sign_in_rules.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>

namespace velmora::sign_in {

// The result has at least one entry, which kindInForce() relies on when it takes the first. A
// missing list, or one without strings, gives just "user_name"; entries that are not strings are
// skipped.
QStringList allowedKinds(const Json &index, const char *listKey)
{
    const Json &list = jsonField(index, listKey);
    QStringList kinds;
    if (list.is_array())
        for (const Json &item : list)
            if (item.is_string())
                kinds << QString::fromStdString(item.get<std::string>());
    // An empty list offers nothing to sign in with: the default kind stays.
    if (kinds.isEmpty())
        kinds << QStringLiteral("user_name");
    return kinds;
}

// The user's pick comes first, then the service's default, then "user_name", and the result must
// be in the allowed list. With "mobile" as the only allowed kind, a picked "email" gives "mobile".
QString kindInForce(const Json &index, const char *listKey, const char *defaultKey, const QString &picked)
{
    const QStringList allowed = allowedKinds(index, listKey);
    QString candidate = picked;
    if (candidate.isEmpty()) {
        const Json &fallback = jsonField(index, defaultKey);
        candidate = fallback.is_string() ? QString::fromStdString(fallback.get<std::string>())
                                         : QStringLiteral("user_name");
    }
    return allowed.contains(candidate) ? candidate : allowed.first();
}

namespace {

const Json &indexOf(const AuthInputs &in)
{
    // Static because a reference to it is returned; it stands in until an index is there, so
    // lookups fall to their defaults.
    static const Json empty = Json::object();
    return in.index ? *in.index : empty;
}

const char *listKeyOf(const AuthInputs &in)
{
    return in.signUp ? "register_types" : "login_types";
}

QString kindName(const QString &kind)
{
    if (kind == QLatin1String("mobile"))
        return localizedPick("手机号", "Phone number");
    if (kind == QLatin1String("email"))
        return localizedPick("邮箱", "Email");
    return localizedPick("账号", "Account");
}

} // namespace

QString kindInForce(const AuthInputs &in)
{
    return kindInForce(indexOf(in), listKeyOf(in), in.signUp ? "default_register_type" : "default_login_type",
                       in.picked);
}

AuthFace authFace(const AuthInputs &in)
{
    AuthFace face;
    // A challenge wins over a multi-factor request, and it does so in both modes. On sign-up the
    // multi-factor flag is ignored.
    face.step = in.challenge                     ? Step::NewDevice
                : !in.signUp && in.mfaRequired ? Step::MultiFactor
                                               : Step::Form;
    const QString kind = kindInForce(in);
    const bool account = kind == kAccountKind;
    const QStringList allowed = allowedKinds(indexOf(in), listKeyOf(in));
    // The kind in force comes from this same list, so a choice is marked as selected.
    for (const QString &k : allowed) {
        ChoiceValue choice;
        choice.value = k;
        choice.label = kindName(k);
        choice.selected = k == kind;
        face.kinds.append(choice);
    }
    face.showKindSelector = allowed.size() >= 2;
    face.kind = kind;
    face.kindLabel = kindName(kind);
    if (kind == QLatin1String("mobile")) {
        face.kindIcon = QStringLiteral("☎");
        face.kindMaxLength = 11;
        face.kindInputHints = Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText;
    } else if (kind == QLatin1String("email")) {
        face.kindIcon = QStringLiteral("✉");
        face.kindMaxLength = 100;
        face.kindInputHints = Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText;
    } else {
        face.kindIcon = QStringLiteral("☺");
        face.kindMaxLength = 32;
        face.kindInputHints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin;
    }
    if (in.signUp && account)
        face.identifierHelp = localizedPick("4–32 位字母、数字或下划线", "4–32 letters, digits or underscores");
    // Sign-up asks for a password only with an account name. Sign-in does so for an account name
    // in any case, and for phone or email until the user switches to a code.
    face.showPassword = in.signUp ? account : account || !in.useCode;
    if (in.signUp && in.policy) {
        const Json &rules = jsonField(*in.policy, "password_policy");
        // Limits of 8 and 64 read as "8–64".
        const QString range = QString::number(jsonInt(jsonField(rules, "min_bytes"))) + QStringLiteral("–") +
                              QString::number(jsonInt(jsonField(rules, "max_bytes")));
        face.passwordHelp = localizedPick(range + QStringLiteral(" 字节，包含字母和数字"),
                                          range + QStringLiteral(" bytes; letters and digits"));
    }
    // With a captcha on the card, the password is not the last thing to fill in, so it does not
    // submit.
    face.passwordSubmits = !in.signUp && !in.captcha;
    face.showConfirm = in.signUp && account;
    face.showCodeRow = in.signUp ? !account : in.useCode && !account;
    face.showUseCodeLink = !in.signUp && !account;
    face.useCodeLinkText = in.useCode ? localizedPick("使用密码登录", "Sign in with password")
                                      : localizedPick("使用验证码登录", "Sign in with a code");
    face.codeButtonText = in.countdown > 0 ? QStringLiteral("%1s").arg(in.countdown)
                                           : localizedPick("获取验证码", "Send code");
    face.policyFailed = in.policyFailed;
    // Sign-up also needs the agreement, and with an account name the policy too, since the
    // password limits come from it.
    face.submitEnabled = !in.busy && (!in.signUp || (in.agreed && (!account || in.policy)));
    // Only a literal false closes registration; any other value leaves it open.
    face.registrationOpen = in.signUp || jsonField(indexOf(in), "registration_enabled") != Json(false);
    return face;
}

// Blank text is Empty for each kind, so callers can tell it from a malformed entry. Phone and
// email must match their pattern in both modes.
Check checkIdentifier(const QString &kind, const QString &text, bool signUp)
{
    // Default (ASCII) semantics: \d and \s stay ASCII.
    static const QRegularExpression account(QStringLiteral("^[A-Za-z0-9_]{4,32}$"));
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString value = text.trimmed();
    if (value.isEmpty())
        return Check::Empty;
    if (kind == QLatin1String("mobile"))
        return mobile.match(value).hasMatch() ? Check::Passes : Check::Invalid;
    if (kind == QLatin1String("email"))
        return email.match(value).hasMatch() ? Check::Passes : Check::Invalid;
    // The account pattern binds new names only. On sign-in any text that is not blank passes, and
    // the service decides.
    if (signUp)
        return account.match(value).hasMatch() ? Check::Passes : Check::Invalid;
    return Check::Passes;
}

// Fails closed: without a rules object or whole-number limits, no password passes.
bool passwordMeetsPolicy(const QString &password, const Json &policy)
{
    const Json &rules = jsonField(policy, "password_policy");
    if (!rules.is_object())
        return false;
    const Json &min = jsonField(rules, "min_bytes");
    const Json &max = jsonField(rules, "max_bytes");
    if (!min.is_number_integer() || !max.is_number_integer())
        return false;
    // Limits count UTF-8 bytes, not characters: "密码abc1" has 6 characters but 10 bytes, 3 for each
    // Chinese one.
    const qint64 bytes = password.toUtf8().size();
    if (bytes < min.get<qint64>() || bytes > max.get<qint64>())
        return false;
    const auto any = [&password](char from, char to) {
        for (const QChar c : password)
            if (c.unicode() >= from && c.unicode() <= to)
                return true;
        return false;
    };
    // The letter and digit rules apply only when set to true, and only ASCII characters satisfy
    // them.
    if (jsonField(rules, "letter") == Json(true) && !any('A', 'Z') && !any('a', 'z'))
        return false;
    if (jsonField(rules, "digit") == Json(true) && !any('0', '9'))
        return false;
    return true;
}

// Gives nothing for text that is too long, has no "data:" prefix or comma, or holds broken base64.
// The length is checked first, which bounds the work below.
std::optional<QByteArray> decodeDataUri(const QString &uri)
{
    if (uri.size() > kMaxCaptchaUri || !uri.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // Skips the 5 characters of "data:". In "data:image/png;base64,AAAA" the comma is at 21, so
    // this is "image/png;base64" and the content is "AAAA".
    const QString meta = uri.mid(5, comma - 5);
    const QByteArray content = uri.mid(comma + 1).toUtf8();
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Percent-escapes are allowed inside base64 content too.
        const QByteArray text = QByteArray::fromPercentEncoding(content);
        // Strict decoding refuses foreign characters instead of skipping them, so escapes such as
        // "%2B" must be resolved first.
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return QByteArray::fromPercentEncoding(content);
}

// Each failure returns a null image, on which ShownCaptcha keeps only the uuid.
QImage decodeCaptchaPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // The size is read from the header: nothing larger is ever allocated.
    const QSize size = reader.size();
    // A format that cannot tell its size before decoding is refused as well, since the limit could
    // not be checked.
    if (!size.isValid() || size.width() > 1024 || size.height() > 1024)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// Both fields must be strings; one alone does not make a challenge.
bool isChallenge(const Json &data)
{
    return jsonField(data, "challenge_id").is_string() && jsonField(data, "challenge_proof").is_string();
}

// Pairs each method's name with the text stored under it, such as where its code went. Anything
// but an object gives an empty list.
std::vector<Method> challengeMethods(const Json &challenge)
{
    std::vector<Method> methods;
    const Json &all = jsonField(challenge, "methods");
    if (!all.is_object())
        return methods;
    for (auto it = all.begin(); it != all.end(); ++it)
        methods.emplace_back(QString::fromStdString(it.key()), jsonText(it.value()));
    return methods;
}

std::optional<qint64> attemptsLeft(const Json &data)
{
    const std::optional<std::int64_t> value = intOrNull(jsonField(data, "attempts_left"));
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

bool isRecoveryCode(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]"));
    static const QRegularExpression hex(QStringLiteral("^[A-Fa-f0-9]{20}$"));
    QString copy = text.trimmed();
    // Spaces and hyphens may group the digits: "ab12c-34de5-f6789-0abcd" leaves 20 hex digits and
    // passes. Only this copy is stripped, so the caller's text keeps its separators.
    copy.remove(separators);
    return hex.match(copy).hasMatch();
}

// Splits at blank lines, then takes the first line of a piece as its heading if more lines follow.
// "Terms\nBe kind.\n\nThe end." gives "Terms" with "Be kind.", then an empty heading with "The
// end.".
std::vector<Paragraph> legalParagraphs(const QString &text)
{
    static const QRegularExpression blank(QStringLiteral("\\n\\s*\\n"));
    std::vector<Paragraph> out;
    for (const QString &piece : text.split(blank)) {
        if (piece.trimmed().isEmpty())
            continue;
        const qsizetype newline = piece.indexOf(QLatin1Char('\n'));
        if (newline < 0)
            out.push_back({QString(), piece});
        else
            out.push_back({piece.left(newline), piece.mid(newline + 1)});
    }
    return out;
}

} // namespace velmora::sign_in
