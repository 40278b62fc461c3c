/*
 * Runs small in-memory shops: browsing, coupons, checkout, the steps of an order and the staff's
 * desk. Queries are answered by the lambdas the constructor registers, while writing actions pass
 * through command(), which records them, replays stored answers and applies scripted refusals
 * before run() or runDesk() does the work. What a user may do with an order is decided in
 * actionsFor(), which both fills the answer and guards the steps in run(). Amounts are reckoned in
 * whole cents and turned into text only for answers and records. installDemo() fills the shops and
 * orders separately from registration.
 */
#include "handlers_shop.h"

#include "core/api/random.h"
#include "handlers_applications.h"
#include "handlers_certification.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace velmora::fake {

namespace {

const QString kPrefix = QStringLiteral("user@qel_service_store_user_");

// Whole units, a point and two padded digits: 8800 gives "88.00" and 505 gives "5.05". Meant for
// amounts of zero or more.
QString money(std::int64_t cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Builds the error and leaves the throwing to the caller. The code is plain ASCII, while the
// message is read as UTF-8 because it holds Chinese text.
FakeError refused(const char *code, const char *message, int status = 400)
{
    return FakeError(QString::fromLatin1(code), QString::fromUtf8(message), status);
}

// A full product record with the defaults on sale, 20 in stock and no cover. "price" and "cents"
// carry the same amount and have to be changed together: the text is shown, and the number is what
// checkout adds up.
Json product(std::int64_t id, const char *title, std::int64_t cents, const char *unit, std::int64_t sold,
             std::int64_t category, const char *scene, const char *kind = "item", const char *includes = "")
{
    return Json{{"id", id},          {"kind", kind},          {"cover_url", ""},   {"title", title},
                {"price", money(cents).toStdString()},       {"cents", cents},    {"unit", unit},
                {"sold", sold},      {"includes", includes},  {"category_id", category}, {"scene", scene},
                {"status", 1},       {"stock", 20},           {"cover", 0},       {"original", "0"}};
}

// Points into the given record, so the result is good only until its product list changes. Null
// when no product has the id.
const Json *productIn(const Json &record, std::int64_t id)
{
    for (const Json &p : jsonField(record, "products"))
        if (jsonInt(jsonField(p, "id")) == id)
            return &p;
    return nullptr;
}

} // namespace

// Making a FakeShop also registers its operations, so everything reaches it through here. The
// service becomes its QObject parent and deletes it at the end.
FakeShop &FakeShop::of(FakeService &service)
{
    return addOnOf<FakeShop>(service, [&] { return new FakeShop(service); });
}

// An open refund request outweighs the status: an order "to_deliver" with a requested refund
// belongs to the "refund" tab. Once the request is settled, the status decides again.
QString FakeShop::tabOf(const Order &order)
{
    if (order.refundState == QLatin1String("requested"))
        return QStringLiteral("refund");
    return order.status;
}

// Uses find, so asking about an unknown shop says no and does not create an empty one.
bool FakeShop::isStaff(std::int64_t appId, const QString &user) const
{
    const auto shop = shops.find(appId);
    return shop != shops.end() && shop->second.team.count(user) > 0;
}

// Null for an unknown id. Being open is a separate question, left to the callers.
FakeShop::Shop *FakeShop::shopByPublicId(const QString &publicId)
{
    for (auto &[id, shop] : shops)
        if (shop.publicId == publicId)
            return &shop;
    return nullptr;
}

// The rule book of an order. orderFor() sends this list to the client and run() refuses any step
// that is not in it, so what is offered and what is accepted cannot drift apart. The staff test
// comes first: someone on the team who also placed the order gets the staff's actions.
QStringList FakeShop::actionsFor(const Order &order, const QString &user) const
{
    QStringList actions;
    const bool asking = order.refundState == QLatin1String("requested");
    if (isStaff(order.appId, user)) {
        // While a refund is asked for, the staff can only settle it; delivering or redeeming waits
        // for the decision.
        if (asking)
            return {QStringLiteral("refund_approve"), QStringLiteral("refund_reject")};
        if (order.status == QLatin1String("pending"))
            actions << QStringLiteral("cancel");
        else if (order.status == QLatin1String("to_deliver"))
            actions << QStringLiteral("deliver") << QStringLiteral("refund");
        else if (order.status == QLatin1String("to_redeem"))
            actions << QStringLiteral("redeem") << QStringLiteral("refund");
        return actions;
    }
    // Neither staff nor customer: the list stays empty, which blocks every step.
    if (order.customer != user)
        return actions;
    if (order.status == QLatin1String("pending"))
        actions << QStringLiteral("pay") << QStringLiteral("cancel");
    else if (order.status == QLatin1String("delivering"))
        actions << QStringLiteral("complete");
    // Possible between payment and delivery or redemption. A rejected request is final, so the
    // customer is not offered another.
    if (!asking && order.refundState != QLatin1String("rejected") &&
        (order.status == QLatin1String("to_deliver") || order.status == QLatin1String("to_redeem")))
        actions << QStringLiteral("refund_request");
    return actions;
}

// Describes an order as one user may see it, so the same order can differ between its customer and
// the staff.
Json FakeShop::orderFor(const Order &order, const QString &user) const
{
    // An order whose shop is not in the map is still shown, with an empty service name.
    const auto shop = shops.find(order.appId);
    Json actions = Json::array();
    for (const QString &a : actionsFor(order, user))
        actions.push_back(a.toStdString());
    Json o{{"id", order.id},
           {"order_no", QStringLiteral("QM%1").arg(order.id).toStdString()},
           {"service_name", shop != shops.end() ? shop->second.name.toStdString() : std::string()},
           {"total", money(order.cents).toStdString()},
           {"status", order.status.toStdString()},
           {"fulfillment", order.fulfillment.toStdString()},
           {"contact_name", order.contactName.toStdString()},
           {"contact_phone", order.contactPhone.toStdString()},
           {"address", order.address.toStdString()},
           {"items", order.items},
           {"refund_state", order.refundState.toStdString()},
           {"refund_reason", order.refundReason.toStdString()},
           {"refund_requested_at", order.refundRequestedAt},
           {"refund_reply", order.refundReply.toStdString()},
           {"created_at", order.createdAt},
           {"actions", actions}};
    // Left out entirely for customers, so the note stays within the team.
    if (isStaff(order.appId, user))
        o["staff_note"] = order.staffNote.toStdString();
    if (!order.redeemCode.isEmpty() && (order.customer == user || isStaff(order.appId, user))) {
        o["redeem_code"] = order.redeemCode.toStdString();
        // The code follows the "#" as a fragment, which browsers do not send to the server when
        // they open the address.
        o["redeem_url"] = (m_service.baseUrl().toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                           QStringLiteral("/qel_service_store/redeem/scan#") + order.redeemCode)
                              .toStdString();
    } else {
        // Both fields are sent empty, so a client finds them on delivery orders too.
        o["redeem_code"] = "";
        o["redeem_url"] = "";
    }
    return o;
}

QString FakeShop::newRedeemCode() const
{
    static const char alphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    // Eight bytes are read below, so the key has to supply at least 16 hex digits.
    const QByteArray bytes = QByteArray::fromHex(newRequestKey().toLatin1());
    QString code;
    // The cast to unsigned char matters: a byte above 127 could otherwise be negative and give a
    // negative index.
    for (int i = 0; i < 8; ++i)
        code += QLatin1Char(alphabet[static_cast<unsigned char>(bytes[i]) % 32]);
    return code;
}

// Someone else's order is reported as not found, just like an id that does not exist.
FakeShop::Order &FakeShop::orderOf(const Json &id, const QString &user)
{
    for (Order &o : orders)
        if (o.id == jsonInt(id) && (o.customer == user || isStaff(o.appId, user)))
            return o;
    throw refused("SERVICE_ORDER_NOT_FOUND", "订单不存在", 404);
}

// Registers the queries one by one and the writing actions in a loop. The lambdas capture this, so
// the object has to stay alive while the service can still call them.
FakeShop::FakeShop(FakeService &service) : QObject(&service), m_service(service)
{
    service.on(
        kPrefix + QStringLiteral("status"),
        [this](const FakeRequest &r) -> Json {
            // An unknown shop is answered as closed, not as an error, so a client can ask about
            // any application. The "shop" operation refuses instead.
            const Shop *shop = shopByPublicId(jsonText(jsonField(r.query, "public_id")));
            if (!shop)
                return Json{{"open", false}, {"message", "该应用没有开通店铺"}};
            return Json{{"open", shop->open}, {"message", shop->message.toStdString()}};
        },
        true);
    service.on(
        kPrefix + QStringLiteral("shop"),
        [this](const FakeRequest &r) -> Json {
            const Shop *shop = shopByPublicId(jsonText(jsonField(r.query, "public_id")));
            if (!shop || !shop->open)
                throw refused("SERVICE_SHOP_CLOSED", "店铺暂不接单");
            // A copy, so trimming it down for the buyer leaves the shop's own record whole.
            Json record = shop->record;
            record["name"] = shop->name.toStdString();
            Json onSale = Json::array();
            for (const Json &p : jsonField(shop->record, "products"))
                if (jsonInt(jsonField(p, "status")) == 1)
                    onSale.push_back(p);
            record["products"] = onSale;
            Json coupons = Json::array();
            // find keeps mere browsing from creating an empty entry for the user.
            const auto mine = held.find(r.userId);
            for (const Json &c : shop->coupons) {
                if (jsonInt(jsonField(c, "status")) != 1)
                    continue;
                const bool has = mine != held.end() && mine->second.count(jsonInt(jsonField(c, "id"))) > 0;
                // Picks out four fields, so the counters and the internal cents_off of the coupon
                // are not sent to buyers.
                coupons.push_back(Json{{"id", jsonField(c, "id")},
                                       {"title", jsonField(c, "title")},
                                       {"rule", jsonField(c, "rule")},
                                       {"held", has}});
            }
            record["coupons"] = coupons;
            return record;
        },
        true);
    service.on(
        kPrefix + QStringLiteral("orders"),
        [this](const FakeRequest &r) -> Json {
            // Refusals set up beforehand fail one call each, in their order, before any permission
            // is checked. The inner r hides the request.
            if (!refuseOrders.isEmpty()) {
                const Refusal r = refuseOrders.takeFirst();
                throw FakeError(r.code, r.message, r.status);
            }
            // The mere presence of "id" makes this the staff's view of one shop; without it the
            // user's own orders from all shops are listed.
            const bool manage = r.query.contains("id");
            const std::int64_t appId = jsonInt(jsonField(r.query, "id"));
            if (manage && !isStaff(appId, r.userId))
                throw refused("SERVICE_SHOP_FORBIDDEN", "没有管理这家店铺的权限", 403);
            // Buyers have no tabs, so a tab they send is ignored.
            const QString tab = manage ? jsonText(jsonField(r.query, "tab")) : QStringLiteral("all");
            const QString q = jsonText(jsonField(r.query, "q")).trimmed();
            std::vector<const Order *> mine;
            Json counts = Json::object();
            // Orders are appended as they come, so walking backwards puts the newest first.
            for (auto it = orders.rbegin(); it != orders.rend(); ++it) {
                const Order &o = *it;
                if (manage ? o.appId != appId : o.customer != r.userId)
                    continue;
                // Finds part of the order number, with its QM prefix, or part of the phone number.
                if (!q.isEmpty() && !QStringLiteral("QM%1").arg(o.id).contains(q) && !o.contactPhone.contains(q))
                    continue;
                const std::string key = tabOf(o).toStdString();
                // Counted after the search but before the tab is applied, so every tab shows its
                // number whichever one is open.
                counts[key] = jsonInt(jsonField(counts, key.c_str())) + 1;
                counts["all"] = jsonInt(jsonField(counts, "all")) + 1;
                if (tab == QLatin1String("all") || tab == tabOf(o))
                    mine.push_back(&o);
            }
            // "before" is a position in the filtered list, not an order id. With a page size of 20
            // and 45 matches, "next" runs "20", "40" and then "0" for the end.
            const std::int64_t from = jsonInt(jsonField(r.query, "before"));
            Json list = Json::array();
            for (std::size_t i = std::size_t(std::max<std::int64_t>(0, from));
                 i < mine.size() && list.size() < std::size_t(pageSize); ++i)
                list.push_back(orderFor(*mine[i], r.userId));
            const std::int64_t next = from + std::int64_t(list.size());
            return Json{{"list", list},
                        {"next", next < std::int64_t(mine.size()) ? std::to_string(next) : std::string("0")},
                        {"counts", counts}};
        },
        true);
    service.on(
        kPrefix + QStringLiteral("redeem"),
        [this](const FakeRequest &r) -> Json {
            const QString code = jsonText(jsonField(r.query, "code"));
            // Only looks the order up for the staff; the "verify" action is what completes it. The
            // test for an empty code is needed because delivery orders have none and would match.
            for (const Order &o : orders)
                if (!code.isEmpty() && o.redeemCode == code && isStaff(o.appId, r.userId))
                    return orderFor(o, r.userId);
            throw refused("SERVICE_REDEEM_INVALID", "核销码无效或不属于本店");
        },
        true);
    service.on(
        kPrefix + QStringLiteral("manage"),
        [this](const FakeRequest &r) { return manageRecord(managedShop(jsonField(r.query, "id"), r.userId), r.userId); },
        true);
    service.on(
        kPrefix + QStringLiteral("stats"),
        [this](const FakeRequest &r) {
            return statsOf(managedShop(jsonField(r.query, "id"), r.userId), jsonText(jsonField(r.query, "range")));
        },
        true);
    // Chunks and their cancel share the one operation; the annexes are the fake's one store.
    service.on(
        kPrefix + QStringLiteral("cover_upload"),
        [this](const FakeRequest &r) {
            FakeCertification &annexes = FakeCertification::of(m_service);
            if (jsonInt(jsonField(r.body, "cancel")) == 1)
                return annexes.cancelUpload(r.operation, r.body);
            return annexes.chunk(r.operation, r.body, 2'097'152);
        },
        true);
    for (const char *action : {"claim", "checkout", "pay", "advance", "note", "verify", "category", "save", "product",
                               "products_batch", "coupon"}) {
        // An own copy of the name for each handler, because the loop variable changes on the next
        // round.
        const QString name = QString::fromLatin1(action);
        service.on(kPrefix + name, [this, name](const FakeRequest &r) { return command(name, r); }, true);
    }
}

// The common door of all writing actions. The order is fixed: record the call, demand a key,
// replay a stored answer, apply a scripted refusal, then run.
Json FakeShop::command(const QString &action, const FakeRequest &r)
{
    // Recorded before any check, so refused and repeated calls can be seen as well.
    commands << std::make_pair(action, r.body);
    const QString requestKey = jsonText(jsonField(r.body, "request_key"));
    if (requestKey.size() != 32)
        throw refused("SERVICE_REQUEST_KEY", "请求缺少幂等键");
    // The user is part of the key, so two users who send the same request key do not get each
    // other's answers.
    const auto key = std::make_pair(r.userId, requestKey);
    // A repeat is answered before a scripted refusal is taken, so the refusal is kept for the next
    // new request.
    if (const auto stored = m_answers.find(key); stored != m_answers.end())
        return stored->second;
    if (!refuse.isEmpty()) {
        const Refusal refusal = refuse.takeFirst();
        throw FakeError(refusal.code, refusal.message, refusal.status);
    }
    // If run() throws, no answer is stored, and the same key can be sent again and is carried out
    // afresh. The same holds after a scripted refusal.
    Json answer = run(action, r);
    m_answers[key] = answer;
    return answer;
}

// Carries out one action after command() has let it through. Desk actions go to runDesk; claim,
// checkout, category and verify find their own object, and the others work on a single order.
Json FakeShop::run(const QString &action, const FakeRequest &r)
{
    if (action == QLatin1String("save") || action == QLatin1String("product") ||
        action == QLatin1String("products_batch") || action == QLatin1String("coupon"))
        return runDesk(action, r);
    const Json &b = r.body;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (action == QLatin1String("claim")) {
        Shop *shop = shopByPublicId(jsonText(jsonField(b, "public_id")));
        if (!shop)
            throw refused("SERVICE_SHOP_CLOSED", "店铺暂不接单");
        const std::int64_t id = jsonInt(jsonField(b, "coupon_id"));
        for (const Json &c : shop->coupons)
            if (jsonInt(jsonField(c, "id")) == id) {
                // Held coupons form a set, so claiming one twice succeeds and changes nothing.
                held[r.userId].insert(id);
                return Json{{"coupon_id", id}, {"held", true}};
            }
        throw refused("SERVICE_COUPON_NOT_FOUND", "优惠券不存在");
    }
    if (action == QLatin1String("checkout")) {
        Shop *shop = shopByPublicId(jsonText(jsonField(b, "public_id")));
        if (!shop || !shop->open)
            throw refused("SERVICE_SHOP_CLOSED", "店铺暂不接单");
        // The order is put together in a local variable and stored only after the last check, so a
        // refused checkout leaves no order behind and uses up no coupon.
        Order o;
        o.fulfillment = jsonText(jsonField(b, "fulfillment"));
        const QStringList modes = [&] {
            QStringList m;
            for (const Json &x : jsonField(shop->record, "modes"))
                m << jsonText(x);
            return m;
        }();
        if (!modes.contains(o.fulfillment))
            throw refused("SERVICE_SHOP_MODE", "店铺不支持这种方式");
        o.contactName = jsonText(jsonField(b, "contact_name")).trimmed();
        o.contactPhone = jsonText(jsonField(b, "contact_phone")).trimmed();
        o.address = jsonText(jsonField(b, "address")).trimmed();
        // Only delivery needs an address, of at least four characters; an in-store order may leave
        // it empty.
        if (o.contactName.isEmpty() || o.contactPhone.isEmpty() ||
            (o.fulfillment == QLatin1String("delivery") && o.address.size() < 4))
            throw refused("SERVICE_SHOP_INPUT", "请填写联系人、电话和地址");
        const Json &items = jsonField(b, "items");
        if (!items.is_array() || items.empty())
            throw refused("SERVICE_SHOP_INPUT", "请选择商品");
        for (const Json &item : items) {
            const Json *p = productIn(shop->record, jsonInt(jsonField(item, "product_id")));
            const std::int64_t quantity = jsonInt(jsonField(item, "quantity"));
            // The scene is read only when the product was found; the test below then refuses a
            // missing product first.
            const QString scene = p ? jsonText(jsonField(*p, "scene")) : QString();
            // An empty scene or "all" fits both ways. A product marked "instore", such as the demo
            // course 104, cannot be part of a delivery order.
            if (!p || quantity < 1 || quantity > 99 ||
                (!scene.isEmpty() && scene != QLatin1String("all") && scene != o.fulfillment))
                throw refused("SERVICE_SHOP_ITEM", "商品已下架或不适用于所选方式");
            // Prices come from the shop's record and not from the request. Two bouquets at 8800
            // with a delivery fee of 500 make 18100, and a coupon worth 800 brings that down to
            // 17300.
            o.cents += jsonInt(jsonField(*p, "cents")) * quantity;
            // The title is copied, so the order still shows it after the product has been renamed.
            o.items.push_back(Json{{"product_id", jsonField(*p, "id")}, {"title", jsonField(*p, "title")},
                                   {"quantity", quantity}});
        }
        if (o.fulfillment == QLatin1String("delivery"))
            o.cents += jsonInt(jsonField(shop->record, "fee_cents"));
        if (b.contains("coupon_id")) {
            // The coupon is applied after the delivery fee, so it lowers the fee as well.
            const std::int64_t coupon = jsonInt(jsonField(b, "coupon_id"));
            if (held[r.userId].count(coupon) == 0)
                throw refused("SERVICE_COUPON_NOT_HELD", "尚未领取这张优惠券");
            // At least one cent stays to be paid: 500 less 800 gives 1, not a negative total.
            for (const Json &c : shop->coupons)
                if (jsonInt(jsonField(c, "id")) == coupon)
                    o.cents = std::max<std::int64_t>(1, o.cents - jsonInt(jsonField(c, "cents_off")));
            // A coupon is good for one order. This stands behind the last check, so a failed
            // checkout does not cost the customer the coupon.
            held[r.userId].erase(coupon);
        }
        // Numbers are given out only now, so refused checkouts leave no gaps.
        o.id = nextOrder++;
        o.appId = shop->appId;
        o.customer = r.userId;
        o.createdAt = now;
        if (o.fulfillment == QLatin1String("instore"))
            o.redeemCode = newRedeemCode();
        orders.push_back(o);
        return orderFor(orders.back(), r.userId);
    }
    if (action == QLatin1String("category")) {
        const std::int64_t appId = jsonInt(jsonField(b, "id"));
        if (!isStaff(appId, r.userId))
            throw refused("SERVICE_SHOP_FORBIDDEN", "没有管理这家店铺的权限", 403);
        // The shop surely exists, because isStaff has just found the user in its team; the []
        // cannot create a new one here.
        Json &categories = shops[appId].record["categories"];
        const QString op = jsonText(jsonField(b, "op"));
        const std::int64_t id = jsonInt(jsonField(b, "category_id"));
        const QString title = jsonText(jsonField(b, "title")).trimmed();
        const std::int64_t sort = jsonInt(jsonField(b, "sort"));
        // Deleting needs only the id, so title and sort are checked for create and update alone.
        if (op != QLatin1String("delete") && (title.isEmpty() || title.size() > 20 || sort < 0 || sort > 100000))
            throw refused("SERVICE_CATEGORY_INPUT", "分类名称或排序不正确");
        if (op == QLatin1String("create")) {
            // One above the highest id in use, or 1 for an empty list: 1, 2 and 3 give 4.
            std::int64_t next = 1;
            for (const Json &c : categories)
                next = std::max(next, jsonInt(jsonField(c, "id")) + 1);
            categories.push_back(Json{{"id", next}, {"title", title.toStdString()}, {"sort", sort}});
            return Json{{"id", next}};
        }
        for (auto it = categories.begin(); it != categories.end(); ++it) {
            if (jsonInt(jsonField(*it, "id")) != id)
                continue;
            // Erasing invalidates the iterator, which is harmless only because the function
            // returns right after.
            if (op == QLatin1String("delete"))
                categories.erase(it);
            else
                *it = Json{{"id", id}, {"title", title.toStdString()}, {"sort", sort}};
            return Json{{"id", id}};
        }
        throw refused("SERVICE_CATEGORY_NOT_FOUND", "分类不存在", 404);
    }
    if (action == QLatin1String("verify")) {
        const QString code = jsonText(jsonField(b, "code"));
        for (Order &o : orders) {
            // A code from another shop is passed over, so it ends in the same error as a wrong
            // one.
            if (code.isEmpty() || o.redeemCode != code || !isStaff(o.appId, r.userId))
                continue;
            // An order with an open refund request keeps the status "to_redeem", so the request
            // has to be tested on its own.
            if (o.status != QLatin1String("to_redeem") || o.refundState == QLatin1String("requested"))
                throw refused("SERVICE_REDEEM_STATE", "这笔订单现在不能核销");
            o.status = QStringLiteral("completed");
            return orderFor(o, r.userId);
        }
        throw refused("SERVICE_REDEEM_INVALID", "核销码无效或不属于本店");
    }
    // The remaining actions concern one order, and orderOf lets only its customer and the staff
    // come this far.
    Order &o = orderOf(jsonField(b, "order_id"), r.userId);
    if (action == QLatin1String("note")) {
        // Needed in addition to orderOf, which also lets the customer through.
        if (!isStaff(o.appId, r.userId))
            throw refused("SERVICE_SHOP_FORBIDDEN", "没有管理这家店铺的权限", 403);
        o.staffNote = jsonText(jsonField(b, "staff_note")).trimmed().left(200);
        return orderFor(o, r.userId);
    }
    // "pay" is an action of its own; for "advance" the step is named in the body.
    const QString step = action == QLatin1String("pay") ? action : jsonText(jsonField(b, "action"));
    // The one guard for all steps below. It also catches unknown step names, so the chain needs no
    // last branch.
    if (!actionsFor(o, r.userId).contains(step))
        throw refused("SERVICE_ORDER_ACTION", "这笔订单现在不能这样操作");
    // Payment sends an in-store order on to be redeemed and a delivery order on to be delivered.
    if (step == QLatin1String("pay"))
        o.status = o.fulfillment == QLatin1String("instore") ? QStringLiteral("to_redeem") : QStringLiteral("to_deliver");
    else if (step == QLatin1String("cancel"))
        o.status = QStringLiteral("canceled");
    else if (step == QLatin1String("deliver"))
        o.status = QStringLiteral("delivering");
    else if (step == QLatin1String("complete") || step == QLatin1String("redeem"))
        o.status = QStringLiteral("completed");
    else if (step == QLatin1String("refund_request")) {
        const QString reason = jsonText(jsonField(b, "reason")).trimmed();
        if (reason.isEmpty())
            throw refused("SERVICE_ORDER_INPUT", "请填写退款原因");
        // The status is left alone, so the order goes on from where it was if the request is
        // rejected.
        o.refundState = QStringLiteral("requested");
        o.refundReason = reason.left(200);
        o.refundRequestedAt = now;
    } else if (step == QLatin1String("refund_reject")) {
        o.refundState = QStringLiteral("rejected");
        o.refundReply = jsonText(jsonField(b, "reply")).trimmed().left(200);
    } else if (step == QLatin1String("refund_approve") || step == QLatin1String("refund")) {
        // Approving a request and refunding unasked end the same way. The status "refunded" offers
        // no further actions to anyone.
        o.refundState = QStringLiteral("approved");
        o.status = QStringLiteral("refunded");
    }
    return orderFor(o, r.userId);
}

namespace {

// A non-negative decimal of at most two places, in cents; none for anything else.
std::optional<std::int64_t> centsOf(const Json &value)
{
    // Nine digits before the point keep the largest amount, 999999999.99, at 99999999999 cents,
    // far inside 64 bits. A sign, spaces or a bare point do not match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,2})?$"));
    // Only text is taken: a JSON number such as 5.5 is refused, so no floating-point rounding gets
    // into an amount.
    const QString text = value.is_string() ? jsonText(value) : QString();
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char('.'));
    std::int64_t cents = parts[0].toLongLong() * 100;
    // Filled up to two digits on the right: "5.5" becomes 50 and gives 550 cents, while "5.05"
    // gives 505. Without the padding both would be 505.
    if (parts.size() > 1)
        cents += parts[1].leftJustified(2, QLatin1Char('0')).toLongLong();
    return cents;
}

// Some callers ignore the result and use this only to check an amount that is stored as text.
std::int64_t moneyOrRefuse(const Json &value)
{
    const std::optional<std::int64_t> cents = centsOf(value);
    if (!cents)
        throw refused("SERVICE_SHOP_AMOUNT", "金额须为不小于 0、最多两位小数的数字");
    return *cents;
}

} // namespace

