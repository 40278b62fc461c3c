// The red-packet answers (detail, options) and the send page's money rules over their texts:
// every reader takes any value (refusing only a non-object answer), a look follows the state,
// and a total is exact minor units or none.
#include "core/api/format_exception.h"
#include "data/packets.h"
#include "fuzz_support.h"
#include "pages/wallet_page/money_rules.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    for (int decimals : {0, 2}) {
        const QString kept = wallet::packetAmountInput(text, decimals);
        FUZZ_CHECK(wallet::packetAmountInput(kept, decimals) == kept);
        if (const auto total = wallet::packetTotalUnits(QStringLiteral("normal"), text, 999999999, decimals))
            FUZZ_CHECK(*total >= 0 || text.trimmed().startsWith(QLatin1Char('-')));
    }
    const Json json = parseJson(bytes);
    if (json.is_discarded())
        return 0;
    try {
        const PacketDetail d = PacketDetail::fromJson(json);
        if (const auto look = d.look())
            FUZZ_CHECK(d.mine || *look == d.state);
    } catch (const FormatException &) {
        FUZZ_CHECK(!json.is_object());
    }
    try {
        const PacketOptions o = PacketOptions::fromJson(json);
        FUZZ_CHECK(o.greetingChars > 0);
        for (const PacketCurrency &c : o.currencies)
            FUZZ_CHECK(c.decimals >= 0 && c.decimals <= 18);
    } catch (const FormatException &) {
        FUZZ_CHECK(!json.is_object());
    }
    return 0;
}
