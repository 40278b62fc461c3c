#pragma once

// Red packets as the service answers for them: who sent what, who opened which share, what
// the user may send, and the four operations behind the send page, the open dialog and the
// detail page. The service decides every amount, state and permission.

#include "core/format/currency.h"
#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ApiClient;

struct PacketPerson {
    std::int64_t id = 0;
    QString name;
    QString avatar;

    static PacketPerson fromJson(const Json &value);
    bool operator==(const PacketPerson &) const = default;
};

struct PacketClaim {
    PacketPerson user;
    QString amount;
    std::int64_t createdAt = 0;
    bool best = false;

    static PacketClaim fromJson(const Json &value);
    bool operator==(const PacketClaim &) const = default;
};

struct PacketDetail {
    std::int64_t id = 0;
    QString kind;  // "lucky", "normal", "exclusive", "direct"
    QString state; // "open", "finished", "expired"
    QString greeting;
    ErrandCurrency currency;
    QString amount;
    std::int64_t count = 0;
    std::int64_t claimedCount = 0;
    QString claimedAmount;
    QString refundedAmount;
    PacketPerson sender;
    std::optional<PacketPerson> target;
    bool isSender = false;
    std::optional<QString> mine;
    bool canOpen = false;
    std::vector<PacketClaim> claims;

    // A non-object answer is a format error; inside it every field is read leniently.
    static PacketDetail fromJson(const Json &value);
    // "lucky" or "normal": shares for the members of a group.
    bool isGroup() const;
    // How this user saw it: "claimed" (got a share), else "finished" or "expired" by state;
    // none for an open packet this user has not opened.
    std::optional<QString> look() const;
    bool operator==(const PacketDetail &) const = default;
};

struct PacketCurrency {
    QString code;
    QString title;
    QString symbol;
    int decimals = 0;
    QString balance;
    QString maxAmount;
    std::optional<QString> dailyLeft;

    static PacketCurrency fromJson(const Json &value);
    // The currency as formatAmount takes it.
    ErrandCurrency errandCurrency() const { return {code, title, symbol}; }
    bool operator==(const PacketCurrency &) const = default;
};

struct PacketOptions {
    std::vector<PacketCurrency> currencies;
    bool verified = false;
    bool hasPayPassword = false;
    QString greeting;
    int greetingChars = 25;

    static PacketOptions fromJson(const Json &value);
    bool operator==(const PacketOptions &) const = default;
};

// What one send asks for; "target_id" goes only with a target.
struct PacketSendRequest {
    QString requestKey;
    std::int64_t roomId = 0;
    QString kind;
    QString currency;
    QString amount;
    std::int64_t count = 1;
    std::optional<std::int64_t> targetId;
    QString greeting;

    // The members in the service's order, then the proof's ("pay_password").
    Json body(const Json &proof) const;
    bool operator==(const PacketSendRequest &) const = default;
};

// Every operation answers the parsed model or fails with the call's ApiException unchanged.
class PacketRepository {
public:
    explicit PacketRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

    QCoro::Task<PacketOptions> options() const;
    QCoro::Task<PacketDetail> detail(std::int64_t id) const;
    QCoro::Task<PacketDetail> open(std::int64_t id) const;
    QCoro::Task<PacketDetail> send(PacketSendRequest request, Json proof) const;

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
