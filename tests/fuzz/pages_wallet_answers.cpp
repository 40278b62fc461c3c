// What the wallet's money pages read from the service: receiving accounts (ranked into the
// top-up methods), a top-up order (its state line and time), records and ledger lines (their
// rows and sheets), and the QR picture, decoded only after its header. Input: a first byte
// 'P' for picture bytes, else any JSON read as each of these answers.
#include "fuzz_support.h"
#include "pages/wallet_page/money_rules.h"

#include <exception>

using namespace velmora;
using namespace velmora::wallet;

namespace {

template <typename T> std::optional<T> readModel(const Json &json)
{
    try {
        return T::fromJson(json);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (bytes.startsWith('P')) {
        const QByteArray picture = bytes.mid(1);
        if (const std::optional<QImage> image = decodeQrImage(picture))
            FUZZ_CHECK(std::int64_t(image->width()) * image->height() <= kMaxQrPixels);
        return 0;
    }
    const Json json = parseJson(bytes);
    if (json.is_discarded())
        return 0;
    std::vector<DepositAccount> accounts;
    for (const Json &item : jsonMaps(jsonField(json, "list")))
        if (std::optional<DepositAccount> a = readModel<DepositAccount>(item))
            accounts.push_back(*a);
    const QString quantity = jsonText(jsonField(json, "quantity"));
    const std::vector<DepositAccount> methods = depositMethods(accounts, quantity);
    FUZZ_CHECK(methods.size() <= accounts.size());
    const std::optional<std::int64_t> chosen = pickDefaultAccount(accounts);
    FUZZ_CHECK(chosen.has_value() == !accounts.empty());
    const std::optional<DepositAccount> selected = selectedDepositAccount(accounts, chosen, false, quantity);
    if (canProceed(quantity, selected))
        FUZZ_CHECK(selected && selected->receiptEnabled);
    (void)manualAccounts(accounts);
    (void)unavailableText(unavailableReason(accounts));
    for (const DepositAccount &a : accounts)
        (void)limitText(a.min, a.max, QStringLiteral("CNY"));

    const std::int64_t now = jsonInt(jsonField(json, "now"));
    if (std::optional<DepositPurchase> order = readModel<DepositPurchase>(jsonField(json, "order"))) {
        const std::int64_t left = secondsLeft(order, now);
        FUZZ_CHECK(left >= 0 && left <= 300);
        FUZZ_CHECK(!orderStateLine(*order, isOrderActive(order, now)).text.isEmpty());
    }
    for (const Json &item : jsonMaps(jsonField(json, "records")))
        if (std::optional<MoneyRecord> r = readModel<MoneyRecord>(item)) {
            FUZZ_CHECK(!recordLine(*r, true, QStringLiteral("zh"), 0).status.isEmpty());
            FUZZ_CHECK(recordInfo(*r, false, QStringLiteral("en"), 0).size() >= 2);
            (void)monthLabel(QStringLiteral("zh"), r->createdAt);
        }
    for (const Json &item : jsonMaps(jsonField(json, "ledger")))
        if (std::optional<LedgerEntry> e = readModel<LedgerEntry>(item))
            FUZZ_CHECK(!ledgerLine(*e, QStringLiteral("zh"), 0).amount.isEmpty());
    return 0;
}
