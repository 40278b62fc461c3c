// The shops: scanned redeem links, commands, the product filter and modes as tables; the redeem
// page, the orders pane, the customer shop and the categories bar over the fake service, with
// late answers, failures, prompts and what the fake lets each caller see and do.
#include "core/api/api_exception.h"
#include "data/service_shop_repository.h"
#include "handlers_shop.h"
#include "l10n/app_locale.h"
#include "pages/shop/application_shop_page_state.h"
#include "pages/shop/shop_categories_bar_state.h"
#include "pages/shop/shop_orders_pane_state.h"
#include "pages/shop/shop_redeem_page_state.h"
#include "pages/shop/shop_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"
#include "ui/application_menu.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kLinxiao = QStringLiteral("10001");   // admin of 栖木花店
const QString kHejiale = QStringLiteral("10004");   // a customer with orders in every tab
const QString kFlowers = QStringLiteral("a0123456789abcdef0123");

QString op(const char *action)
{
    return QStringLiteral("user@qel_service_store_user_") + QLatin1String(action);
}

Json parsed(const char *json)
{
    return parseJson(QByteArray(json));
}

struct ShopRig : test::SignedInFixture {
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();

    void up(const QString &user)
    {
        prompts = std::make_shared<test::ScriptedPrompts>();
        navigator = std::make_shared<test::ScriptedNavigator>();
        setUp();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        shops().installDemo();
        signIn(user);
    }
    void down()
    {
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    fake::FakeShop &shops() { return fake::FakeShop::of(*service); }
    QList<Json> sent(const char *action) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == op(action))
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
    const fake::FakeShop::Order &order(const char *status)
    {
        for (const auto &o : shops().orders)
            if (o.status == QLatin1String(status) && o.refundState.isEmpty())
                return o;
        qFatal("no such order");
    }
};

} // namespace

