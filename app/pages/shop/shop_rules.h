#pragma once

// The shop screens' decisions: order tabs and action labels, what an order card shows and
// the command each action sends, the customer shop's visible products, bag and checkout.

#include "core/json/json.h"
#include "data/service_shop_repository.h"
#include "kestrio_ui/choice_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// One order as its card shows it.
struct ShopOrderCardValue {
    Q_GADGET
    QML_VALUE_TYPE(shopOrderCardValue)
    Q_PROPERTY(QString headline MEMBER headline)
    Q_PROPERTY(QString contact MEMBER contact)
    Q_PROPERTY(QStringList lines MEMBER lines)
    Q_PROPERTY(bool manage MEMBER manage)
    Q_PROPERTY(QString staffNote MEMBER staffNote)
    // value: the action key ("note" for Edit note in manage mode), label: its button text.
    Q_PROPERTY(QList<velmora::ChoiceValue> actions MEMBER actions)
public:
    QString headline;
    QString contact;
    QStringList lines; // the items, then the refund lines
    bool manage = false;
    QString staffNote;
    QList<ChoiceValue> actions;
    bool operator==(const ShopOrderCardValue &) const = default;
};

// A product of the customer shop as its card shows it.
struct ShopProductValue {
    Q_GADGET
    QML_VALUE_TYPE(shopProductValue)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString cover MEMBER cover)
    Q_PROPERTY(int quantity MEMBER quantity)
public:
    QString id;
    QString title;
    QString subtitle;
    QString cover; // resolved address, or empty for the bag icon
    int quantity = 0;
    bool operator==(const ShopProductValue &) const = default;
};

namespace shop {

// The nine order tabs in their order.
const QStringList &orderTabs();
QString orderTabLabel(bool chinese, const QString &key);
// The button of an order action; an unknown key is its own label.
QString orderActionLabel(bool chinese, const QString &key);

ShopOrderCardValue orderCard(const Json &order, bool manage, bool chinese);
// The text entries of the order's "actions", in order (anything else skipped).
QStringList orderActions(const Json &order);
// The command of an action: "pay", "note" (with the text), "advance" with the reason or reply
// of the refund actions, or "advance" with the key.
ShopCommand orderCommand(const Json &order, const QString &action, const QString &text = QString());

// The products shown: the chosen category (0: all) and the mode's scene.
std::vector<Json> visibleProducts(const std::vector<Json> &products, std::int64_t category, const QString &mode);

using Bag = std::vector<std::pair<QString, int>>; // product id -> quantity, in order of first touch
inline constexpr int kMostOfOne = 99;
int quantityIn(const Bag &bag, const QString &id);
// Sets the quantity (0..99), keeping the entry's place.
void setQuantity(Bag &bag, const QString &id, int quantity);
int bagCount(const Bag &bag);

struct CheckoutForm {
    QString mode;
    QString name;
    QString phone;
    QString address;
    std::optional<QString> coupon;
};
// The order body, keys in the service's order; none with the Chinese validation message
// when the bag or the form is not complete.
std::variant<Json, QString> checkoutBody(const QString &publicId, const Bag &bag, const CheckoutForm &form);

// The decimal value of a sort answer within 0..100000, else none.
std::optional<std::int64_t> sortValue(const QString &answer);
// A whole decimal integer (an optional minus sign and digits), else none.
std::optional<std::int64_t> decimalInteger(const QString &text);

// --- The management desk ---

// Section keys in the side menu's order, and in the narrow pill bar's.
const QStringList &deskMenuOrder();
const QStringList &deskPillOrder();
QString deskSectionTitle(bool chinese, const QString &key);
QString deskSectionIcon(const QString &key);
// Wide inside an embedding at any width, else from 720 logical pixels.
bool deskIsWide(bool embedded, double width);
// "menu" is the narrow layout's navigation page: the wide desk shows the overview for it.
QString deskEffectiveSection(bool wide, const QString &section);

// The settings form as edited, loaded from the shop record.
struct DeskSettings {
    QString fee, minimum, hours, phone, notice, deliveryNote, intro, address, stockAlert;
    bool enabled = false;
    bool delivery = true;
    bool inStore = false;
    std::int64_t logo = 0;
    QString logoUrl;
    QString currency = QStringLiteral("CNY");
    bool operator==(const DeskSettings &) const = default;
};
DeskSettings deskSettingsOf(const Json &shop);
// The text of the first block of that type, none without one.
std::optional<QString> blockText(const Json &blocks, const QString &type);
// The open switch may be turned on: stored open, or the owner reopening an owner-closed shop.
bool deskMayOpen(const Json &shop);
// The "save" body, keys in the service's order.
Json deskSaveBody(const QString &applicationId, const Json &shop, const DeskSettings &settings);

// A coupon row's subtitle: the rule, then claimed and used.
QString couponSubtitle(bool chinese, const Json &coupon);
bool couponOn(const Json &coupon);
Json couponSwitchBody(const QString &applicationId, const Json &coupon, bool on);
Json newCouponBody(const QString &applicationId, const QString &title, const QString &amount);
Json verifyBody(const QString &code);

// The product in the editor.
struct ProductEditor {
    QString productId; // empty: a new product
    std::int64_t category = 0;
    bool isSet = false;
    QString title, price, stock = QStringLiteral("0"), original, includes;
    std::int64_t cover = 0;
    QString coverUrl;
    bool operator==(const ProductEditor &) const = default;
};
ProductEditor productEditorOf(const Json &product);
Json productBody(const QString &applicationId, const ProductEditor &editor);
// The product as received with the application id, its id and the new stock; none when the
// text is no whole number of at least 0.
std::optional<Json> quickStockBody(const QString &applicationId, const Json &product, const QString &text);
Json productsBatchBody(const QString &applicationId, const std::vector<std::int64_t> &ids, const QString &op);
inline constexpr std::size_t kMostSelected = 100;
// Removes a selected id, or adds it while fewer than 100 are selected.
void toggleSelected(std::vector<std::int64_t> &selected, std::int64_t id);
// The status filters in their order, each labelled with its count over all products.
QList<ChoiceValue> productStatusPills(bool chinese, const std::vector<Json> &products, const QString &current);
// A category's value: an integer id as is, a text parsed, else 0.
std::int64_t categoryValue(const Json &category);

// The dashboard: counters per row at an inner card width, a best seller's rank.
int taskColumns(double innerWidth);
QString rankText(int position);

} // namespace shop
} // namespace velmora
