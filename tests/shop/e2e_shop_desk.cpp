// The shop desk's road as 林晓 (admin of 栖木花店), offscreen against the in-process fake
// service: a to-do tile into the orders and Deliver; a new product with a large cover and a
// category; a coupon switched off; a lower-case redeem code; the delivery fee saved. Pictures
// of each step, wide and narrow, in screenshots/shop-desk/.

#include "handlers_certification.h"
#include "handlers_shop.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/road.h"

#include <QImage>

using namespace velmora;

// Runs as one long walk: initTestCase signs in once, then road() goes from step to step in the
// same window over the same fake shop, so a step finds the orders, products and coupons as the
// steps before it left them. Checks read the fake's stored data as well as the screen.
class ShopDeskRoad : public QObject, public test::Road {
    Q_OBJECT

    fake::FakeShop &shops() { return fake::FakeShop::of(*f.service); }
    fake::FakeShop::Shop &flowers() { return shops().shops[31]; }
    // Orders with a refund state are passed over, whatever their status. The result points into
    // the fake's own list, or is null when nothing matches. road() copies the id out of it before
    // a click changes the status it was found by.
    const fake::FakeShop::Order *orderWith(const char *status)
    {
        for (const auto &o : shops().orders)
            if (o.status == QLatin1String(status) && o.refundState.isEmpty())
                return &o;
        return nullptr;
    }
    // The prompt's text field, then its confirm button.
    void answerPrompt(const QString &text)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 10000);
        QObject *field = test::findItem(window.get(), QStringLiteral("promptInput"));
        QVERIFY(field);
        field->setProperty("text", text);
        click(QStringLiteral("dialogAction1"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("promptInput")), 10000);
    }

