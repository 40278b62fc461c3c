#pragma once

// "进店": an application's shop for the signed-in customer: its products and sets by
// category and mode, a bag, coupons to claim and apply, placing an order, the order just
// placed with its redeem code, and the customer's own orders.

#include "core/json/json.h"
#include "pages/shop/shop_rules.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

class ApplicationShopPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The not-taking-orders text, empty while the shop is open and loaded or no status came.
    Q_PROPERTY(QString closedText READ closedText NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool showOrders READ showOrders WRITE setShowOrders NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> categories READ categories NOTIFY changed)
    // The chosen category (0: all) and held coupon (empty: none), as their pills' values.
    Q_PROPERTY(double category READ categoryNumber NOTIFY changed)
    Q_PROPERTY(QString coupon READ coupon NOTIFY changed)
    Q_PROPERTY(QString feeLine READ feeLine NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> modes READ modes NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    // The hours, the phone and the notice and delivery blocks, in that order.
    Q_PROPERTY(QStringList infoLines READ infoLines NOTIFY changed)
    Q_PROPERTY(QList<velmora::ShopProductValue> products READ products NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> coupons READ coupons NOTIFY changed)
    Q_PROPERTY(QString contactName READ contactName WRITE setContactName NOTIFY formChanged)
    Q_PROPERTY(QString contactPhone READ contactPhone WRITE setContactPhone NOTIFY formChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY formChanged)
    Q_PROPERTY(int bagCount READ bagCount NOTIFY changed)
    Q_PROPERTY(bool hasLastOrder READ hasLastOrder NOTIFY changed)
    Q_PROPERTY(QString lastOrderLine READ lastOrderLine NOTIFY changed)
    Q_PROPERTY(QString redeemCode READ redeemCode NOTIFY changed)
    Q_PROPERTY(QString redeemUrl READ redeemUrl NOTIFY changed)
    Q_PROPERTY(velmora::ShopOrderCardValue lastOrderCard READ lastOrderCard NOTIFY changed)
public:
    explicit ApplicationShopPageState(QObject *parent = nullptr);
    explicit ApplicationShopPageState(ProviderContainer &container, QObject *parent = nullptr);

    QString publicId() const { return m_publicId; }
    // The first id set starts the load.
    void setPublicId(const QString &id);
    bool loading() const { return m_loading; }
    bool running() const { return m_running.has_value(); }
    QString errorText() const;
    QString closedText() const;
    bool ready() const;
    bool showOrders() const { return m_showOrders; }
    void setShowOrders(bool show);
    QString name() const;
    QString logo() const;
    QString intro() const;
    QString addressLine() const;
    QList<ChoiceValue> categories() const;
    double categoryNumber() const { return double(m_category); }
    QString coupon() const { return m_coupon.value_or(QString()); }
    QString feeLine() const;
    QList<ChoiceValue> modes() const;
    QString mode() const { return m_mode; }
    QStringList infoLines() const;
    QList<ShopProductValue> products() const;
    QList<ChoiceValue> coupons() const;
    QString contactName() const { return m_form.name; }
    void setContactName(const QString &text);
    QString contactPhone() const { return m_form.phone; }
    void setContactPhone(const QString &text);
    QString address() const { return m_form.address; }
    void setAddress(const QString &text);
    int bagCount() const { return shop::bagCount(m_bag); }
    bool hasLastOrder() const { return m_lastOrder.has_value(); }
    QString lastOrderLine() const;
    QString redeemCode() const;
    QString redeemUrl() const;
    ShopOrderCardValue lastOrderCard() const;
    const std::optional<ShopCommand> &runningCommand() const { return m_running; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void chooseCategory(const QVariant &category);
    Q_INVOKABLE void chooseMode(const QString &mode);
    Q_INVOKABLE void add(const QString &productId);
    Q_INVOKABLE void remove(const QString &productId);
    Q_INVOKABLE void tapCoupon(const QString &couponId);
    Q_INVOKABLE void checkout();
    // A tap on an action of the order just placed.
    Q_INVOKABLE void actOnLastOrder(const QString &action);

    QCoro::Task<> load();
    // Posts the command and shows the order it answers.
    QCoro::Task<> run(ShopCommand command);

Q_SIGNALS:
    void changed();
    void formChanged();

private:
    QCoro::Task<> claim(QString couponId);
    QCoro::Task<> askAndRun(Json order, QString action);
    QCoro::Task<> post(ShopCommand command, bool order);
    const Json *couponById(const QString &id) const;

    QString m_publicId;
    std::optional<Json> m_status;
    std::optional<Json> m_shop;
    std::optional<Json> m_lastOrder;
    std::exception_ptr m_loadError;
    bool m_loading = true;
    std::optional<ShopCommand> m_running;
    QString m_mode = QStringLiteral("delivery");
    std::int64_t m_category = 0;
    bool m_showOrders = false;
    std::optional<QString> m_coupon;
    shop::Bag m_bag;
    shop::CheckoutForm m_form;
    // A checkout whose outcome is unknown (no client error came back), with the body it was
    // built from: the same order sent again keeps its request key.
    std::optional<std::pair<Json, ShopCommand>> m_unsettledCheckout;
};

} // namespace velmora
