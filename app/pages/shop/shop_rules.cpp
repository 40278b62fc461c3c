/*
 * Turns the shop service's JSON into values for the order, shopping and desk views, and turns
 * their input back into request bodies. Apart from constant tables nothing is kept between calls,
 * so callers own the bags, forms and selections they pass in. Labels come from tables of key,
 * Chinese and English text. decimalInteger() is the common check for typed numbers and ids, and
 * each caller picks its own answer to a refusal: 0, -1, a dropped entry or no result at all.
 */
#include "pages/shop/shop_rules.h"

#include "core/format/format.h"
#include "core/format/labels.h"
#include "l10n/localized_pick.h"

#include <QRegularExpression>
#include <algorithm>

namespace velmora::shop {

namespace {

// Keys must be plain ASCII, since they are compared and converted as Latin-1. The language is
// chosen between zh and en on each lookup.
struct LabelPair {
    const char *key;
    const char *zh;
    const char *en;
};

// The order of the rows is the order of orderTabs(), so moving a row here moves the tab in that
// list.
const LabelPair kTabs[] = {
    {"all", "全部", "All"},           {"pending", "待支付", "Pending"},     {"to_deliver", "待发货", "To deliver"},
    {"delivering", "配送中", "Delivering"}, {"to_redeem", "待核销", "To redeem"}, {"refund", "售后", "After-sale"},
    {"completed", "已完成", "Completed"}, {"canceled", "已取消", "Canceled"}, {"refunded", "已退款", "Refunded"},
};

// Labels only. Which actions an order offers is read from the order itself, so a row added here
// does not add a button.
const LabelPair kActions[] = {
    {"refund_request", "申请退款", "Request refund"}, {"refund_approve", "同意退款", "Approve refund"},
    {"refund_reject", "拒绝", "Reject"},             {"refund", "退款", "Refund"},
    {"deliver", "配送", "Deliver"},                  {"complete", "确认收货", "Confirm"},
    {"redeem", "核销", "Redeem"},                    {"pay", "支付", "Pay"},
    {"cancel", "取消", "Cancel"},
};

// Taking the table by reference keeps its length N, so rows can be added without a count to
// update. A key with no row comes back unchanged, which shows an unknown action as its raw key and
// not as a blank button.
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
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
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
    // A missing or malformed list means no actions. Entries that are not strings are skipped
    // below, because get<std::string>() throws on them.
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
    // Empty parts are left out, so a missing phone does not leave a double space. The headline
    // above differs: it keeps its three places even when one is empty.
    QStringList contact;
    for (const char *key : {"contact_name", "contact_phone", "address"})
        if (const QString part = jsonText(jsonField(order, key)); !part.isEmpty())
            contact << part;
    card.contact = contact.join(QLatin1Char(' '));
    for (const Json &item : jsonMaps(jsonField(order, "items")))
        card.lines << jsonText(jsonField(item, "title")) + QStringLiteral(" × ") +
                          QString::number(jsonInt(jsonField(item, "quantity")));
    // The refund lines are tested one by one, so several can appear, in this order. With
    // refund_state "rejected", refund_reason "Arrived cold", no request time and refund_reply "Too
    // late", the card gets "Arrived cold" and then "Rejected: Too late".
    const QString refund = jsonText(jsonField(order, "refund_state"));
    if (refund == QLatin1String("requested"))
        card.lines << localizedPick(chinese, "售后处理中", "Refund requested");
    if (const QString reason = jsonText(jsonField(order, "refund_reason")); !reason.isEmpty())
        card.lines << reason;
    // A time of 0 adds no line; without this test it would show as a date in 1970.
    if (jsonInt(jsonField(order, "refund_requested_at")) > 0)
        card.lines << formatUnixTime(jsonField(order, "refund_requested_at"));
    if (refund == QLatin1String("rejected"))
        card.lines << localizedPick(chinese, "商家已拒绝: ", "Rejected: ") + jsonText(jsonField(order, "refund_reply"));
    // Needed only while the order's own status lags behind the refund; once that is "refunded",
    // the headline already carries it.
    if (refund == QLatin1String("approved") && status != QLatin1String("refunded"))
        card.lines << localizedPick(chinese, "已退款", "Refunded");
    // Internal text, so it is filled in only for the shop; on a customer's card staffNote keeps
    // its default.
    if (manage)
        card.staffNote = localizedPick(chinese, "内部备注: ", "Staff note: ") + jsonText(jsonField(order, "staff_note"));
    for (const QString &action : orderActions(order))
        card.actions << makeChoice(action, orderActionLabel(chinese, action));
    // "note" is not among the order's own actions. It is added last for the shop, and
    // orderCommand() has a branch of its own for it.
    if (manage)
        card.actions << makeChoice(QStringLiteral("note"), localizedPick(chinese, "编辑备注", "Edit note"));
    return card;
}

// "pay" and "note" are commands in their own right; any other action travels inside an "advance"
// command. The text is used by three actions, each under its own key: "refund_reject" with "Too
// late" gives advance with action "refund_reject" and reply "Too late", while "deliver" ignores
// the text.
ShopCommand orderCommand(const Json &order, const QString &action, const QString &text)
{
    // Passed on as the JSON value it is, so a numeric id stays a number in the body.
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

// Category 0 lets every category through. A product with no scene, or with "all", fits any mode;
// otherwise the scene must equal the mode, so with "instore" a product for "delivery" is dropped.
// The result holds copies in the original order.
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

// An id that is not in the bag reads the same as one with quantity 0.
int quantityIn(const Bag &bag, const QString &id)
{
    for (const auto &[key, quantity] : bag)
        if (key == id)
            return quantity;
    return 0;
}

// Limits the quantity to 0..kMostOfOne before storing it. Setting 0 keeps the entry, so a product
// that is taken out and put back keeps its place in the bag; checkoutBody() skips such entries.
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

// Counts pieces, not products: quantities 2, 0 and 3 give 5.
int bagCount(const Bag &bag)
{
    int n = 0;
    for (const auto &entry : bag)
        n += entry.second;
    return n;
}

// Accepts an optional sign and 1 to 18 digits. Eighteen digits fit in 64 bits, so the conversion
// cannot overflow. "+7" gives 7, while "", "1.5" and " 7" give nullopt, so callers that want to
// allow spaces must trim first.
std::optional<std::int64_t> decimalInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// Returns either the request body or, when the form is incomplete, the text to show; the caller
// must check which one it holds.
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
    // Tested after the filter above, so a bag holding only zero quantities or ids that are not
    // integers counts as empty. The address matters only outside in-store orders and needs four
    // characters once trimmed: "A 1" has three and is refused.
    if (items.empty() || name.isEmpty() || phone.isEmpty() || (!instore && runeCount(address) < 4))
        return instore ? QStringLiteral("请选择商品并填写联系人和电话") : QStringLiteral("请选择商品并填写收货人、电话和地址");
    // An address still in the form is blanked for an in-store order, so it is not sent without
    // need.
    Json body{{"public_id", publicId.toStdString()}, {"fulfillment", form.mode.toStdString()},
              {"contact_name", name.toStdString()},  {"contact_phone", phone.toStdString()},
              {"address", instore ? std::string() : address.toStdString()},
              {"deliver_window", ""},                {"note", ""}};
    // The coupon_id key exists only when a coupon is chosen and its id is an integer; it is not
    // sent as null or 0.
    if (form.coupon)
        if (const std::optional<std::int64_t> coupon = decimalInteger(*form.coupon))
            body["coupon_id"] = *coupon;
    body["items"] = std::move(items);
    return body;
}

// Both ends are allowed: "0" and "100000" pass, "-1" and "100001" do not. Text that is no number
// and a number out of range give the same nullopt.
std::optional<std::int64_t> sortValue(const QString &answer)
{
    const std::optional<std::int64_t> value = decimalInteger(answer);
    if (!value || *value < 0 || *value > 100000)
        return std::nullopt;
    return value;
}


namespace {

const LabelPair kSections[] = {
    {"overview", "概览", "Overview"}, {"settings", "店铺设置", "Shop settings"}, {"products", "商品管理", "Products"},
    {"coupons", "优惠券", "Coupons"}, {"orders", "订单", "Orders"},          {"redeem", "核销", "Redeem"},
};

const LabelPair kProductStatuses[] = {
    {"all", "全部", "All"}, {"on", "在售", "On sale"}, {"off", "已下架", "Hidden"},
    {"empty", "售罄", "Sold out"}, {"low", "预警", "Low stock"},
};

} // namespace

// The menu and the pills below hold the same six keys in different orders. A new section needs its
// key in both lists, a row in kSections and an icon; without the row its title is the raw key.
const QStringList &deskMenuOrder()
{
    static const QStringList keys{QStringLiteral("overview"), QStringLiteral("settings"), QStringLiteral("products"),
                                  QStringLiteral("coupons"),  QStringLiteral("orders"),   QStringLiteral("redeem")};
    return keys;
}

const QStringList &deskPillOrder()
{
    static const QStringList keys{QStringLiteral("overview"), QStringLiteral("orders"),   QStringLiteral("products"),
                                  QStringLiteral("coupons"),  QStringLiteral("settings"), QStringLiteral("redeem")};
    return keys;
}

QString deskSectionTitle(bool chinese, const QString &key)
{
    return labelIn(kSections, chinese, key);
}

// An unknown key gives an empty string, unlike deskSectionTitle(), which hands the key back.
QString deskSectionIcon(const QString &key)
{
    static const std::vector<std::pair<QString, QString>> icons{
        {QStringLiteral("overview"), QStringLiteral("▦")}, {QStringLiteral("settings"), QStringLiteral("🏪")},
        {QStringLiteral("products"), QStringLiteral("📦")}, {QStringLiteral("coupons"), QStringLiteral("🎟")},
        {QStringLiteral("orders"), QStringLiteral("🧾")},   {QStringLiteral("redeem"), QStringLiteral("⌗")},
    };
    for (const auto &[k, icon] : icons)
        if (k == key)
            return icon;
    return QString();
}

// An embedded desk counts as wide at any width; otherwise 720 is already wide and 719 is not.
bool deskIsWide(bool embedded, double width)
{
    return embedded || width >= 720;
}

// "menu" has no section title or icon, so the wide layout opens the overview in its place. The
// narrow layout keeps "menu", and other sections pass through unchanged.
QString deskEffectiveSection(bool wide, const QString &section)
{
    return wide && section == QLatin1String("menu") ? QStringLiteral("overview") : section;
}

// The first block of the type wins. nullopt means there is no such block, which is different from
// a block whose text is empty.
std::optional<QString> blockText(const Json &blocks, const QString &type)
{
    for (const Json &block : jsonMaps(blocks))
        if (jsonText(jsonField(block, "type")) == type)
            return jsonText(jsonField(block, "text"));
    return std::nullopt;
}

DeskSettings deskSettingsOf(const Json &shop)
{
    DeskSettings s;
    s.hours = jsonText(jsonField(shop, "hours"));
    s.phone = jsonText(jsonField(shop, "phone"));
    s.address = jsonText(jsonField(shop, "address"));
    s.intro = jsonText(jsonField(shop, "intro"));
    s.fee = jsonText(jsonField(shop, "delivery_fee"));
    s.minimum = jsonText(jsonField(shop, "min_order"));
    // A shop without the block and one with an empty text look the same in the form, as both
    // become an empty string.
    s.notice = blockText(jsonField(shop, "blocks"), QStringLiteral("notice")).value_or(QString());
    s.deliveryNote = blockText(jsonField(shop, "blocks"), QStringLiteral("delivery")).value_or(QString());
    s.stockAlert = QString::number(jsonInt(jsonField(shop, "stock_alert")));
    // Only a JSON true counts; a missing field, the number 1 or the string "true" reads as off.
    s.enabled = jsonField(shop, "enabled") == Json(true);
    const QString currency = jsonText(jsonField(shop, "currency_code"));
    s.currency = currency.isEmpty() ? QStringLiteral("CNY") : currency;
    s.logo = jsonInt(jsonField(shop, "logo"));
    s.logoUrl = jsonText(jsonField(shop, "logo_url"));
    const QStringList modes = modesOf(shop);
    s.delivery = modes.contains(QStringLiteral("delivery"));
    s.inStore = modes.contains(QStringLiteral("instore"));
    return s;
}

// Besides an enabled shop, this admits the owner of a shop whose availability is "owner_closed",
// so they can get in to switch it on again. Any other role, or any other availability, is kept out
// while the shop is not enabled.
bool deskMayOpen(const Json &shop)
{
    return jsonField(shop, "enabled") == Json(true) ||
           (jsonText(jsonField(shop, "role")) == QLatin1String("owner") &&
            jsonText(jsonField(shop, "availability")) == QLatin1String("owner_closed"));
}

Json deskSaveBody(const QString &applicationId, const Json &shop, const DeskSettings &s)
{
    Json modes = Json::array();
    if (s.delivery)
        modes.push_back("delivery");
    if (s.inStore)
        modes.push_back("instore");
    const QString fee = s.fee.trimmed();
    const QString minimum = s.minimum.trimmed();
    const std::optional<std::int64_t> alert = decimalInteger(s.stockAlert.trimmed());
    QString productsTitle;
    Json productIds = Json::array();
    // DeskSettings has no fields for the products block, so its title and ids are carried over
    // from the loaded shop. Without this, saving the opening hours would empty the list of
    // products on show. Only the first such block is read.
    for (const Json &block : jsonMaps(jsonField(shop, "blocks"))) {
        if (jsonText(jsonField(block, "type")) != QLatin1String("products"))
            continue;
        productsTitle = jsonText(jsonField(block, "title"));
        if (jsonField(block, "product_ids").is_array())
            productIds = jsonField(block, "product_ids");
        break;
    }
    if (productsTitle.isEmpty())
        productsTitle = QStringLiteral("在售商品");
    // The blocks are rebuilt from scratch in this fixed order, with the texts of the form around
    // the products block.
    Json blocks = Json::array();
    blocks.push_back(Json{{"type", "notice"}, {"text", s.notice.trimmed().toStdString()}});
    blocks.push_back(Json{{"type", "products"}, {"title", productsTitle.toStdString()}, {"product_ids", productIds}});
    blocks.push_back(Json{{"type", "delivery"}, {"text", s.deliveryNote.trimmed().toStdString()}});
    Json body = Json::object();
    body["id"] = applicationId.toStdString();
    // Sent back exactly as loaded, so `shop` must be the copy the form was filled from.
    body["version"] = jsonField(shop, "version");
    body["logo"] = s.logo;
    body["intro"] = s.intro.trimmed().toStdString();
    body["address"] = s.address.trimmed().toStdString();
    // Text that is not an integer goes out as -1, which keeps it apart from a typed 0.
    body["stock_alert"] = alert.value_or(-1);
    body["enabled"] = s.enabled;
    body["currency_code"] = s.currency.toStdString();
    // Amounts travel as text, so no floating-point rounding happens here; a blank field means "0".
    body["delivery_fee"] = fee.isEmpty() ? std::string("0") : fee.toStdString();
    body["min_order"] = minimum.isEmpty() ? std::string("0") : minimum.toStdString();
    body["hours"] = s.hours.trimmed().toStdString();
    body["phone"] = s.phone.trimmed().toStdString();
    body["modes"] = modes;
    body["blocks"] = blocks;
    return body;
}

QString couponSubtitle(bool chinese, const Json &coupon)
{
    const QString claimed = QString::number(jsonInt(jsonField(coupon, "claimed")));
    const QString used = QString::number(jsonInt(jsonField(coupon, "used")));
    const QString rule = jsonText(jsonField(coupon, "rule"));
    return chinese ? rule + QStringLiteral(" · 已领取 ") + claimed + QStringLiteral(" · 已使用 ") + used
                   : rule + QStringLiteral(" · Claimed ") + claimed + QStringLiteral(" · Used ") + used;
}

bool couponOn(const Json &coupon)
{
    return jsonInt(jsonField(coupon, "status")) == 1;
}

// Sends the whole coupon back with only the status changed. A coupon field that is missing from
// the list below is not sent, so a new one must be added there.
Json couponSwitchBody(const QString &applicationId, const Json &coupon, bool on)
{
    Json body = Json::object();
    body["id"] = applicationId.toStdString();
    body["coupon_id"] = jsonField(coupon, "id");
    for (const char *key : {"title", "kind", "amount", "rate", "threshold", "total", "per_user", "scene", "starts_at",
                            "ends_at", "version"})
        body[key] = jsonField(coupon, key);
    body["status"] = on ? 1 : 0;
    return body;
}

// Only the title and the amount are the user's. The other values are fixed here: a total of 100,
// one per user, no threshold and every scene.
Json newCouponBody(const QString &applicationId, const QString &title, const QString &amount)
{
    Json body = Json::object();
    body["id"] = applicationId.toStdString();
    body["coupon_id"] = 0;
    body["title"] = title.trimmed().toStdString();
    body["kind"] = "fixed";
    body["amount"] = amount.trimmed().toStdString();
    body["threshold"] = "0";
    body["total"] = 100;
    body["per_user"] = 1;
    body["scene"] = "all";
    body["starts_at"] = 0;
    body["ends_at"] = 0;
    body["status"] = 1;
    body["version"] = 0;
    return body;
}

// Evens out typed codes: " ab12 " is sent as "AB12".
Json verifyBody(const QString &code)
{
    return Json{{"code", code.trimmed().toUpper().toStdString()}};
}

// Numbers that are edited as text, such as the stock, become strings here, and productBody()
// parses them back on saving.
ProductEditor productEditorOf(const Json &product)
{
    ProductEditor e;
    e.productId = jsonText(jsonField(product, "id"));
    e.category = jsonInt(jsonField(product, "category_id"));
    e.isSet = jsonText(jsonField(product, "kind")) == QLatin1String("package");
    e.title = jsonText(jsonField(product, "title"));
    e.price = jsonText(jsonField(product, "price"));
    e.original = jsonText(jsonField(product, "original"));
    e.includes = jsonText(jsonField(product, "includes"));
    e.stock = QString::number(jsonInt(jsonField(product, "stock")));
    e.cover = jsonInt(jsonField(product, "cover"));
    e.coverUrl = jsonText(jsonField(product, "cover_url"));
    return e;
}

Json productBody(const QString &applicationId, const ProductEditor &e)
{
    Json body = Json::object();
    body["id"] = applicationId.toStdString();
    // An editor without an id, as for a product not saved yet, sends 0.
    body["product_id"] = decimalInteger(e.productId.trimmed()).value_or(0);
    body["category_id"] = e.category;
    body["title"] = e.title.trimmed().toStdString();
    body["summary"] = "";
    body["unit"] = "份";
    body["cover"] = e.cover;
    body["status"] = 1;
    body["stock"] = decimalInteger(e.stock.trimmed()).value_or(0);
    body["sort"] = 0;
    body["price"] = e.price.trimmed().toStdString();
    body["kind"] = e.isSet ? "package" : "item";
    // A single item sends neutral values even if the editor still holds text typed while it was
    // marked as a set.
    body["original"] = e.isSet ? e.original.trimmed().toStdString() : std::string("0");
    body["includes"] = e.isSet ? e.includes.trimmed().toStdString() : std::string();
    body["scene"] = "all";
    return body;
}

std::optional<Json> quickStockBody(const QString &applicationId, const Json &product, const QString &text)
{
    // Text that cannot be used gives no body, so a slip of the finger does not change the stock:
    // "abc" and "-3" are refused, " 12 " and "0" are accepted.
    const std::optional<std::int64_t> stock = decimalInteger(text.trimmed());
    if (!stock || *stock < 0)
        return std::nullopt;
    // Starting from a copy sends the product's other fields back unchanged. Anything but an object
    // is replaced first, because writing by key into an array or a string throws.
    Json body = product.is_object() ? product : Json::object();
    // This overwrites the product's own id in the copy, so product_id below has to be read from
    // `product` and not from `body`.
    body["id"] = applicationId.toStdString();
    body["product_id"] = jsonInt(jsonField(product, "id"));
    body["stock"] = *stock;
    return body;
}

Json productsBatchBody(const QString &applicationId, const std::vector<std::int64_t> &ids, const QString &op)
{
    // Created as an array, so an empty selection is sent as [] and not as null.
    Json list = Json::array();
    for (std::int64_t id : ids)
        list.push_back(id);
    return Json{{"id", applicationId.toStdString()}, {"product_ids", list}, {"op", op.toStdString()}};
}

// Searching first keeps each id at most once. Removal works even when the selection is full; at
// kMostSelected a further id is ignored and the caller is not told.
void toggleSelected(std::vector<std::int64_t> &selected, std::int64_t id)
{
    const auto it = std::find(selected.begin(), selected.end(), id);
    if (it != selected.end())
        selected.erase(it);
    else if (selected.size() < kMostSelected)
        selected.push_back(id);
}

QList<ChoiceValue> productStatusPills(bool chinese, const std::vector<Json> &products, const QString &current)
{
    QList<ChoiceValue> out;
    for (const LabelPair &l : kProductStatuses) {
        const QString key = QString::fromLatin1(l.key);
        // The count uses the same key the pill stands for and runs over the whole list, whichever
        // pill is current. Three matches for "off" give "Hidden 3", and a pill with no matches
        // stays, showing 0.
        const std::size_t count = filterShopProducts(products, key).size();
        ChoiceValue pill = makeChoice(key, localizedPick(chinese, l.zh, l.en) + QLatin1Char(' ') + QString::number(count));
        pill.selected = key == current;
        out << pill;
    }
    return out;
}

// Takes an id sent as a number or as text, so 7 and " 7 " both give 7. Anything else gives 0, the
// value visibleProducts() treats as every category.
std::int64_t categoryValue(const Json &category)
{
    const Json &id = jsonField(category, "id");
    if (const std::optional<std::int64_t> value = jsonInteger(id))
        return *value;
    return id.is_string() ? decimalInteger(jsonText(id).trimmed()).value_or(0) : 0;
}

// Three columns start at exactly 560.
int taskColumns(double innerWidth)
{
    return innerWidth >= 560 ? 3 : 2;
}

QString rankText(int position)
{
    // The width of 2 is a minimum: 3 becomes "03", 12 stays "12" and 100 is not cut.
    return QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
}

} // namespace velmora::shop
