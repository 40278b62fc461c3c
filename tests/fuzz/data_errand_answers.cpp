// The errand and wallet answers and the money texts in them: every model reader, whatever
// the value (refusing only a non-object or the listed strict keys, with FormatException),
// and the integer money rules over the texts a reader keeps.
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/format/money.h"
#include "data/errand_models.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

// Only FormatException is caught, so anything else a reader throws ends the run as a crash. A
// reader that accepts a non-object passes too, since the check sits in the handler.
template <typename T> void readWith(const Json &json)
{
    try {
        (void)T::fromJson(json);
    } catch (const FormatException &) {
        constexpr bool strict = std::is_same_v<T, DepositPurchase> || std::is_same_v<T, DepositAccount>;
        FUZZ_CHECK(!json.is_object() || strict);
    }
}

// Each rule is tested by feeding its result back in, so no expected amounts are needed.
void money(const QString &text)
{
    const std::int64_t cents = parseCents(text);
    // The text itself need not come back, only the cents: differently written texts may share one
    // value.
    FUZZ_CHECK(parseCents(formatCents(cents)) == cents);
    const QString kept = amountInput(text);
    FUZZ_CHECK(text.startsWith(kept) && amountInput(kept) == kept && kept.size() <= 12);
    // The upper bound in cents is 9,999,999.99 in whole units.
    if (const auto topUp = topUpCents(text))
        FUZZ_CHECK(*topUp >= 0 && *topUp <= 999999999);
    for (int decimals : {0, 2, 3}) {
        if (const auto units = minorUnits(text, decimals))
            FUZZ_CHECK(minorUnits(formatMinorUnits(*units, decimals), decimals) == units);
    }
    (void)serviceFee(text, cents);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Runs before parsing, so input that is not JSON still exercises the money rules.
    money(QString::fromUtf8(bytes));
    const Json json = parseJson(bytes);
    // Valid arrays, numbers and strings go on from here, which lets the readers meet non-objects.
    if (json.is_discarded())
        return 0;

    readWith<ErrandTask>(json);
    readWith<TaskPage>(json);
    readWith<WalletOverview>(json);
    readWith<DepositAccount>(json);
    readWith<DepositPurchase>(json);
    readWith<LedgerEntry>(json);
    readWith<MoneyRecord>(json);
    readWith<WithdrawBank>(json);
    readWith<ErrandCurrency>(json);
    try {
        const ErrandBoot boot = ErrandBoot::fromJson(json);
        FUZZ_CHECK(boot.chunkBytes >= 1);
        for (const ErrandCurrency &c : boot.currencies)
            FUZZ_CHECK(c.symbol.has_value());
    } catch (const FormatException &) {
        FUZZ_CHECK(!json.is_object());
    }
    (void)VerifyStatus::fromJson(json);
    (void)ErrandDisputeInfo::fromJson(json);
    (void)readPeople(json);
    try {
        const ErrandFileAccess access = ErrandFileAccess::fromJson(json);
        // An accepted record needs a numeric size: on other types get throws an exception not
        // caught here.
        FUZZ_CHECK(access.size == jsonField(json, "size").get<std::int64_t>());
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
    }
    // Only top-level strings are tried, now with their JSON escapes decoded.
    if (json.is_object())
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it->is_string())
                money(toQString(it->get<std::string>()));
    return 0;
}
