#pragma once

// The values of the errand and wallet features, read leniently from service answers. Money
// stays the decimal text the service sent; nothing here computes with it but
// `ErrandTask::hasGoods`. Every reader refuses a value that is not a JSON object with a
// FormatException (but `VerifyStatus` and `ErrandDisputeInfo`, which take any value).

#include "core/format/currency.h"
#include "core/json/json.h"
#include "data/errand_file_ref.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

struct ErrandPerson {
    std::int64_t id = 0;
    QString name;
    QString avatar;
    std::int64_t done = 0;
    std::optional<double> rating; // only a JSON number
    std::int64_t reviews = 0;

    static ErrandPerson fromJson(const Json &map);
    bool operator==(const ErrandPerson &) const = default;
};

using ErrandPeople = std::map<std::int64_t, ErrandPerson>;
// The "people" value of task and list answers, keyed by the member name as an integer, else
// the member's "id"; members that are not objects are skipped, later keys replace earlier ones.
ErrandPeople readPeople(const Json &value);

struct ErrandReviewInfo {
    QString role;
    std::int64_t rating = 0;
    QString content;

    static ErrandReviewInfo fromJson(const Json &map);
    bool operator==(const ErrandReviewInfo &) const = default;
};

struct ErrandDisputeInfo {
    QString state;
    QString publisherStatement;
    QString runnerStatement;
    std::optional<QString> runnerReward;
    std::optional<QString> runnerGoods;
    QString resolution;

    // None for anything but an object.
    static std::optional<ErrandDisputeInfo> fromJson(const Json &value);
    bool operator==(const ErrandDisputeInfo &) const = default;
};

struct ErrandTask {
    std::int64_t id = 0;
    std::int64_t categoryId = 0;
    QString kind; // "online", else done on site
    QString sourceModule;
    QString title;
    QString content;
    QString city;
    QString district;
    QString currency;
    QString reward;
    QString goodsBudget;
    QString state;
    std::int64_t deadlineAt = 0;
    std::int64_t createdAt = 0;
    std::int64_t publisherId = 0;
    std::optional<std::int64_t> runnerId;
    QString role;
    std::vector<ErrandFileRef> files;
    ErrandPeople people;
    QStringList actions;
    std::optional<std::int64_t> autoConfirmAt;
    QString cancelReason;
    QString address;
    QString contactPhone;
    QString runnerPhone;
    QString deliveryNote;
    std::optional<QString> goodsCost;
    std::optional<QString> fee;
    std::optional<QString> hold;
    std::optional<QString> paidReward;
    std::optional<QString> paidGoods;
    std::optional<QString> commission;
    std::optional<ErrandDisputeInfo> dispute;
    std::vector<ErrandReviewInfo> reviews;

    static ErrandTask fromJson(const Json &map);
    bool isOnline() const;
    // The goods budget as a decimal number (blanks around allowed, unparsable = 0) is above 0.
    bool hasGoods() const;
    bool operator==(const ErrandTask &) const = default;
};

struct TaskPage {
    std::vector<ErrandTask> list;
    ErrandPeople people;
    std::int64_t nextBefore = 0; // 0 or less: no further page

    static TaskPage fromJson(const Json &map);
    bool operator==(const TaskPage &) const = default;
};

struct ErrandCategory {
    std::int64_t id = 0;
    QString title;
    QString kind;
    QString icon;
    QString hint;
    QString feePercent;
    std::int64_t minReward = 0;
    std::int64_t maxReward = 0;
    bool requiresVerified = false;
    bool allowGoods = false;

    static ErrandCategory fromJson(const Json &map);
    bool operator==(const ErrandCategory &) const = default;
};

struct ErrandBoot {
    static constexpr std::int64_t kDefaultChunkBytes = 262144;

    std::vector<ErrandCategory> categories;
    std::vector<ErrandCurrency> currencies;
    QString defaultCurrency;
    std::int64_t chunkBytes = kDefaultChunkBytes;
    std::int64_t fileBytes = 0; // 0: the upload field's own limit
    std::int64_t filesPerStage = 0;
    QStringList rules;

