#pragma once

// Sign-in, sign-up and new-device checks of the fake service, for the demo accounts:
// passwords, one-time codes (recorded so tests and scripts/run can read them), picture
// codes, an authenticator per account, remembered devices, and switches for faulty grants.

#include "core/json/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace velmora::fake {

class FakeService;

struct FakeAuthAccount {
    QString userId;
    QString password;
    QString mobile;
    QString email;
    bool authenticator = false;
    // Base32 key of an authenticator linked through the security actions: its codes are
    // checked by RFC 6238 (30-second steps, six digits, one step either side). Without one a
    // linked authenticator's code is a random one the service hands out.
    QString totpSecret;
    QStringList recoveryCodes; // compared without hyphens and white space, any case
    QString newDevice = QStringLiteral("phone"); // "phone" or "email": how a new device is checked
    std::set<QString> knownDevices;               // device proofs that need no check
};

// One code handed out: purpose "login", "register", "device", "authenticator" or "captcha".
struct FakeIssuedCode {
    QString purpose;
    QString target; // the account, number, address or captcha uuid it belongs to
    QString code;
};

struct FakeAuth {
    enum class Grant { Bearer, LowerCaseBearer, EmptyToken };

    bool requireCaptcha = false;
    Json retryAfter = 60; // sent as it stands
    Grant grant = Grant::Bearer;
    int deviceAttempts = 5;
    qint64 challengeLifetime = 300;
    std::vector<FakeAuthAccount> accounts;
    std::vector<FakeIssuedCode> issued;
    // Called with every issued code (the executable prints them).
    std::function<void(const FakeIssuedCode &)> onIssued;

    // The last code issued for the purpose and target, empty when none.
    QString lastCode(const QString &purpose, const QString &target = {}) const;
    FakeAuthAccount *byAccount(const QString &userId);

    // Internal state of the handlers.
    struct Challenge {
        QString userId;
        QString proof;
        QString deviceProof;
        QString method;
        Json methods = Json::object();
        QString code;
        int attemptsLeft = 5;
        qint64 expiresAt = 0;
    };
    std::map<QString, QString> captchas; // uuid -> answer
    std::map<QString, Challenge> challenges;
    std::map<QString, QString> authenticatorCodes; // user id -> current code
};

FakeAuth &fakeAuth(FakeService &service);
// RFC 6238 with HMAC-SHA1 over the base32 key at the Unix time; empty for a bad key.
QString totpCode(const QString &base32Secret, qint64 unixSeconds);
// Throws PASSWORD_POLICY_INVALID for a password outside the policy (8–64 bytes, a letter, a digit).
void checkPasswordPolicy(const QString &password);
// Whether the account's authenticator takes the code (its TOTP key, else the handed-out code).
bool authenticatorTakes(FakeAuth &auth, const FakeAuthAccount &account, const QString &code);
void registerAuthHandlers(FakeService &service);
// Reads the "sign_in" list of a demo data file (the shape of demo_data.json).
bool loadAuthData(FakeService &service, const QString &path);

} // namespace velmora::fake
