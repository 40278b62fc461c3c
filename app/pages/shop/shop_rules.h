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

} // namespace shop
} // namespace velmora
