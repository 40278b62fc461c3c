#pragma once

#include "core/json/json.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;

// Every service-shop request; no caching, retry or error mapping.
class ServiceShopRepository {
public:
    explicit ServiceShopRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

    // GET "user@qel_service_store_user_" + action with the query; answers the data as it came.
    QCoro::Task<Json> get(QString action, Json query = Json::object()) const;

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
