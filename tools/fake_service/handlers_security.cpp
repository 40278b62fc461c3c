/*
 * Answers the account-security operations of the fake service from state held in memory. A
 * signed-in client first calls verify, which checks the password and any authenticator code and
 * stores a proof under the client's operation id. The protected operation then looks that proof up
 * through checkProof, mostly inside once(), which keeps the answer so that a repeated request
 * changes nothing twice. A completed change goes through Env::changed, which raises the user's
 * security version and so outdates the proofs made before it. The forgot_code and forgot_reset
 * pair works without a session and rests on a code sent to the contact instead. Accounts and
 * issued codes live in FakeAuth, the rest in one FakeSecurity per service.
 */
#include "fake_auth.h"
#include "fake_security.h"
#include "fake_service.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <memory>

namespace velmora::fake {

namespace {

// Keyed by the service's address, so several services in one process keep separate state. The map
// is a local static, built on first use, which avoids any dependence on the order of static
// initialisation.
std::map<FakeService *, std::unique_ptr<FakeSecurity>> &securityStates()
{
    static std::map<FakeService *, std::unique_ptr<FakeSecurity>> all;
    return all;
}

// Whole seconds, the unit shared by proof expiry, event times, complete_by and the time handed to
// totpCode.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A value that is not a string reads as empty, the same as one that was not sent: a code given as
// the number 123456 instead of "123456" is refused like a missing one.
QString field(const Json &body, const char *key)
{
    const Json &value = jsonField(body, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Digits are drawn one by one and kept as text, so leading zeros survive: a count of 6 can give
// "004217", and the result has exactly the asked length.
QString randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

// Random bytes written in base32, five bits to a character and without "=" padding. The 20 bytes
// mfa_prepare asks for are 160 bits and give 32 characters.
QString base32Key(int bytes)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (int i = 0; i < bytes; ++i) {
        // Old bits drift out at the top of the 32-bit buffer, which does no harm: at most 4 unread
        // bits are left before a byte is added, so no more than 12 are ever waiting.
        buffer = (buffer << 8) | quint32(QRandomGenerator::system()->bounded(256));
        bits += 8;
        // Takes the highest waiting bits first. The first byte gives one character and leaves 3
        // bits; the second makes that 11, which gives two more characters and leaves 1.
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(alphabet[(buffer >> bits) & 31]);
        }
    }
    // Left-over bits are filled up with zeros on the right. One byte leaves 3 bits, which are
    // shifted by 2; with 20 bytes nothing is left and this is skipped.
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// Eight codes of 10 random bytes, each written as 20 lower-case hex digits. They must stay
// lower-case and free of separators, because verify brings the typed code into that form before it
// searches the list.
QStringList newRecoveryCodes()
{
    QStringList codes;
    for (int i = 0; i < 8; ++i) {
        QByteArray raw(10, Qt::Uninitialized);
        for (char &c : raw)
            c = char(QRandomGenerator::system()->bounded(256));
        codes << QString::fromLatin1(raw.toHex());
    }
    return codes;
}

// Starts from an explicit array, so an empty list is sent as [] and not as null.
Json jsonList(const QStringList &items)
{
    Json out = Json::array();
    for (const QString &item : items)
        out.push_back(item.toStdString());
    return out;
}

// What the handlers need, copied by value into each lambda. It holds plain pointers and owns
// nothing, so the three objects have to live as long as the handlers can be called.
struct Env {
    FakeService *service;
    FakeAuth *auth;
    FakeSecurity *security;

    // Finds the caller's sign-in record, or adds one. Even a reading operation such as summary can
    // therefore make auth->accounts grow.
    FakeAuthAccount &account(const FakeRequest &r) const
    {
        if (FakeAuthAccount *a = auth->byAccount(r.userId))
            return *a;
        // A signed-in user without sign-in data (tests' plain users) gets an empty record.
        FakeAuthAccount a;
        // Only the user id is filled in. With no password set, verify refuses this user, so no
        // protected change can be proven until a test gives the record a password.
        a.userId = r.userId;
        auth->accounts.push_back(a);
        return auth->accounts.back();
    }
    QString accountName(const QString &userId) const
    {
        FakeAccounts::User *u = service->accounts().user(userId);
        return u ? u->account : QString();
    }
    // Call this once a change has been made. The higher version makes checkProof refuse the user's
    // open proofs, including the one that allowed this very change, which is why once() looks for
    // a stored answer before it checks the proof.
    void changed(const QString &userId, const QString &kind) const
    {
        ++security->versions[userId];
        security->addEvent(userId, kind);
    }
};

// The verified proof of a protected action: its purpose (and target) must match, it must
// be unexpired and made before the account last changed. A repeated operation id that
// already completed answers what it answered then.
const FakeSecurity::Proof &checkProof(const Env &env, const FakeRequest &r, const QString &purpose)
{
    const QString operation = field(r.body, "operation_id");
    // An unknown operation, a different proof, another user's proof and one made for another
    // purpose all get the same refusal, so the answer does not tell which of them it was.
    const auto it = env.security->proofs.find(operation);
    if (it == env.security->proofs.end() || it->second.proof != field(r.body, "proof") ||
        it->second.userId != r.userId || it->second.purpose != purpose)
        throw FakeError(QStringLiteral("SECURITY_PROOF_REQUIRED"), QStringLiteral("请先验证身份"), 403);
    // The second named by expiresAt is already too late: a proof made at 1000 with a lifetime of
    // 300 is last accepted at 1299.
    if (it->second.expiresAt <= now())
        throw FakeError(QStringLiteral("SECURITY_PROOF_EXPIRED"), QStringLiteral("身份验证已过期，请重新验证"), 403);
    // A proof made at version 2 is refused once a password change has raised the version to 3. A
    // user without any change yet gets an entry here with the starting value, the same one verify
    // recorded.
    if (it->second.version != env.security->versions[r.userId])
        throw FakeError(QStringLiteral("SECURITY_VERSION_CHANGED"), QStringLiteral("账号安全信息已变化，请重新验证"),
                        409);
    return it->second;
}

// Runs a protected change once per operation id.
template <typename F> Json once(const Env &env, const FakeRequest &r, const QString &purpose, F change)
{
    const QString operation = field(r.body, "operation_id");
    // This has to come before checkProof: the completed change raised the version, so the repeat
    // would otherwise be refused with 409. The stored answer is given only to a request that
    // carries the matching proof; any other falls through to the full check.
    if (auto done = env.security->completed.find(operation); done != env.security->completed.end()) {
        const auto proof = env.security->proofs.find(operation);
        if (proof != env.security->proofs.end() && proof->second.proof == field(r.body, "proof"))
            return done->second;
    }
    const FakeSecurity::Proof proof = checkProof(env, r, purpose);
    Json answer = change(proof);
    // Reached only when the change did not throw. After a wrong code nothing is stored, and the
    // client can try again under the same operation id while its proof is still good.
    env.security->completed[operation] = answer;
    return answer;
}

bool boundContact(const FakeAuthAccount &a, bool mobile)
{
    return !(mobile ? a.mobile : a.email).isEmpty();
}

// The first account with this contact, or null. Mobile numbers must match exactly and e-mail
// addresses in any letter case. Every method other than "mobile" is taken as e-mail, so callers
// check the method first.
FakeAuthAccount *accountByContact(FakeAuth &auth, const QString &method, const QString &contact)
{
    // Without this an empty contact would match the first account that has no mobile number or
    // e-mail address bound.
    if (contact.isEmpty())
        return nullptr;
    for (FakeAuthAccount &a : auth.accounts)
        if (method == QLatin1String("mobile") ? a.mobile == contact
                                               : a.email.compare(contact, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Throws on a mismatch before the policy is looked at. Callers run it before they store the
// password, so a refused one leaves the account as it was. The text is compared untrimmed, since
// spaces can belong to a password.
void checkNewPassword(const FakeRequest &r)
{
    const QString password = field(r.body, "new_password");
    if (password != field(r.body, "confirmation"))
        throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("两次输入的密码不一致"));
    checkPasswordPolicy(password);
}

// Registers two operations for one kind of contact: "<kind>_codes" sends the codes and "<kind>"
// makes the change. Both ask for a proof of the same purpose, so one verify covers the pair.
// Sending codes does not raise the version, which keeps the proof usable for the second step.
void registerContactChange(FakeService &service, const Env &env, bool mobile)
{
    const QString kind = mobile ? QStringLiteral("mobile") : QStringLiteral("email");
    service.on(QStringLiteral("security@qel_passport_security_") + kind + QStringLiteral("_codes"),
               [env, kind, mobile](const FakeRequest &r) {
                   // The new contact is taken from proof.target, as it was given to verify, and
                   // not from this request. Checking the proof without once() lets the client ask
                   // for fresh codes again under the same operation id.
                   const FakeSecurity::Proof proof = checkProof(env, r, kind);
                   if (mobile && !env.security->smsAvailable)
                       throw FakeError(QStringLiteral("SECURITY_SMS_UNAVAILABLE"),
                                       QStringLiteral("账号安全短信暂不可用"));
                   if (proof.target.trimmed().isEmpty())
                       throw FakeError(QStringLiteral("PARAM_INVALID"),
                                       mobile ? QStringLiteral("请填写新手机号") : QStringLiteral("请填写新邮箱"));
                   FakeAuthAccount &a = env.account(r);
                   // Filed under "mobile_new" or "email_new" together with the target. The change
                   // step looks the code up by the same pair, so the two must keep the same
                   // naming.
                   FakeIssuedCode fresh{kind + QStringLiteral("_new"), proof.target, randomDigits(6)};
                   env.auth->issued.push_back(fresh);
                   if (env.auth->onIssued)
                       env.auth->onIssued(fresh);
                   // The old contact has to confirm too, unless there is none yet or the account
                   // has an authenticator, whose code verify has already demanded. The change step
                   // repeats this condition and must stay in line with it, or it would ask for a
                   // code that was not sent.
                   if (boundContact(a, mobile) && !a.authenticator) {
                       FakeIssuedCode old{kind + QStringLiteral("_old"), mobile ? a.mobile : a.email, randomDigits(6)};
                       env.auth->issued.push_back(old);
                       if (env.auth->onIssued)
                           env.auth->onIssued(old);
                   }
                   return Json::object();
               },
               true);
    service.on(QStringLiteral("security@qel_passport_security_") + kind, [env, kind, mobile](const FakeRequest &r) {
        return once(env, r, kind, [&](const FakeSecurity::Proof &proof) {
            FakeAuthAccount &a = env.account(r);
            // lastCode gives an empty text when no code was issued. The isEmpty test keeps an
            // empty new_code from passing as equal to it.
            const QString fresh = env.auth->lastCode(kind + QStringLiteral("_new"), proof.target);
            if (fresh.isEmpty() || field(r.body, "new_code").trimmed() != fresh)
                throw FakeError(QStringLiteral("SECURITY_CODE_INVALID"), QStringLiteral("新联系方式的验证码错误"));
            // Same condition as when the codes were sent. Both codes are checked before the
            // contact is written, so a wrong old code leaves the account and the version
            // untouched.
            if (boundContact(a, mobile) && !a.authenticator) {
                const QString old = env.auth->lastCode(kind + QStringLiteral("_old"), mobile ? a.mobile : a.email);
                if (old.isEmpty() || field(r.body, "old_code").trimmed() != old)
                    throw FakeError(QStringLiteral("SECURITY_CODE_INVALID"), QStringLiteral("原联系方式的验证码错误"));
            }
            (mobile ? a.mobile : a.email) = proof.target;
            env.changed(r.userId, kind);
            return Json::object();
        });
    }, true);
}

} // namespace

// A createdAt of 0 or less means now; a test can pass an earlier time. Ids come from one counter
// for all users, so they rise within each user's list, which the paging of the events operation
// relies on.
void FakeSecurity::addEvent(const QString &userId, const QString &kind, qint64 createdAt)
{
    events[userId].push_back({nextEventId++, kind, createdAt > 0 ? createdAt : now()});
}

// The state of this service, made on the first call. Later calls return the same object, so tests
// and handlers see each other's changes.
FakeSecurity &fakeSecurity(FakeService &service)
{
    auto &slot = securityStates()[&service];
    if (!slot) {
        slot = std::make_unique<FakeSecurity>();
        // Connected once, when the state is made. Without it a later service at the same address
        // would inherit the old state. The captured pointer serves only as a map key, since the
        // service is already being destroyed when the signal comes.
        QObject::connect(&service, &QObject::destroyed, [key = &service] { securityStates().erase(key); });
    }
    return *slot;
}

void registerSecurityHandlers(FakeService &service)
{
    const Env env{&service, &fakeAuth(service), &fakeSecurity(service)};
    const QString prefix = QStringLiteral("security@qel_passport_security_");

    service.on(prefix + QStringLiteral("summary"), [env](const FakeRequest &r) {
        FakeAuthAccount &a = env.account(r);
        const int sessions = 1;
        return Json{{"account", env.accountName(r.userId).toStdString()},
                    {"email_bound", !a.email.isEmpty()},
                    {"email", a.email.toStdString()},
                    {"mfa_bound", a.authenticator},
                    {"mfa_required", a.authenticator && env.security->mfaRequired},
                    {"recovery_remaining", a.authenticator ? a.recoveryCodes.size() : 0},
                    {"session_count", sessions}};
    }, true);
    service.on(prefix + QStringLiteral("mobile_status"), [env](const FakeRequest &r) {
        FakeAuthAccount &a = env.account(r);
        QString shown = a.mobile;
        // An eleven-digit 13800000004 is shown as 138****0004. Seven characters or fewer stay
        // whole, because the first three and the last four would cover them anyway.
        if (shown.size() > 7)
            shown = shown.left(3) + QStringLiteral("****") + shown.right(4);
        return Json{{"mobile_bound", !a.mobile.isEmpty()},
                    {"mobile", shown.toStdString()},
                    {"sms_available", env.security->smsAvailable},
                    {"mfa_bound", a.authenticator}};
    }, true);

    // Goes from the shape of the request to the password, then the authenticator, and stores the
    // proof last, so a failed step opens no operation. The client chooses both the operation id
    // and the proof; the service only remembers them.
    service.on(prefix + QStringLiteral("verify"), [env](const FakeRequest &r) {
        FakeAuthAccount &a = env.account(r);
        const QString operation = field(r.body, "operation_id");
        const QString proof = field(r.body, "proof");
        if (operation.size() != 32 || proof.size() != 64)
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("缺少操作凭据"), 400);
        // An account without a password cannot pass, even when the request sends an empty one.
        if (a.password.isEmpty() || field(r.body, "password") != a.password)
            throw FakeError(QStringLiteral("SECURITY_PROOF_INVALID"), QStringLiteral("登录密码不正确"), 400);
        if (a.authenticator) {
            const QString code = field(r.body, "mfa_code").trimmed();
            if (code.isEmpty())
                throw FakeError(QStringLiteral("AUTH_MFA_CODE_REQUIRED"), QStringLiteral("请输入认证器验证码或恢复码"),
                                403);
            // Recovery codes may be typed in groups and in capitals: "0A1B-2C3D" is searched as
            // "0a1b2c3d". The authenticator check further down still gets the code as it was
            // typed.
            QString recovery = code;
            recovery.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
            recovery = recovery.toLower();
            // A recovery code works once: taking it out of the list is what uses it up and lowers
            // recovery_remaining in the summary.
            if (a.recoveryCodes.contains(recovery))
                a.recoveryCodes.removeAll(recovery);
            else if (!authenticatorTakes(*env.auth, a, code))
                throw FakeError(QStringLiteral("AUTH_MFA_CODE_INVALID"), QStringLiteral("认证器验证码错误"), 403);
        }
        // Makes the entry when the operation is new, which shows as an empty proof. A known
        // operation keeps its first proof; sending that same one again renews its purpose, target,
        // expiry and version.
        FakeSecurity::Proof &p = env.security->proofs[operation];
        if (!p.proof.isEmpty() && p.proof != proof)
            throw FakeError(QStringLiteral("SECURITY_PROOF_INVALID"), QStringLiteral("操作凭据无效"), 400);
        p.userId = r.userId;
        p.proof = proof;
        p.purpose = field(r.body, "purpose");
        p.target = field(r.body, "target").trimmed();
        p.expiresAt = now() + env.security->proofLifetime;
        // The version as it is now. checkProof compares it later to see whether the account has
        // changed in between.
        p.version = env.security->versions[r.userId];
        return Json{{"expires_at", p.expiresAt}};
    }, true);

    // Expiry and version are left out here, because a completed change has already outdated its
    // own proof. An unknown operation, another user's or a wrong proof reads as "pending" as well.
    service.on(prefix + QStringLiteral("result"), [env](const FakeRequest &r) {
        const QString operation = field(r.body, "operation_id");
        const auto proof = env.security->proofs.find(operation);
        const bool mine = proof != env.security->proofs.end() && proof->second.userId == r.userId &&
                          proof->second.proof == field(r.body, "proof");
        const bool done = mine && env.security->completed.count(operation);
        return Json{{"state", done ? "completed" : "pending"}};
    }, true);

    service.on(prefix + QStringLiteral("password"), [env](const FakeRequest &r) {
        return once(env, r, QStringLiteral("password"), [&](const FakeSecurity::Proof &) {
            checkNewPassword(r);
            env.account(r).password = field(r.body, "new_password");
            env.changed(r.userId, QStringLiteral("password"));
            // Every other session ends now; the caller ends its own once it has the answer
            // (or has asked for the result of a lost one).
            env.service->accounts().revokeUser(r.userId, r.accessToken);
            return Json::object();
        });
    }, true);

    // Recovery without a session: the answer never says whether the contact is known.
    service.on(prefix + QStringLiteral("forgot_code"), [env](const FakeRequest &r) {
        // The method is also the name of the body field that holds the contact, so it is limited
        // to the two known names before it is used as a key.
        const QString method = field(r.body, "method");
        if (method != QLatin1String("email") && method != QLatin1String("mobile"))
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("不支持的找回方式"));
        const QString contact = field(r.body, method.toUtf8().constData()).trimmed();
        if (accountByContact(*env.auth, method, contact)) {
            FakeIssuedCode code{QStringLiteral("password_reset"), contact, randomDigits(6)};
            env.auth->issued.push_back(code);
            if (env.auth->onIssued)
                env.auth->onIssued(code);
        }
        return Json::object();
    });
    service.on(prefix + QStringLiteral("forgot_reset"), [env](const FakeRequest &r) {
        // The proof is only the operation's key here: the code sent to the contact is what
        // authorises the reset.
        const QString operation = field(r.body, "operation_id");
        // Looked at before the code, so a client that lost the first answer gets it again and the
        // reset is not run twice.
        if (auto done = env.security->completed.find(operation); done != env.security->completed.end())
            return done->second;
        const QString method = field(r.body, "method");
        const QString contact = field(r.body, method.toUtf8().constData()).trimmed();
        // An unsupported method or an unknown contact ends in the same error as a wrong code, so
        // this step does not reveal which contacts have an account either.
        FakeAuthAccount *a = (method == QLatin1String("email") || method == QLatin1String("mobile"))
                                 ? accountByContact(*env.auth, method, contact)
                                 : nullptr;
        const QString code = env.auth->lastCode(QStringLiteral("password_reset"), contact);
        if (!a || code.isEmpty() || field(r.body, "verification_code").trimmed() != code)
            throw FakeError(QStringLiteral("SECURITY_CODE_INVALID"), QStringLiteral("验证码错误或已失效"));
        checkNewPassword(r);
        a->password = field(r.body, "new_password");
        env.changed(a->userId, QStringLiteral("password_reset"));
        // No token is passed to be spared, unlike in the password change: the caller has no
        // session here, so the user's sessions all end.
        env.service->accounts().revokeUser(a->userId);
        env.security->completed[operation] = Json::object();
        return Json::object();
    });

    registerContactChange(service, env, true);
    registerContactChange(service, env, false);

    // Not wrapped in once(), so each call makes a new key and only the latest can be confirmed.
    // The account is untouched until mfa_confirm, which accepts the same proof because both use
    // the purpose "mfa_setup".
    service.on(prefix + QStringLiteral("mfa_prepare"), [env](const FakeRequest &r) {
        const FakeSecurity::Proof proof = checkProof(env, r, QStringLiteral("mfa_setup"));
        (void)proof;
        QString &key = env.security->pendingKeys[r.userId];
        key = base32Key(20);
        const QString label = QStringLiteral("栖木邻里:") + env.accountName(r.userId);
        // The colon between issuer and account stays unescaped, as the otpauth label format
        // expects. The digits and period given here have to agree with the 30-second steps that
        // mfa_confirm tries.
        const QString uri = QStringLiteral("otpauth://totp/") + QString::fromLatin1(QUrl::toPercentEncoding(label, ":")) +
                            QStringLiteral("?secret=") + key +
                            QStringLiteral("&issuer=%E6%A0%96%E6%9C%A8%E9%82%BB%E9%87%8C&digits=6&period=30");
        return Json{{"uri", uri.toStdString()}, {"secret", key.toStdString()}};
    }, true);
    service.on(prefix + QStringLiteral("mfa_confirm"), [env](const FakeRequest &r) {
        return once(env, r, QStringLiteral("mfa_setup"), [&](const FakeSecurity::Proof &) {
            // Empty when mfa_prepare was not called or the key has already been confirmed; the
            // loop below then accepts no code.
            const QString key = env.security->pendingKeys[r.userId];
            const QString code = field(r.body, "mfa_code").trimmed();
            bool right = false;
            // Tries the previous, the current and the next time step, to allow for a clock that is
            // slightly off. At second 1000 these are the times 970, 1000 and 1030, which lie in
            // steps 32, 33 and 34.
            for (qint64 drift : {-30, 0, 30})
                right = right || (!key.isEmpty() && code == totpCode(key, now() + drift));
            if (!right)
                throw FakeError(QStringLiteral("AUTH_MFA_CODE_INVALID"), QStringLiteral("认证器验证码错误"));
            FakeAuthAccount &a = env.account(r);
            a.authenticator = true;
            a.totpSecret = key;
            a.recoveryCodes = newRecoveryCodes();
            // The key now belongs to the account, so the pending one is dropped and cannot be
            // confirmed a second time.
            env.security->pendingKeys.erase(r.userId);
            env.changed(r.userId, QStringLiteral("mfa_setup"));
            return Json{{"recovery_codes", jsonList(a.recoveryCodes)}};
        });
    }, true);
    service.on(prefix + QStringLiteral("mfa_recovery"), [env](const FakeRequest &r) {
        return once(env, r, QStringLiteral("mfa_recovery"), [&](const FakeSecurity::Proof &) {
            FakeAuthAccount &a = env.account(r);
            if (!a.authenticator)
                throw FakeError(QStringLiteral("SECURITY_MFA_NOT_BOUND"), QStringLiteral("尚未绑定认证器"));
            // Replaces the whole list, so unused codes from the earlier set stop working at once.
            a.recoveryCodes = newRecoveryCodes();
            env.changed(r.userId, QStringLiteral("mfa_recovery"));
            return Json{{"recovery_codes", jsonList(a.recoveryCodes)}};
        });
    }, true);
    // Clears the secret and the recovery codes along with the flag. From then on verify asks for
    // the password alone, and changing a bound contact needs a code from the old one again.
    service.on(prefix + QStringLiteral("mfa_disable"), [env](const FakeRequest &r) {
        return once(env, r, QStringLiteral("mfa_disable"), [&](const FakeSecurity::Proof &) {
            FakeAuthAccount &a = env.account(r);
            a.authenticator = false;
            a.totpSecret.clear();
            a.recoveryCodes.clear();
            env.changed(r.userId, QStringLiteral("mfa_disable"));
            return Json::object();
        });
    }, true);
    service.on(prefix + QStringLiteral("revoke_others"), [env](const FakeRequest &r) {
        return once(env, r, QStringLiteral("revoke_others"), [&](const FakeSecurity::Proof &) {
            env.service->accounts().revokeUser(r.userId, r.accessToken);
            env.changed(r.userId, QStringLiteral("revoke_others"));
            return Json::object();
        });
    }, true);

    service.on(prefix + QStringLiteral("deletion_status"), [env](const FakeRequest &r) {
        // Starts from "none" and lays a stored request over it, so "state" becomes "pending" while
        // processing_days stays in the answer.
        Json status{{"state", "none"}, {"processing_days", env.security->deletionDays}};
        if (const auto it = env.security->deletions.find(r.userId); it != env.security->deletions.end())
            status.update(it->second);
        return status;
    }, true);
    service.on(prefix + QStringLiteral("delete_account"), [env](const FakeRequest &r) {
        return once(env, r, QStringLiteral("delete_account"), [&](const FakeSecurity::Proof &) {
            if (field(r.body, "confirm") != QLatin1String("DELETE"))
                throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("请确认注销"), 400);
            // Only the first request is recorded. A later one under a new operation id also
            // succeeds, but keeps the original request_id and complete_by and logs no second
            // event.
            if (!env.security->deletions.count(r.userId)) {
                const QString id = QStringLiteral("DEL-") + randomDigits(8);
                env.security->deletions[r.userId] =
                    Json{{"state", "pending"},
                         {"request_id", id.toStdString()},
                         {"complete_by", now() + qint64(env.security->deletionDays) * 86400},
                         {"reply", "账户余额将在注销前退回原支付方式。"}};
                env.changed(r.userId, QStringLiteral("delete_account"));
            }
            return Json::object();
        });
    }, true);

    // Newest first; "before" 0 starts at the newest, else below that event id.
    service.on(prefix + QStringLiteral("events"), [env](const FakeRequest &r) {
        const std::vector<FakeSecurityEvent> &all = env.security->events[r.userId];
        const qint64 before = jsonInt(jsonField(r.query, "before"));
        Json list = Json::array();
        Json next = nullptr;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (before > 0 && it->id >= before)
                continue;
            // Tested before adding, so "next" is set only when a further event really exists. With
            // a page size of 2 and the ids 5, 4 and 3, the first page is 5 and 4 with next 4;
            // asking before 4 gives 3 and a null next.
            if (int(list.size()) == env.security->eventsPageSize) {
                next = list.back().at("id");
                break;
            }
            list.push_back({{"id", it->id}, {"kind", it->kind.toStdString()}, {"created_at", it->createdAt}});
        }
        return Json{{"list", list}, {"next_before", next}};
    }, true);
}

} // namespace velmora::fake