    static ErrandBoot fromJson(const Json &map);
    const ErrandCategory *category(std::int64_t id) const;
    const ErrandCurrency *currency(const QString &code) const;
    bool operator==(const ErrandBoot &) const = default;
};

// The errand change signal; never read from JSON.
struct ErrandPulse {
    std::int64_t version = 0;
    bool unseen = false;
    std::optional<std::int64_t> taskId;
    bool operator==(const ErrandPulse &) const = default;
};

struct VerifyStatus {
    QString state = QStringLiteral("none"); // "approved", "pending", "rejected", "none"
    QString realName;
    QString note;

    // Anything but an object gives state "none".
    static VerifyStatus fromJson(const Json &value);
    bool isApproved() const { return state == QLatin1String("approved"); }
    bool operator==(const VerifyStatus &) const = default;
};

struct WalletCurrency {
    QString code;
    QString title;
    QString balance;
    QString withdrawable;
    QString frozen;
    bool canDeposit = false;
    bool canWithdraw = false;
    QString withdrawMin;
    QString withdrawFeePercent;
    QString withdrawFeeFixed;

    static WalletCurrency fromJson(const Json &map);
    bool operator==(const WalletCurrency &) const = default;
};

struct WalletOverview {
    std::vector<WalletCurrency> currencies;
    bool hasPayPassword = false;
    VerifyStatus verify;

    static WalletOverview fromJson(const Json &map);
    const WalletCurrency *currency(const QString &code) const;
    bool operator==(const WalletOverview &) const = default;
};

// An account a top-up is paid into. A present "receipt_enabled" that is not a boolean is a
// FormatException.
struct DepositAccount {
    std::int64_t id = 0;
    QString title;
    QString accountName;
    QString accountNo;
    QString bankName;
    QString bankBranch;
    QString remark;
    QString qr;
    QString min;
    QString max;
    bool autoReceipt = false;
    bool receiptEnabled = false;
    bool receiptOnly = false;
    QString receiptHint;
    QString receiptProvider;

    static DepositAccount fromJson(const Json &map);
    bool operator==(const DepositAccount &) const = default;
};

// A top-up order. A present "currency", "qr" or "credit_amount" that is not a text, or
// "can_close" that is not a boolean, is a FormatException.
struct DepositPurchase {
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::optional<QString> currency;
    std::optional<QString> qr;
    QString amount;
    QString creditAmount;
    QString discountAmount;
    bool personal = true;
    bool manualConfirmation = false;
    bool canClose = false;
    QString state;
    std::int64_t expiresAt = 0;
    bool needsReview = false;

    static DepositPurchase fromJson(const Json &map);
    bool operator==(const DepositPurchase &) const = default;
};

struct LedgerEntry {
    QString label;
    bool credit = false;
    QString amount;
    QString balance;
    QString note;
    std::int64_t createdAt = 0;

    static LedgerEntry fromJson(const Json &map);
    bool operator==(const LedgerEntry &) const = default;
};

struct MoneyRecord {
    std::int64_t id = 0;
    QString currency;
    QString amount;
    QString fee;
    QString status;
    QString account;
    QString note;
    std::int64_t createdAt = 0;
    bool purchase = false;

    static MoneyRecord fromJson(const Json &map);
    bool isPending() const { return status == QLatin1String("pending"); }
    bool operator==(const MoneyRecord &) const = default;
};

struct WithdrawBank {
    std::int64_t id = 0;
    QString title;
    QString min;
    QString max;

    static WithdrawBank fromJson(const Json &map);
    bool operator==(const WithdrawBank &) const = default;
};

// What the file operation answers: "url", "size" and "sha256" must be a text, an integer and
// a text, else ApiException "API_RESPONSE_INVALID" "File access is incomplete".
struct ErrandFileAccess {
    QString url;
    std::int64_t size = 0;
    QString sha256;
    QString name;
    QString mime;

    static ErrandFileAccess fromJson(const Json &data);
    bool operator==(const ErrandFileAccess &) const = default;
};

// One page of a wallet list and the cursor of the next (0: none).
template <typename T> struct WalletPage {
    std::vector<T> list;
    std::int64_t nextBefore = 0;
    bool operator==(const WalletPage &) const = default;
};

} // namespace velmora
