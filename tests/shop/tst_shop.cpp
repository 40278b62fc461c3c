// The shops: scanned redeem links, commands, the product filter and modes as tables; the redeem
// page, the orders pane, the customer shop and the categories bar over the fake service, with
// late answers, failures, prompts and what the fake lets each caller see and do.
#include "core/api/api_exception.h"
#include "data/service_shop_repository.h"
#include "handlers_shop.h"
#include "l10n/app_locale.h"
#include "pages/shop/application_shop_page_state.h"
#include "pages/shop/shop_categories_bar_state.h"
#include "pages/shop/shop_dashboard_state.h"
#include "pages/shop/shop_desk_state.h"
#include "handlers_certification.h"
#include "pages/shop/shop_orders_pane_state.h"
#include "pages/shop/shop_redeem_page_state.h"
#include "pages/shop/shop_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/session.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"
#include "ui/application_menu.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kLinxiao = QStringLiteral("10001");   // admin of 栖木花店
const QString kHejiale = QStringLiteral("10004");   // a customer with orders in every tab
const QString kChenwanqing = QStringLiteral("10003"); // owner of 栖木花店
// The public id that customer pages and checkout bodies use for the flower shop. The desk and the
// managed orders pane name the same shop by its application id, 31.
const QString kFlowers = QStringLiteral("a0123456789abcdef0123");

// The i / 977 term keeps the pattern from repeating every 256 bytes. Upload chunks are 262,144
// bytes, a multiple of 256, so without it they would all look alike and a swapped or repeated
// chunk would go unseen. With it, byte 0 is 0 and byte 262,144 is 268 & 0xFF, which is 12.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// "code message" of the failure, empty on success.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Runs the task to its end, so the request has been answered when this returns. Just
    // ApiException is turned into text; another exception goes on to the caller and fails the test
    // instead of passing for a refusal.
    try {
        runTask(std::move(task));
        return QString();
    } catch (const ApiException &e) {
        return e.code() + QLatin1Char(' ') + e.message();
    }
}

// Takes the body by value, so the logged request stays whole. Each command gets a random key, and
// a body can be compared with an expected one only after the key is taken out.
Json withoutKey(Json body)
{
    body.erase("request_key");
    return body;
}

// The fake's log, its replaceable handlers and its fault settings know an operation by its full
// name: op("verify") gives "user@qel_service_store_user_verify". sent() applies this itself and
// takes the short name.
QString op(const char *action)
{
    return QStringLiteral("user@qel_service_store_user_") + QLatin1String(action);
}

Json parsed(const char *json)
{
    return parseJson(QByteArray(json));
}

// Shares ownership of the container's repository, so a test can send commands past the page state
// and see what the service itself answers where the page would have stopped the request.
struct ShopRepositoryProbe {
    std::shared_ptr<ServiceShopRepository> repository;
};

// One signed-in user over a fresh fake service with the demo shop, plus scripted prompts and
// navigation. up() builds it and down() takes it apart; a test that changes user in the middle has
// to call down() before the next up().
struct ShopRig : test::SignedInFixture {
    // Both objects exist from the start because cleanup() calls down() after every test, also
    // after those that never called up(). Without these initial values, down() would go through
    // null pointers.
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();

    void up(const QString &user)
    {
        // New objects for each user keep toasts, recorded prompts and queued answers from running
        // over into the next test. The overrides come after setUp(), which provides the container,
        // and before a page state is built that could read the real providers.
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
        // Open prompts and pages are ended while the container and service still exist, so that
        // whatever waits on them can finish before tearDown().
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    fake::FakeShop &shops() { return fake::FakeShop::of(*service); }
    // Lists the requests of one action in the order they were made, taking the query of a GET and
    // the body of anything else. It counts attempts, not successes: a refused request and one
    // whose answer was lost are in the list too.
    QList<Json> sent(const char *action) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == op(action))
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
    // Passes over orders with a refund state, so that the status alone decides what can be done
    // with the result. The reference points into the fake's list and shows later changes; tests
    // that need the old code copy it first. A missing order aborts the run, as there is no value
    // to return.
    const fake::FakeShop::Order &order(const char *status)
    {
        for (const auto &o : shops().orders)
            if (o.status == QLatin1String(status) && o.refundState.isEmpty())
                return o;
        qFatal("no such order");
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each row of a
// data table, so the one rig is taken down between rows. Page states are local to the tests and
// are therefore gone before cleanup() removes the container they refer to.
class TstShop : public QObject {
    Q_OBJECT
    ShopRig rig;

private Q_SLOTS:
    // Many expected labels and toasts are Chinese, so the language is set here and not left to the
    // machine the tests run on.
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }
    void cleanup() { rig.down(); }

    // An empty code column means that the link must be refused. The base column is the address of
    // the service that the link has to belong to.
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
        // A bare "?" is already a query to QUrl, even with nothing behind it, so this row differs
        // from an accepted link by a single character.
        QTest::newRow("empty query") << prod << "https://qimu.example/qel_service_store/redeem/scan?#ABCD2345" << "";
        QTest::newRow("user info") << prod << "https://u@qimu.example/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("other host") << prod << "https://evil.example/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("http") << prod << "http://qimu.example/qel_service_store/redeem/scan#ABCD2345" << "";
        QTest::newRow("trailing slash") << prod << "https://qimu.example/qel_service_store/redeem/scan/#ABCD2345" << "";
        QTest::newRow("other path") << prod << "https://qimu.example/qel_service_store/redeem#ABCD2345" << "";
        QTest::newRow("too long") << prod << ok + "ABCD2345" + QString(520, QLatin1Char('A')) << "";
        // Port 443 is what https uses anyway, yet the link is refused because the base does not
        // name it. The next rows show the other side: a base with :8443 takes that port and
        // neither another one nor none.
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
        // A refusal comes back as an empty optional and is turned into an empty string, so that
        // one column serves both outcomes.
        const std::optional<ShopRedeemCode> parsedCode = ShopRedeemCode::parseScan(text, QUrl(base));
        QCOMPARE(parsedCode ? parsedCode->code : QString(), code);
    }

