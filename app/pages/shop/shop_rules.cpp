#include "pages/shop/shop_rules.h"

#include "core/format/format.h"
#include "core/format/labels.h"
#include "l10n/localized_pick.h"

#include <QRegularExpression>
#include <algorithm>

namespace velmora::shop {

namespace {

struct LabelPair {
    const char *key;
    const char *zh;
    const char *en;
};

const LabelPair kTabs[] = {
    {"all", "全部", "All"},           {"pending", "待支付", "Pending"},     {"to_deliver", "待发货", "To deliver"},
    {"delivering", "配送中", "Delivering"}, {"to_redeem", "待核销", "To redeem"}, {"refund", "售后", "After-sale"},
    {"completed", "已完成", "Completed"}, {"canceled", "已取消", "Canceled"}, {"refunded", "已退款", "Refunded"},
};

const LabelPair kActions[] = {
    {"refund_request", "申请退款", "Request refund"}, {"refund_approve", "同意退款", "Approve refund"},
    {"refund_reject", "拒绝", "Reject"},             {"refund", "退款", "Refund"},
    {"deliver", "配送", "Deliver"},                  {"complete", "确认收货", "Confirm"},
    {"redeem", "核销", "Redeem"},                    {"pay", "支付", "Pay"},
    {"cancel", "取消", "Cancel"},
};

template <std::size_t N> QString labelIn(const LabelPair (&table)[N], bool chinese, const QString &key)
{
    for (const LabelPair &l : table)
        if (key == QLatin1String(l.key))
            return localizedPick(chinese, l.zh, l.en);
    return key;
}

} // namespace

const QStringList &orderTabs()
{
    static const QStringList tabs = [] {
        QStringList out;
        for (const LabelPair &l : kTabs)
            out << QString::fromLatin1(l.key);
        return out;
    }();
    return tabs;
}

QString orderTabLabel(bool chinese, const QString &key)
{
    return labelIn(kTabs, chinese, key);
}

QString orderActionLabel(bool chinese, const QString &key)
{
    return labelIn(kActions, chinese, key);
}

QStringList orderActions(const Json &order)
{
    QStringList out;
    const Json &actions = jsonField(order, "actions");
    if (!actions.is_array())
        return out;
    for (const Json &a : actions)
        if (a.is_string())
            out << QString::fromStdString(a.get<std::string>());
    return out;
}

ShopOrderCardValue orderCard(const Json &order, bool manage, bool chinese)
{
    ShopOrderCardValue card;
    card.manage = manage;
    const QString status = jsonText(jsonField(order, "status"));
    card.headline = QStringList{jsonText(jsonField(order, "order_no")), jsonText(jsonField(order, "total")),
                                orderStatusLabel(chinese, status)}
                        .join(QStringLiteral(" · "));
    QStringList contact;
    for (const char *key : {"contact_name", "contact_phone", "address"})
        if (const QString part = jsonText(jsonField(order, key)); !part.isEmpty())
            contact << part;
    card.contact = contact.join(QLatin1Char(' '));
    for (const Json &item : jsonMaps(jsonField(order, "items")))
        card.lines << jsonText(jsonField(item, "title")) + QStringLiteral(" × ") +
                          QString::number(jsonInt(jsonField(item, "quantity")));
    const QString refund = jsonText(jsonField(order, "refund_state"));
    if (refund == QLatin1String("requested"))
        card.lines << localizedPick(chinese, "售后处理中", "Refund requested");
    if (const QString reason = jsonText(jsonField(order, "refund_reason")); !reason.isEmpty())
        card.lines << reason;
    if (jsonInt(jsonField(order, "refund_requested_at")) > 0)
        card.lines << formatUnixTime(jsonField(order, "refund_requested_at"));
    if (refund == QLatin1String("rejected"))
        card.lines << localizedPick(chinese, "商家已拒绝: ", "Rejected: ") + jsonText(jsonField(order, "refund_reply"));
    if (refund == QLatin1String("approved") && status != QLatin1String("refunded"))
        card.lines << localizedPick(chinese, "已退款", "Refunded");
    if (manage)
        card.staffNote = localizedPick(chinese, "内部备注: ", "Staff note: ") + jsonText(jsonField(order, "staff_note"));
    for (const QString &action : orderActions(order))
        card.actions << makeChoice(action, orderActionLabel(chinese, action));
    if (manage)
        card.actions << makeChoice(QStringLiteral("note"), localizedPick(chinese, "编辑备注", "Edit note"));
    return card;
}

ShopCommand orderCommand(const Json &order, const QString &action, const QString &text)
{
    const Json &id = jsonField(order, "id");
    if (action == QLatin1String("pay"))
        return ShopCommand(action, Json{{"order_id", id}});
    if (action == QLatin1String("note"))
        return ShopCommand(action, Json{{"order_id", id}, {"staff_note", text.toStdString()}});
    Json body{{"order_id", id}, {"action", action.toStdString()}};
    if (action == QLatin1String("refund_request"))
        body["reason"] = text.toStdString();
    else if (action == QLatin1String("refund_reject"))
        body["reply"] = text.toStdString();
    return ShopCommand(QStringLiteral("advance"), std::move(body));
}

std::vector<Json> visibleProducts(const std::vector<Json> &products, std::int64_t category, const QString &mode)
{
    std::vector<Json> out;
    for (const Json &p : products) {
        if (category != 0 && jsonInt(jsonField(p, "category_id")) != category)
            continue;
        const QString scene = jsonText(jsonField(p, "scene"));
        if (!scene.isEmpty() && scene != QLatin1String("all") && scene != mode)
            continue;
        out.push_back(p);
    }
    return out;
}

int quantityIn(const Bag &bag, const QString &id)
{
    for (const auto &[key, quantity] : bag)
        if (key == id)
            return quantity;
    return 0;
}

void setQuantity(Bag &bag, const QString &id, int quantity)
{
    quantity = std::clamp(quantity, 0, kMostOfOne);
    for (auto &[key, q] : bag)
        if (key == id) {
            q = quantity;
            return;
        }
    bag.emplace_back(id, quantity);
}

int bagCount(const Bag &bag)
{
    int n = 0;
    for (const auto &entry : bag)
        n += entry.second;
    return n;
}

std::optional<std::int64_t> decimalInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

std::variant<Json, QString> checkoutBody(const QString &publicId, const Bag &bag, const CheckoutForm &form)
{
    Json items = Json::array();
    for (const auto &[id, quantity] : bag) {
        if (quantity <= 0)
            continue;
        // The service's ids are integers; an entry that is not one cannot be ordered.
        const std::optional<std::int64_t> productId = decimalInteger(id);
        if (productId)
            items.push_back(Json{{"product_id", *productId}, {"quantity", quantity}});
    }
    const bool instore = form.mode == QLatin1String("instore");
    const QString name = form.name.trimmed();
    const QString phone = form.phone.trimmed();
    const QString address = form.address.trimmed();
    if (items.empty() || name.isEmpty() || phone.isEmpty() || (!instore && runeCount(address) < 4))
        return instore ? QStringLiteral("请选择商品并填写联系人和电话") : QStringLiteral("请选择商品并填写收货人、电话和地址");
    Json body{{"public_id", publicId.toStdString()}, {"fulfillment", form.mode.toStdString()},
              {"contact_name", name.toStdString()},  {"contact_phone", phone.toStdString()},
              {"address", instore ? std::string() : address.toStdString()},
              {"deliver_window", ""},                {"note", ""}};
    if (form.coupon)
        if (const std::optional<std::int64_t> coupon = decimalInteger(*form.coupon))
            body["coupon_id"] = *coupon;
    body["items"] = std::move(items);
    return body;
}

std::optional<std::int64_t> sortValue(const QString &answer)
{
    const std::optional<std::int64_t> value = decimalInteger(answer);
    if (!value || *value < 0 || *value > 100000)
        return std::nullopt;
    return value;
}

} // namespace velmora::shop
