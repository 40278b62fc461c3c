#pragma once

#include <memory>

namespace velmora {

class ApiClient;

// Service shops; its operations are added by the shop screens.
class ServiceShopRepository {
public:
    explicit ServiceShopRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
