#pragma once

// The profile side of the fake service: uploaded avatars (served back as JPEG files), the
// personal card tokens and what a scanned card opens, and the address book's fault switch.
//
//   FakeProfile &profile = FakeProfile::of(service);
//   profile.tokenOf(10002);           // that user's current card token
//   profile.twoDefaults = true;       // "address_save" answers a list with two defaults

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

namespace velmora::fake {

class FakeService;

class FakeProfile : public QObject {
    Q_OBJECT
public:
    static FakeProfile &of(FakeService &service);

    // The user's card token, made on first use; a reset replaces it.
    QString tokenOf(std::int64_t user);
    QString resetToken(std::int64_t user);
    // The card's owner, 0 for a token that opens nothing.
    std::int64_t ownerOf(const QString &token) const;

    bool twoDefaults = false;
    // The last avatar uploaded by each user, as received.
    std::map<std::int64_t, QByteArray> avatars;

private:
    explicit FakeProfile(FakeService &service);
    std::map<std::int64_t, QString> m_tokens;
};

// The avatar ("account@qel_passport_account_avatar") and card operations ("mine@qel_voip_mine_"
// card, card_reset, card_lookup); registering again restores them.
void registerProfileHandlers(FakeService &service);

} // namespace velmora::fake
