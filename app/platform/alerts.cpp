#include "platform/alerts.h"

namespace velmora {

Alerts::~Alerts() = default;

QCoro::Task<bool> Alerts::requestPermission()
{
    co_return ready();
}

const Provider<std::shared_ptr<Alerts>> alertsProvider{
    "alertsProvider", [](Ref &) { return std::make_shared<Alerts>(); }};

} // namespace velmora
