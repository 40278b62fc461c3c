#pragma once

#include "core/json/json.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiClient;
class ApplicationCommand;

// Applications (accounts that publish posts, menus and shops); its operations are added
// by the application screens.
class ApplicationsRepository {
public:
    explicit ApplicationsRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

    // GET "user@qel_service_user_" + action with the query; answers the data.
    QCoro::Task<Json> get(QString action, Json query = Json::object()) const;
    // POST "user@qel_service_user_" + the command's action with its body; answers the data.
    QCoro::Task<Json> run(ApplicationCommand command) const;

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
