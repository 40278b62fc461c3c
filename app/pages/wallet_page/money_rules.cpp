/*
 * Turns wallet, deposit and red packet records into the texts, choices and yes/no answers of the
 * money pages. Nothing is remembered between calls, and the time is passed in as an argument.
 * Amounts typed by the user become whole cents before they are compared with limits. For a top-up,
 * depositMethods keeps one account per provider, selectedDepositAccount picks from that same
 * ranking, and canProceed checks the result. Once there is an order, the countdown and the state
 * texts take over. Picture bytes must pass a header check before their pixels are decoded.
 */
#include "pages/wallet_page/money_rules.h"

#include "core/format/format.h"
#include "core/format/money.h"
#include "core/format/time_labels.h"
#include "l10n/localized_pick.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>
#include <algorithm>

namespace velmora::wallet {

namespace {

constexpr QLatin1String kPoints("QQD");

// A limit that topUpCents cannot parse becomes 0, which amountFits treats as no upper limit and as
// a lower limit that every amount from 0 up meets.
std::int64_t limitOf(const QString &text)
{
    return topUpCents(text.trimmed()).value_or(0);
}

} // namespace

QString currencyGlyph(const QString &code)
{
    return code == QLatin1String("CNY") ? QStringLiteral("¥") : QStringLiteral("◎");
}

QString verifyStateText(const QString &state)
{
    if (state == QLatin1String("approved"))
        return localizedPick("已认证", "Verified");
    if (state == QLatin1String("pending"))
        return localizedPick("审核中", "In review");
    if (state == QLatin1String("rejected"))
        return localizedPick("未通过", "Declined");
    // Any other state, including an empty one, counts as not verified.
    return localizedPick("未认证", "Not verified");
}

QString balanceLine(const WalletCurrency &currency)
{
    QStringList parts;
    if (currency.canWithdraw)
        parts << localizedPick("可提现 ", "Withdrawable ") + formatAmount(currency.withdrawable, currency.code);
    // The frozen part is added even when the amount is zero, so the line is never empty; the
    // separator appears only when both parts are there.
    parts << localizedPick("冻结中 ", "On hold ") + formatAmount(currency.frozen, currency.code);
    return parts.join(QStringLiteral("  ·  "));
}

QString balanceNote(const QString &code, const WalletCurrency &currency)
{
    // Both conditions are needed: points that can be withdrawn get the general note, because this
    // one says that they cannot.
    if (code == kPoints && !currency.canWithdraw)
        return localizedPick("雀雀豆可在平台内使用，普通账号不支持提现。",
                             "雀雀豆 are for spending on the platform. Ordinary accounts cannot withdraw them.");
    return localizedPick("充值金额用于平台内消费；符合提现条件的收益可按页面规则申请提现。",
                         "Top-ups are for spending on the platform. Eligible earnings can be withdrawn under the "
                         "rules shown.");
}

// Returns the first obstacle only, so the user clears them one at a time: a missing password is
// not reported until the identity is approved.
WithdrawGate withdrawGate(const WalletOverview &overview, const QString &code)
{
    const WalletCurrency *currency = overview.currency(code);
    // The lookup gives a pointer that is null for a code the overview does not hold, so this test
    // must stay ahead of the member access.
    if (!currency || !currency->canWithdraw)
        return WithdrawGate::Nothing;
    if (!overview.verify.isApproved())
        return WithdrawGate::Verify;
    if (!overview.hasPayPassword)
        return WithdrawGate::SetPayPassword;
    return WithdrawGate::Open;
}

BillLine ledgerLine(const LedgerEntry &entry, const QString &localeTag, std::int64_t nowMs)
{
    BillLine line;
    line.title = entry.label;
    line.subtitle = formatErrandTime(localeTag, entry.createdAt, nowMs);
    // The sign comes from the credit flag and is put before the amount text as it stands. A debit
    // of "12.00" reads "−12.00", with the real minus sign U+2212 and not a hyphen.
    line.amount = (entry.credit ? QStringLiteral("+") : QString(QChar(0x2212))) + entry.amount;
    line.amountTone = entry.credit ? MoneyTone::Success : MoneyTone::Default;
    line.status = localizedPick("余额 ", "Balance ") + entry.balance;
    // A note that only repeats the label would show the same text twice in the row, so it is left
    // out.
    if (!entry.note.isEmpty() && entry.note != entry.label)
        line.note = entry.note;
    return line;
}

namespace {

// Returns the text and writes the matching tone through the pointer, which must not be null as
// every path writes to it. A status other than "pending" or "success" is shown as declined, so a
// new status needs its own branch here.
QString recordStatusText(const MoneyRecord &record, bool withdrawals, MoneyTone *tone)
{
    if (record.status == QLatin1String("pending")) {
        *tone = MoneyTone::Warning;
        return localizedPick("审核中", "In review");
    }
    if (record.status == QLatin1String("success")) {
        *tone = MoneyTone::Secondary;
        return withdrawals ? localizedPick("已打款", "Paid out") : localizedPick("已入账", "Credited");
    }
    *tone = MoneyTone::Error;
    return localizedPick("未通过", "Declined");
}

} // namespace

BillLine recordLine(const MoneyRecord &record, bool withdrawals, const QString &localeTag, std::int64_t nowMs)
{
    BillLine line;
    // The payee account appears in the title of withdrawals only; a top-up has the same fixed
    // title whatever its account field holds.
    if (withdrawals)
        line.title = record.account.isEmpty() ? localizedPick("提现", "Withdrawal")
                                              : localizedPick("提现到 ", "To ") + record.account;
    else
        line.title = localizedPick("转账充值", "Bank transfer top-up");
    line.subtitle = formatErrandTime(localeTag, record.createdAt, nowMs);
    line.amount = formatAmount(record.amount, record.currency);
    // The call fills statusTone as well as the text, so the two always come from the same branch.
    line.status = recordStatusText(record, withdrawals, &line.statusTone);
    return line;
}

QString monthLabel(const QString &localeTag, std::int64_t unixSeconds)
{
    // The formatter is given milliseconds while records carry seconds. The factor is 64-bit safe
    // for real dates because unixSeconds is already a 64-bit value.
    return formatSkeleton(localeTag, QStringLiteral("yMMM"), unixSeconds * 1000);
}

std::vector<InfoLine> recordInfo(const MoneyRecord &record, bool withdrawals, const QString &localeTag,
                                 std::int64_t nowMs)
{
    // recordStatusText needs somewhere to write its tone; the rows of the sheet carry no tone, so
    // the value is dropped.
    MoneyTone tone = MoneyTone::Default;
    std::vector<InfoLine> rows{
        {localizedPick("状态", "Status"), recordStatusText(record, withdrawals, &tone)},
        {localizedPick("申请时间", "Requested"), formatErrandTime(localeTag, record.createdAt, nowMs)}};
    if (!record.account.isEmpty())
        rows.push_back({localizedPick("收款账号", "Payee account"), record.account});
    // The fee is compared as text, so it is the exact string "0.00" that counts as no fee.
    if (withdrawals && !record.fee.isEmpty() && record.fee != QLatin1String("0.00"))
        rows.push_back({localizedPick("手续费", "Fee"), formatAmount(record.fee, record.currency)});
    if (!record.note.isEmpty())
        rows.push_back({localizedPick("说明", "Note"), record.note});
    return rows;
}

QString recordsTitle(bool withdrawals)
{
    return withdrawals ? localizedPick("提现记录", "Withdrawals") : localizedPick("充值记录", "Top-ups");
}

QString recordsEmptyText(bool withdrawals)
{
    return withdrawals ? localizedPick("还没有提现记录", "No withdrawals yet")
                       : localizedPick("还没有充值记录", "No top-ups yet");
}

QString ledgerTitle(const QString &currencyTitle)
{
    return currencyTitle + localizedPick("明细", " history");
}

QString limitText(const QString &min, const QString &max, const QString &code)
{
    // A minimum of "0.00" is no limit and gives an empty part. With min "0.00" and max "5000.00"
    // the line therefore holds the maximum alone.
    const QString minPart = !min.isEmpty() && min != QLatin1String("0.00") ? formatAmount(min, code) : QString();
    const QString maxPart = !max.isEmpty() ? formatAmount(max, code) : QString();
    if (minPart.isEmpty() && maxPart.isEmpty())
        return {};
    QStringList parts;
    if (!minPart.isEmpty())
        parts << localizedPick("最低 ", "Min ") + minPart;
    if (!maxPart.isEmpty())
        parts << localizedPick("最高 ", "Max ") + maxPart;
    return localizedPick("单笔 ", "Per transfer ") + parts.join(QStringLiteral(" · "));
}

bool isCollecting(const DepositAccount &account)
{
    // An account with automatic receipt but with receipts switched off does not count as
    // collecting.
    return account.receiptEnabled && account.autoReceipt;
}

// Accounts without a provider get a key from their id, such as "account-7" for id 7. This keeps
// depositMethods from merging them all into one entry under an empty key.
QString providerKey(const DepositAccount &account)
{
    return account.receiptProvider.isEmpty() ? QStringLiteral("account-") + QString::number(account.id)
                                             : account.receiptProvider;
}

// Both ends are inclusive. With limits of 1000 and 500000 cents, 1000 and 500000 fit while 999 and
// 500001 do not; a maximum of 0 switches the upper test off.
bool amountFits(const DepositAccount &account, std::int64_t cents)
{
    const std::int64_t max = limitOf(account.max);
    return cents >= limitOf(account.min) && (max == 0 || cents <= max);
}

// The weights are powers of two, so a stronger criterion beats all weaker ones together: receipts
// enabled alone give 4, while a fitting amount plus automatic receipt give only 3.
int methodRank(const DepositAccount &account, std::int64_t cents)
{
    return (account.receiptEnabled ? 4 : 0) + (amountFits(account, cents) ? 2 : 0) + (account.autoReceipt ? 1 : 0);
}

std::vector<DepositAccount> depositMethods(const std::vector<DepositAccount> &accounts, const QString &quantity)
{
    // An empty or unreadable quantity ranks as 0 cents, so accounts with a minimum above zero lose
    // the 2 points for fitting until an amount is typed.
    const std::int64_t cents = topUpCents(quantity.trimmed()).value_or(0);
    std::vector<DepositAccount> kept;
    for (const DepositAccount &account : accounts) {
        const QString key = providerKey(account);
        // A better account is written over the kept one in place, so the provider holds its
        // position in the list. If one provider's accounts rank 5, 7 and 7, the second is kept.
        auto it = std::find_if(kept.begin(), kept.end(), [&key](const DepositAccount &a) { return providerKey(a) == key; });
        if (it == kept.end())
            kept.push_back(account);
        else if (methodRank(account, cents) > methodRank(*it, cents))
            *it = account;
    }
    return kept;
}

// Each pass takes the first match in list order: a collecting account, then one with receipts
// enabled, then simply the first. The last choice may have receipts off, in which case canProceed
// refuses it.
std::optional<std::int64_t> pickDefaultAccount(const std::vector<DepositAccount> &accounts)
{
    for (const DepositAccount &a : accounts)
        if (isCollecting(a))
            return a.id;
    for (const DepositAccount &a : accounts)
        if (a.receiptEnabled)
            return a.id;
    if (!accounts.empty())
        return accounts.front().id;
    return std::nullopt;
}

std::optional<DepositAccount> selectedDepositAccount(const std::vector<DepositAccount> &accounts,
                                                     std::optional<std::int64_t> selectedId, bool hasOrder,
                                                     const QString &quantity)
{
    // Without a selected id the lambda matches nothing, so no selection and an id that has left
    // the list both end in an empty result.
    const auto it = std::find_if(accounts.begin(), accounts.end(),
                                 [&selectedId](const DepositAccount &a) { return selectedId && a.id == *selectedId; });
    if (it == accounts.end())
        return std::nullopt;
    // An order is tied to the account chosen for it, so a changed quantity must not swap in
    // another account of the same provider.
    if (hasOrder)
        return *it;
    const QString key = providerKey(*it);
    // The selected account is itself in the list, so its key is always among the methods. The
    // return after the loop only completes the function.
    for (const DepositAccount &method : depositMethods(accounts, quantity))
        if (providerKey(method) == key)
            return method;
    return *it;
}

bool canProceed(const QString &quantity, const std::optional<DepositAccount> &account)
{
    const std::optional<std::int64_t> cents = topUpCents(quantity.trimmed());
    // The amount must lie between 1 and 200000 cents, both included, before the account's own
    // limits count. The null tests come first because the later ones dereference both optionals.
    if (!cents || *cents < 1 || *cents > 200000 || !account || !account->receiptEnabled)
        return false;
    return amountFits(*account, *cents);
}

int selectedPill(const QString &quantity)
{
    bool ok = false;
    const int whole = quantity.trimmed().toInt(&ok);
    // Converting back to text rejects other spellings of a number: "010" and "+10" parse as 10 but
    // differ from "10", so no pill is marked.
    if (!ok || quantity.trimmed() != QString::number(whole))
        return 0;
    for (int pill : {10, 50, 100, 200})
        if (pill == whole)
            return pill;
    return 0;
}

QString methodTitle(const DepositAccount &account)
{
    if (account.receiptProvider == QLatin1String("wechat"))
        return localizedPick("微信支付", "WeChat Pay");
    if (account.receiptProvider == QLatin1String("alipay"))
        return localizedPick("支付宝", "Alipay");
    return account.title;
}

QString methodSubtitle(const DepositAccount &account)
{
    if (account.autoReceipt)
        return {};
    // The service's own hint wins over the general checking text.
    if (!account.receiptHint.isEmpty())
        return account.receiptHint;
    return localizedPick("收款状态更新中，可点击下一步重新检测", "Checking availability. Next checks again.");
}

std::int64_t secondsLeft(const std::optional<DepositPurchase> &order, std::int64_t nowSeconds)
{
    if (!order)
        return 0;
    // With expiresAt 1000, a now of 400 leaves 600 and is cut to 300, a now of 900 gives 100, and
    // a now of 1200 gives 0 and not a negative count.
    return std::clamp<std::int64_t>(order->expiresAt - nowSeconds, 0, 300);
}

bool isOrderActive(const std::optional<DepositPurchase> &order, std::int64_t nowSeconds)
{
    // The order is tested first, since the rest dereferences it. At the very second of expiresAt
    // nothing is left and the order is no longer active.
    return order && order->personal && order->state == QLatin1String("pending") && !order->needsReview &&
           secondsLeft(order, nowSeconds) > 0;
}

bool isOrderFinal(const DepositPurchase &order)
{
    // The list is built once, on the first call. States not named here, "pending" among them,
    // leave the order open.
    static const QStringList finals{QStringLiteral("success"), QStringLiteral("cancelled"), QStringLiteral("rejected"),
                                    QStringLiteral("expired")};
    return finals.contains(order.state);
}

// The first match wins, so the order of the tests is part of the rule. A rejected order that needs
// review shows the review text, while success and cancelled outrank the review flag. Lines given
// without a tone keep MoneyTone::Default.
StateLine orderStateLine(const DepositPurchase &order, bool active)
{
    if (order.state == QLatin1String("success"))
        return {localizedPick("已入账", "Credited"), MoneyTone::Primary};
    if (order.state == QLatin1String("cancelled"))
        return {localizedPick("充值已关闭，请勿继续付款", "Top-up closed. Do not pay.")};
    if (order.needsReview)
        return {localizedPick("到账信息待平台核对，请勿重复付款。", "Receipt under review. Do not pay again.")};
    if (order.state == QLatin1String("rejected"))
        return {localizedPick("未通过", "Declined")};
    // This must come before the plain active case, which would otherwise catch the same orders and
    // hide the manual check.
    if (order.personal && active && order.manualConfirmation)
        return {localizedPick("此付款金额已复用，付款到账后需平台人工核对，请勿重复付款。",
                              "This amount has been reused. Your payment requires manual verification. Do not pay "
                              "twice.")};
    if (order.personal && active)
        return {localizedPick("等待到账，返回后会自动更新", "Awaiting payment. Updates when you return.")};
    // Reached when a personal order is not active, which includes the state "expired" as well as a
    // pending one whose countdown has run out.
    if (order.personal)
        return {localizedPick("付款时间已过，请勿继续付款。已经付款请联系平台核对，勿重新支付。",
                              "Payment window expired. If already paid, contact support; do not pay again.")};
    return {localizedPick("已有一笔充值待处理，请等待完成或关闭后再充值。",
                          "An existing top-up is being processed. Complete or close it before starting another.")};
}

std::vector<DepositAccount> manualAccounts(const std::vector<DepositAccount> &accounts)
{
    std::vector<DepositAccount> out;
    for (const DepositAccount &a : accounts)
        if (!a.receiptEnabled && !a.receiptOnly)
            out.push_back(a);
    return out;
}

DepositUnavailable unavailableReason(const std::vector<DepositAccount> &accounts)
{
    if (accounts.empty())
        return DepositUnavailable::NoAccounts;
    // The empty list is already answered, so Paused means that accounts exist but none of them is
    // open to a manual transfer.
    if (!manualAccounts(accounts).empty())
        return DepositUnavailable::ManualOnly;
    return DepositUnavailable::Paused;
}

QString unavailableText(DepositUnavailable reason)
{
    switch (reason) {
    case DepositUnavailable::NoAccounts:
        return localizedPick("平台暂未配置此币种的收款方式，请联系平台或稍后刷新。",
                             "No receiving method is currently available for this currency. Contact the platform or "
                             "refresh later.");
    case DepositUnavailable::ManualOnly:
        return localizedPick("自动收款暂时不可用，可以使用其他转账方式。",
                             "Automatic payment is unavailable. You can use another transfer method.");
    case DepositUnavailable::Paused:
        // Leaves the switch for the general text below, which also gives the function a return
        // value on every path.
        break;
    }
    return localizedPick("收款暂时不可用，请稍后刷新或联系平台。",
                         "Payments are unavailable right now. Refresh later or contact support.");
}

// Does no trimming itself; the caller passes text already trimmed.
bool isPositiveAmount(const QString &trimmed)
{
    const std::optional<std::int64_t> cents = minorUnits(trimmed, 2);
    return cents && *cents > 0;
}

namespace {

bool headerFits(QImageReader &reader)
{
    const QSize size = reader.size();
    // The width is widened before the multiplication: 100000 by 100000 is 10000000000, which does
    // not fit in 32 bits. An unreadable header gives an invalid size and fails the first test.
    return size.isValid() && !size.isEmpty() && std::int64_t(size.width()) * size.height() <= kMaxQrPixels;
}

} // namespace

bool qrHeaderFits(const QByteArray &bytes)
{
    // QBuffer wants a non-const array. The copy shares its data with the argument, so reading
    // through it duplicates no bytes.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    return headerFits(reader);
}

std::optional<QImage> decodeQrImage(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    if (!headerFits(reader))
        return std::nullopt;
    // The header said it is small; Qt's own allocation limit stays as the second guard.
    QImage image = reader.read();
    // The limit is checked again on the decoded picture, whose size need not match what the header
    // announced. A failed read gives a null image and ends here too.
    if (image.isNull() || std::int64_t(image.width()) * image.height() > kMaxQrPixels)
        return std::nullopt;
    return image;
}

// ---- red packets -------------------------------------------------------------------------

std::int64_t packetCount(const QString &kind, const QString &countText)
{
    // Other kinds have a single share, so their count text is not even read.
    if (kind != QLatin1String("lucky") && kind != QLatin1String("normal"))
        return 1;
    bool ok = false;
    const std::int64_t n = countText.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<std::int64_t> packetTotalUnits(const QString &kind, const QString &amountText, std::int64_t count,
                                             int decimals)
{
    const std::optional<std::int64_t> units = minorUnits(amountText.trimmed(), decimals);
    if (!units)
        return std::nullopt;
    // For "normal" the amount is per share, so 500 units and a count of 3 make 1500. For other
    // kinds the amount is already the whole packet and the count is ignored.
    if (kind != QLatin1String("normal"))
        return units;
    std::int64_t total = 0;
    // The builtin reports overflow by returning true; a plain signed multiplication would be
    // undefined behaviour there.
    if (__builtin_mul_overflow(*units, count, &total))
        return std::nullopt;
    return total;
}

QString packetAmountInput(const QString &text, int decimals)
{
    QString kept = amountInput(text);
    const qsizetype dot = kept.indexOf(QLatin1Char('.'));
    // With 2 decimals "12.345" has its dot at index 2 and is cut to 5 characters, "12.34". With 0
    // decimals the cut falls on the dot itself and leaves "12".
    if (dot >= 0)
        kept.truncate(decimals > 0 ? std::min(kept.size(), dot + 1 + decimals) : dot);
    return kept;
}

} // namespace velmora::wallet
