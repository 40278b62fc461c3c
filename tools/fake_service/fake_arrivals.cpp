#include "fake_arrivals.h"

#include "fake_service.h"
#include "fake_sync.h"
#include "handlers_conversation.h"

#include <QDateTime>
#include <QTimer>

namespace velmora::fake {

void startDemoArrivals(FakeService &service, int intervalSeconds)
{
    auto *timer = new QTimer(&service);
    timer->setInterval(intervalSeconds * 1000);
    // Ids above every demo history message, so each arrival is the room's newest.
    auto next = std::make_shared<std::int64_t>(9'000'000);
    QObject::connect(timer, &QTimer::timeout, &service, [&service, next] {
        FakeSync &sync = FakeSync::of(service);
        const std::int64_t id = ++*next;
        sync.queue(FakeSync::message(kNeighbourRoom, id, 10002,
                                     QStringLiteral("花店新到了一批绣球，给你留了一束 (%1)").arg(id - 9'000'000),
                                     QDateTime::currentSecsSinceEpoch()));
        sync.pushNext();
    });
    timer->start();
}

} // namespace velmora::fake
