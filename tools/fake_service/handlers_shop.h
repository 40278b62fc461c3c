#pragma once

// The service shops of the fake service, behind "user@qel_service_store_user_" + status,
// shop, claim, checkout, orders, pay, advance, note, redeem, verify and category, and the
// management desk's manage, stats, save, product, products_batch, coupon and cover_upload.
// Every request is scoped to its caller: a customer sees and acts on own orders only, the team
// of a shop (its members by role) on that shop's orders and desk, others are refused with
// SERVICE_SHOP_FORBIDDEN; an action that is not among the caller's "actions" of the order is
// refused. A repeated "request_key" answers the stored result. Only the owner reopens a shop
// closed from the desk ("owner_closed"); a stale "version" is refused; prices, fees and
// amounts must be non-negative decimals of at most two places.
//
//   FakeShop &shops = FakeShop::of(service);
//   shops.installDemo();                 // 栖木花店 (application 31) with orders of 何家乐
//   shops.refuse << FakeShop::Refusal{"API_UPSTREAM_TIMEOUT", "", 503};  // the next command fails so
//   service.faults().cutAnswerOf = "user@qel_service_store_user_checkout";  // placed, answer lost

#include "core/json/json.h"
#include "fake_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace velmora::fake {

class FakeShop : public QObject {
    Q_OBJECT
public:
    static FakeShop &of(FakeService &service);

    struct Shop {
        std::int64_t appId = 0;
        QString publicId;
        QString name;
        bool open = true;
        QString message;
        std::map<QString, QString> team; // user -> "owner", "admin"
        Json record = Json::object();    // the customer's view without "coupons"
        Json coupons = Json::array();    // {id, title, rule, cents_off} and the desk's keys
        // The desk's keys: "owner_closed" once closed from the desk (only the owner reopens).
        QString availability = QStringLiteral("open");
        std::int64_t version = 1;
        std::int64_t stockAlert = 5;
        std::int64_t logo = 0;
    };
    struct Order {
        std::int64_t id = 0;
        std::int64_t appId = 0;
        QString customer;
        QString status = QStringLiteral("pending");
        QString fulfillment = QStringLiteral("delivery");
        std::int64_t cents = 0;
        Json items = Json::array();
        QString contactName, contactPhone, address;
        QString redeemCode;
        QString refundState, refundReason, refundReply, staffNote;
        std::int64_t refundRequestedAt = 0;
        std::int64_t createdAt = 0;
    };

    std::map<std::int64_t, Shop> shops; // by application id
    std::vector<Order> orders;          // newest last
    std::map<QString, std::set<std::int64_t>> held; // user -> coupon ids
    std::int64_t nextOrder = 9001;
    int pageSize = 5;
    // The next commands, and the next "orders" reads, are refused with these errors, in order.
    struct Refusal {
        QString code;
        QString message;
        int status = 400;
    };
    QList<Refusal> refuse;
    QList<Refusal> refuseOrders;
    // Command bodies as received, with their operation's action.
    QList<std::pair<QString, Json>> commands;

    // 栖木花店: 陈婉清 (10003) owner, 林晓 (10001) admin, 何家乐 (10004) a customer with orders
    // in every tab; both modes, a set and coupons.
    void installDemo();
    // The order as the user sees it (its "actions" for that user); shop staff see the note.
    Json orderFor(const Order &order, const QString &user) const;
    QStringList actionsFor(const Order &order, const QString &user) const;
    // The tab of an order ("refund" while a refund is asked).
    static QString tabOf(const Order &order);
    // The desk's record of the shop for one of its team.
    Json manageRecord(const Shop &shop, const QString &user) const;
    // "stats" for the range ("today", "7d", "30d").
    Json statsOf(const Shop &shop, const QString &range) const;

private:
    explicit FakeShop(FakeService &service);
    Shop *shopByPublicId(const QString &publicId);
    bool isStaff(std::int64_t appId, const QString &user) const;
    Order &orderOf(const Json &id, const QString &user);
    Json command(const QString &action, const FakeRequest &r);
    Json run(const QString &action, const FakeRequest &r);
    Json runDesk(const QString &action, const FakeRequest &r);
    Shop &managedShop(const Json &id, const QString &user);
    QString newRedeemCode() const;
    FakeService &m_service;
    std::map<std::pair<QString, QString>, Json> m_answers; // (user, request key) -> answer
};

void registerShopHandlers(FakeService &service);

} // namespace velmora::fake
