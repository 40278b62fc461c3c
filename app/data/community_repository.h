#pragma once

#include <memory>

namespace velmora {

class ApiClient;

// The city community feed; its operations are added by the community screens.
class CommunityRepository {
public:
    explicit CommunityRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
