#include "fake_realtime.h"
#include "fake_service.h"

namespace velmora::fake {

// The ticket of the realtime link; the link itself is FakeRealtime.
void registerRealtimeHandlers(FakeService &service)
{
    FakeService *svc = &service;
    service.on(
        QStringLiteral("user@qel_passport_user_websocket_ticket"),
        [svc](const FakeRequest &r) { return FakeRealtime::of(*svc).ticketFor(r.userId); }, true);
}

} // namespace velmora::fake