// The gate to the desk. An unknown shop and one the user does not work for get the same refusal.
// The reference is to the stored shop, so runDesk changes it in place.
FakeShop::Shop &FakeShop::managedShop(const Json &id, const QString &user)
{
    const auto shop = shops.find(jsonInt(id));
    if (shop == shops.end() || shop->second.team.count(user) == 0)
        throw refused("SERVICE_SHOP_FORBIDDEN", "没有管理这家店铺的权限", 403);
    return shop->second;
}

// The shop as its desk shows it. The user has to be on the team, since at() throws for anyone
// else. Amounts in cents are taken out of the copy, so the desk works with the text forms.
Json FakeShop::manageRecord(const Shop &shop, const QString &user) const
{
    Json record = shop.record;
    record.erase("fee_cents");
    record["role"] = shop.team.at(user).toStdString();
    record["availability"] = shop.availability.toStdString();
    record["availability_message"] = shop.open                                      ? "营业中，正常接单"
                                     : shop.availability == QLatin1String("owner_closed") ? "店主已暂停营业，仅店主可以重新开业"
                                                                                       : "店铺已暂停营业";
    record["enabled"] = shop.open;
    record["version"] = QStringLiteral("v%1").arg(shop.version).toStdString();
    record["logo"] = shop.logo;
    record["stock_alert"] = shop.stockAlert;
    record["currency_code"] = "CNY";
    Json products = Json::array();
    // Taken by value, so erasing and adding fields leaves the shop's own product untouched.
    for (Json p : jsonField(shop.record, "products")) {
        p.erase("cents");
        // An alert value of 0 turns the warning off, even for products with no stock. With a value
        // of 5, a stock of 5 or less is low.
        p["low_stock"] = shop.stockAlert > 0 && jsonInt(jsonField(p, "stock")) <= shop.stockAlert;
        products.push_back(p);
    }
    record["products"] = products;
    Json coupons = Json::array();
    for (Json c : shop.coupons) {
        c.erase("cents_off");
        coupons.push_back(c);
    }
    record["coupons"] = coupons;
    return record;
}

