/*
 * Answers avatar changes and the three card operations of the fake service. Avatars and card
 * tokens live in the service's FakeProfile; settings, blocks and add proofs live in FakePeople. A
 * card token is made on first ask, replaced by a reset and turned back into its owner by a lookup,
 * which then hands out a random proof tying the caller to that owner. The handlers hold plain
 * pointers to the service and its add-ons, so they must not run once the service is gone.
 */
#include "fake_people.h"
#include "fake_profile.h"
#include "fake_service.h"

#include <QImage>
#include <QRandomGenerator>

namespace velmora::fake {

namespace {

// Each byte is padded to two digits, so the result is always 2 * bytes long: 10 gives "0a", not
// "a".
QString randomHex(int bytes)
{
    QString out;
    for (int i = 0; i < bytes; ++i)
        out += QString::number(QRandomGenerator::global()->bounded(256), 16).rightJustified(2, QLatin1Char('0'));
    return out;
}

std::int64_t profileCaller(const FakeRequest &r)
{
    return r.userId.toLongLong();
}

} // namespace

FakeProfile &FakeProfile::of(FakeService &service)
{
    return addOnOf<FakeProfile>(service, [&] { return new FakeProfile(service); });
}

// The service becomes the QObject parent and deletes this object with itself.
FakeProfile::FakeProfile(FakeService &service) : QObject(&service) {}

QString FakeProfile::tokenOf(std::int64_t user)
{
    // The reference points into the map, so a token made here is stored and returned again until a
    // reset.
    QString &token = m_tokens[user];
    if (token.isEmpty())
        token = randomHex(16);
    return token;
}

QString FakeProfile::resetToken(std::int64_t user)
{
    // ownerOf() knows only the stored value, so the old token stops working as soon as it is
    // overwritten.
    return m_tokens[user] = randomHex(16);
}

std::int64_t FakeProfile::ownerOf(const QString &token) const
{
    // An empty token matches nobody, and 0 stands for "no owner".
    for (const auto &[user, t] : m_tokens)
        if (!token.isEmpty() && t == token)
            return user;
    return 0;
}

void registerProfileHandlers(FakeService &service)
{
    FakeService *svc = &service;
    FakeProfile *profile = &FakeProfile::of(service);
    FakePeople *people = &FakePeople::of(service);
    const bool user = true;

    // The avatar: a base64 JPEG of at most 256 x 256 (anything else is refused), served back
    // under a new address for every upload; "" removes it.
    service.on(
        QStringLiteral("account@qel_passport_account_avatar"),
        [svc, profile](const FakeRequest &r) {
            const std::int64_t me = profileCaller(r);
            FakeAccounts::User *account = svc->accounts().user(r.userId);
            const QString image = jsonText(jsonField(r.body, "image"));
            if (image.isEmpty()) {
                if (account)
                    account->extra["avatar"] = "";
                profile->avatars.erase(me);
                return Json{{"avatar", ""}};
            }
            const QByteArray jpeg = QByteArray::fromBase64(image.toLatin1());
            QImage decoded;
            // The picture must also be square: 256 x 256 passes, 200 x 100 and 300 x 300 are
            // refused.
            if (!jpeg.startsWith("\xFF\xD8") || !decoded.loadFromData(jpeg, "JPEG") || decoded.width() > 256 ||
                decoded.height() > 256 || decoded.width() != decoded.height())
                throw FakeError(QStringLiteral("ACCOUNT_AVATAR_INVALID"), QStringLiteral("头像格式不正确"), 400);
            profile->avatars[me] = jpeg;
            const QString path = QStringLiteral("/_fake/avatars/%1/%2.jpg").arg(me).arg(randomHex(4));
            // The route keeps its own copy of the bytes and does not depend on profile->avatars,
            // which a later upload or removal changes.
            svc->onRaw(path, [jpeg](const QByteArray &, const QUrl &) {
                return RawAnswer{200, jpeg, {{"Content-Type", "image/jpeg"}}};
            });
            const QString address = svc->baseUrl().resolved(QUrl(path)).toString();
            if (account)
                account->extra["avatar"] = address.toStdString();
            return Json{{"avatar", address.toStdString()}};
        },
        user);

    const auto op = [](const char *action) { return QStringLiteral("mine@qel_voip_mine_") + QLatin1String(action); };
    service.on(
        op("card"), [profile](const FakeRequest &r) { return Json{{"token", profile->tokenOf(profileCaller(r)).toStdString()}}; },
        user);
    service.on(
        op("card_reset"),
        [profile](const FakeRequest &r) { return Json{{"token", profile->resetToken(profileCaller(r)).toStdString()}}; },
        user);
    service.on(
        op("card_lookup"),
        [svc, profile, people](const FakeRequest &r) {
            const std::int64_t me = profileCaller(r);
            const std::int64_t owner = profile->ownerOf(jsonText(jsonField(r.query, "card_code")));
            if (owner <= 0)
                throw FakeError(QStringLiteral("MINE_CARD_INVALID"), QStringLiteral("二维码已失效"), 404);
            // Scanning one's own card is no error, but it yields neither a person nor a proof.
            if (owner == me)
                return Json{{"channel", "qr"}};
            // Only an explicit false pauses the card; a missing setting lets the lookup go on.
            if (people->settingsOf(owner)["allow_qr"] == Json(false))
                throw FakeError(QStringLiteral("MINE_CARD_PAUSED"), QStringLiteral("对方已暂停二维码添加"), 403);
            FakeAccounts::User *account = svc->accounts().user(QString::number(owner));
            // A blocked caller gets the same error as for a dead code, so the answer does not
            // reveal the block.
            if (!account || people->isBlocked(owner, me))
                throw FakeError(QStringLiteral("MINE_CARD_INVALID"), QStringLiteral("二维码已失效"), 404);
            const QString proof = randomHex(32);
            people->proofs.insert({me, owner, proof});
            Json person{{"id", owner},
                        {"name", account->name.toStdString()},
                        {"avatar", jsonText(jsonField(account->extra, "avatar")).toStdString()},
                        {"signature", jsonText(jsonField(account->extra, "signature")).toStdString()}};
            return Json{{"user", person}, {"add_proof", proof.toStdString()}, {"channel", "qr"}};
        },
        user);
}

} // namespace velmora::fake
