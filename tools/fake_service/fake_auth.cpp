/*
 * Answers the passport requests of a FakeService: picture codes, sign-in, new-device checks and
 * registration. Sign-in passes through a fixed chain, namely picture code, credentials, second
 * factor and known device, and a refusal at any step is a thrown FakeError. An unknown device gets
 * a stored challenge instead of a token, and the two device_login handlers carry that challenge to
 * its end. Generated codes are not delivered anywhere: issue() records them in the service's
 * FakeAuth, where lastCode and the /_fake/auth/codes route read them.
 */
#include "fake_auth.h"

#include "fake_security.h"
#include "fake_service.h"

#include <QDateTime>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace velmora::fake {

namespace {

// A 120 by 56 picture; the answer is the recorded code, not what it shows.
const char *const kCaptchaPng = "iVBORw0KGgoAAAANSUhEUgAAAHgAAAA4CAIAAAC5XqvpAAACpElEQVR42u3bR3IbMRAF0H8jH8F7X8O38K2c5ZxzNikxSJQYlNMJ/sLjokumQaCJGTQgWuqqp4U0wEfjF1nFBYX9U5oCsHdKUwB2T2gKwM4JTQHYPqYpAJNjmgIwPqIpAKMjmgIwPKQpAFuHNAVg84Amt2vXV1D9TA0OaBSdFTsF5/fKxj5NM/Nl/i16Pfy4emQWEsqdXYb+Hmd5NzhrjFBuaAt6e/QKBYXWX3hCuTHb0d2lLJS+cOMFIJRbtwF0dhkpdF58wn9BLrdxLNZ2WFdoiAZRS0IuV+UIrO4whXeyxMyFrly9kR4il6s+M9rbVOEdVyv8TFXxLJUh8007C61t6gpdQyXcKTplHsWpYuDnhJmE7tY40Gl5qu7pKQOkwI8JcwtduEGU03LkQc3O0oXvY5bkbSF+u1N0KLBubAH4NmYmVRHCU2818cmhcvNdJxG+jqjOed3Ji0OVRS6bX7mc8GVEdU7RkbvkjweOHGNnhc9D6vJ+NojfLpSrPmpJ+DSkOqflhetrvZYrOWbODR+3qM4p2rtGrjJyfY7hM8GHLWZSVez8RS43MjZxe92ZteD9JrOSy82R3CzNeReq94B3m1Qnl1vsuFohTtHqQ+LtgCrkcrVOaTbDwo3eT0q6s+HNgI3J5aYkp6s7ktOy+jx4vcG6hHIbpOUWOadTtPoYeLXBGEK5kQnnLmb+quJMp+PlOkOEcoVdy+9cLoUX65wllOusvABK3hTP+1K51dNLIvf1PV9yfNbnZeZtPD32T9FPezSO0Lu8WRqe9GhkocZrheBxlyZSqPGYvXjUpakr1LiwBQ87NCm8jc8vw4MOjYrQy3z6FCtrNLr8/8Nyf40mk3+KvrdKk9vvou+u0hSAO22aAnC7TVMAbrVoCsDNFk0BvwDTZ3bpFXmTxgAAAABJRU5ErkJggg==";

// Built on first use and keyed by the service's address, so several services in one process keep
// separate accounts and codes.
std::map<FakeService *, std::unique_ptr<FakeAuth>> &states()
{
    static std::map<FakeService *, std::unique_ptr<FakeAuth>> all;
    return all;
}

// A missing field and a field of another type both read as an empty string, so callers only have
// to deal with the empty case.
QString text(const Json &body, const char *key)
{
    const Json &value = jsonField(body, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Kept as text because leading zeros count: "0042" is a valid result for four digits.
QString digits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

// Takes a count of bytes, not characters: hex(16) gives 32 characters.
QString hex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// A contact with an "@" after its first character keeps that character and everything from the "@"
// on. Others keep three leading and four trailing characters, so 12345678901 becomes 123****8901;
// contacts of seven characters or fewer come back unmasked.
QString masked(const QString &contact)
{
    const qsizetype at = contact.indexOf(QLatin1Char('@'));
    if (at > 0)
        return contact.left(1) + QStringLiteral("***") + contact.mid(at);
    return contact.size() > 7 ? contact.left(3) + QStringLiteral("****") + contact.right(4) : contact;
}

// "AB12-CD34" and "ab12 cd34" both become "ab12cd34". Stored and typed codes have to pass through
// here alike, because they are compared as plain strings.
QString normalizedRecovery(QString code)
{
    static const QRegularExpression spaces(QStringLiteral("[\\s-]"));
    return code.remove(spaces).toLower();
}

void issue(FakeAuth &auth, QString purpose, QString target, QString code)
{
    // The callback must see the item before it is moved into the list.
    FakeIssuedCode item{std::move(purpose), std::move(target), std::move(code)};
    if (auth.onIssued)
        auth.onIssued(item);
    auth.issued.push_back(std::move(item));
}

Json grant(FakeService &service, FakeAuth &auth, const QString &userId)
{
    // The sign-in is made in every grant mode. The modes only change the answer: one writes the
    // token type in lower case, the other sends an empty token.
    const QString token = service.accounts().signIn(userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json answer{{"token_type", auth.grant == FakeAuth::Grant::LowerCaseBearer ? "bearer" : "Bearer"},
                {"access_token", auth.grant == FakeAuth::Grant::EmptyToken ? std::string() : token.toStdString()},
                {"session", {{"expire_timestamp", now + 3600}, {"expires_in", 3600}}}};
    return answer;
}

// Picture codes are single-use: checked, then forgotten, right or wrong.
void checkCaptcha(FakeAuth &auth, const Json &body)
{
    if (!auth.requireCaptcha)
        return;
    // An unknown uuid counts as a wrong code. The comparison is made before the erase, which
    // invalidates the iterator, and the erase before the throw, so that a wrong try also uses up
    // the picture.
    const auto it = auth.captchas.find(text(body, "uuid"));
    const bool right = it != auth.captchas.end() && it->second == text(body, "code").trimmed();
    if (it != auth.captchas.end())
        auth.captchas.erase(it);
    if (!right)
        throw FakeError(QStringLiteral("CAPTCHA_INVALID"), QStringLiteral("图形验证码错误，请重新输入"));
}

// Looks up by mobile number exactly, by e-mail regardless of case, and for any other kind by the
// account name held in service.accounts(). The result points into auth.accounts, so use it before
// anything is added there.
FakeAuthAccount *find(FakeService &service, FakeAuth &auth, const QString &kind, const QString &identifier)
{
    // Accounts may have no mobile number or e-mail, and an empty identifier would match the first
    // of them.
    if (identifier.isEmpty())
        return nullptr;
    for (FakeAuthAccount &a : auth.accounts) {
        if (kind == QLatin1String("mobile") ? a.mobile == identifier
            : kind == QLatin1String("email") ? a.email.compare(identifier, Qt::CaseInsensitive) == 0
                                             : false)
            return &a;
        if (kind != QLatin1String("mobile") && kind != QLatin1String("email")) {
            FakeAccounts::User *u = service.accounts().user(a.userId);
            if (u && u->account == identifier)
                return &a;
        }
    }
    return nullptr;
}

// Stands in for an authenticator app when the account has no TOTP secret. The code is made on the
// first call and stays the same for that user afterwards, so it is recorded once.
QString authenticatorCode(FakeAuth &auth, const QString &userId)
{
    QString &code = auth.authenticatorCodes[userId];
    if (code.isEmpty()) {
        code = digits(6);
        issue(auth, QStringLiteral("authenticator"), userId, code);
    }
    return code;
}

// What the client may know about a challenge. The code and the expected device proof are left out.
Json challengeJson(const QString &id, const FakeAuth::Challenge &c)
{
    return Json{{"challenge_id", id.toStdString()},     {"challenge_proof", c.proof.toStdString()},
                {"method", c.method.toStdString()},     {"methods", c.methods},
                {"expires_at", c.expiresAt}};
}

// Hands the new device's code out the way the chosen method would.
void sendDeviceCode(FakeAuth &auth, FakeAuth::Challenge &c)
{
    // An authenticator makes its own codes, and an empty method means that the client has not
    // chosen yet. In both cases there is nothing to hand out.
    if (c.method == QLatin1String("totp") || c.method.isEmpty())
        return;
    // Replaces any earlier code, so after a resend only the newest one is accepted.
    c.code = digits(6);
    issue(auth, QStringLiteral("device"), c.userId, c.code);
}

// Never returns normally: it stores a challenge and throws it to the client as the details of a
// 403. The sign-in handler relies on that to stop there.
void newDeviceChallenge(FakeAuth &auth, FakeAuthAccount &account, const QString &deviceProof)
{
    FakeAuth::Challenge c;
    c.userId = account.userId;
    c.proof = hex(16);
    c.deviceProof = deviceProof;
    c.attemptsLeft = auth.deviceAttempts;
    c.expiresAt = QDateTime::currentSecsSinceEpoch() + auth.challengeLifetime;
    // For such an account only e-mail is offered and no method is chosen, so no code exists until
    // the client asks through device_login_send.
    if (account.newDevice == QLatin1String("email")) {
        c.methods["email"] = masked(account.email).toStdString();
    } else {
        // Otherwise the phone method is preselected and its code issued at once; the authenticator
        // and SMS are listed only if the account has them.
        c.method = QStringLiteral("phone");
        c.methods["phone"] = "已登录的手机";
        if (account.authenticator)
            c.methods["totp"] = "认证器";
        if (!account.mobile.isEmpty())
            c.methods["sms"] = masked(account.mobile).toStdString();
        sendDeviceCode(auth, c);
    }
    const QString id = hex(16);
    // Must be stored before the throw, since the client's next request refers to it by this id.
    auth.challenges[id] = c;
    throw FakeError(QStringLiteral("AUTH_DEVICE_CODE_REQUIRED"), QStringLiteral("请验证这台新设备"), 403,
                    challengeJson(id, c));
}

// Finds the challenge a request refers to and writes its id to *id. The reference points into
// auth.challenges and is invalid once that entry is erased.
FakeAuth::Challenge &challengeOf(FakeAuth &auth, const Json &body, QString *id)
{
    *id = text(body, "challenge_id");
    // The id, its proof and the device proof must all match, and a challenge counts as expired
    // from the second in expiresAt on. The error is the same for every cause.
    const auto it = auth.challenges.find(*id);
    if (it == auth.challenges.end() || it->second.proof != text(body, "challenge_proof") ||
        it->second.deviceProof != text(body, "device_proof") ||
        it->second.expiresAt <= QDateTime::currentSecsSinceEpoch())
        throw FakeError(QStringLiteral("AUTH_DEVICE_CHALLENGE_INVALID"), QStringLiteral("验证已失效，请重新登录"));
    return it->second;
}

void checkPassword(const QString &password)
{
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // The limits count UTF-8 bytes, not characters: two Chinese characters followed by "a1" make 3
    // + 3 + 1 + 1 = 8 bytes and pass.
    const qsizetype bytes = password.toUtf8().size();
    if (bytes < 8 || bytes > 64 || !password.contains(letter) || !password.contains(digit))
        throw FakeError(QStringLiteral("PASSWORD_POLICY_INVALID"), QStringLiteral("密码不符合要求"));
}

} // namespace

// Computes the six-digit time-based code that authenticator apps show: the base32 secret is
// decoded, the number of the 30-second step is signed with HMAC-SHA1, and part of the result is
// reduced to decimal. Returns an empty string for a secret that is empty or holds an invalid
// character.
QString totpCode(const QString &base32Secret, qint64 unixSeconds)
{
    QByteArray key;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : base32Secret) {
        const char ch = c.toUpper().toLatin1();
        int value = -1;
        if (ch >= 'A' && ch <= 'Z')
            value = ch - 'A';
        else if (ch >= '2' && ch <= '7')
            value = ch - '2' + 26;
        else if (ch == '=')
            break;
        // Spaces and dashes are invalid too, so a secret has to be stored without grouping.
        if (value < 0)
            return {};
        // Each character adds five bits. After two characters ten bits are waiting: the upper
        // eight become a key byte and two stay for the next. Older bits shift out at the top of
        // the buffer, which does no harm as only the low ones are read.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            key.append(char((buffer >> bits) & 0xff));
        }
    }
    if (key.isEmpty())
        return {};
    // Time 59 falls in step 1 and time 60 in step 2, so a code changes every 30 seconds.
    const quint64 step = quint64(unixSeconds / 30);
    QByteArray counter(8, '\0');
    // The counter is hashed as eight bytes with the highest first, so the lowest byte of the step
    // goes to index 7.
    for (int i = 0; i < 8; ++i)
        counter[7 - i] = char((step >> (8 * i)) & 0xff);
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // The low four bits of the last byte pick where to read. The offset is at most 15, so the four
    // bytes end at index 18 at the latest, within the 20 bytes of a SHA-1 result.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    // The quint8 casts stop negative chars from spreading their sign into the higher bytes.
    // Masking the first byte with 0x7f leaves a 31-bit number.
    const quint32 value = (quint32(quint8(mac[offset]) & 0x7f) << 24) | (quint32(quint8(mac[offset + 1])) << 16) |
                          (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    // Keeps the last six decimal digits and pads with zeros: 1234567 gives "234567" and 42 gives
    // "000042".
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

// Gives other source files access to the check used at registration, which is local to this one.
// It throws on a violation and returns nothing.
void checkPasswordPolicy(const QString &password)
{
    checkPassword(password);
}

bool authenticatorTakes(FakeAuth &auth, const FakeAuthAccount &account, const QString &code)
{
    // The empty code has to be refused here, because totpCode returns an empty string for a
    // malformed secret and the two would compare equal.
    if (!account.authenticator || code.isEmpty())
        return false;
    // Without a secret the fixed code recorded by authenticatorCode counts, and time plays no
    // part.
    if (account.totpSecret.isEmpty())
        return code == authenticatorCode(auth, account.userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Accepts the previous, the current and the next step, so a client clock up to 30 seconds off
    // still works.
    for (qint64 drift : {-30, 0, 30})
        if (code == totpCode(account.totpSecret, now + drift))
            return true;
    return false;
}

QString FakeAuth::lastCode(const QString &purpose, const QString &target) const
{
    // Searches from the newest entry back, so a resent code replaces the earlier one. An empty
    // target matches any target of that purpose.
    for (auto it = issued.rbegin(); it != issued.rend(); ++it)
        if (it->purpose == purpose && (target.isEmpty() || it->target == target))
            return it->code;
    return {};
}

FakeAuthAccount *FakeAuth::byAccount(const QString &userId)
{
    for (FakeAuthAccount &a : accounts)
        if (a.userId == userId)
            return &a;
    return nullptr;
}

// Returns the same FakeAuth for a service on every call, creating it on the first.
FakeAuth &fakeAuth(FakeService &service)
{
    auto &all = states();
    auto &slot = all[&service];
    if (!slot) {
        slot = std::make_unique<FakeAuth>();
        // Drops the state with its service; a later service at the same address would otherwise
        // inherit its accounts. The pointer serves only as a key here and is not dereferenced.
        QObject::connect(&service, &QObject::destroyed, [key = &service] { states().erase(key); });
    }
    return *slot;
}

void registerAuthHandlers(FakeService &service)
{
    // The handlers keep these raw pointers. Both stay valid while the service lives, since its
    // FakeAuth is erased only when it is destroyed.
    FakeService *svc = &service;
    FakeAuth *auth = &fakeAuth(service);

    // requireCaptcha is read on each request, so a test can switch it after the handlers are
    // registered.
    service.on(QStringLiteral("login@qel_passport_login_index"), [auth](const FakeRequest &) {
        return Json{{"login_types", Json::array({"user_name", "mobile", "email"})},
                    {"default_login_type", "user_name"},
                    {"registration_enabled", true},
                    {"require_captcha", auth->requireCaptcha}};
    });
    service.on(QStringLiteral("register@qel_passport_register_index"), [](const FakeRequest &) {
        return Json{{"register_types", Json::array({"user_name", "mobile", "email"})},
                    {"default_register_type", "user_name"}};
    });
    service.on(QStringLiteral("captcha@qel_passport_captcha_get"), [auth](const FakeRequest &) {
        const QString uuid = hex(16);
        const QString answer = digits(4);
        auth->captchas[uuid] = answer;
        // Recorded with the uuid as target, so a test can look up the answer to one particular
        // picture.
        issue(*auth, QStringLiteral("captcha"), uuid, answer);
        return Json{{"image", std::string("data:image/png;base64,") + kCaptchaPng}, {"uuid", uuid.toStdString()}};
    });
    service.on(QStringLiteral("security@qel_passport_security_policy"), [](const FakeRequest &) {
        // These numbers repeat what checkPassword enforces; change both together, or clients will
        // be told other rules than the ones applied.
        return Json{{"password_policy", {{"min_bytes", 8}, {"max_bytes", 64}, {"letter", true}, {"digit", true}}},
                    {"legal",
                     {{"version", "2026.12"},
                      {"terms", "栖木邻里用户协议\n欢迎使用栖木邻里。使用本服务即表示你同意本协议。\n\n"
                                "一、账号\n请妥善保管你的账号和密码。\n\n"
                                "二、行为规范\n请友善交流，遵守法律法规和社区公约。"},
                      {"privacy", "栖木邻里隐私政策\n我们只收集提供服务所必需的信息。\n\n"
                                  "一、本机数据\n聊天记录保存在你的设备上。\n\n"
                                  "二、你的权利\n你可以随时查看、导出或删除你的数据。"}}}};
    });

    // Shared by sign-in and registration, which differ in the field that names the kind of contact
    // and in the purpose of the code. The picture code is checked first and is used up even if the
    // request then fails.
    const auto sendCode = [svc, auth](const FakeRequest &r, const char *kindKey, const char *purpose) {
        checkCaptcha(*auth, r.body);
        const QString kind = text(r.body, kindKey);
        if (kind != QLatin1String("mobile") && kind != QLatin1String("email"))
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("不支持的验证方式"));
        // The kind is also the name of the field that holds the contact: kind "mobile" reads the
        // field "mobile".
        const QString target = text(r.body, kind.toUtf8().constData()).trimmed();
        // Registration codes go to any well-formed contact; sign-in codes only to known ones,
        // without saying so.
        if (target.isEmpty())
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("请填写手机号或邮箱"));
        if (QLatin1String(purpose) == QLatin1String("register") || find(*svc, *auth, kind, target))
            issue(*auth, QString::fromLatin1(purpose), target, digits(6));
        return Json{{"retry_after", auth->retryAfter}};
    };
    service.on(QStringLiteral("session@qel_passport_session_code"),
               [sendCode](const FakeRequest &r) { return sendCode(r, "method", "login"); });
    service.on(QStringLiteral("register@qel_passport_register_send_code"),
               [sendCode](const FakeRequest &r) { return sendCode(r, "registration_type", "register"); });

    // The checks run in a fixed order and each one throws, so a later step can rely on the earlier
    // ones, for example on account not being null.
    service.on(QStringLiteral("session@qel_passport_session_enter"), [svc, auth](const FakeRequest &r) {
        checkCaptcha(*auth, r.body);
        const QString type = text(r.body, "login_type");
        const QString identifier = text(r.body, "user_name").trimmed();
        FakeAuthAccount *account = find(*svc, *auth, type, identifier);
        const QString password = text(r.body, "password");
        const QString code = text(r.body, "verification_code");
        // A password takes precedence: if one is sent, the verification code is not looked at.
        // Codes work only for mobile and e-mail sign-in, and are looked up under the identifier as
        // it was typed.
        bool right = false;
        if (account && !password.isEmpty())
            right = password == account->password;
        else if (account && !code.isEmpty() && type != QLatin1String("user_name"))
            right = code == auth->lastCode(QStringLiteral("login"), identifier);
        // An unknown account and a wrong password give the same error.
        if (!right)
            throw FakeError(QStringLiteral("AUTH_CREDENTIALS_INVALID"), QStringLiteral("账号或密码错误"));
        if (account->authenticator) {
            const QString mfa = text(r.body, "mfa_code").trimmed();
            if (mfa.isEmpty()) {
                // Makes sure a code has been recorded before the client is asked for one. With a
                // TOTP secret the client computes its own.
                if (account->totpSecret.isEmpty())
                    authenticatorCode(*auth, account->userId);
                throw FakeError(QStringLiteral("AUTH_MFA_CODE_REQUIRED"), QStringLiteral("请输入两步验证码"), 403);
            }
            // A recovery code may be used in place of the authenticator's. It works once and is
            // removed as soon as it is accepted, ahead of the device check.
            const bool recovery = account->recoveryCodes.contains(normalizedRecovery(mfa));
            if (!recovery && !authenticatorTakes(*auth, *account, mfa))
                throw FakeError(QStringLiteral("AUTH_MFA_CODE_INVALID"), QStringLiteral("两步验证码错误"), 403);
            if (recovery)
                account->recoveryCodes.removeAll(normalizedRecovery(mfa));
        }
        const QString device = text(r.body, "device_proof");
        // The call throws, so the lines below are reached only for a device the account already
        // knows.
        if (!account->knownDevices.count(device))
            newDeviceChallenge(*auth, *account, device);
        fakeSecurity(*svc).addEvent(account->userId, QStringLiteral("login"));
        return grant(*svc, *auth, account->userId);
    });

    service.on(QStringLiteral("device_login@qel_passport_device_login_send"), [auth](const FakeRequest &r) {
        QString id;
        FakeAuth::Challenge &c = challengeOf(*auth, r.body, &id);
        const QString method = text(r.body, "method");
        // Only methods listed in the challenge can be chosen; an account without a mobile number,
        // for example, cannot ask for an SMS.
        if (!c.methods.contains(method.toStdString()))
            throw FakeError(QStringLiteral("AUTH_DEVICE_METHOD_INVALID"), QStringLiteral("不支持的验证方式"));
        // c refers to the stored challenge, so the choice and the new code are kept for
        // device_login_finish.
        c.method = method;
        sendDeviceCode(*auth, c);
        return challengeJson(id, c);
    });
    service.on(QStringLiteral("device_login@qel_passport_device_login_finish"), [svc, auth](const FakeRequest &r) {
        QString id;
        FakeAuth::Challenge &c = challengeOf(*auth, r.body, &id);
        const QString code = text(r.body, "device_code").trimmed();
        FakeAuthAccount *account = auth->byAccount(c.userId);
        // An authenticator code is accepted whenever the challenge offers totp, even if another
        // method is selected at the moment.
        const bool totp = c.methods.contains("totp") && account && account->authenticator &&
                          authenticatorTakes(*auth, *account, code);
        // The test for an empty c.code matters while no method has been chosen: no code exists
        // then, and an empty input would equal it.
        if (!account || (!totp && (c.code.isEmpty() || code != c.code))) {
            // With three attempts, the first two wrong codes answer with 2 and then 1 left, and
            // the third erases the challenge, so the client has to sign in again.
            if (--c.attemptsLeft <= 0) {
                auth->challenges.erase(id);
                throw FakeError(QStringLiteral("AUTH_DEVICE_CHALLENGE_INVALID"),
                                QStringLiteral("尝试次数过多，请重新登录"));
            }
            throw FakeError(QStringLiteral("AUTH_DEVICE_CODE_INVALID"), QStringLiteral("验证码错误"), 403,
                            Json{{"attempts_left", c.attemptsLeft}});
        }
        // From now on a sign-in from this device skips the challenge.
        account->knownDevices.insert(c.deviceProof);
        // Copied because c refers into the entry that the next line erases.
        const QString userId = c.userId;
        auth->challenges.erase(id);
        return grant(*svc, *auth, userId);
    });

    service.on(QStringLiteral("session@qel_passport_session_join"), [svc, auth](const FakeRequest &r) {
        checkCaptcha(*auth, r.body);
        // Only the JSON value true counts as consent; a missing field or the string "true" is
        // refused.
        if (jsonField(r.body, "agree_terms") != Json(true))
            throw FakeError(QStringLiteral("TERMS_NOT_ACCEPTED"), QStringLiteral("请先同意用户协议与隐私政策"));
        const QString type = text(r.body, "registration_type");
        FakeAuthAccount account;
        QString name;
        // A user name comes with a password, while mobile and e-mail registration rely on an
        // issued code and leave the password empty.
        if (type == QLatin1String("user_name")) {
            name = text(r.body, "user_name").trimmed();
            static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{4,32}$"));
            if (!pattern.match(name).hasMatch())
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("账号格式不正确"));
            if (find(*svc, *auth, type, name))
                throw FakeError(QStringLiteral("ACCOUNT_EXISTS"), QStringLiteral("该账号已被注册"));
            const QString password = text(r.body, "password");
            // Throws on a violation, so a weak password is reported before a mismatch with its
            // confirmation.
            checkPassword(password);
            if (password != text(r.body, "password_confirmation"))
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("两次输入的密码不一致"));
            account.password = password;
        } else if (type == QLatin1String("mobile") || type == QLatin1String("email")) {
            const QString target = text(r.body, type.toUtf8().constData()).trimmed();
            if (target.isEmpty() || text(r.body, "verification_code").trimmed() !=
                                        auth->lastCode(QStringLiteral("register"), target))
                throw FakeError(QStringLiteral("AUTH_CODE_INVALID"), QStringLiteral("验证码错误"));
            if (find(*svc, *auth, type, target))
                throw FakeError(QStringLiteral("ACCOUNT_EXISTS"), QStringLiteral("该账号已被注册"));
            (type == QLatin1String("mobile") ? account.mobile : account.email) = target;
            // These accounts need a name as well: 12345678901 becomes "u12345678901", and an
            // e-mail contributes the part before the "@".
            name = type == QLatin1String("mobile") ? QStringLiteral("u") + target : target.section('@', 0, 0);
        } else {
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("不支持的注册方式"));
        }
        // Takes the first free number from 20001 up; with 20001 and 20002 in use, the new account
        // gets 20003.
        qint64 next = 20001;
        while (svc->accounts().user(QString::number(next)))
            ++next;
        account.userId = QString::number(next);
        // The user must exist in service.accounts() before grant, which signs in by this id.
        svc->accounts().addUser(account.userId, name, name);
        // The registering device is known from the start, so its next sign-in needs no challenge.
        account.knownDevices.insert(text(r.body, "device_proof"));
        auth->accounts.push_back(account);
        return grant(*svc, *auth, account.userId);
    });

    // For scripts/run's demo sign-in: the codes issued so far (loopback only, like the service).
    service.onRaw(QStringLiteral("/_fake/auth/codes"), [auth](const QByteArray &, const QUrl &) {
        Json list = Json::array();
        // Oldest first, so for a repeated purpose and target the last match is the current code.
        for (const FakeIssuedCode &c : auth->issued)
            list.push_back({{"purpose", c.purpose.toStdString()},
                            {"target", c.target.toStdString()},
                            {"code", c.code.toStdString()}});
        return RawAnswer{200, QByteArray::fromStdString(list.dump()), {{"Content-Type", "application/json"}}, false};
    });
}