public:
    ShopDeskRoad() : test::Road(QStringLiteral("shop-desk")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        shops().installDemo();
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
    }

    void road()
    {
        window->resize(1280, 720);
        read(routerProvider)->go(QStringLiteral("/applications/manage/31/shop"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-menu-overview")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopTask-to_deliver")), 10000);
        shoot(QStringLiteral("overview-wide"));

        // A to-do tile into its orders, then Deliver.
        click(QStringLiteral("shopTask-to_deliver"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-order-action-deliver")), 10000);
        shoot(QStringLiteral("orders-to-deliver"));
        // After Deliver this order no longer answers to to_deliver, so the wait below looks for
        // its id together with the status delivering. Searching by the new status alone could
        // match another order.
        const std::int64_t delivered = orderWith("to_deliver")->id;
        click(QStringLiteral("shop-order-action-deliver"));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(shops().orders.begin(), shops().orders.end(),
                        [&](const auto &o) { return o.id == delivered && o.status == QLatin1String("delivering"); }),
            10000);

        // A product with a 4000×3000 cover and a category.
        click(QStringLiteral("shop-menu-products"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopAddProductWide")), 10000);
        click(QStringLiteral("shopAddProductWide"));
        edit(QStringLiteral("shopProductTitle"), QStringLiteral("满天星花束"));
        edit(QStringLiteral("shopProductPrice"), QStringLiteral("39.90"));
        edit(QStringLiteral("shopProductStock"), QStringLiteral("12"));
        click(QStringLiteral("shopProductImageGroup"));
        // Removes its directory when it goes out of scope, so it stands in the body of road() and
        // not in the block below: the file must still exist when the dialog is answered and the
        // desk reads it.
        QTemporaryDir pictures;
        const QString cover = pictures.filePath(QStringLiteral("满天星.jpg"));
        {
            // The block frees the image once it is saved: 4000 × 3000 pixels at 4 bytes take
            // 48,000,000 bytes. The loop colours each third pixel of one row in 40, so the JPEG is
            // not one flat colour.
            QImage big(4000, 3000, QImage::Format_RGB32);
            big.fill(QColor(236, 214, 228));
            for (int y = 0; y < 3000; y += 40)
                for (int x = 0; x < 4000; x += 3)
                    big.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
            QVERIFY(big.save(cover, "JPG", 95));
        }
        click(QStringLiteral("shopUploadCover"));
        (void)test::answerSaveDialog(window.get(), cover);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopRemoveCover")), 30000);
        // The category is chosen by calling the page state's method instead of opening the
        // drop-down. The argument is the double 1.0, and the saved product must still carry
        // category 1.
        QObject *desk = stateOf(QStringLiteral("applicationShopDeskPage"), "chooseProductCategory(QVariant)");
        QVERIFY(desk);
        // The drop-down's choice as its activation sends it.
        QVERIFY(QMetaObject::invokeMethod(desk, "chooseProductCategory", Q_ARG(QVariant, QVariant(1.0))));
        QTRY_VERIFY(shown(QStringLiteral("product-category-1")));
        shoot(QStringLiteral("product-editor-wide"));
        click(QStringLiteral("shopSaveProduct"));
        const auto product = [this]() -> const Json * {
            for (const Json &p : flowers().record["products"])
                if (jsonText(p["title"]) == QStringLiteral("满天星花束"))
                    return &p;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(product() != nullptr, 10000);
        QVERIFY(jsonInt((*product())["cover"]) > 0);
        QVERIFY(jsonInt((*product())["category_id"]) == 1);
        const std::int64_t coverAnnex = jsonInt((*product())["cover"]);
        // The cover id is the key of the stored bytes. Decoding them shows that a picture arrived,
        // and the bound shows that it was scaled down: 4000 × 3000 at the limit would be 1920 ×
        // 1440.
        const QImage stored = QImage::fromData(fake::FakeCertification::of(*f.service).annexes.at(coverAnnex));
        QVERIFY(!stored.isNull() && std::max(stored.width(), stored.height()) <= 1920);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-product-106")), 10000);
        shoot(QStringLiteral("products-wide"));

        // A coupon off.
        click(QStringLiteral("shop-menu-coupons"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-coupon-0")), 10000);
        click(QStringLiteral("shop-coupon-0"));
        // The stored coupon is checked before the switch on the screen, which follows later. The
        // item is looked up anew on each try, because a reload may rebuild the row.
        QTRY_COMPARE_WITH_TIMEOUT(jsonInt(flowers().coupons[0]["status"]), std::int64_t(0), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("shop-coupon-0")) && !find(QStringLiteral("shop-coupon-0"))->property("checked").toBool(), 10000);
        shoot(QStringLiteral("coupons-wide"));

        // A lower-case redeem code.
        click(QStringLiteral("shop-menu-redeem"));
        const fake::FakeShop::Order *inStore = orderWith("to_redeem");
        QVERIFY(inStore);
        const std::int64_t redeemed = inStore->id;
        // The field gets the code in lower case with spaces on both sides, so the order completes
        // only if the desk trims and capitalises what was typed before it sends it.
        edit(QStringLiteral("shopRedeemCode"), QStringLiteral("  ") + inStore->redeemCode.toLower() + QStringLiteral(" "));
        click(QStringLiteral("shopRedeemConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(shops().orders.begin(), shops().orders.end(),
                        [&](const auto &o) { return o.id == redeemed && o.status == QLatin1String("completed"); }),
            10000);
        shoot(QStringLiteral("redeemed-wide"));

        // Narrow: the pill bar over the section, the navigation page; the fee saved.
        window->resize(600, 900);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopDeskPills")), 10000);
        shoot(QStringLiteral("redeem-narrow"));
        click(QStringLiteral("shopNavigation"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("shopDeskPills")), 10000);
        shoot(QStringLiteral("navigation-narrow"));
        click(QStringLiteral("shop-menu-settings"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-row-fee")), 10000);
        click(QStringLiteral("shop-row-fee"));
        // The prompt changes just the desk's own copy of the settings; the shop's record follows
        // after shop-save is clicked. The spaces must be gone by then, while the text stays "6.50"
        // and is not rewritten as 6.5.
        answerPrompt(QStringLiteral(" 6.50 "));
        QTRY_VERIFY(find(QStringLiteral("shop-row-fee")));
        shoot(QStringLiteral("settings-narrow"));
        click(QStringLiteral("shop-save"));
        QTRY_COMPARE_WITH_TIMEOUT(jsonText(flowers().record["delivery_fee"]), QStringLiteral("6.50"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-save")), 10000);
        shoot(QStringLiteral("settings-saved-narrow"));
        window->resize(1280, 720);
    }
};

QTEST_MAIN(ShopDeskRoad)
#include "e2e_shop_desk.moc"
