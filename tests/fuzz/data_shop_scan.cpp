// Scanned redeem links and the shop's answers: a code is only ever the fragment of the one
// accepted form; the product filter, the modes and the order counts take any value.
#include "data/service_shop_repository.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    for (const char *base : {"https://qimu.example", "https://127.0.0.1:8443"}) {
        const std::optional<ShopRedeemCode> code = ShopRedeemCode::parseScan(text, QUrl(QString::fromLatin1(base)));
        if (code) {
            FUZZ_CHECK(ShopRedeemCode::isCode(code->code));
            FUZZ_CHECK(text.endsWith(QLatin1Char('#') + code->code));
            FUZZ_CHECK(text.size() <= 512);
        }
    }
    const Json json = parseJson(bytes);
    if (json.is_discarded())
        return 0;
    const QStringList modes = modesOf(json);
    FUZZ_CHECK(!modes.isEmpty());
    const std::vector<Json> products = jsonMaps(jsonField(json, "products"));
    for (const char *filter : {"all", "on", "off", "empty", "low"})
        FUZZ_CHECK(filterShopProducts(products, QString::fromLatin1(filter), jsonInt(jsonField(json, "category")),
                                      jsonText(jsonField(json, "q")))
                       .size() <= products.size());
    (void)parseOrderCounts(jsonField(json, "counts"));
    return 0;
}
