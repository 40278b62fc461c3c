#pragma once

#include <memory>

namespace velmora {

class ApiClient;

// Errands and wallet; its operations are added by the errand screens.
class ErrandRepository {
public:
    explicit ErrandRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}
    ApiClient &client() const { return *m_client; }

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace velmora
