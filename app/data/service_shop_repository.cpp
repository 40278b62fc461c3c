#include "data/service_shop_repository.h"

#include "core/api/api_client.h"

namespace velmora {

QCoro::Task<Json> ServiceShopRepository::get(QString action, Json query) const
{
    co_return co_await m_client->call(QStringLiteral("user@qel_service_store_user_") + action, QStringLiteral("GET"),
                                      std::move(query));
}

} // namespace velmora