Json FakeShop::statsOf(const Shop &shop, const QString &range) const
{
    // Anything but "30d" and "7d" means one day. The span is counted back from this moment and not
    // from midnight, so 7 days are the last 604800 seconds.
    const std::int64_t days = range == QLatin1String("30d") ? 30 : range == QLatin1String("7d") ? 7 : 1;
    const std::int64_t since = QDateTime::currentSecsSinceEpoch() - days * 86400;
    std::int64_t sales = 0, count = 0, refunds = 0;
    Json pending = Json::object();
    for (const Order &o : orders) {
        if (o.appId != shop.appId)
            continue;
        const std::string tab = tabOf(o).toStdString();
        // Counted before the range is applied, because work that is waiting stays waiting however
        // old the order is.
        if (tab == "to_deliver" || tab == "to_redeem" || tab == "refund" || tab == "pending")
            pending[tab] = jsonInt(jsonField(pending, tab.c_str())) + 1;
        // Orders that were not paid or were called off bring no sales and are left out of the
        // figures.
        if (o.createdAt < since || o.status == QLatin1String("pending") || o.status == QLatin1String("canceled"))
            continue;
        ++count;
        // A refunded order goes to the refunds instead of the sales but still counts as an order.
        if (o.status == QLatin1String("refunded"))
            refunds += o.cents;
        else
            sales += o.cents;
    }
    std::int64_t low = 0;
    std::vector<Json> ranked;
    for (const Json &p : jsonField(shop.record, "products")) {
        if (shop.stockAlert > 0 && jsonInt(jsonField(p, "stock")) <= shop.stockAlert)
            ++low;
        ranked.push_back(p);
    }
    // The stable sort keeps products with equal sales in the order of the shop.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Json &a, const Json &b) {
        return jsonInt(jsonField(a, "sold")) > jsonInt(jsonField(b, "sold"));
    });
    Json top = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
        const std::int64_t sold = jsonInt(jsonField(ranked[i], "sold"));
        // The amount is the product's sold counter times its current price, independent of the
        // range: 126 at 8800 is 1108800 cents, or "11088.00".
        top.push_back(Json{{"title", jsonField(ranked[i], "title")},
                           {"quantity", sold},
                           {"amount", money(sold * jsonInt(jsonField(ranked[i], "cents"))).toStdString()}});
    }
    // The average guards against a range without orders and drops fractions of a cent.
    return Json{{"sales", money(sales).toStdString()},
                {"orders", count},
                {"avg", money(count > 0 ? sales / count : 0).toStdString()},
                {"refunds", money(refunds).toStdString()},
                {"pending", pending},
                {"low_stock", low},
                {"top", top}};
}

