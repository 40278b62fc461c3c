// The customer's shop road, offscreen against the in-process fake service with the demo data
// set: 何家乐 opens 栖木花店's conversation, its menu 商店 → 鲜花订购, adds a set and an item,
// claims a coupon and chooses it, places an in-store order and sees its redeem code and QR,
// then asks a refund from My orders. Writes a picture of each step to screenshots/shop/.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_people.h"
#include "fake_realtime.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_conversation.h"
#include "handlers_shop.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/settle.h"

#include <QDateTime>
#include <QQuickItem>
#include <algorithm>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// Works the whole app as a customer would, finding items by object name, tapping and typing, and
// then checks both what the window shows and what the fake service has stored. initTestCase starts
// the service, overrides the providers, seeds the data and signs in before the window opens, in
// that order. road() is one long test on purpose of its data: each stage uses what the stage
// before left behind, from the bag to the coupon to the order that is refunded. Waits poll the
// window or the service, since every tap may lead to a request.
class ShopCustomerRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    // Declared after the engine and so destroyed before it, the same order cleanupTestCase uses.
    std::unique_ptr<QQuickWindow> window;
    // Numbers the pictures in the order they are taken, such as 1-shop and 2-bag.
    int shots = 0;
    QString me;

    // Looks the item up afresh on each call, since pages come and go and a kept pointer could
    // outlive its item. Gives null while the item is not shown.
    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    // Scrolls the list around the item so that it shows.
    void reveal(const QString &name)
    {
        QTRY_VERIFY2(find(name), qPrintable(name));
        QQuickItem *item = find(name);
        // Climbs to the nearest scrolling ancestor and stops there; lists further out are not
        // moved. Without such an ancestor nothing is scrolled. The type is matched by name, which
        // also catches views derived from it.
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            auto *content = p->property("contentItem").value<QQuickItem *>();
            // Aims to leave 80 pixels above the item, within the range the list can scroll. With
            // the item at 1000, content 1500 high and a view of 700, the aim is 920 but the end is
            // 800, so contentY becomes 800. The lower bound of 0 on the end keeps the clamp valid
            // when the content is shorter than the view.
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y() - 80;
            const qreal most = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", std::clamp<qreal>(top, 0, most));
            QTest::qWait(100);
            break;
        }
    }
    void click(const QString &name)
    {
        reveal(name);
        test::tapSettled(window.get(), name);
    }
    void shoot(const QString &name)
    {
        // Waits for the theme's fade first, then for the window to settle, so that no picture
        // shows a half-done change.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(450);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("shop"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    // The service's live data by reference, so a check repeated while waiting sees new orders and
    // coupons.
    fake::FakeShop &shops() { return fake::FakeShop::of(*f.service); }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        // An item that is not there reads as empty text, which lets a waiting comparison go on
        // trying.
        return item ? item->property("text").toString() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        // The client side of the same test certificates the realtime server listens with. It is
        // held by a shared pointer because the connector runs long after this function has
        // returned.
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        // Comes after the overrides, so whatever it reads from the container is already the test's
        // version.
        bindAccountToSession(*f.container);
        me = f.userIdOf(QStringLiteral("hejiale"));
        shops().installDemo();
        // One moment is used for both the rooms and the publishing, so their times agree.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        fake::FakePeople &people = fake::FakePeople::of(*f.service);
        people.setDirectory(me.toLongLong(), fake::conversationRooms(me.toLongLong(), now), fake::conversationPeople());
        people.publish(me.toLongLong(), now);
        fake::FakeSync::of(*f.service).streaming = true;
        f.signInTrusted(QStringLiteral("hejiale"));
        // Opens last, when the account is signed in and its data is in place, so the app can go
        // straight to its home page.
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);

        // The 栖木花店 conversation: 商店 → 鲜花订购.
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(fake::kConsultRoom));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("consult-menu-1")), 20000);
        click(QStringLiteral("consult-menu-1"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("consult-menu-1-0")), 5000);
        click(QStringLiteral("consult-menu-1-0"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationShopPage")), 10000);
        // The page appears before its goods do, so the first product button is waited for
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-plus-105")), 10000);
        QCOMPARE(text(QStringLiteral("shopName")), QStringLiteral("栖木花店"));
        shoot(QStringLiteral("shop"));

        // A set and an item in the bag; claim 满 50 减 8 and choose it.
        click(QStringLiteral("shop-plus-105"));
        click(QStringLiteral("shop-plus-101"));
        QTRY_COMPARE(text(QStringLiteral("shopBagCount")), QStringLiteral("购物袋 · 2 件"));
        click(QStringLiteral("shop-coupon-11"));
        QTRY_VERIFY_WITH_TIMEOUT(shops().held[me].count(11) == 1, 10000);
        // The claim reloads the shop; the chip then reads the coupon's rule.
        QTRY_VERIFY_WITH_TIMEOUT(shops().held[me].count(11) == 1 && f.service->log().last().operation.endsWith(QLatin1String("_shop")), 10000);
        // The log shows the request, not the redrawn chip. Tapping too early would meet the old
        // chip, and the same tap means claim before the reload and choose after it.
        QTest::qWait(500);
        click(QStringLiteral("shop-coupon-11"));
        QTRY_VERIFY(find(QStringLiteral("shop-coupon-11"))->property("isSelected").toBool());

        // In store: no address; name and phone, then Place order.
        click(QStringLiteral("shop-mode-instore"));
        QTRY_VERIFY(!shown(QStringLiteral("shopAddressField")));
        click(QStringLiteral("shopContactName"));
        // Typed text goes to whatever has focus, so typing waits for the field to have it.
        QTRY_VERIFY(find(QStringLiteral("shopContactName"))->hasActiveFocus());
        test::typeText(window.get(), QStringLiteral("何家乐"));
        click(QStringLiteral("shopContactPhone"));
        QTRY_VERIFY(find(QStringLiteral("shopContactPhone"))->hasActiveFocus());
        test::typeText(window.get(), QStringLiteral("13800000004"));
        shoot(QStringLiteral("bag"));
        // Compares with the count before the tap, so orders already in the data do not matter.
        const std::size_t before = shops().orders.size();
        click(QStringLiteral("shop-checkout"));
        QTRY_COMPARE_WITH_TIMEOUT(shops().orders.size(), before + 1, 10000);
        // A copy of the newest order, to compare with the page even if the service's list changes
        // later.
        const fake::FakeShop::Order placed = shops().orders.back();
        QCOMPARE(placed.fulfillment, QStringLiteral("instore"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopRedeemQr")), 10000);
        QCOMPARE(text(QStringLiteral("shopRedeemCode")), placed.redeemCode);
        // More than zero modules means that a code was really worked out, not just that an empty
        // item is shown.
        QVERIFY(find(QStringLiteral("shopRedeemQr"))->property("modules").toInt() > 0);
        reveal(QStringLiteral("shopRedeemCode"));
        shoot(QStringLiteral("order-placed"));

        // My orders: Request refund on the order waiting in store.
        click(QStringLiteral("shop-my-orders"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shopOrderCard0")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("shop-order-action-refund_request")), 10000);
        reveal(QStringLiteral("shop-order-action-refund_request"));
        shoot(QStringLiteral("my-orders"));
        click(QStringLiteral("shop-order-action-refund_request"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 5000);
        // The prompt is not tapped before typing; it gets a moment to open and take the focus
        // itself.
        QTest::qWait(300);
        test::typeText(window.get(), QStringLiteral("临时有事去不了"));
        shoot(QStringLiteral("refund-reason"));
        click(QStringLiteral("dialogAction1"));
        // Finds the order by the reason just typed, not by its place in the list, so it proves
        // that the text reached the service and that the refund state changed with it. The
        // function runs again on each try.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &o : shops().orders)
                    if (o.refundReason == QStringLiteral("临时有事去不了"))
                        return o.refundState == QLatin1String("requested");
                return false;
            }(),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("promptInput")), 5000);
        shoot(QStringLiteral("refund-requested"));
    }

    void cleanupTestCase()
    {
        // The window's items come from the engine, so the window has to go first.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ShopCustomerRoad)
#include "e2e_shop_customer.moc"
