#include "data/applications_repository.h"

#include "core/api/api_client.h"
#include "data/application_command.h"

namespace velmora {

QCoro::Task<Json> ApplicationsRepository::get(QString action, Json query) const
{
    co_return co_await m_client->call(QStringLiteral("user@qel_service_user_") + action, QStringLiteral("GET"),
                                      std::move(query));
}

QCoro::Task<Json> ApplicationsRepository::run(ApplicationCommand command) const
{
    co_return co_await m_client->call(QStringLiteral("user@qel_service_user_") + command.action(),
                                      QStringLiteral("POST"), Json::object(), command.body());
}

} // namespace velmora