// The staff's changes to shop, products and coupons. Within each action every check comes before
// the first write, so a refused request leaves the shop as it was.
Json FakeShop::runDesk(const QString &action, const FakeRequest &r)
{
    const Json &b = r.body;
    Shop &shop = managedShop(jsonField(b, "id"), r.userId);
    const bool owner = shop.team.at(r.userId) == QLatin1String("owner");
    // A picture is accepted when it is 0 for none, when it is the one already in use, or when it
    // is in the store of uploads. The second case lets an unchanged form be saved even if that
    // picture is not in the store.
    const auto knownAnnex = [this](std::int64_t annex, std::int64_t current) {
        return annex == 0 || annex == current || FakeCertification::of(m_service).annexes.count(annex) > 0;
    };
    if (action == QLatin1String("save")) {
        // Guards against overwriting someone else's work. If two people load v3, the first save
        // makes it v4 and the second is refused with 409.
        if (jsonText(jsonField(b, "version")) != QStringLiteral("v%1").arg(shop.version))
            throw refused("SERVICE_SHOP_VERSION", "店铺资料已被他人修改，请刷新后再保存", 409);
        // Only a JSON true counts; a 1 or the text "true" closes the shop.
        const bool enabled = jsonField(b, "enabled") == Json(true);
        // A closed shop can be opened only by the owner, and only if it was closed as
        // "owner_closed". Saving an open shop, or keeping one closed, passes.
        if (enabled && !shop.open && !(owner && shop.availability == QLatin1String("owner_closed")))
            throw refused("SERVICE_SHOP_REOPEN", "店主已暂停营业，仅店主可以重新开业");
        const std::int64_t fee = moneyOrRefuse(jsonField(b, "delivery_fee"));
        moneyOrRefuse(jsonField(b, "min_order"));
        QStringList modes;
        // Unknown and repeated ways are dropped without an error; only an empty rest is refused.
        for (const Json &m : jsonField(b, "modes"))
            if (const QString mode = jsonText(m); (mode == QLatin1String("delivery") || mode == QLatin1String("instore")) &&
                                                   !modes.contains(mode))
                modes << mode;
        if (modes.isEmpty())
            throw refused("SERVICE_SHOP_MODE", "请至少选择送货上门或到店消费");
        const std::int64_t logo = jsonInt(jsonField(b, "logo"));
        if (!knownAnnex(logo, shop.logo))
            throw refused("SERVICE_SHOP_COVER", "店铺标志无效");
        const std::int64_t alert = jsonInt(jsonField(b, "stock_alert"));
        if (alert < 0)
            throw refused("SERVICE_SHOP_INPUT", "库存预警值须为不小于 0 的整数");
        Json &record = shop.record;
        // The delivery fee is stored here as text and just below as fee_cents. They have to be
        // written together, because buyers see the first and checkout charges the second.
        for (const char *key : {"intro", "address", "hours", "phone", "delivery_fee", "min_order"})
            record[key] = jsonText(jsonField(b, key)).trimmed().left(200).toStdString();
        record["fee_cents"] = fee;
        Json modeList = Json::array();
        for (const QString &m : modes)
            modeList.push_back(m.toStdString());
        record["modes"] = modeList;
        Json blocks = Json::array();
        for (const Json &block : jsonMaps(jsonField(b, "blocks")))
            blocks.push_back(block);
        record["blocks"] = blocks;
        // The address is rebuilt only for a new logo, and this must happen before shop.logo takes
        // the new value.
        if (logo != shop.logo)
            record["logo_url"] = logo > 0 ? QStringLiteral("/annex/%1").arg(logo).toStdString() : std::string();
        shop.logo = logo;
        shop.stockAlert = alert;
        // Touched only when the shop really opens or closes, so saving other fields of a closed
        // shop keeps the reason it was closed for.
        if (enabled != shop.open)
            shop.availability = enabled ? QStringLiteral("open") : QStringLiteral("owner_closed");
        shop.open = enabled;
        ++shop.version;
        return Json{{"version", QStringLiteral("v%1").arg(shop.version).toStdString()}};
    }
    Json &products = shop.record["products"];
    if (action == QLatin1String("product")) {
        // An id of 0 asks for a new product; any other has to exist.
        const std::int64_t id = jsonInt(jsonField(b, "product_id"));
        const QString title = jsonText(jsonField(b, "title")).trimmed();
        if (title.isEmpty() || title.size() > 60)
            throw refused("SERVICE_PRODUCT_INPUT", "请填写商品名称（60 字以内）");
        const std::int64_t cents = moneyOrRefuse(jsonField(b, "price"));
        const bool set = jsonText(jsonField(b, "kind")) == QLatin1String("package");
        if (set)
            moneyOrRefuse(jsonField(b, "original"));
        const std::int64_t stock = jsonInt(jsonField(b, "stock"));
        if (stock < 0)
            throw refused("SERVICE_PRODUCT_INPUT", "库存须为不小于 0 的整数");
        const std::int64_t category = jsonInt(jsonField(b, "category_id"));
        // Category 0 means no category and needs no entry in the list.
        bool categoryKnown = category == 0;
        for (const Json &c : jsonField(shop.record, "categories"))
            categoryKnown = categoryKnown || jsonInt(jsonField(c, "id")) == category;
        if (!categoryKnown)
            throw refused("SERVICE_CATEGORY_NOT_FOUND", "分类不存在", 404);
        Json *target = nullptr;
        for (Json &p : products)
            if (id != 0 && jsonInt(jsonField(p, "id")) == id)
                target = &p;
        if (id != 0 && !target)
            throw refused("SERVICE_PRODUCT_NOT_FOUND", "商品不存在", 404);
        const std::int64_t cover = jsonInt(jsonField(b, "cover"));
        // A new product has no current cover, so 0 stands in for it and only an uploaded picture
        // or none is accepted.
        if (!knownAnnex(cover, target ? jsonInt(jsonField(*target, "cover")) : 0))
            throw refused("SERVICE_SHOP_COVER", "封面无效");
        if (!target) {
            // One above the highest id, starting at 101 in an empty shop.
            std::int64_t next = 101;
            for (const Json &p : products)
                next = std::max(next, jsonInt(jsonField(p, "id")) + 1);
            // An empty record with the usual defaults, such as nothing sold. The lines after this
            // block fill it in just as they do for an edited product.
            products.push_back(product(next, "", 0, "份", 0, 0, "all"));
            // Taken after push_back, since a growing array may move its elements.
            target = &products.back();
            (*target)["title"] = title.toStdString();
        }
        Json &p = *target;
        p["title"] = title.toStdString();
        p["price"] = money(cents).toStdString();
        p["cents"] = cents;
        p["stock"] = stock;
        p["category_id"] = category;
        p["kind"] = set ? "package" : "item";
        // Only a package has an original price and a list of contents. Turning one back into an
        // item clears both.
        p["original"] = set ? jsonText(jsonField(b, "original")).toStdString() : std::string("0");
        p["includes"] = set ? jsonText(jsonField(b, "includes")).trimmed().left(200).toStdString() : std::string();
        p["status"] = jsonInt(jsonField(b, "status")) == 1 ? 1 : 0;
        // Compares with the cover still stored, so it has to stand before the line that replaces
        // it.
        if (cover != jsonInt(jsonField(p, "cover")))
            p["cover_url"] = cover > 0 ? QStringLiteral("/annex/%1").arg(cover).toStdString() : std::string();
        p["cover"] = cover;
        return Json{{"product_id", jsonField(p, "id")}};
    }
    if (action == QLatin1String("products_batch")) {
        const QString op = jsonText(jsonField(b, "op"));
        if (op != QLatin1String("on") && op != QLatin1String("off") && op != QLatin1String("delete"))
            throw refused("SERVICE_PRODUCT_INPUT", "不支持的批量操作");
        // A set, so an id sent twice counts once, both for the limit of 100 and in the answer.
        std::set<std::int64_t> ids;
        for (const Json &id : jsonField(b, "product_ids"))
            ids.insert(jsonInt(id));
        if (ids.empty() || ids.size() > 100)
            throw refused("SERVICE_PRODUCT_INPUT", "请选择 1 到 100 件商品");
        // A single product with orders stops the whole deletion before anything is removed. The
        // title is compared too, because the demo orders carry no product_id.
        if (op == QLatin1String("delete"))
            for (const Order &o : orders)
                for (const Json &item : o.items)
                    for (const Json &p : products)
                        if (ids.count(jsonInt(jsonField(p, "id"))) &&
                            (jsonInt(jsonField(item, "product_id")) == jsonInt(jsonField(p, "id")) ||
                             jsonField(item, "title") == jsonField(p, "title")))
                            throw refused("SERVICE_PRODUCT_HAS_ORDERS", "已有订单的商品只能下架");
        // Builds a new list instead of erasing during the walk. Products that stay keep their
        // place, also when they are only switched on or off.
        Json kept = Json::array();
        for (Json &p : products) {
            if (!ids.count(jsonInt(jsonField(p, "id")))) {
                kept.push_back(p);
                continue;
            }
            if (op != QLatin1String("delete")) {
                p["status"] = op == QLatin1String("on") ? 1 : 0;
                kept.push_back(p);
            }
        }
        products = kept;
        return Json{{"count", std::int64_t(ids.size())}};
    }
    // coupon
    const std::int64_t id = jsonInt(jsonField(b, "coupon_id"));
    // An id of 0 makes a new coupon; for an existing one only the status can be changed.
    if (id == 0) {
        const QString title = jsonText(jsonField(b, "title")).trimmed();
        if (title.isEmpty() || title.size() > 30)
            throw refused("SERVICE_COUPON_INPUT", "请填写券名称（30 字以内）");
        const std::int64_t off = moneyOrRefuse(jsonField(b, "amount"));
        // "0" and "0.00" pass as amounts, but a coupon that takes nothing off is of no use.
        if (off < 1)
            throw refused("SERVICE_SHOP_AMOUNT", "减免金额须大于 0");
        std::int64_t next = 11;
        for (const Json &c : shop.coupons)
            next = std::max(next, jsonInt(jsonField(c, "id")) + 1);
        // "amount" and cents_off hold the same value: the text for display, the number for
        // checkout.
        shop.coupons.push_back(Json{{"id", next},          {"title", title.toStdString()},
                                    {"rule", "无门槛"},     {"cents_off", off},
                                    {"kind", "fixed"},      {"amount", money(off).toStdString()},
                                    {"rate", nullptr},      {"threshold", "0"},
                                    {"total", 100},         {"per_user", 1},
                                    {"scene", "all"},       {"starts_at", 0},
                                    {"ends_at", 0},         {"status", 1},
                                    {"version", 1},         {"claimed", 0},
                                    {"used", 0}});
        return Json{{"coupon_id", next}};
    }
    for (Json &c : shop.coupons) {
        if (jsonInt(jsonField(c, "id")) != id)
            continue;
        // Compared as JSON values, so the number 1 matches but the text "1" does not. Each change
        // raises the version, and a form loaded earlier is refused.
        if (jsonField(b, "version") != jsonField(c, "version"))
            throw refused("SERVICE_COUPON_VERSION", "优惠券已被他人修改，请刷新后再试", 409);
        c["status"] = jsonInt(jsonField(b, "status")) == 1 ? 1 : 0;
        c["version"] = jsonInt(jsonField(c, "version")) + 1;
        return Json{{"coupon_id", id}};
    }
    throw refused("SERVICE_COUPON_NOT_FOUND", "优惠券不存在", 404);
}