class TstShop : public QObject {
    Q_OBJECT
    ShopRig rig;

private Q_SLOTS:
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }
    void cleanup() { rig.down(); }

    void redeemLinksAreExact_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        const QString prod = QStringLiteral("https://qimu.example");
        const QString ok = QStringLiteral("https://qimu.example/qel_service_store/redeem/scan#");
        QTest::newRow("the one form") << prod << ok + "ABCD2345" << "ABCD2345";
        QTest::newRow("host in capitals") << prod << "https://QIMU.example/qel_service_store/redeem/scan#ABCD2345" << "ABCD2345";
        for (const char *bad : {"abcd2345", "ABCDI234", "ABCDO234", "ABCD0234", "ABCD1234", "ABCD234", "ABCD23456"})
            QTest::newRow(bad) << prod << ok + bad << "";
        QTest::newRow("empty query") << prod << "https://qimu.example/qel_service_store/redeem/scan?#ABCD2345" << "";
        QTest::newRow("user info") << prod << "https://u@qimu.example/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("other host") << prod << "https://evil.example/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("http") << prod << "http://qimu.example/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("trailing slash") << prod << "https://qimu.example/qel_service_store/redeem/scan/#ABCD2345" << "";
        QTest::newRow("other path") << prod << "https://qimu.example/qel_service_store/redeem#ABCD2345" << "";
        QTest::newRow("too long") << prod << ok + "ABCD2345" + QString(520, QLatin1Char('A')) << "";
        QTest::newRow("explicit 443 on a plain base") << prod << "https://qimu.example:443/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("base port named") << "https://127.0.0.1:8443" << "https://127.0.0.1:8443/qel_service_store/redeem/scan#ABCD2345" << "ABCD2345";
        QTest::newRow("other port") << "https://127.0.0.1:8443" << "https://127.0.0.1:9443/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("port left out") << "https://127.0.0.1:8443" << "https://127.0.0.1/qel_service_store/redeem/scan#ABCD2345" << "";
    }
    void redeemLinksAreExact()
    {
        QFETCH(QString, base);
        QFETCH(QString, text);
        QFETCH(QString, code);
        const std::optional<ShopRedeemCode> parsedCode = ShopRedeemCode::parseScan(text, QUrl(base));
        QCOMPARE(parsedCode ? parsedCode->code : QString(), code);
    }

    void commandsFilterAndModes()
    {
        const Json body{{"request_key", "mine"}, {"id", 7}};
        const ShopCommand a(QStringLiteral("claim"), body), b(QStringLiteral("claim"), body);
        QCOMPARE(a.requestKey().size(), 32);
        QVERIFY(a.requestKey() != b.requestKey());
        QVERIFY(a.requestKey() != QLatin1String("mine"));
        QCOMPARE(jsonText(jsonField(body, "request_key")), QStringLiteral("mine"));
        static_assert(std::is_same_v<decltype(a.body()), const Json &>);

        const std::vector<Json> products = jsonMaps(parsed(R"([
            {"id":1,"title":"Rose","status":1,"stock":3,"category_id":"2"},
            {"id":2,"title":"Tulip","stock":0,"category_id":2,"low_stock":true},
            {"id":3,"title":"rosemary","status":"0","category_id":5,"low_stock":1}])"));
        const auto ids = [](const std::vector<Json> &list) {
            QList<std::int64_t> out;
            for (const Json &p : list)
                out << jsonInt(jsonField(p, "id"));
            return out;
        };
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("all"))), (QList<std::int64_t>{1, 2, 3}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("on"))), (QList<std::int64_t>{1}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("off"))), (QList<std::int64_t>{2, 3}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("empty"))), (QList<std::int64_t>{2, 3}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("low"))), (QList<std::int64_t>{2}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("all"), 2)), (QList<std::int64_t>{1, 2}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("all"), 0, QStringLiteral(" ROS "))),
                 (QList<std::int64_t>{1, 3}));

        QCOMPARE(modesOf(parsed(R"({"modes":["x","instore"]})")), QStringList{QStringLiteral("instore")});
        QCOMPARE(modesOf(parsed(R"({"modes":["instore","delivery"]})")),
                 (QStringList{QStringLiteral("instore"), QStringLiteral("delivery")}));
        for (const char *none : {R"({"modes":["x"]})", R"({})", R"({"modes":"instore"})"})
            QCOMPARE(modesOf(parsed(none)), QStringList{QStringLiteral("delivery")});

        const auto counts = parseOrderCounts(parsed(R"({"pending":"7","refund":"x","all":3})"));
        QCOMPARE(counts.at(QStringLiteral("pending")), 7);
        QCOMPARE(counts.at(QStringLiteral("refund")), 0);
        QCOMPARE(counts.at(QStringLiteral("all")), 3);
        QVERIFY(parseOrderCounts(parsed("[1]")).empty());
    }

    void orderCardsShowWhatTheServiceLists()
    {
        const Json order = parsed(R"({"id":"9","order_no":"QM9","total":"12.00","status":"refunded",
            "contact_name":"何","contact_phone":"138","items":[{"title":"Rose","quantity":"2"},{"quantity":1},5],
            "refund_state":"approved","refund_reason":"坏了","refund_requested_at":0,
            "actions":["refund_request",7,"gift_wrap"],"staff_note":"备"})");
        const ShopOrderCardValue customer = shop::orderCard(order, false, true);
        QCOMPARE(customer.headline, QStringLiteral("QM9 · 12.00 · 已退款"));
        QCOMPARE(customer.lines, (QStringList{QStringLiteral("Rose × 2"), QStringLiteral(" × 1"), QStringLiteral("坏了")}));
        QCOMPARE(customer.actions.size(), 2);
        QCOMPARE(customer.actions[1].label, QStringLiteral("gift_wrap"));
        QVERIFY(customer.staffNote.isEmpty());
        const ShopOrderCardValue desk = shop::orderCard(order, true, false);
        QCOMPARE(desk.staffNote, QStringLiteral("Staff note: 备"));
        QCOMPARE(desk.actions.last().label, QStringLiteral("Edit note"));
        QCOMPARE(desk.actions[0].label, QStringLiteral("Request refund"));

        const ShopCommand unknown = shop::orderCommand(order, QStringLiteral("gift_wrap"));
        QCOMPARE(unknown.action(), QStringLiteral("advance"));
        QCOMPARE(jsonText(jsonField(unknown.body(), "action")), QStringLiteral("gift_wrap"));
        QVERIFY(jsonField(unknown.body(), "order_id") == Json("9"));
        const ShopCommand reject = shop::orderCommand(order, QStringLiteral("refund_reject"), QStringLiteral("不行"));
        QCOMPARE(jsonText(jsonField(reject.body(), "reply")), QStringLiteral("不行"));
        QCOMPARE(shop::orderCommand(order, QStringLiteral("pay")).action(), QStringLiteral("pay"));
    }

    void checkoutBodiesAndBag()
    {
        shop::Bag bag;
        for (int i = 0; i < 120; ++i)
            shop::setQuantity(bag, QStringLiteral("3"), shop::quantityIn(bag, QStringLiteral("3")) + 1);
        QCOMPARE(shop::quantityIn(bag, QStringLiteral("3")), 99);
        shop::setQuantity(bag, QStringLiteral("5"), 0);
        shop::setQuantity(bag, QStringLiteral("x"), 2);
        shop::CheckoutForm form{QStringLiteral("delivery"), QStringLiteral(" 何 "), QStringLiteral("138"),
                                QStringLiteral(" 3 栋 "), QStringLiteral("c1")};
        QCOMPARE(std::get<QString>(shop::checkoutBody(kFlowers, bag, form)), QStringLiteral("请选择商品并填写收货人、电话和地址"));
        form.address = QStringLiteral("3 栋1");
        const Json body = std::get<Json>(shop::checkoutBody(kFlowers, bag, form));
        QCOMPARE(compactJson(body), std::string(R"({"public_id":"a0123456789abcdef0123","fulfillment":"delivery",)"
                                                R"("contact_name":"何","contact_phone":"138","address":"3 栋1",)"
                                                R"("deliver_window":"","note":"","items":[{"product_id":3,"quantity":99}]})"));
        form.mode = QStringLiteral("instore");
        form.address.clear();
        form.coupon = QStringLiteral("12");
        const Json instore = std::get<Json>(shop::checkoutBody(kFlowers, bag, form));
        QVERIFY(jsonField(instore, "coupon_id") == Json(12));
        QCOMPARE(jsonText(jsonField(instore, "address")), QString());
        form.phone = QStringLiteral("  ");
        QCOMPARE(std::get<QString>(shop::checkoutBody(kFlowers, bag, form)), QStringLiteral("请选择商品并填写联系人和电话"));
    }

    void redeemPageLoadsAndConfirmsOnce()
    {
        rig.up(kLinxiao);
        const QString code = rig.order("to_redeem").redeemCode;
        rig.service->faults().holdAnswerOf = op("verify");
        rig.service->faults().holdAnswers = 1;
        ShopRedeemPageState page(*rig.container);
        page.setCode(code);
        QTRY_VERIFY(!page.loading());
        QVERIFY(page.hasInfo());
        QCOMPARE(page.heading(), QStringLiteral("栖木花店"));
        QVERIFY(!page.completed());
        page.verify();
        QTRY_COMPARE(rig.service->heldAnswers(), 1);
        page.verify();
        QVERIFY(page.verifying());
        rig.service->releaseHeldAnswers();
        QTRY_VERIFY(!page.verifying());
        QVERIFY(page.completed());
        QCOMPARE(rig.sent("verify").size(), 1);

        // An answer that does not say completed keeps the button; a refusal is a snack bar.
        rig.service->on(op("verify"), [](const fake::FakeRequest &) { return Json{{"status", "to_redeem"}, {"service_name", "x"}}; }, true);
        for (auto &o : rig.shops().orders)
            if (o.redeemCode == code)
                o.status = QStringLiteral("to_redeem");
        ShopRedeemPageState again(*rig.container);
        again.setCode(code);
        QTRY_VERIFY(!again.loading());
        QVERIFY(!again.completed());
        again.verify();
        QTRY_COMPARE(rig.sent("verify").size(), 2);
        QTRY_VERIFY(!again.verifying());
        QVERIFY(again.hasInfo() && !again.completed());
        QCOMPARE(again.heading(), QStringLiteral("x"));
        ShopRedeemPageState other(*rig.container);
        other.setCode(QStringLiteral("ZZZZZZZZ"));
        QTRY_VERIFY(!other.loading());
        QCOMPARE(other.errorText(), QStringLiteral("核销码无效或不属于本店"));
        QVERIFY(!other.hasInfo());
    }

    void redeemPageLeftMidRequest()
    {
        rig.up(kLinxiao);
        const QString code = rig.order("to_redeem").redeemCode;
        {
            auto page = std::make_unique<ShopRedeemPageState>(*rig.container);
            page->setCode(code);
            QTRY_VERIFY(!page->loading());
            rig.service->faults().holdAnswerOf = op("verify");
            rig.service->faults().holdAnswers = 1;
            rig.shops().refuse << fake::FakeShop::Refusal{QStringLiteral("SERVICE_REDEEM_STATE"), QStringLiteral("不能核销"), 400};
            page->verify();
            QTRY_COMPARE(rig.service->heldAnswers(), 1);
        }
        rig.service->releaseHeldAnswers();
        QTest::qWait(100);
        QVERIFY(rig.prompts->toasts.isEmpty());
    }

    void customerCannotRedeemAndFakeScopesCallers()
    {
        rig.up(kHejiale);
        ShopRedeemPageState page(*rig.container);
        page.setCode(rig.order("to_redeem").redeemCode);
        QTRY_VERIFY(!page.loading());
        QVERIFY(!page.hasInfo());
        QCOMPARE(page.errorText(), QStringLiteral("核销码无效或不属于本店"));
        // An action not among the caller's is refused; a repeated key answers the stored order.
        const auto &paid = rig.order("to_deliver");
        const std::shared_ptr<ServiceShopRepository> repository = rig.read(serviceShopRepositoryProvider);
        const ShopCommand deliver(QStringLiteral("advance"), Json{{"order_id", paid.id}, {"action", "deliver"}});
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(repository->run(deliver)));
        const ShopCommand pay(QStringLiteral("pay"), Json{{"order_id", rig.order("pending").id}});
        const Json first = runTask(repository->run(pay));
        QCOMPARE(jsonText(jsonField(first, "status")), QStringLiteral("to_deliver"));
        QVERIFY(runTask(repository->run(pay)) == first);
    }

    void paneKeepsOnlyTheLatestLoad()
    {
        rig.up(kLinxiao);
        ShopOrdersPaneState pane(*rig.container);
        pane.setApplicationId(QStringLiteral("31"));
        pane.start();
        QTRY_VERIFY(!pane.loading());
        QVERIFY(rig.sent("orders").last() == (Json{{"id", "31"}, {"tab", "all"}, {"q", ""}, {"before", "0"}}));
        QCOMPARE(pane.tabs()[1].label, QStringLiteral("待支付 (1)"));
        QCOMPARE(pane.tabs()[5].label, QStringLiteral("售后 (1)"));

        for (bool failing : {false, true}) {
            rig.service->faults().holdAnswerOf = op("orders");
            rig.service->faults().holdAnswers = 1;
            if (failing)
                rig.shops().refuseOrders << fake::FakeShop::Refusal{QStringLiteral("SERVICE_BUSY"), QStringLiteral("忙"), 400};
            pane.chooseTab(QStringLiteral("completed"));
            QTRY_COMPARE(rig.service->heldAnswers(), 1);
            pane.chooseTab(QStringLiteral("pending"));
            QTRY_VERIFY(!pane.loading());
            rig.service->releaseHeldAnswers();
            QTest::qWait(100);
            QVERIFY(pane.errorText().isEmpty());
            QVERIFY(!pane.loading());
            QCOMPARE(pane.orders().size(), std::size_t(1));
            QCOMPARE(jsonText(jsonField(pane.orders()[0], "status")), QStringLiteral("pending"));
        }
    }

    void paneLoadsMoreAndKeepsCounts()
    {
        rig.up(kLinxiao);
        rig.shops().pageSize = 3;
        ShopOrdersPaneState pane(*rig.container);
        pane.setApplicationId(QStringLiteral("31"));
        pane.start();
        QTRY_VERIFY(!pane.loading());
        QCOMPARE(pane.orders().size(), std::size_t(3));
        QVERIFY(pane.canLoadMore());
        const auto counts = pane.counts();
        rig.shops().orders.pop_back(); // counts would change on a first-page load
        pane.loadMore();
        QTRY_VERIFY(!pane.loading());
        QCOMPARE(pane.orders().size(), std::size_t(6));
        QCOMPARE(pane.counts(), counts);
        pane.loadMore();
        QTRY_VERIFY(!pane.loading());
        QVERIFY(!pane.canLoadMore());
        QCOMPARE(rig.sent("orders").last().value("before", ""), std::string("6"));
        pane.reload();
        QTRY_VERIFY(!pane.loading());
        QVERIFY(pane.counts() != counts);

        // The error line keeps what was shown.
        rig.shops().refuseOrders << fake::FakeShop::Refusal{QStringLiteral("SERVICE_BUSY"), QStringLiteral("忙"), 400};
        pane.reload();
        QTRY_VERIFY(!pane.loading());
        QCOMPARE(pane.errorText(), QStringLiteral("忙"));
        QCOMPARE(pane.orders().size(), std::size_t(3));
    }

    void paneActionsAskFirst()
    {
        rig.up(kLinxiao);
        ShopOrdersPaneState pane(*rig.container);
        pane.setApplicationId(QStringLiteral("31"));
        pane.start();
        QTRY_VERIFY(!pane.loading());
        const auto indexOf = [&](const char *status) {
            for (int i = 0; i < int(pane.orders().size()); ++i)
                if (jsonText(jsonField(pane.orders()[std::size_t(i)], "status")) == QLatin1String(status) &&
                    jsonText(jsonField(pane.orders()[std::size_t(i)], "refund_state")).isEmpty())
                    return i;
            return -1;
        };
        // The note may be emptied.
        rig.prompts->submitPrompt(QStringLiteral("   "));
        pane.act(0, QStringLiteral("note"));
        QTRY_COMPARE(rig.sent("note").size(), 1);
        QCOMPARE(jsonText(jsonField(rig.sent("note")[0], "staff_note")), QString());
        QTRY_VERIFY(!pane.busy());
        QTRY_VERIFY(!pane.loading());

        // A refund rejection needs its reply: a blank one asks again, a cancel sends nothing.
        const int refund = [&] {
            for (int i = 0; i < int(pane.orders().size()); ++i)
                if (jsonText(jsonField(pane.orders()[std::size_t(i)], "refund_state")) == QLatin1String("requested"))
                    return i;
            return -1;
        }();
        QVERIFY(refund >= 0);
        rig.prompts->submitPrompt(QStringLiteral(" "));
        rig.prompts->submitPrompt(std::nullopt);
        pane.act(refund, QStringLiteral("refund_reject"));
        QTRY_COMPARE(rig.prompts->prompts.size(), std::size_t(3));
        QCOMPARE(rig.prompts->prompts[2].hint, QStringLiteral("请填写内容"));
        QCOMPARE(rig.prompts->prompts[2].maxLength, 200);
        QTest::qWait(50);
        QVERIFY(rig.sent("advance").isEmpty());

        // A refused command is a snack bar; the list is not reloaded.
        const int ordersBefore = rig.sent("orders").size();
        rig.shops().refuse << fake::FakeShop::Refusal{QStringLiteral("SERVICE_ORDER_ACTION"), QStringLiteral("不能配送"), 400};
        pane.act(indexOf("to_deliver"), QStringLiteral("deliver"));
        QTRY_COMPARE(rig.prompts->toasts.size(), 1);
        QCOMPARE(rig.prompts->toasts[0], QStringLiteral("不能配送"));
        QCOMPARE(rig.sent("orders").size(), ordersBefore);
    }

    void customerPaneAsksForOwnOrders()
    {
        rig.up(kHejiale);
        ShopOrdersPaneState pane(*rig.container);
        pane.start();
        QTRY_VERIFY(!pane.loading());
        QVERIFY(rig.sent("orders").last() == (Json{{"before", "0"}}));
        QVERIFY(!pane.manage());
        QCOMPARE(pane.orders().size(), std::size_t(5));
        for (const ShopOrderCardValue &card : pane.cards()) {
            QVERIFY(card.staffNote.isEmpty());
            for (const ChoiceValue &a : card.actions)
                QVERIFY(a.value.toString() != QLatin1String("note"));
        }
        // The pay action shows the amount first; Cancel sends nothing, Pay sends it once.
        int pending = -1;
        for (int i = 0; i < int(pane.orders().size()); ++i)
            if (jsonText(jsonField(pane.orders()[std::size_t(i)], "status")) == QLatin1String("pending"))
                pending = i;
        QVERIFY(pending >= 0);
        rig.prompts->cancel();
        pane.act(pending, QStringLiteral("pay"));
        QTRY_COMPARE(rig.prompts->dialogs.size(), std::size_t(1));
        QVERIFY(rig.prompts->dialogs[0].message.contains(QStringLiteral("68.00")));
        QTest::qWait(50);
        QVERIFY(rig.sent("pay").isEmpty());
        rig.prompts->confirm();
        pane.act(pending, QStringLiteral("pay"));
        QTRY_COMPARE(rig.sent("pay").size(), 1);
    }

    void shopPageLoadsModesAndProducts()
    {
        rig.up(kHejiale);
        ApplicationShopPageState page(*rig.container);
        page.setPublicId(kFlowers);
        QTRY_VERIFY(!page.loading());
        QVERIFY(page.ready());
        QCOMPARE(page.name(), QStringLiteral("栖木花店"));
        QCOMPARE(page.modes().size(), 2);
        QCOMPARE(page.feeLine(), QStringLiteral("配送费 5.00 · 起送 20.00"));
        const auto ids = [&] {
            QStringList out;
            for (const ShopProductValue &p : page.products())
                out << p.id;
            return out;
        };
        QVERIFY(!ids().contains(QStringLiteral("104"))); // in store only
        page.chooseMode(QStringLiteral("instore"));
        QVERIFY(ids().contains(QStringLiteral("104")));
        QVERIFY(!ids().contains(QStringLiteral("103")));
        page.chooseCategory(3);
        QCOMPARE(ids(), QStringList{QStringLiteral("104")});
        QCOMPARE(page.products()[0].subtitle, QStringLiteral("128.00 / 位 · 已售 21"));
        page.chooseCategory(0);
        QVERIFY(page.products().last().title.endsWith(QStringLiteral(" · 套餐")));

        // A shop that only serves in store switches the page on load.
        page.chooseMode(QStringLiteral("delivery"));
        rig.shops().shops[31].record["modes"] = Json::array({"instore", "pickup"});
        page.reload();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.mode(), QStringLiteral("instore"));
        QVERIFY(page.modes().isEmpty());
        QCOMPARE(page.feeLine(), QStringLiteral("到店消费免配送费"));

        // Not open: the fallback text and no shop.
        rig.service->on(op("status"), [](const fake::FakeRequest &) { return Json{{"open", "true"}, {"message", ""}}; }, true);
        page.reload();
        QTRY_VERIFY(!page.loading());
        QVERIFY(!page.ready());
        QCOMPARE(page.closedText(), QStringLiteral("店铺暂不接单"));
    }

    void shopPageChecksOutAndKeepsAnUnsettledOrder()
    {
        rig.up(kHejiale);
        ApplicationShopPageState page(*rig.container);
        page.setPublicId(kFlowers);
        QTRY_VERIFY(!page.loading());
        page.add(QStringLiteral("101"));
        page.add(QStringLiteral("105"));
        page.remove(QStringLiteral("105"));
        page.remove(QStringLiteral("105"));
        page.add(QStringLiteral("102"));
        QCOMPARE(page.bagCount(), 2);
        page.setContactName(QStringLiteral("何家乐"));
        page.setContactPhone(QStringLiteral("13800000004"));
        page.setAddress(QStringLiteral(" 3栋 "));
        page.checkout();
        QCOMPARE(rig.prompts->toasts, QStringList{QStringLiteral("请选择商品并填写收货人、电话和地址")});
        QTest::qWait(30);
        QVERIFY(rig.sent("checkout").isEmpty());

        // The answer is lost: the same order goes again under the same key; a change is new.
        page.setAddress(QStringLiteral("3栋12"));
        page.tapCoupon(QStringLiteral("12"));
        rig.service->faults().cutAnswerOf = op("checkout");
        rig.service->faults().cutAnswers = 1;
        page.checkout();
        QTRY_COMPARE(rig.prompts->toasts.size(), 2);
        QVERIFY(!page.running());
        page.checkout();
        QTRY_VERIFY(page.hasLastOrder());
        const QList<Json> sent = rig.sent("checkout");
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent[0] == sent[1]);
        QVERIFY(jsonField(sent[0], "coupon_id") == Json(12));
        QVERIFY(jsonField(sent[0], "items") == parsed(R"([{"product_id":101,"quantity":1},{"product_id":102,"quantity":1}])"));
        int placed = 0;
        for (const auto &o : rig.shops().orders)
            placed += o.createdAt > 0 && o.contactPhone == QLatin1String("13800000004") && o.address == QStringLiteral("3栋12");
        QCOMPARE(placed, 1);
        page.add(QStringLiteral("102"));
        rig.shops().refuse << fake::FakeShop::Refusal{QStringLiteral("API_UPSTREAM_TIMEOUT"), QString(), 503};
        page.checkout();
        QTRY_COMPARE(rig.prompts->toasts.size(), 3);
        QCOMPARE(rig.prompts->toasts.last(), QStringLiteral("操作没有完成"));
        page.remove(QStringLiteral("102"));
        page.checkout();
        QTRY_COMPARE(rig.sent("checkout").size(), 4);
        QVERIFY(jsonField(rig.sent("checkout")[3], "request_key") != jsonField(rig.sent("checkout")[1], "request_key"));
        QVERIFY(jsonField(rig.sent("checkout")[3], "request_key") != jsonField(rig.sent("checkout")[2], "request_key"));
    }

    void shopPageInStoreOrderAndClaims()
    {
        rig.up(kHejiale);
        ApplicationShopPageState page(*rig.container);
        page.setPublicId(kFlowers);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.coupons()[0].label, QStringLiteral("满 50 减 8 领取"));
        QCOMPARE(page.coupons()[1].label, QStringLiteral("新客立减 5 无门槛"));
        page.chooseMode(QStringLiteral("instore"));
        page.add(QStringLiteral("104"));
        page.setContactName(QStringLiteral("何家乐"));
        page.setContactPhone(QStringLiteral("138"));
        rig.service->faults().holdAnswerOf = op("checkout");
        rig.service->faults().holdAnswers = 1;
        page.checkout();
        QTRY_COMPARE(rig.service->heldAnswers(), 1);
        QVERIFY(page.running());
        page.tapCoupon(QStringLiteral("11"));
        rig.service->releaseHeldAnswers();
        QTRY_VERIFY(page.hasLastOrder());
        QVERIFY(rig.sent("claim").isEmpty());
        QCOMPARE(jsonText(jsonField(rig.sent("checkout")[0], "address")), QString());
        QVERIFY(ShopRedeemCode::isCode(page.redeemCode()));
        QVERIFY(page.redeemUrl().endsWith(QStringLiteral("/qel_service_store/redeem/scan#") + page.redeemCode()));
        QVERIFY(page.lastOrderLine().endsWith(QStringLiteral(" · 待支付")));

        page.tapCoupon(QStringLiteral("11"));
        QTRY_COMPARE(rig.sent("status").size(), 2);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.coupons()[0].label, QStringLiteral("满 50 减 8 满 50.00 可用"));
        page.tapCoupon(QStringLiteral("11"));
        QVERIFY(page.coupons()[0].selected);
        page.tapCoupon(QStringLiteral("11"));
        QVERIFY(!page.coupons()[0].selected);
    }

    // The menu item "shop" opens the shop of a public id; anything else is the toast.
    void shopMenuItemOpensTheShop()
    {
        for (const QString &publicId : {kFlowers, QStringLiteral("p0123456789abcdef0123"), QString()}) {
            ProviderContainer container;
            auto prompts = std::make_shared<test::ScriptedPrompts>();
            container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
            auto router = std::make_shared<Router>(appRouteTable(), [](const QString &) { return std::optional<QString>(); });
            container.overrideWithValue(routerProvider, std::shared_ptr<Router>(router));
            ShopRedeemPageState state(container);
            openApplicationMenuItem(state, parsed(R"({"type":"shop","title":"商店"})"), publicId);
            if (publicId == kFlowers) {
                QVERIFY(prompts->toasts.isEmpty());
                const PageEntry &top = router->rootStack()->entries().back();
                QCOMPARE(top.content.page.fileName(), QStringLiteral("ApplicationShopPage.qml"));
                QCOMPARE(top.content.properties.value(QStringLiteral("publicId")).toString(), kFlowers);
            } else {
                QCOMPARE(prompts->toasts, QStringList{QStringLiteral("商店暂不可用")});
            }
            container.dispose();
        }
    }

    void categoriesBarSendsThroughTheDesk_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sort");
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("100000") << "100000" << 100000;
        QTest::newRow("100001") << "100001" << -1;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("1a") << "1a" << -1;
    }
    void categoriesBarSendsThroughTheDesk()
    {
        QFETCH(QString, answer);
        QFETCH(int, sort);
        rig.up(kLinxiao);
        QList<ShopCommand> ran;
        ShopCategoriesBarState bar(*rig.container, QStringLiteral("31"), [&](ShopCommand c) { ran << c; });
        bar.setCategories(jsonMaps(parsed(R"([{"id":4,"title":"鲜花","sort":"12"},{"title":null}])")));
        QCOMPARE(bar.rows()[0].label, QStringLiteral("鲜花 (12)"));
        rig.prompts->submitPrompt(answer);
        bar.sort(0);
        QCOMPARE(rig.prompts->prompts.back().maxLength, 6);
        QCOMPARE(rig.prompts->prompts.back().initial, QStringLiteral("12"));
        if (sort < 0) {
            QTRY_COMPARE(rig.prompts->toasts, QStringList{QStringLiteral("排序值不正确")});
            QVERIFY(ran.isEmpty());
            return;
        }
        QTRY_COMPARE(ran.size(), 1);
        Json expected{{"id", "31"}, {"op", "update"}, {"category_id", 4}, {"title", "鲜花"}, {"sort", sort}};
        expected["request_key"] = ran[0].requestKey().toStdString();
        QVERIFY(ran[0].body() == expected);
    }

    void categoriesBarRenamesAddsAndDeletes()
    {
        rig.up(kLinxiao);
        QList<ShopCommand> ran;
        ShopCategoriesBarState bar(*rig.container, QStringLiteral("31"), [&](ShopCommand c) { ran << c; });
        bar.setCategories(jsonMaps(parsed(R"([{"id":4,"title":"鲜花","sort":"12"},{"title":null}])")));
        rig.prompts->submitPrompt(QStringLiteral("  花束 "));
        bar.rename(0);
        QTRY_COMPARE(ran.size(), 1);
        QCOMPARE(rig.prompts->prompts[0].maxLength, 20);
        QVERIFY(jsonField(ran[0].body(), "sort") == Json(12));
        QCOMPARE(jsonText(jsonField(ran[0].body(), "title")), QStringLiteral("花束"));
        rig.prompts->submitPrompt(QStringLiteral("盆栽"));
        bar.rename(1);
        QTRY_COMPARE(ran.size(), 2);
        QVERIFY(jsonField(ran[1].body(), "category_id") == Json(0));
        // Spaces cannot be confirmed; the prompt asks again.
        rig.prompts->submitPrompt(QStringLiteral("   "));
        rig.prompts->submitPrompt(QStringLiteral("绿植"));
        bar.add();
        QTRY_COMPARE(ran.size(), 3);
        Json created = ran[2].body();
        created.erase("request_key");
        QCOMPARE(compactJson(created),
                 compactJson(Json{{"id", "31"}, {"op", "create"}, {"category_id", 0}, {"title", "绿植"}, {"sort", 0}}));
        rig.prompts->dismissDialog();
        bar.remove(0);
        QTRY_COMPARE(rig.prompts->dialogs.size(), std::size_t(1));
        rig.prompts->press(QStringLiteral("删除"));
        bar.remove(0);
        QTRY_COMPARE(ran.size(), 4);
        QCOMPARE(jsonText(jsonField(ran[3].body(), "op")), QStringLiteral("delete"));
        bar.setBusy(true);
        QVERIFY(!bar.rows()[0].enabled);
        bar.add();
        QCOMPARE(rig.prompts->prompts.size(), std::size_t(4));
    }
};

QTEST_MAIN(TstShop)
#include "tst_shop.moc"
