#include "fake_service.h"

namespace velmora::fake {

void registerEchoHandlers(FakeService &service);

// One line per feature: handlers_<feature>.cpp defines register<Feature>Handlers.
void registerDefaultHandlers(FakeService &service)
{
    registerEchoHandlers(service);
}

} // namespace velmora::fake