// Fills the shops and orders with the demo data. It adds to what is there and takes order ids from
// the same counter as checkout, so later orders continue the numbering.
void FakeShop::installDemo()
{
    Shop shop;
    shop.appId = kFlowerShopApplication;
    shop.publicId = QString::fromLatin1(kFlowerShopPublicId);
    shop.name = QStringLiteral("栖木花店");
    shop.team = {{QStringLiteral("10003"), QStringLiteral("owner")}, {QStringLiteral("10001"), QStringLiteral("admin")}};
    Json products = Json::array();
    products.push_back(product(101, "红玫瑰花束", 8800, "束", 126, 1, "all"));
    products.push_back(product(102, "向日葵单支", 1500, "支", 342, 1, "all"));
    products.push_back(product(103, "绣球盆栽", 6800, "盆", 58, 2, "delivery"));
    products.push_back(product(104, "插花体验课", 12800, "位", 21, 3, "instore"));
    products.push_back(product(105, "周末鲜花套餐", 19900, "份", 37, 1, "all", "package", "玫瑰 11 支 · 尤加利 · 花瓶"));
    // Amounts are written twice, as text and in cents, and have to agree by hand: "5.00" with 500.
    shop.record = Json{{"logo_url", ""},
                       {"intro", "每天清晨到货的鲜花与绿植，小区内免费配送。"},
                       {"address", "栖木花园 3 栋底商 102"},
                       {"categories", Json::array({Json{{"id", 1}, {"title", "鲜花"}, {"sort", 10}},
                                                   Json{{"id", 2}, {"title", "绿植"}, {"sort", 20}},
                                                   Json{{"id", 3}, {"title", "花艺课"}, {"sort", 30}}})},
                       {"delivery_fee", "5.00"},
                       {"fee_cents", 500},
                       {"min_order", "20.00"},
                       {"modes", Json::array({"delivery", "instore"})},
                       {"hours", "每天 08:00–20:00"},
                       {"phone", "0571-8888 6677"},
                       {"blocks", Json::array({Json{{"type", "notice"}, {"text", "母亲节花束请提前两天预订。"}},
                                               Json{{"type", "delivery"}, {"text", "小区内 1 小时送达。"}},
                                               Json{{"type", "banner"}, {"text", "ignored"}}})},
                       {"products", products}};
    const auto coupon = [](std::int64_t id, const char *title, const char *rule, std::int64_t centsOff,
                           const char *threshold, std::int64_t claimed, std::int64_t used) {
        return Json{{"id", id},          {"title", title},     {"rule", rule},
                    {"cents_off", centsOff}, {"kind", "fixed"},  {"amount", money(centsOff).toStdString()},
                    {"rate", nullptr},   {"threshold", threshold}, {"total", 100},
                    {"per_user", 1},     {"scene", "all"},     {"starts_at", 0},
                    {"ends_at", 0},      {"status", 1},        {"version", 1},
                    {"claimed", claimed}, {"used", used}};
    };
    // cents_off is what checkout subtracts, so 800 stands for the 8 in the title.
    shop.coupons = Json::array({coupon(11, "满 50 减 8", "满 50.00 可用", 800, "50.00", 36, 12),
                                coupon(12, "新客立减 5", "无门槛", 500, "0", 58, 40)});
    // A low-stock product for the desk's warning.
    for (Json &p : shop.record["products"])
        if (jsonInt(jsonField(p, "id")) == 103)
            p["stock"] = 3;
    // Stores a copy, so the record has to be complete by now; a later change to the local shop
    // would not reach it.
    shops[shop.appId] = shop;
    // This customer already holds coupon 12 and can use it at checkout without claiming it.
    held[QStringLiteral("10004")].insert(12);

    // linxiao's own application runs a small shop, so her workbench reaches a desk she owns.
    Shop handmade;
    handmade.appId = kHandmadeApplication;
    handmade.publicId = FakeApplications::publicIdOf(kHandmadeApplication);
    handmade.name = QStringLiteral("林晓手作");
    handmade.team = {{QStringLiteral("10001"), QStringLiteral("owner")}};
    Json crafts = Json::array();
    crafts.push_back(product(201, "植鞣革手缝钱包", 26800, "个", 18, 1, "all"));
    crafts.push_back(product(202, "棉麻收纳袋", 4500, "个", 64, 2, "delivery"));
    crafts.push_back(product(203, "皮具保养体验课", 9900, "位", 7, 3, "instore"));
    handmade.record = Json{{"logo_url", ""},
                           {"intro", "手工皮具与布艺小物，接受定制。"},
                           {"address", "栖木花园 5 栋 203 工作室"},
                           {"categories", Json::array({Json{{"id", 1}, {"title", "皮具"}, {"sort", 10}},
                                                       Json{{"id", 2}, {"title", "布艺"}, {"sort", 20}},
                                                       Json{{"id", 3}, {"title", "手作课"}, {"sort", 30}}})},
                           {"delivery_fee", "8.00"},
                           {"fee_cents", 800},
                           {"min_order", "0.00"},
                           {"modes", Json::array({"delivery", "instore"})},
                           {"hours", "周二至周日 10:00–19:00"},
                           {"phone", "0571-8888 1201"},
                           {"blocks", Json::array({Json{{"type", "notice"}, {"text", "定制款工期约两周。"}}})},
                           {"products", crafts}};
    handmade.coupons = Json::array({coupon(21, "满 100 减 10", "满 100.00 可用", 1000, "100.00", 9, 2)});
    shops[handmade.appId] = handmade;

    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // Adds one finished demo order directly, past the checks of checkout. The total is price times
    // quantity without a delivery fee: 6 at 1500 give 9000, shown as "90.00".
    const auto add = [&](const char *status, const char *fulfillment, const char *title, std::int64_t cents,
                         std::int64_t quantity, const char *refund = "") {
        Order o;
        o.id = nextOrder++;
        o.appId = shop.appId;
        o.customer = QStringLiteral("10004");
        o.status = QString::fromLatin1(status);
        o.fulfillment = QString::fromLatin1(fulfillment);
        o.cents = cents * quantity;
        o.items = Json::array({Json{{"title", title}, {"quantity", quantity}}});
        o.contactName = QStringLiteral("何家乐");
        o.contactPhone = QStringLiteral("13800000004");
        o.address = o.fulfillment == QLatin1String("delivery") ? QStringLiteral("栖木花园 3 栋 1201") : QString();
        o.refundState = QString::fromLatin1(refund);
        // Only an order with a requested or approved refund carries a reason and a time, dated one
        // hour back.
        if (o.refundState == QLatin1String("requested") || o.refundState == QLatin1String("approved")) {
            o.refundReason = QStringLiteral("花束送错了颜色");
            o.refundRequestedAt = now - 3600;
        }
        if (o.fulfillment == QLatin1String("instore"))
            o.redeemCode = newRedeemCode();
        // A day ago plus the id in seconds gives each order its own time, rising with the ids.
        o.createdAt = now - 86400 + o.id;
        orders.push_back(o);
    };
    // One order for each status and one with an open refund request, so every tab has something to
    // show. The last one added is listed first.
    add("completed", "delivery", "红玫瑰花束", 8800, 1);
    add("canceled", "delivery", "绣球盆栽", 6800, 1);
    add("refunded", "delivery", "向日葵单支", 1500, 3, "approved");
    add("to_deliver", "delivery", "周末鲜花套餐", 19900, 1, "requested");
    add("delivering", "delivery", "红玫瑰花束", 8800, 2);
    add("to_deliver", "delivery", "向日葵单支", 1500, 6);
    add("to_redeem", "instore", "插花体验课", 12800, 1);
    add("pending", "delivery", "绣球盆栽", 6800, 1);
}

// Reaching the shop is enough to register its operations. It starts without demo data, which
// installDemo() adds.
void registerShopHandlers(FakeService &service)
{
    FakeShop::of(service);
}

} // namespace velmora::fake