// Adds the "sign_in" entries of a JSON file to the service's accounts, and returns false if the
// file cannot be opened or its top level is not an object. Only sign-in data is loaded here;
// signing in by user name also needs a user with the same id in service.accounts().
bool loadAuthData(FakeService &service, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Json data = parseJson(file.readAll());
    if (!data.is_object())
        return false;
    FakeAuth &auth = fakeAuth(service);
    for (const Json &item : jsonMaps(jsonField(data, "sign_in"))) {
        FakeAuthAccount account;
        // The file holds the id as a number, while the rest of the code compares it as text.
        account.userId = QString::number(jsonInt(jsonField(item, "user_id")));
        account.password = jsonText(jsonField(item, "password"));
        account.mobile = jsonText(jsonField(item, "mobile"));
        account.email = jsonText(jsonField(item, "email"));
        account.authenticator = jsonField(item, "authenticator") == Json(true);
        for (const Json &code : jsonField(item, "recovery_codes"))
            if (code.is_string())
                account.recoveryCodes << normalizedRecovery(QString::fromStdString(code.get<std::string>()));
        // Any other value leaves the account's default for new devices in place.
        if (jsonField(item, "new_device") == Json("email"))
            account.newDevice = QStringLiteral("email");
        auth.accounts.push_back(account);
    }
    return true;
}

} // namespace velmora::fake
