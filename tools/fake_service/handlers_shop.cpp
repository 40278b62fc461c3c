#include "handlers_shop.h"

#include "core/api/random.h"
#include "handlers_applications.h"

#include <QDateTime>

namespace velmora::fake {

namespace {

const QString kPrefix = QStringLiteral("user@qel_service_store_user_");

QString money(std::int64_t cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

FakeError refused(const char *code, const char *message, int status = 400)
{
    return FakeError(QString::fromLatin1(code), QString::fromUtf8(message), status);
}

Json product(std::int64_t id, const char *title, std::int64_t cents, const char *unit, std::int64_t sold,
             std::int64_t category, const char *scene, const char *kind = "item", const char *includes = "")
{
    return Json{{"id", id},          {"kind", kind},          {"cover_url", ""},   {"title", title},
                {"price", money(cents).toStdString()},       {"cents", cents},    {"unit", unit},
                {"sold", sold},      {"includes", includes},  {"category_id", category}, {"scene", scene}};
}

const Json *productIn(const Json &record, std::int64_t id)
{
    for (const Json &p : jsonField(record, "products"))
        if (jsonInt(jsonField(p, "id")) == id)
            return &p;
    return nullptr;
}

} // namespace

FakeShop &FakeShop::of(FakeService &service)
{
    return addOnOf<FakeShop>(service, [&] { return new FakeShop(service); });
}

QString FakeShop::tabOf(const Order &order)
{
    if (order.refundState == QLatin1String("requested"))
        return QStringLiteral("refund");
    return order.status;
}

bool FakeShop::isStaff(std::int64_t appId, const QString &user) const
{
    const auto shop = shops.find(appId);
    return shop != shops.end() && shop->second.team.count(user) > 0;
}

FakeShop::Shop *FakeShop::shopByPublicId(const QString &publicId)
{
    for (auto &[id, shop] : shops)
        if (shop.publicId == publicId)
            return &shop;
    return nullptr;
}

QStringList FakeShop::actionsFor(const Order &order, const QString &user) const
{
    QStringList actions;
    const bool asking = order.refundState == QLatin1String("requested");
    if (isStaff(order.appId, user)) {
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
    if (order.customer != user)
        return actions;
    if (order.status == QLatin1String("pending"))
        actions << QStringLiteral("pay") << QStringLiteral("cancel");
    else if (order.status == QLatin1String("delivering"))
        actions << QStringLiteral("complete");
    if (!asking && order.refundState != QLatin1String("rejected") &&
        (order.status == QLatin1String("to_deliver") || order.status == QLatin1String("to_redeem")))
        actions << QStringLiteral("refund_request");
    return actions;
}

Json FakeShop::orderFor(const Order &order, const QString &user) const
{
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
    if (isStaff(order.appId, user))
        o["staff_note"] = order.staffNote.toStdString();
    if (!order.redeemCode.isEmpty() && (order.customer == user || isStaff(order.appId, user))) {
        o["redeem_code"] = order.redeemCode.toStdString();
        o["redeem_url"] = (m_service.baseUrl().toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                           QStringLiteral("/qel_service_store/redeem/scan#") + order.redeemCode)
                              .toStdString();
    } else {
        o["redeem_code"] = "";
        o["redeem_url"] = "";
    }
    return o;
}

QString FakeShop::newRedeemCode() const
{
    static const char alphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    const QByteArray bytes = QByteArray::fromHex(newRequestKey().toLatin1());
    QString code;
    for (int i = 0; i < 8; ++i)
        code += QLatin1Char(alphabet[static_cast<unsigned char>(bytes[i]) % 32]);
    return code;
}

FakeShop::Order &FakeShop::orderOf(const Json &id, const QString &user)
{
    for (Order &o : orders)
        if (o.id == jsonInt(id) && (o.customer == user || isStaff(o.appId, user)))
            return o;
    throw refused("SERVICE_ORDER_NOT_FOUND", "订单不存在", 404);
}

FakeShop::FakeShop(FakeService &service) : QObject(&service), m_service(service)
{
    service.on(
        kPrefix + QStringLiteral("status"),
        [this](const FakeRequest &r) -> Json {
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
            Json record = shop->record;
            record["name"] = shop->name.toStdString();
            Json coupons = Json::array();
            const auto mine = held.find(r.userId);
            for (const Json &c : shop->coupons) {
                const bool has = mine != held.end() && mine->second.count(jsonInt(jsonField(c, "id"))) > 0;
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
            if (!refuseOrders.isEmpty()) {
                const Refusal r = refuseOrders.takeFirst();
                throw FakeError(r.code, r.message, r.status);
            }
            const bool manage = r.query.contains("id");
            const std::int64_t appId = jsonInt(jsonField(r.query, "id"));
            if (manage && !isStaff(appId, r.userId))
                throw refused("SERVICE_FORBIDDEN", "没有管理这家店铺的权限", 403);
            const QString tab = manage ? jsonText(jsonField(r.query, "tab")) : QStringLiteral("all");
            const QString q = jsonText(jsonField(r.query, "q")).trimmed();
            std::vector<const Order *> mine;
            Json counts = Json::object();
            for (auto it = orders.rbegin(); it != orders.rend(); ++it) {
                const Order &o = *it;
                if (manage ? o.appId != appId : o.customer != r.userId)
                    continue;
                if (!q.isEmpty() && !QStringLiteral("QM%1").arg(o.id).contains(q) && !o.contactPhone.contains(q))
                    continue;
                const std::string key = tabOf(o).toStdString();
                counts[key] = jsonInt(jsonField(counts, key.c_str())) + 1;
                counts["all"] = jsonInt(jsonField(counts, "all")) + 1;
                if (tab == QLatin1String("all") || tab == tabOf(o))
                    mine.push_back(&o);
            }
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
            for (const Order &o : orders)
                if (!code.isEmpty() && o.redeemCode == code && isStaff(o.appId, r.userId))
                    return orderFor(o, r.userId);
            throw refused("SERVICE_REDEEM_INVALID", "核销码无效或不属于本店");
        },
        true);
    for (const char *action : {"claim", "checkout", "pay", "advance", "note", "verify", "category"}) {
        const QString name = QString::fromLatin1(action);
        service.on(kPrefix + name, [this, name](const FakeRequest &r) { return command(name, r); }, true);
    }
}

Json FakeShop::command(const QString &action, const FakeRequest &r)
{
    commands << std::make_pair(action, r.body);
    const QString requestKey = jsonText(jsonField(r.body, "request_key"));
    if (requestKey.size() != 32)
        throw refused("SERVICE_REQUEST_KEY", "请求缺少幂等键");
    const auto key = std::make_pair(r.userId, requestKey);
    if (const auto stored = m_answers.find(key); stored != m_answers.end())
        return stored->second;
    if (!refuse.isEmpty()) {
        const Refusal refusal = refuse.takeFirst();
        throw FakeError(refusal.code, refusal.message, refusal.status);
    }
    Json answer = run(action, r);
    m_answers[key] = answer;
    return answer;
}

Json FakeShop::run(const QString &action, const FakeRequest &r)
{
    const Json &b = r.body;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (action == QLatin1String("claim")) {
        Shop *shop = shopByPublicId(jsonText(jsonField(b, "public_id")));
        if (!shop)
            throw refused("SERVICE_SHOP_CLOSED", "店铺暂不接单");
        const std::int64_t id = jsonInt(jsonField(b, "coupon_id"));
        for (const Json &c : shop->coupons)
            if (jsonInt(jsonField(c, "id")) == id) {
                held[r.userId].insert(id);
                return Json{{"coupon_id", id}, {"held", true}};
            }
        throw refused("SERVICE_COUPON_NOT_FOUND", "优惠券不存在");
    }
    if (action == QLatin1String("checkout")) {
        Shop *shop = shopByPublicId(jsonText(jsonField(b, "public_id")));
        if (!shop || !shop->open)
            throw refused("SERVICE_SHOP_CLOSED", "店铺暂不接单");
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
        if (o.contactName.isEmpty() || o.contactPhone.isEmpty() ||
            (o.fulfillment == QLatin1String("delivery") && o.address.size() < 4))
            throw refused("SERVICE_SHOP_INPUT", "请填写联系人、电话和地址");
        const Json &items = jsonField(b, "items");
        if (!items.is_array() || items.empty())
            throw refused("SERVICE_SHOP_INPUT", "请选择商品");
        for (const Json &item : items) {
            const Json *p = productIn(shop->record, jsonInt(jsonField(item, "product_id")));
            const std::int64_t quantity = jsonInt(jsonField(item, "quantity"));
            const QString scene = p ? jsonText(jsonField(*p, "scene")) : QString();
            if (!p || quantity < 1 || quantity > 99 ||
                (!scene.isEmpty() && scene != QLatin1String("all") && scene != o.fulfillment))
                throw refused("SERVICE_SHOP_ITEM", "商品已下架或不适用于所选方式");
            o.cents += jsonInt(jsonField(*p, "cents")) * quantity;
            o.items.push_back(Json{{"product_id", jsonField(*p, "id")}, {"title", jsonField(*p, "title")},
                                   {"quantity", quantity}});
        }
        if (o.fulfillment == QLatin1String("delivery"))
            o.cents += jsonInt(jsonField(shop->record, "fee_cents"));
        if (b.contains("coupon_id")) {
            const std::int64_t coupon = jsonInt(jsonField(b, "coupon_id"));
            if (held[r.userId].count(coupon) == 0)
                throw refused("SERVICE_COUPON_NOT_HELD", "尚未领取这张优惠券");
            for (const Json &c : shop->coupons)
                if (jsonInt(jsonField(c, "id")) == coupon)
                    o.cents = std::max<std::int64_t>(1, o.cents - jsonInt(jsonField(c, "cents_off")));
            held[r.userId].erase(coupon);
        }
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
            throw refused("SERVICE_FORBIDDEN", "没有管理这家店铺的权限", 403);
        Json &categories = shops[appId].record["categories"];
        const QString op = jsonText(jsonField(b, "op"));
        const std::int64_t id = jsonInt(jsonField(b, "category_id"));
        const QString title = jsonText(jsonField(b, "title")).trimmed();
        const std::int64_t sort = jsonInt(jsonField(b, "sort"));
        if (op != QLatin1String("delete") && (title.isEmpty() || title.size() > 20 || sort < 0 || sort > 100000))
            throw refused("SERVICE_CATEGORY_INPUT", "分类名称或排序不正确");
        if (op == QLatin1String("create")) {
            std::int64_t next = 1;
            for (const Json &c : categories)
                next = std::max(next, jsonInt(jsonField(c, "id")) + 1);
            categories.push_back(Json{{"id", next}, {"title", title.toStdString()}, {"sort", sort}});
            return Json{{"id", next}};
        }
        for (auto it = categories.begin(); it != categories.end(); ++it) {
            if (jsonInt(jsonField(*it, "id")) != id)
                continue;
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
            if (code.isEmpty() || o.redeemCode != code || !isStaff(o.appId, r.userId))
                continue;
            if (o.status != QLatin1String("to_redeem") || o.refundState == QLatin1String("requested"))
                throw refused("SERVICE_REDEEM_STATE", "这笔订单现在不能核销");
            o.status = QStringLiteral("completed");
            return orderFor(o, r.userId);
        }
        throw refused("SERVICE_REDEEM_INVALID", "核销码无效或不属于本店");
    }
    Order &o = orderOf(jsonField(b, "order_id"), r.userId);
    if (action == QLatin1String("note")) {
        if (!isStaff(o.appId, r.userId))
            throw refused("SERVICE_FORBIDDEN", "没有管理这家店铺的权限", 403);
        o.staffNote = jsonText(jsonField(b, "staff_note")).trimmed().left(200);
        return orderFor(o, r.userId);
    }
    const QString step = action == QLatin1String("pay") ? action : jsonText(jsonField(b, "action"));
    if (!actionsFor(o, r.userId).contains(step))
        throw refused("SERVICE_ORDER_ACTION", "这笔订单现在不能这样操作");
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
        o.refundState = QStringLiteral("requested");
        o.refundReason = reason.left(200);
        o.refundRequestedAt = now;
    } else if (step == QLatin1String("refund_reject")) {
        o.refundState = QStringLiteral("rejected");
        o.refundReply = jsonText(jsonField(b, "reply")).trimmed().left(200);
    } else if (step == QLatin1String("refund_approve") || step == QLatin1String("refund")) {
        o.refundState = QStringLiteral("approved");
        o.status = QStringLiteral("refunded");
    }
    return orderFor(o, r.userId);
}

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
    shop.coupons = Json::array({Json{{"id", 11}, {"title", "满 50 减 8"}, {"rule", "满 50.00 可用"}, {"cents_off", 800}},
                                Json{{"id", 12}, {"title", "新客立减 5"}, {"rule", "无门槛"}, {"cents_off", 500}}});
    shops[shop.appId] = shop;
    held[QStringLiteral("10004")].insert(12);

    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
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
        if (o.refundState == QLatin1String("requested") || o.refundState == QLatin1String("approved")) {
            o.refundReason = QStringLiteral("花束送错了颜色");
            o.refundRequestedAt = now - 3600;
        }
        if (o.fulfillment == QLatin1String("instore"))
            o.redeemCode = newRedeemCode();
        o.createdAt = now - 86400 + o.id;
        orders.push_back(o);
    };
    add("completed", "delivery", "红玫瑰花束", 8800, 1);
    add("canceled", "delivery", "绣球盆栽", 6800, 1);
    add("refunded", "delivery", "向日葵单支", 1500, 3, "approved");
    add("to_deliver", "delivery", "周末鲜花套餐", 19900, 1, "requested");
    add("delivering", "delivery", "红玫瑰花束", 8800, 2);
    add("to_deliver", "delivery", "向日葵单支", 1500, 6);
    add("to_redeem", "instore", "插花体验课", 12800, 1);
    add("pending", "delivery", "绣球盆栽", 6800, 1);
}

void registerShopHandlers(FakeService &service)
{
    FakeShop::of(service);
}

} // namespace velmora::fake