    void commandsFilterAndModes()
    {
        // The body brings its own request_key to show that the command replaces it with 32
        // characters of its own. Two commands made from the same body get different keys, and the
        // caller's body still says "mine" afterwards.
        const Json body{{"request_key", "mine"}, {"id", 7}};
        const ShopCommand a(QStringLiteral("claim"), body), b(QStringLiteral("claim"), body);
        QCOMPARE(a.requestKey().size(), 32);
        QVERIFY(a.requestKey() != b.requestKey());
        QVERIFY(a.requestKey() != QLatin1String("mine"));
        QCOMPARE(jsonText(jsonField(body, "request_key")), QStringLiteral("mine"));
        // Checked when compiling: body() hands out a const reference, so a caller cannot change
        // the request, or its key, through it after the command was made. A return by value or a
        // plain reference would stop the build here.
        static_assert(std::is_same_v<decltype(a.body()), const Json &>);

        // The values are of mixed kinds on purpose: category "2" and 2, status 1, "0" and missing,
        // stock missing, low_stock true and 1. The filters have to give each of them a defined
        // meaning.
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
        // Tulip has no status and counts as off, like rosemary with "0". In the next filter
        // rosemary has no stock and counts as empty, like Tulip with 0. For "low" only the literal
        // true counts, so rosemary's 1 is left out.
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("off"))), (QList<std::int64_t>{2, 3}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("empty"))), (QList<std::int64_t>{2, 3}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("low"))), (QList<std::int64_t>{2}));
        // Category 2 finds both "2" and 2, while 0 stands for all categories. The search is
        // trimmed and ignores case, so " ROS " finds Rose and rosemary.
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("all"), 2)), (QList<std::int64_t>{1, 2}));
        QCOMPARE(ids(filterShopProducts(products, QStringLiteral("all"), 0, QStringLiteral(" ROS "))),
                 (QList<std::int64_t>{1, 3}));

        // Unknown modes are dropped. If nothing usable is left, because the list holds just "x",
        // is missing or is no list at all, the result is delivery, so a shop has at least one
        // mode.
        QCOMPARE(modesOf(parsed(R"({"modes":["x","instore"]})")), QStringList{QStringLiteral("instore")});
        QCOMPARE(modesOf(parsed(R"({"modes":["instore","delivery"]})")),
                 (QStringList{QStringLiteral("instore"), QStringLiteral("delivery")}));
        for (const char *none : {R"({"modes":["x"]})", R"({})", R"({"modes":"instore"})"})
            QCOMPARE(modesOf(parsed(none)), QStringList{QStringLiteral("delivery")});

        // Counts are read leniently: the text "7" becomes 7 and the unreadable "x" becomes 0. An
        // answer that is a list instead of a map gives no counts and no error.
        const auto counts = parseOrderCounts(parsed(R"({"pending":"7","refund":"x","all":3})"));
        QCOMPARE(counts.at(QStringLiteral("pending")), 7);
        QCOMPARE(counts.at(QStringLiteral("refund")), 0);
        QCOMPARE(counts.at(QStringLiteral("all")), 3);
        QVERIFY(parseOrderCounts(parsed("[1]")).empty());
    }

    void orderCardsShowWhatTheServiceLists()
    {
        // Holds the odd shapes a card has to survive: numbers as text, an item without a title, an
        // item that is just 5, an action that is the number 7, and an action with no label of its
        // own.
        const Json order = parsed(R"({"id":"9","order_no":"QM9","total":"12.00","status":"refunded",
            "contact_name":"何","contact_phone":"138","items":[{"title":"Rose","quantity":"2"},{"quantity":1},5],
            "refund_state":"approved","refund_reason":"坏了","refund_requested_at":0,
            "actions":["refund_request",7,"gift_wrap"],"staff_note":"备"})");
        const ShopOrderCardValue customer = shop::orderCard(order, false, true);
        QCOMPARE(customer.headline, QStringLiteral("QM9 · 12.00 · 已退款"));
        // The item without a title keeps its line, " × 1", while the 5 leaves none; the refund
        // reason follows the items. The 7 is dropped from the actions in the same way, and
        // gift_wrap, being unknown, is shown under its raw name.
        QCOMPARE(customer.lines, (QStringList{QStringLiteral("Rose × 2"), QStringLiteral(" × 1"), QStringLiteral("坏了")}));
        QCOMPARE(customer.actions.size(), 2);
        QCOMPARE(customer.actions[1].label, QStringLiteral("gift_wrap"));
        QVERIFY(customer.staffNote.isEmpty());
        // The same order seen from the desk: the staff note appears, and "Edit note" is added
        // after the actions the service listed. On the customer's card the note must stay empty,
        // although the order carries it.
        const ShopOrderCardValue desk = shop::orderCard(order, true, false);
        QCOMPARE(desk.staffNote, QStringLiteral("Staff note: 备"));
        QCOMPARE(desk.actions.last().label, QStringLiteral("Edit note"));
        QCOMPARE(desk.actions[0].label, QStringLiteral("Request refund"));

        // An action without a command of its own goes out as "advance" with its name in the body,
        // so a new kind of step needs no change here. Paying has its own command. The order id
        // keeps the type it came with, here the text "9".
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
        // Adds one 120 times; the bag stops at 99 and ignores the rest. A quantity of 0 and the
        // product id "x", which is no number, must both be missing from the items of the body
        // further down.
        for (int i = 0; i < 120; ++i)
            shop::setQuantity(bag, QStringLiteral("3"), shop::quantityIn(bag, QStringLiteral("3")) + 1);
        QCOMPARE(shop::quantityIn(bag, QStringLiteral("3")), 99);
        shop::setQuantity(bag, QStringLiteral("5"), 0);
        shop::setQuantity(bag, QStringLiteral("x"), 2);
        // The address is trimmed before it is measured: " 3 栋 " leaves three characters and is
        // refused, while "3 栋1" has four and passes. The coupon "c1" is no number, so the delivery
        // body has no coupon_id.
        shop::CheckoutForm form{QStringLiteral("delivery"), QStringLiteral(" 何 "), QStringLiteral("138"),
                                QStringLiteral(" 3 栋 "), QStringLiteral("c1")};
        QCOMPARE(std::get<QString>(shop::checkoutBody(kFlowers, bag, form)), QStringLiteral("请选择商品并填写收货人、电话和地址"));
        form.address = QStringLiteral("3 栋1");
        // checkoutBody gives either the text of a refusal or the finished body. std::get throws if
        // the other one is there, so these lines also check which of the two came back.
        const Json body = std::get<Json>(shop::checkoutBody(kFlowers, bag, form));
        QCOMPARE(compactJson(body), std::string(R"({"public_id":"a0123456789abcdef0123","fulfillment":"delivery",)"
                                                R"("contact_name":"何","contact_phone":"138","address":"3 栋1",)"
                                                R"("deliver_window":"","note":"","items":[{"product_id":3,"quantity":99}]})"));
        // In store no address is needed, and an empty one is sent. Coupon "12" now goes out as the
        // number 12. The blank phone gets a message of its own, which names contact and phone but
        // no address.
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
        // Copied before the order changes: after the first verification the order is completed,
        // and rig.order("to_redeem") would no longer lead to it.
        const QString code = rig.order("to_redeem").redeemCode;
        // Holding back the answer stops the page in the middle of its request, so the second
        // verify() surely comes while the first is running. The single logged request shows that
        // the second was dropped and not queued.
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
        // The first half completed this order in the fake. Its status is put back so that the new
        // page loads the code as still to be redeemed and shows its button.
        for (auto &o : rig.shops().orders)
            if (o.redeemCode == code)
                o.status = QStringLiteral("to_redeem");
        ShopRedeemPageState again(*rig.container);
        again.setCode(code);
        QTRY_VERIFY(!again.loading());
        QVERIFY(!again.completed());
        again.verify();
        // The log still holds the request from the first half, so two means that this page sent
        // one. The stubbed answer lacks the completed status; the page takes over its heading,
        // "x", but keeps the order open.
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
            // Held in an inner scope so that the page is destroyed while its request is still
            // open. The queued refusal means that the late answer is a failure, which a living
            // page would have shown as a toast.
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
        // Nothing can be polled for when the point is that nothing happens. The pause gives the
        // late answer time to arrive before the toasts are looked at.
        QTest::qWait(100);
        QVERIFY(rig.prompts->toasts.isEmpty());
    }

    void customerCannotRedeemAndFakeScopesCallers()
    {
        rig.up(kHejiale);
        ShopRedeemPageState page(*rig.container);
        // The code is real and the order exists, but this caller is not of the shop. The answer
        // has the same text as for an unknown code, so it does not tell that the code is valid.
        page.setCode(rig.order("to_redeem").redeemCode);
        QTRY_VERIFY(!page.loading());
        QVERIFY(!page.hasInfo());
        QCOMPARE(page.errorText(), QStringLiteral("核销码无效或不属于本店"));
        // An action not among the caller's is refused; a repeated key answers the stored order.
        const auto &paid = rig.order("to_deliver");
        const std::shared_ptr<ServiceShopRepository> repository = rig.read(serviceShopRepositoryProvider);
        const ShopCommand deliver(QStringLiteral("advance"), Json{{"order_id", paid.id}, {"action", "deliver"}});
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(repository->run(deliver)));
        // The same command object is run twice and so carries the same request key both times. The
        // fake then gives back the answer it stored, and the two results are equal instead of the
        // second being refused as already paid.
        const ShopCommand pay(QStringLiteral("pay"), Json{{"order_id", rig.order("pending").id}});
        const Json first = runTask(repository->run(pay));
        QCOMPARE(jsonText(jsonField(first, "status")), QStringLiteral("to_deliver"));
        QVERIFY(runTask(repository->run(pay)) == first);
    }

    void paneKeepsOnlyTheLatestLoad()
    {
        rig.up(kLinxiao);
        ShopOrdersPaneState pane(*rig.container);
        // The id makes this a managed pane and has to be set before start(), which sends the first
        // request. That request names the shop, the tab, the search text and the cursor; the
        // cursor is sent as text, "0" for the first page.
        pane.setApplicationId(QStringLiteral("31"));
        pane.start();
        QTRY_VERIFY(!pane.loading());
        QVERIFY(rig.sent("orders").last() == (Json{{"id", "31"}, {"tab", "all"}, {"q", ""}, {"before", "0"}}));
        QCOMPARE(pane.tabs()[1].label, QStringLiteral("待支付 (1)"));
        QCOMPARE(pane.tabs()[5].label, QStringLiteral("售后 (1)"));

        // Runs once with a late success and once with a late refusal. The "completed" answer is
        // held while "pending" loads and is released after it; it must then change neither the
        // list, nor the error line, nor the loading state.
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
        // A page of three makes the demo orders span several requests: 3 rows after start(), 6
        // after the first loadMore(). The third request, sent with the cursor "6", finds the end
        // and switches loading more off.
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
        // Loading more keeps the counts of the first page, although an order was removed in
        // between. The later reload starts from the first page again and takes the new counts.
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
        // Finds the position in the pane's own list, since act() takes an index. Orders with a
        // refund state are skipped, as they offer other actions under the same status. The result
        // is -1 if there is none.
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
        // A successful command reloads the list. Both waits are needed before the next index is
        // looked up, or it could belong to the list that is about to be replaced.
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
        // Three prompts in all: the earlier one for the note, then the reply asked for twice. The
        // blank reply brings the prompt back with a hint, and std::nullopt, a cancel, ends it
        // without a request.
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
        // No application id is set here, and that alone makes it the customer's pane: the request
        // carries just the cursor, manage() is false, and the cards have neither the staff note
        // nor the action to edit it.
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
        // Each queued answer serves one dialog: the first pay is cancelled and sends nothing, the
        // second is confirmed. In the end two taps have led to one request.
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
        // The product list follows the mode: 104 is sold in store only and 103 is not sold there.
        // The category narrows what the mode leaves, so category 3 in store gives just 104, and
        // category 0 lifts that limit again.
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
        // Of the two modes just "instore" is known, so one remains. The page drops the chosen
        // delivery for it on load and offers no choice of modes, as there is nothing to choose
        // between.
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
        // Product 105 is added once and removed twice; the second removal must not take the count
        // below zero. With 101 and 102 the bag then holds 2.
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
        // The fake places the order and then cuts the answer, so the page cannot know whether it
        // went through. A retry with a new key could place it twice. The unchanged order therefore
        // goes out with an identical body, key included.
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
        // Adds up matching orders, with true counting as 1, by the phone and address typed above.
        // Two requests reached the service, but the shared key made them one order.
        int placed = 0;
        for (const auto &o : rig.shops().orders)
            placed += o.createdAt > 0 && o.contactPhone == QLatin1String("13800000004") && o.address == QStringLiteral("3栋12");
        QCOMPARE(placed, 1);
        page.add(QStringLiteral("102"));
        // The 503 has no text of its own, so the page shows its general message. Its order is left
        // unsettled, but removing a 102 changes the bag: the fourth request must not reuse the key
        // of the third, nor that of the order already placed.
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
        // The label tells the coupon's state: the first can still be claimed, the second is
        // already the customer's and shows its rule instead.
        QCOMPARE(page.coupons()[0].label, QStringLiteral("满 50 减 8 领取"));
        QCOMPARE(page.coupons()[1].label, QStringLiteral("新客立减 5 无门槛"));
        page.chooseMode(QStringLiteral("instore"));
        page.add(QStringLiteral("104"));
        page.setContactName(QStringLiteral("何家乐"));
        page.setContactPhone(QStringLiteral("138"));
        // The checkout is held open so that the tap on the coupon falls into a running command. It
        // must be ignored and not sent later, hence no claim in the log after the release.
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

        // A tap on an unclaimed coupon claims it and loads the shop again; the two status requests
        // are the first load and this one. From then on a tap selects the coupon, and another
        // takes it out again.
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
            // Each id gets a container of its own with just prompts and a router, so a toast or
            // page from one round cannot pass for the result of the next. The route guard returns
            // nothing, meaning that no navigation is redirected.
            ProviderContainer container;
            auto prompts = std::make_shared<test::ScriptedPrompts>();
            container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
            auto router = std::make_shared<Router>(appRouteTable(), [](const QString &) { return std::optional<QString>(); });
            container.overrideWithValue(routerProvider, std::shared_ptr<Router>(router));
            // Used merely as the page state that the menu call runs on. Its code is never set, so
            // the redeem page itself plays no part in this test.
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
        // A sort of -1 stands for an answer that is refused with a toast. The range is 0 to
        // 100000, both ends included; "100001" still fits into the prompt's six characters, so the
        // length limit alone would let it through.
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
        // The bar does not send requests itself but hands each command to this callback. Here the
        // commands are merely collected, so nothing reaches the fake.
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
        // A new sort value is sent together with the unchanged title, since the update carries the
        // whole category. The key is random and is copied from the command before the two bodies
        // are compared.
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
        // The reverse of sorting: the title is trimmed and changed, and the old sort goes along,
        // read from the text "12" and sent as the number 12.
        rig.prompts->submitPrompt(QStringLiteral("  花束 "));
        bar.rename(0);
        QTRY_COMPARE(ran.size(), 1);
        QCOMPARE(rig.prompts->prompts[0].maxLength, 20);
        QVERIFY(jsonField(ran[0].body(), "sort") == Json(12));
        QCOMPARE(jsonText(jsonField(ran[0].body(), "title")), QStringLiteral("花束"));
        rig.prompts->submitPrompt(QStringLiteral("盆栽"));
        // The second row has neither id nor title. Renaming it still makes a command, with 0 as
        // the category id.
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
        // Closing the question without an answer must count as no. The fourth command therefore
        // belongs to the second remove(), where the delete button is pressed.
        rig.prompts->dismissDialog();
        bar.remove(0);
        QTRY_COMPARE(rig.prompts->dialogs.size(), std::size_t(1));
        rig.prompts->press(QStringLiteral("删除"));
        bar.remove(0);
        QTRY_COMPARE(ran.size(), 4);
        QCOMPARE(jsonText(jsonField(ran[3].body(), "op")), QStringLiteral("delete"));
        // While busy, add() must not even open its prompt. The count stays at four: one for each
        // rename and two for the add whose first answer was blank.
        bar.setBusy(true);
        QVERIFY(!bar.rows()[0].enabled);
        bar.add();
        QCOMPARE(rig.prompts->prompts.size(), std::size_t(4));
    }

    // --- The management desk ---

    void deskFrameRules()
    {
        struct Case {
            bool embedded;
            double width;
            bool wide;
        };
        // The desk turns wide at exactly 720. An embedded desk is wide at any width, as the 500 in
        // the last case shows.
        for (const Case c : {Case{false, 719, false}, Case{false, 720, true}, Case{true, 500, true}})
            QCOMPARE(shop::deskIsWide(c.embedded, c.width), c.wide);
        // The navigation page has no meaning on a wide desk, so "menu" is shown as the overview
        // there. A narrow desk keeps it.
        QCOMPARE(shop::deskEffectiveSection(true, QStringLiteral("menu")), QStringLiteral("overview"));
        QCOMPARE(shop::deskEffectiveSection(false, QStringLiteral("menu")), QStringLiteral("menu"));
        QCOMPARE(shop::deskMenuOrder().join(','), QStringLiteral("overview,settings,products,coupons,orders,redeem"));
        QCOMPARE(shop::deskPillOrder().join(','), QStringLiteral("overview,orders,products,coupons,settings,redeem"));
        QCOMPARE(shop::taskColumns(559), 2);
        QCOMPARE(shop::taskColumns(560), 3);
        QCOMPARE(shop::rankText(1), QStringLiteral("01"));
        QCOMPARE(shop::rankText(10), QStringLiteral("10"));
    }

    void deskSaveBodies_data()
    {
        // Each row loads a shop, types into at most one field and compares one key of the save
        // body as JSON text. Comparing text keeps the types apart: R"("5")" is a string, while 0
        // without quotes is a number.
        QTest::addColumn<QString>("shopJson");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sent");
        const QString plain = R"({"version":"v7","modes":["instore"],"blocks":[]})";
        // A stock alert that is empty or no number is sent as -1, while a typed 0 stays 0, so the
        // two remain distinct. An empty fee, on the other hand, becomes "0".
        QTest::newRow("stock alert abc") << plain << "stock_alert" << "abc" << "stock_alert" << "-1";
        QTest::newRow("stock alert empty") << plain << "stock_alert" << "" << "stock_alert" << "-1";
        QTest::newRow("stock alert 0") << plain << "stock_alert" << "0" << "stock_alert" << "0";
        QTest::newRow("fee empty") << plain << "fee" << "" << "delivery_fee" << R"("0")";
        QTest::newRow("fee spaced") << plain << "fee" << " 5 " << "delivery_fee" << R"("5")";
        // The version is handed back exactly as it came, whether text or object. The desk does not
        // need to understand it.
        QTest::newRow("version text") << plain << "" << "" << "version" << R"("v7")";
        QTest::newRow("version object") << R"({"version":{"rev":3}})" << "" << "" << "version" << R"({"rev":3})";
        // The blocks are always written as notice, products and delivery. The first products block
        // keeps its title and ids; a second one and unknown kinds such as "banner" are dropped,
        // and missing ones are filled in.
        QTest::newRow("two products blocks")
            << R"({"blocks":[{"type":"products","title":"招牌","product_ids":[3,1]},{"type":"products","title":"别的","product_ids":[9]}]})"
            << "" << "" << "blocks"
            << R"([{"type":"notice","text":""},{"type":"products","title":"招牌","product_ids":[3,1]},{"type":"delivery","text":""}])";
        QTest::newRow("no products block")
            << R"({"blocks":[{"type":"notice","text":"n"},{"type":"banner","text":"x"}]})" << "" << "" << "blocks"
            << R"([{"type":"notice","text":"n"},{"type":"products","title":"在售商品","product_ids":[]},{"type":"delivery","text":""}])";
        QTest::newRow("modes") << plain << "" << "" << "modes" << R"(["instore"])";
        QTest::newRow("no modes loads delivery") << "{}" << "" << "" << "modes" << R"(["delivery"])";
    }
    void deskSaveBodies()
    {
        QFETCH(QString, shopJson);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, sent);
        const Json record = parseJson(shopJson);
        shop::DeskSettings settings = shop::deskSettingsOf(record);
        if (field == QLatin1String("stock_alert"))
            settings.stockAlert = typed;
        else if (field == QLatin1String("fee"))
            settings.fee = typed;
        const Json body = shop::deskSaveBody(QStringLiteral("31"), record, settings);
        QCOMPARE(compactJsonText(body[key.toStdString()]), sent);
        // The order of the keys is part of the check: the shop's id comes first and the version
        // directly after it.
        QVERIFY(body.begin().key() == "id" && std::next(body.begin()).key() == "version");
    }

    // Loads as 林晓, edits, fails twice (edits kept, each failure its own bar), then succeeds:
    // the reload restores the stored settings and empties the selection but keeps the editor and
    // the coupon fields.
    void deskRunsOneCommandAndReloads()
    {
        rig.up(kLinxiao);
        ShopDeskState desk(*rig.container);
        desk.setApplicationId(QStringLiteral("31"));
        QVERIFY(desk.loading());
        QTRY_VERIFY(!desk.loading());
        QVERIFY(desk.hasShop());
        QVERIFY(rig.sent("manage").last() == (Json{{"id", "31"}}));
        QCOMPARE(desk.settings().fee, QStringLiteral("5.00"));
        QVERIFY(desk.settings().enabled && desk.settings().delivery && desk.settings().inStore);
        QCOMPARE(desk.settings().stockAlert, QStringLiteral("5"));

        // The prompt changes the desk's copy of the fee and sends nothing. This unsaved "8" is the
        // mark by which the test later tells whether the edits were kept or overwritten by a
        // reload.
        rig.prompts->submitPrompt(QStringLiteral("8"));
        desk.editRow(QStringLiteral("fee"));
        QTRY_COMPARE(desk.settings().fee, QStringLiteral("8"));
        QCOMPARE(rig.prompts->prompts.back().maxLength, 20);
        desk.toggleSelecting();
        desk.tapProduct(0);
        desk.tapProduct(1);
        QCOMPARE(desk.selectedCount(), 2);
        // Leaving the selection mode empties the selection, so switching it off and on again
        // brings the count from 2 to 0.
        desk.toggleSelecting();
        desk.toggleSelecting();
        QCOMPARE(desk.selectedCount(), 0);
        desk.tapProduct(2);
        desk.newProduct();
        desk.setProductTitle(QStringLiteral("满天星"));
        desk.setCouponTitle(QStringLiteral("周末券"));
        desk.setCouponAmount(QStringLiteral("3"));
        // Opening the product editor ended the selection mode, so it is switched on again here.
        // One product is then selected, to show what a refusal and a reload do to it.
        desk.toggleSelecting();
        desk.tapProduct(0);

        // The refusals are used up in order: the first brings its own text, the second has none
        // and gets the general message. The third attempt then succeeds.
        rig.shops().refuse << fake::FakeShop::Refusal{QStringLiteral("SERVICE_BUSY"), QStringLiteral("稍后再试"), 400}
                           << fake::FakeShop::Refusal{QStringLiteral("API_UPSTREAM_TIMEOUT"), QString(), 503};
        desk.createCoupon();
        QVERIFY(desk.running());
        QTRY_VERIFY(!desk.running());
        desk.createCoupon();
        QTRY_COMPARE(rig.prompts->toasts, (QStringList{QStringLiteral("稍后再试"), QStringLiteral("操作没有完成")}));
        QTRY_VERIFY(!desk.running());
        // Still just the first load: a refused command does not reload, which is why the fee and
        // the selection survive. After the success the fee is back at "5.00", as the "8" was never
        // saved.
        QCOMPARE(rig.sent("manage").size(), 1);
        QCOMPARE(desk.settings().fee, QStringLiteral("8"));
        QCOMPARE(desk.selectedCount(), 1);

        desk.createCoupon();
        QTRY_COMPARE(rig.sent("manage").size(), 2);
        QTRY_VERIFY(!desk.loading() && !desk.running());
        QVERIFY(withoutKey(rig.sent("coupon").last()) ==
                shop::newCouponBody(QStringLiteral("31"), QStringLiteral("周末券"), QStringLiteral("3")));
        QCOMPARE(desk.couponRows().size(), 3);
        QCOMPARE(desk.settings().fee, QStringLiteral("5.00"));
        QCOMPARE(desk.selectedCount(), 0);
        QVERIFY(desk.selecting());
        QCOMPARE(desk.productTitle(), QStringLiteral("满天星"));
        QCOMPARE(desk.couponTitle(), QStringLiteral("周末券"));
    }

    // A batch delete asks first: "取消" sends nothing and keeps the selection; "删除" sends the
    // selection once; hiding runs without a question.
    void deskBatchDeleteAsksFirst()
    {
        rig.up(kLinxiao);
        ShopDeskState desk(*rig.container);
        desk.setApplicationId(QStringLiteral("31"));
        QTRY_VERIFY(!desk.loading());
        desk.toggleSelecting();
        desk.tapProduct(0);
        desk.tapProduct(1);
        QCOMPARE(desk.selectedCount(), 2);
        rig.prompts->cancel();
        desk.batch(QStringLiteral("delete"));
        QTRY_COMPARE(rig.prompts->dialogs.size(), std::size_t(1));
        QCOMPARE(rig.prompts->dialogs[0].title, QStringLiteral("删除所选商品？"));
        QTest::qWait(50);
        QVERIFY(rig.sent("products_batch").isEmpty());
        QCOMPARE(desk.selectedCount(), 2);
        rig.prompts->confirm();
        desk.batch(QStringLiteral("delete"));
        QTRY_COMPARE(rig.sent("products_batch").size(), 1);
        QTRY_VERIFY(!desk.running());
        QCOMPARE(rig.prompts->dialogs.size(), std::size_t(2));
        const Json sent = rig.sent("products_batch")[0];
        QVERIFY(sent["op"] == Json("delete") && sent["product_ids"].size() == 2);
        // Switching off and on empties the selection, whatever the delete left of it, so the next
        // batch holds just the one product tapped here.
        desk.toggleSelecting();
        desk.toggleSelecting();
        desk.tapProduct(2);
        desk.batch(QStringLiteral("off"));
        QTRY_COMPARE(rig.sent("products_batch").size(), 2);
        // Still the two dialogs from the deletes: taking products off sale can be undone, and it
        // is sent at once.
        QCOMPARE(rig.prompts->dialogs.size(), std::size_t(2));
    }

    void deskSectionsAndLowStock()
    {
        rig.up(kLinxiao);
        ShopDeskState desk(*rig.container);
        desk.setWidth(719);
        desk.setApplicationId(QStringLiteral("31"));
        QTRY_VERIFY(!desk.loading());
        QVERIFY(!desk.wide() && desk.showsNavigation());
        QCOMPARE(desk.title(), QStringLiteral("概览"));
        desk.openNavigation();
        QCOMPARE(desk.title(), QStringLiteral("商城管理"));
        QCOMPARE(desk.shownSection(), QStringLiteral("menu"));
        // Widening changes what is shown, not what is stored: section() still says "menu" while
        // the overview appears. The shown section is worked out from the width each time.
        desk.setWidth(720);
        QCOMPARE(desk.shownSection(), QStringLiteral("overview"));
        QCOMPARE(desk.section(), QStringLiteral("menu"));
        QCOMPARE(desk.menu()[0].selected, true);

        // Search and category are set first so that they would hide the product with low stock.
        // openLowStock() has to clear both, or the list could come up empty although the tile
        // announced something.
        desk.setProductSearch(QStringLiteral("玫瑰"));
        desk.chooseCategoryFilter(1.0);
        desk.openLowStock();
        QCOMPARE(desk.section(), QStringLiteral("products"));
        QCOMPARE(desk.productStatus(), QStringLiteral("low"));
        QCOMPARE(desk.categoryFilter(), std::int64_t(0));
        QVERIFY(desk.productSearch().isEmpty());
        QCOMPARE(desk.productRows().size(), 1);
        QCOMPARE(desk.productRows()[0].title, QStringLiteral("绣球盆栽"));
        QVERIFY(desk.productRows()[0].low);
        QCOMPARE(desk.productRows()[0].priceLine, QStringLiteral("68.00 CNY"));

        // The pills count over every product, whatever the search.
        desk.chooseProductStatus(QStringLiteral("all"));
        const QList<ChoiceValue> pills = desk.productPills();
        QCOMPARE(pills[0].label, QStringLiteral("全部 5"));
        QCOMPARE(pills[4].label, QStringLiteral("预警 1"));
        desk.setProductSearch(QStringLiteral("  向日葵 "));
        QCOMPARE(desk.productPills(), pills);
        QCOMPARE(desk.productRows().size(), 1);
        desk.setProductSearch(QStringLiteral("无此商品"));
        QCOMPARE(desk.productsEmptyText(), QStringLiteral("没有符合条件的商品"));

        desk.openOrders(QStringLiteral("to_deliver"));
        QCOMPARE(desk.section(), QStringLiteral("orders"));
        QCOMPARE(desk.ordersStatus(), QStringLiteral("to_deliver"));
    }

    void deskProductRules()
    {
        std::vector<std::int64_t> selected;
        // The selection holds at most 100 products: the 101st tap is ignored, and the last entry
        // stays 100. Toggling one already selected still works at the limit and brings it down to
        // 99.
        for (std::int64_t id = 1; id <= 101; ++id)
            shop::toggleSelected(selected, id);
        QCOMPARE(selected.size(), std::size_t(100));
        QCOMPARE(selected.back(), std::int64_t(100));
        shop::toggleSelected(selected, 5);
        QCOMPARE(selected.size(), std::size_t(99));

        // A quick stock change sends the whole product back with just the stock replaced, so no
        // other field is lost. The shop's id takes the place of the product's, which moves to
        // product_id. The typed " 0 " is trimmed and is a valid stock.
        const Json product = parsed(R"({"id":104,"title":"插花体验课","price":"128.00","sold":21,"stock":4})");
        const std::optional<Json> body = shop::quickStockBody(QStringLiteral("31"), product, QStringLiteral(" 0 "));
        QVERIFY(body);
        const Json kept = parsed(R"({"id":"31","title":"插花体验课","price":"128.00","sold":21,"stock":0,"product_id":104})");
        QCOMPARE(compactJson(*body), compactJson(kept));
        // Unlike the editor, which sends unreadable stock as 0, the quick change gives no body at
        // all for a negative number, a fraction, a word or nothing.
        for (const char *bad : {"-1", "1.5", "abc", ""})
            QVERIFY2(!shop::quickStockBody(QStringLiteral("31"), product, QString::fromLatin1(bad)), bad);

        shop::ProductEditor editor = shop::productEditorOf(
            parsed(R"({"id":"105","kind":"package","title":" 套餐 ","price":"9.9","stock":"x","original":"20","includes":"a","cover":7})"));
        // The stored "x" is shown as "0", and the typed "abc" is likewise saved as 0. Fields
        // missing from the record get defaults: unit 份, status 1, scene "all". The title is
        // trimmed on saving.
        QCOMPARE(editor.stock, QStringLiteral("0"));
        editor.stock = QStringLiteral("abc");
        const Json saved = parsed(R"({"id":"31","product_id":105,"category_id":0,"title":"套餐","summary":"","unit":"份",)"
                                  R"("cover":7,"status":1,"stock":0,"sort":0,"price":"9.9","kind":"package",)"
                                  R"("original":"20","includes":"a","scene":"all"})");
        QCOMPARE(compactJson(shop::productBody(QStringLiteral("31"), editor)), compactJson(saved));
        // As a plain item the product loses the original price and the contents of the set,
        // although the editor still holds both. The empty product id is sent as 0, which stands
        // for a new product.
        editor.isSet = false;
        editor.productId.clear();
        const Json item = shop::productBody(QStringLiteral("31"), editor);
        QVERIFY(item["product_id"] == Json(0) && item["original"] == Json("0") && item["includes"] == Json(""));
    }

    void deskCouponRules()
    {
        const Json coupon = parsed(R"({"id":11,"title":"满 50 减 8","rule":"满 50.00 可用","status":"1","used":4,)"
                                   R"("kind":"fixed","amount":"8.00","threshold":"50.00","total":100,"version":{"v":2}})");
        QVERIFY(shop::couponOn(coupon));
        QCOMPARE(shop::couponSubtitle(true, coupon), QStringLiteral("满 50.00 可用 · 已领取 0 · 已使用 4"));
        // Switching sends the coupon's other fields back as they are, with null for those the
        // record lacks, and the version unchanged even though it is an object. The status is a
        // number here, whatever type it came in.
        const Json switched = parsed(R"({"id":"31","coupon_id":11,"title":"满 50 减 8","kind":"fixed","amount":"8.00",)"
                                     R"("rate":null,"threshold":"50.00","total":100,"per_user":null,"scene":null,)"
                                     R"("starts_at":null,"ends_at":null,"version":{"v":2},"status":0})");
        QCOMPARE(compactJson(shop::couponSwitchBody(QStringLiteral("31"), coupon, false)), compactJson(switched));
        // Empty title and amount are passed on as typed, so that the service decides about them.
        // Zero as coupon id and version marks a new coupon; the other values are fixed defaults.
        const Json created = parsed(R"({"id":"31","coupon_id":0,"title":"","kind":"fixed","amount":"","threshold":"0",)"
                                    R"("total":100,"per_user":1,"scene":"all","starts_at":0,"ends_at":0,"status":1,"version":0})");
        QCOMPARE(compactJson(shop::newCouponBody(QStringLiteral("31"), QString(), QString())), compactJson(created));
        QVERIFY(shop::verifyBody(QStringLiteral(" ab12cdef ")) == (Json{{"code", "AB12CDEF"}}));
    }

    // Only the shop's team manages it; only the owner reopens a shop closed from the desk.
    void deskManagersAndAvailability()
    {
        rig.up(kHejiale);
        {
            // The inner scope destroys the desk before the rig.down() that follows it takes away
            // the container the desk refers to.
            ShopDeskState desk(*rig.container);
            desk.setApplicationId(QStringLiteral("31"));
            QTRY_VERIFY(!desk.loading());
            QCOMPARE(desk.errorText(), QStringLiteral("没有管理这家店铺的权限"));
            QVERIFY(!desk.canSave());
            ShopRepositoryProbe probe{rig.container->read(serviceShopRepositoryProvider)};
            // Reads and writes are tried one by one past the page, because the page stops at its
            // own first refusal. Verifying answers differently: to an outsider the code counts as
            // invalid, without a word about rights.
            for (const char *action : {"stats", "orders"})
                QCOMPARE(failureOf(probe.repository->get(QString::fromLatin1(action), Json{{"id", "31"}})),
                         QStringLiteral("SERVICE_SHOP_FORBIDDEN 没有管理这家店铺的权限"));
            for (const char *action : {"save", "product", "products_batch", "coupon", "category"})
                QCOMPARE(failureOf(probe.repository->run(ShopCommand(QString::fromLatin1(action), Json{{"id", "31"}}))),
                         QStringLiteral("SERVICE_SHOP_FORBIDDEN 没有管理这家店铺的权限"));
            QVERIFY(failureOf(probe.repository->run(ShopCommand(QStringLiteral("verify"),
                                                                Json{{"code", rig.order("to_redeem").redeemCode.toStdString()}})))
                        .startsWith(QLatin1String("SERVICE_REDEEM_INVALID")));
        }
        rig.down();

        for (const QString &user : {kLinxiao, kChenwanqing}) {
            // The first user starts after the rig.down() above, so the loop takes the rig down
            // just before the second. The last round is left to cleanup().
            if (user != kLinxiao)
                rig.down();
            rig.up(user);
            // The closed state is put into the fake before the desk loads, since the desk learns
            // who may reopen the shop from that first answer. The reference is used again later to
            // see what a save did.
            fake::FakeShop::Shop &stored = rig.shops().shops[31];
            stored.open = false;
            stored.availability = QStringLiteral("owner_closed");
            ShopDeskState desk(*rig.container);
            desk.setApplicationId(QStringLiteral("31"));
            QTRY_VERIFY(!desk.loading());
            const bool owner = user == kChenwanqing;
            QCOMPARE(desk.canSwitchEnabled(), owner);
            QCOMPARE(desk.stateLine(), QStringLiteral("店主已暂停营业，仅店主可以重新开业"));
            // Called for both users: the admin's call must have no effect even though the method
            // is called directly and not through the disabled switch.
            desk.setShopEnabled(true);
            QCOMPARE(desk.shopEnabled(), owner);
            if (owner) {
                QCOMPARE(desk.stateLine(), QStringLiteral("营业中"));
                desk.save();
                // The second manage request is the reload after a successful save, so the save is
                // in the log by then and last() surely finds it.
                QTRY_COMPARE(rig.sent("manage").size(), 2);
                QVERIFY(rig.sent("save").last()["enabled"] == Json(true));
                QVERIFY(rig.sent("save").last()["version"] == Json("v1"));
                QTRY_VERIFY(stored.open);
            } else {
                // Past the switch, the service still refuses.
                shop::DeskSettings settings = desk.settings();
                settings.enabled = true;
                ShopRepositoryProbe probe{rig.container->read(serviceShopRepositoryProvider)};
                QCOMPARE(failureOf(probe.repository->run(ShopCommand(
                             QStringLiteral("save"), shop::deskSaveBody(QStringLiteral("31"), *desk.shopRecord(), settings)))),
                         QStringLiteral("SERVICE_SHOP_REOPEN 店主已暂停营业，仅店主可以重新开业"));
                QVERIFY(!stored.open);
            }
        }
    }

    // The fake takes the desk's bodies as sent and refuses money it cannot read, stale versions
    // and unknown images.
    void deskCommandsThroughTheFake()
    {
        rig.up(kLinxiao);
        ShopRepositoryProbe probe{rig.container->read(serviceShopRepositoryProvider)};
        // Each call reads the record anew, so its version is current and the edit is the one thing
        // that can cause a refusal. The edit works on the finished body and can thus set values
        // the desk would not send.
        const auto save = [&](const std::function<void(Json &)> &edit) {
            Json record = runTask(probe.repository->get(QStringLiteral("manage"), Json{{"id", "31"}}));
            Json body = shop::deskSaveBody(QStringLiteral("31"), record, shop::deskSettingsOf(record));
            edit(body);
            return failureOf(probe.repository->run(ShopCommand(QStringLiteral("save"), body)));
        };
        QCOMPARE(save([](Json &b) { b["delivery_fee"] = "6"; }), QString());
        QCOMPARE(jsonText(rig.shops().shops[31].record["delivery_fee"]), QStringLiteral("6"));
        // Negative, three decimals, a word, and exponent notation: all four get the same refusal.
        // A refused save leaves the version alone, and the next round reads it again in any case.
        for (const char *fee : {"-1", "1.234", "abc", "1e3"})
            QCOMPARE(save([fee](Json &b) { b["delivery_fee"] = fee; }),
                     QStringLiteral("SERVICE_SHOP_AMOUNT 金额须为不小于 0、最多两位小数的数字"));
        // The first save above raised the version, so "v1", which the fresh shop had, is out of
        // date by now.
        QCOMPARE(save([](Json &b) { b["version"] = "v1"; }),
                 QStringLiteral("SERVICE_SHOP_VERSION 店铺资料已被他人修改，请刷新后再保存"));
        QCOMPARE(save([](Json &b) { b["logo"] = 777; }), QStringLiteral("SERVICE_SHOP_COVER 店铺标志无效"));

        shop::ProductEditor editor;
        editor.title = QStringLiteral("满天星");
        editor.price = QStringLiteral("12.5");
        editor.stock = QStringLiteral("7");
        const Json created = runTask(probe.repository->run(ShopCommand(QStringLiteral("product"),
                                                                       shop::productBody(QStringLiteral("31"), editor))));
        QVERIFY(created["product_id"] == Json(106));
        // The editor still has no product id, so this would be a second new product. Its refusal
        // must leave nothing behind: once 106 is deleted, the count is back at five.
        editor.price = QStringLiteral("-3");
        QVERIFY(failureOf(probe.repository->run(ShopCommand(QStringLiteral("product"), shop::productBody(QStringLiteral("31"), editor))))
                    .startsWith(QLatin1String("SERVICE_SHOP_AMOUNT")));
        QCOMPARE(failureOf(probe.repository->run(ShopCommand(QStringLiteral("products_batch"),
                                                             shop::productsBatchBody(QStringLiteral("31"), {101}, QStringLiteral("delete"))))),
                 QStringLiteral("SERVICE_PRODUCT_HAS_ORDERS 已有订单的商品只能下架"));
        runTask(probe.repository->run(ShopCommand(QStringLiteral("products_batch"),
                                                  shop::productsBatchBody(QStringLiteral("31"), {106}, QStringLiteral("delete")))));
        QCOMPARE(rig.shops().shops[31].record["products"].size(), std::size_t(5));

        // A copy, not a reference: after the first switch it still holds the old version. Sending
        // it again is therefore refused, just as for someone whose page was loaded earlier.
        const Json coupon = rig.shops().shops[31].coupons[0];
        runTask(probe.repository->run(ShopCommand(QStringLiteral("coupon"), shop::couponSwitchBody(QStringLiteral("31"), coupon, false))));
        QCOMPARE(jsonInt(rig.shops().shops[31].coupons[0]["status"]), std::int64_t(0));
        QVERIFY(failureOf(probe.repository->run(ShopCommand(QStringLiteral("coupon"), shop::couponSwitchBody(QStringLiteral("31"), coupon, true))))
                    .startsWith(QLatin1String("SERVICE_COUPON_VERSION")));
    }

    void dashboardKeepsTheLatestPeriod()
    {
        rig.up(kLinxiao);
        rig.service->on(
            op("stats"),
            [](const fake::FakeRequest &r) {
                const QString range = jsonText(r.query["range"]);
                // The range is echoed as the sales figure, which shows whose answer is on display.
                // The 7d answer is also malformed, with text for "pending" and for "low_stock", to
                // be read at the end.
                if (range == QLatin1String("7d"))
                    return Json{{"sales", "7d"}, {"pending", "many"}, {"low_stock", "3"}, {"top", Json::array()}};
                Json top = Json::array();
                for (int i = 0; i < 10; ++i)
                    top.push_back(Json{{"title", "t"}, {"quantity", "2"}, {"amount", "1.00"}});
                return Json{{"sales", range.toStdString()}, {"orders", 12}, {"pending", {{"to_deliver", 120}}}, {"top", top}};
            },
            true);
        ShopDashboardState dashboard(*rig.container);
        dashboard.setApplicationId(QStringLiteral("31"));
        QTRY_VERIFY(!dashboard.loading());
        QCOMPARE(dashboard.metrics()[0].detail, QStringLiteral("today"));
        QCOMPARE(dashboard.metrics()[1].detail, QStringLiteral("12"));
        // The answer lacks this figure, and the tile stays empty; a missing task count, by
        // contrast, is shown as "0". A task is marked as selected when its count is above zero,
        // here 120 against 0.
        QCOMPARE(dashboard.metrics()[2].detail, QString());
        QCOMPARE(dashboard.tasks()[0].detail, QStringLiteral("120"));
        QVERIFY(dashboard.tasks()[0].selected && !dashboard.tasks()[1].selected);
        QCOMPARE(dashboard.tasks()[1].detail, QStringLiteral("0"));
        QCOMPARE(dashboard.top()[9].icon, QStringLiteral("10"));
        QCOMPARE(dashboard.top()[9].detail, QStringLiteral("2 · 1.00"));

        // The 7d answer is held back, 30d is chosen and loads, and then the old answer arrives.
        // The display must stay at 30d.
        rig.service->faults().holdAnswerOf = op("stats");
        rig.service->faults().holdAnswers = 1;
        dashboard.chooseRange(QStringLiteral("7d"));
        QTRY_COMPARE(rig.service->heldAnswers(), 1);
        dashboard.chooseRange(QStringLiteral("30d"));
        QTRY_VERIFY(!dashboard.loading());
        rig.service->releaseHeldAnswers();
        QTest::qWait(100);
        QCOMPARE(dashboard.metrics()[0].detail, QStringLiteral("30d"));

        // A "pending" that is no map gives zeros; low stock read leniently.
        dashboard.chooseRange(QStringLiteral("7d"));
        QTRY_VERIFY(!dashboard.loading());
        // The first four tasks come from "pending" and fall to zero together. The fifth is read
        // from "low_stock" and is not affected; its text "3" still counts.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dashboard.tasks()[i].detail, QStringLiteral("0"));
        QCOMPARE(dashboard.tasks()[4].detail, QStringLiteral("3"));
        QVERIFY(dashboard.top().isEmpty());
    }

    void coverUploadSlicesAndOffsets_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<qint64>>("offsets");
        QTest::addColumn<QString>("failure");
        // A chunk is 262,144 bytes, so one byte more needs a second request at that offset. The
        // limit of 2,097,152 bytes is exactly eight chunks, with the last starting at 1,835,008.
        // One byte over, like an empty file, is refused before anything is sent.
        QTest::newRow("one chunk") << 262'144 << "" << QList<qint64>{0} << QString();
        QTest::newRow("two chunks") << 262'145 << "" << QList<qint64>{0, 262'144} << QString();
        QTest::newRow("at the limit") << 2'097'152 << "" << QList<qint64>{0, 262'144, 524'288, 786'432, 1'048'576,
                                                                         1'310'720, 1'572'864, 1'835'008} << QString();
        QTest::newRow("one byte over") << 2'097'153 << "" << QList<qint64>{} << "SERVICE_SHOP_COVER 图片不能超过 2 MB";
        QTest::newRow("empty") << 0 << "" << QList<qint64>{} << "SERVICE_SHOP_COVER 图片不能超过 2 MB";
        QTest::newRow("stall") << 600'000 << "stall" << QList<qint64>{0} << "API_RESPONSE_INVALID Upload did not advance";
        QTest::newRow("whole without annex")
            << 262'145 << "whole" << QList<qint64>{0, 262'144} << "API_RESPONSE_INVALID Upload did not finish";
        // The next offset is taken from the service's answer and not counted by the client. The
        // first answer skips 5,000 bytes, so the second chunk starts at 262,144 + 5,000 = 267,144
        // and the third, 262,144 further on, at 529,288.
        QTest::newRow("skip ahead") << 600'000 << "skip" << QList<qint64>{0, 267'144, 529'288} << QString();
        QTest::newRow("annex id as text") << 300'000 << "text" << QList<qint64>{0, 262'144} << QString();
    }
    void coverUploadSlicesAndOffsets()
    {
        QFETCH(int, size);
        QFETCH(QString, script);
        QFETCH(QList<qint64>, offsets);
        QFETCH(QString, failure);
        rig.up(kLinxiao);
        fake::FakeCertification &annexes = fake::FakeCertification::of(*rig.service);
        if (script == QLatin1String("stall"))
            annexes.stallNext = true;
        else if (script == QLatin1String("whole"))
            annexes.wholeWithoutAnnex = true;
        else if (script == QLatin1String("skip"))
            annexes.skipBytes = 5000;
        else if (script == QLatin1String("text")) {
            // The first answer names the annex as text and the next offset: the upload goes on.
            const fake::Handler chunk = rig.service->handlerOf(op("cover_upload"));
            // Wraps the fake's own handler, so the chunks are still stored. The flag is shared
            // because the lambda's captures are const and the handler may be copied; std::exchange
            // clears it on first use. A textual annex id beside a next offset must not end the
            // upload early.
            rig.service->on(
                op("cover_upload"),
                [chunk, first = std::make_shared<bool>(true)](const fake::FakeRequest &r) {
                    Json answer = chunk(r);
                    if (std::exchange(*first, false))
                        answer["annex_id"] = "12";
                    return answer;
                },
                true);
        }
        ShopRepositoryProbe probe{rig.container->read(serviceShopRepositoryProvider)};
        const QByteArray bytes = patterned(size);
        std::int64_t annex = 0;
        QString outcome;
        try {
            annex = runTask(probe.repository->uploadCover(bytes, QStringLiteral("cover.jpg")));
        } catch (const ApiException &e) {
            outcome = e.code() + QLatin1Char(' ') + e.message();
        }
        QCOMPARE(outcome, failure);
        QList<qint64> sent;
        QString uploadId;
        // A cancel goes through the same operation and has no offset to compare, so it is left out
        // here and checked further down.
        for (const Json &chunk : rig.sent("cover_upload"))
            if (!chunk.contains("cancel")) {
                sent << jsonInt(chunk["offset"]);
                uploadId = jsonText(chunk["upload_id"]);
            }
        QCOMPARE(sent, offsets);
        if (offsets.isEmpty())
            return;
        QCOMPARE(uploadId.size(), 33);
        QCOMPARE(uploadId[0], QLatin1Char('s'));
        if (failure.isEmpty()) {
            // The skipped bytes never reached the fake, so for that row the stored content cannot
            // equal the picture. In the others it must match byte for byte.
            if (script != QLatin1String("skip"))
                QCOMPARE(annexes.annexes.at(annex), bytes);
            QVERIFY(annexes.cancels.isEmpty());
        } else {
            // A failed upload tells the service once to drop what it has, under the same upload id
            // as its chunks. The wait allows for a cancel that arrives after the failure was
            // reported.
            QTRY_COMPARE(annexes.cancels.size(), 1);
            QCOMPARE(annexes.cancels[0], std::make_pair(op("cover_upload"), uploadId));
        }
    }

    // The pick: over 20 MiB refused before it is read; a cancelled chooser clears the marker;
    // a picture becomes the logo (only the next save sends it).
    void deskPicksAndUploadsAnImage()
    {
        rig.up(kLinxiao);
        ShopDeskState desk(*rig.container);
        desk.setApplicationId(QStringLiteral("31"));
        QTRY_VERIFY(!desk.loading());

        desk.pickLogo();
        QTRY_COMPARE(rig.prompts->fileChoosers.size(), std::size_t(1));
        // The desk counts as uploading from the moment the chooser opens, before a file is picked,
        // and saving is blocked until then. Otherwise a save could go out with the old logo while
        // the new one is being chosen.
        QVERIFY(desk.uploading() && !desk.canSave());
        rig.prompts->chooseFiles(QStringList{});
        QTRY_VERIFY(!desk.running());
        QVERIFY(rig.prompts->toasts.isEmpty());

        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.jpg"));
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 20 × 1024 × 1024 is 20,971,520, so this is one byte over the limit. resize() gives
            // the file its length without writing content; it is no picture, and the toast must be
            // about its size.
            QVERIFY(file.resize(20'971'521));
        }
        rig.prompts->chooseFiles(QStringList{big});
        desk.pickLogo();
        QTRY_VERIFY(!desk.running());
        QCOMPARE(rig.prompts->toasts, QStringList{QStringLiteral("请选择 20 MB 以内的图片，上传前会自动压缩")});
        QVERIFY(rig.sent("cover_upload").isEmpty());

        const QString picture = dir.filePath(QStringLiteral("门头.png"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));
        rig.prompts->chooseFiles(QStringList{picture});
        desk.pickLogo();
        QTRY_VERIFY(!desk.running());
        QCOMPARE(rig.prompts->toasts.size(), 1);
        QVERIFY(desk.hasLogo());
        // Until it is saved, the logo is shown from data held by the desk itself. After the save
        // and the reload it comes from the service, at an address with /annex/ in it.
        QVERIFY(desk.logoSource().startsWith(QLatin1String("data:image;base64,")));
        QCOMPARE(rig.sent("save").size(), 0);
        desk.save();
        QTRY_COMPARE(rig.sent("save").size(), 1);
        QVERIFY(rig.sent("save")[0]["logo"] == Json(desk.settings().logo));
        // The reload after the save may not have started yet when the save answers.
        QTRY_VERIFY(desk.logoSource().contains(QLatin1String("/annex/")));
        // The desk must be idle before the logo is cleared, or the running reload could bring the
        // stored one back.
        QTRY_VERIFY(!desk.loading() && !desk.running());

        desk.clearLogo();
        QVERIFY(!desk.hasLogo() && desk.logoSource().isEmpty());
        desk.save();
        QTRY_COMPARE(rig.sent("save").size(), 2);
        // Removing the logo is also sent only with the next save, as the id 0 and not as a missing
        // field.
        QVERIFY(rig.sent("save")[1]["logo"] == Json(0));
    }
};

QTEST_MAIN(TstShop)
#include "tst_shop.moc"
