#pragma once

// The decisions of the wallet's money pages (home, balance, records, ledger, top-up by QR
// code, bank deposit and withdrawal), free of any view: texts chosen by state, the method
// ranking of the top-up form, the order's state line and the input checks of the forms.

#include "data/errand_models.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::wallet {

// The colours a money text takes; the views map them to the theme's tones.
enum class MoneyTone { Default = 0, Success = 1, Warning = 2, Secondary = 3, Error = 4, Primary = 5 };

// The glyph of a currency's icon: the yuan sign, or the token of points.
QString currencyGlyph(const QString &code);

// "已认证", "审核中", "未通过", else "未认证".
QString verifyStateText(const QString &state);

// The balance page's one line: "可提现 ¥x  ·  冻结中 ¥y" (the first part only when the
// currency can be withdrawn).
QString balanceLine(const WalletCurrency &currency);
// The points note for "QQD" that cannot be withdrawn, else the general note.
QString balanceNote(const QString &code, const WalletCurrency &currency);

// What "提现" on the balance page does, checked in this order.
enum class WithdrawGate { Nothing, Verify, SetPayPassword, Open };
WithdrawGate withdrawGate(const WalletOverview &overview, const QString &code);

// One row of the records or the ledger as a BillRow shows it.
struct BillLine {
    QString title;
    QString subtitle;
    QString amount;
    QString status;
    MoneyTone amountTone = MoneyTone::Default;
    MoneyTone statusTone = MoneyTone::Secondary;
    QString note;
    bool operator==(const BillLine &) const = default;
};
BillLine ledgerLine(const LedgerEntry &entry, const QString &localeTag, std::int64_t nowMs);
BillLine recordLine(const MoneyRecord &record, bool withdrawals, const QString &localeTag, std::int64_t nowMs);
// The month caption of a list row: the locale's "yMMM" of the local date.
QString monthLabel(const QString &localeTag, std::int64_t unixSeconds);

struct InfoLine {
    QString label;
    QString value;
    bool operator==(const InfoLine &) const = default;
};
// The record sheet's rows: status, time, payee account, fee (withdrawals only, not empty
// and not "0.00"), note.
std::vector<InfoLine> recordInfo(const MoneyRecord &record, bool withdrawals, const QString &localeTag,
                                 std::int64_t nowMs);

QString recordsTitle(bool withdrawals);
QString recordsEmptyText(bool withdrawals);
QString ledgerTitle(const QString &currencyTitle);

// "单笔 最低 ¥10.00 · 最高 ¥5000.00"; empty without limits.
QString limitText(const QString &min, const QString &max, const QString &code);

// ---- top-up by QR code ----------------------------------------------------------------

bool isCollecting(const DepositAccount &account);
QString providerKey(const DepositAccount &account);
// 4 when receipts are enabled, + 2 when the amount fits, + 1 for automatic receipt.
int methodRank(const DepositAccount &account, std::int64_t cents);
bool amountFits(const DepositAccount &account, std::int64_t cents);
// One account per provider, in the order the providers first appear; a later account of a
// provider replaces the kept one only with a strictly higher rank.
std::vector<DepositAccount> depositMethods(const std::vector<DepositAccount> &accounts, const QString &quantity);
std::optional<std::int64_t> pickDefaultAccount(const std::vector<DepositAccount> &accounts);
// The account paid to: the selected one with an order, else the best-ranked account of the
// selected one's provider for the amount typed.
std::optional<DepositAccount> selectedDepositAccount(const std::vector<DepositAccount> &accounts,
                                                     std::optional<std::int64_t> selectedId, bool hasOrder,
                                                     const QString &quantity);
bool canProceed(const QString &quantity, const std::optional<DepositAccount> &account);
// The preset pill the trimmed quantity equals as a whole number (10, 50, 100, 200), or 0.
int selectedPill(const QString &quantity);
QString methodTitle(const DepositAccount &account);
// None for automatic receipt, else the hint or the checking text.
QString methodSubtitle(const DepositAccount &account);

// "expires_at" minus now (service time), clamped to 0..300.
std::int64_t secondsLeft(const std::optional<DepositPurchase> &order, std::int64_t nowSeconds);
bool isOrderActive(const std::optional<DepositPurchase> &order, std::int64_t nowSeconds);
bool isOrderFinal(const DepositPurchase &order);
struct StateLine {
    QString text;
    MoneyTone tone = MoneyTone::Default;
    bool operator==(const StateLine &) const = default;
};
StateLine orderStateLine(const DepositPurchase &order, bool active);
enum class DepositUnavailable { NoAccounts, ManualOnly, Paused };
DepositUnavailable unavailableReason(const std::vector<DepositAccount> &accounts);
QString unavailableText(DepositUnavailable reason);
// Accounts for a transfer outside the app: neither receipts nor receipt-only.
std::vector<DepositAccount> manualAccounts(const std::vector<DepositAccount> &accounts);

// ---- forms ----------------------------------------------------------------------------

// A money text worth sending: an exact decimal of at most two places above zero ("0", ".",
// "0.00" are not).
bool isPositiveAmount(const QString &trimmed);

// Decodes a picture of the service (a QR code) only after its header: none for a picture
// that is not one, or larger than kMaxQrPixels.
inline constexpr std::int64_t kMaxQrPixels = 40'000'000;
std::optional<QImage> decodeQrImage(const QByteArray &bytes);
// The header check alone (cheap, on any thread): a picture of a known kind within the limit.
bool qrHeaderFits(const QByteArray &bytes);

// Red packets.
// The kind's share count: the count text (0 when empty or not a number) for "lucky" and
// "normal", else 1.
std::int64_t packetCount(const QString &kind, const QString &countText);
// The whole packet in minor units: the amount (times the count for "normal"); none when the
// amount is not a decimal with at most `decimals` places or the total leaves 64 bits.
std::optional<std::int64_t> packetTotalUnits(const QString &kind, const QString &amountText, std::int64_t count,
                                             int decimals);
// The money filter with at most `decimals` places (none for 0).
QString packetAmountInput(const QString &text, int decimals);

} // namespace velmora::wallet
