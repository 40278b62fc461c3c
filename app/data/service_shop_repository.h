#pragma once

#include "core/json/json.h"
#include "data/application_command.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;

// A change request of the shops, built like an application command: the body is copied, gets
// its own fresh "request_key" (a caller's one is replaced) and cannot change afterwards, so
// sending the same command again repeats the same request.
class ShopCommand : public ApplicationCommand {
public:
    ShopCommand(QString action, Json body) : ApplicationCommand(std::move(action), std::move(body)) {}
    bool operator==(const ShopCommand &) const = default;
};

// Every service-shop request; no caching, retry or error mapping.
class ServiceShopRepository {
public:
    explicit ServiceShopRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

    // GET "user@qel_service_store_user_" + action with the query; answers the data as it came.
    QCoro::Task<Json> get(QString action, Json query = Json::object()) const;
    // POST "user@qel_service_store_user_" + the command's action with its body.
    QCoro::Task<Json> run(ShopCommand command) const;
    // A shop logo or product cover as an annex: the chunked annex upload on "cover_upload"
    // (chunks and cancel alike) under a fresh "s" upload id. Empty bytes or more than
    // kCoverBytes fail with SERVICE_SHOP_COVER before any request; `stopped` as uploadChunked's.
    QCoro::Task<std::int64_t> uploadCover(QByteArray bytes, QString name, std::function<bool()> stopped = {}) const;
    static constexpr std::int64_t kCoverBytes = 2'097'152;

private:
    std::shared_ptr<ApiClient> m_client;
};

// The 8-symbol code a customer shows in the shop and the shop scans.
struct ShopRedeemCode {
    QString code;
    bool operator==(const ShopRedeemCode &) const = default;

    // Only "https://<the server's origin>/qel_service_store/redeem/scan#CODE", at most 512
    // characters, no user info and no query. The port is compared as the effective one, and
    // an explicit port is accepted only when the server's address names that same port.
    static std::optional<ShopRedeemCode> parseScan(const QString &text, const QUrl &serverUrl);
    static bool isCode(const QString &text);
};

// The products that pass the category (0: all), the trimmed case-blind title query and the
// status filter ("on", "off", "empty", "low"; any other key passes all), in their order.
std::vector<Json> filterShopProducts(const std::vector<Json> &products, const QString &filter, std::int64_t category = 0,
                                     const QString &query = QString());
// The fulfilment modes a shop record offers: its "delivery" and "instore" entries in order,
// else ["delivery"].
QStringList modesOf(const Json &shop);
// Tab key -> count of an orders answer's "counts" (values read leniently, 0 when not a number).
std::map<QString, std::int64_t> parseOrderCounts(const Json &value);

} // namespace velmora
