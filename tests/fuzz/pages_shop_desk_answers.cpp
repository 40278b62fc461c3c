// The desk's reading of a "manage" record: whatever the service sends, the settings load, the
// save body keeps its fourteen keys with exactly three blocks, and coupon and product bodies
// keep the ids they are given.
#include "fuzz_support.h"
#include "pages/shop/shop_rules.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Json shop = parseJson(bytes);
    if (shop.is_discarded())
        return 0;
    const shop::DeskSettings settings = shop::deskSettingsOf(shop);
    FUZZ_CHECK(settings.delivery || settings.inStore);
    FUZZ_CHECK(!settings.currency.isEmpty());
    (void)shop::deskMayOpen(shop);
    const Json body = shop::deskSaveBody(QStringLiteral("31"), shop, settings);
    FUZZ_CHECK(body.size() == 14);
    FUZZ_CHECK(body["blocks"].size() == 3);
    FUZZ_CHECK(body["stock_alert"].is_number_integer());
    const std::vector<Json> products = jsonMaps(jsonField(shop, "products"));
    const QList<ChoiceValue> pills = shop::productStatusPills(true, products, QStringLiteral("all"));
    FUZZ_CHECK(pills.size() == 5);
    for (const Json &p : products) {
        const Json saved = shop::productBody(QStringLiteral("31"), shop::productEditorOf(p));
        FUZZ_CHECK(saved["id"] == Json("31"));
        if (const std::optional<Json> stock = shop::quickStockBody(QStringLiteral("31"), p, jsonText(jsonField(p, "stock"))))
            FUZZ_CHECK((*stock)["id"] == Json("31"));
    }
    for (const Json &c : jsonMaps(jsonField(shop, "coupons"))) {
        (void)shop::couponSubtitle(false, c);
        FUZZ_CHECK(shop::couponSwitchBody(QStringLiteral("31"), c, true)["status"] == Json(1));
    }
    for (const Json &c : jsonMaps(jsonField(shop, "categories")))
        (void)shop::categoryValue(c);
    return 0;
}
