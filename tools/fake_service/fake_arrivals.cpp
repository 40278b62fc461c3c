#include "fake_arrivals.h"

#include "fake_send.h"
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
    // Ids from the send counter: above every demo history message and every earlier run's, so
    // each arrival is the room's newest and never one the client already holds.
    auto count = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, &service, [&service, count] {
        FakeSync &sync = FakeSync::of(service);
        const std::int64_t id = FakeSend::of(service).nextMessageId();
        sync.queue(FakeSync::message(kNeighbourRoom, id, 10002,
                                     QStringLiteral("花店新到了一批绣球，给你留了一束 (%1)").arg(++*count),
                                     QDateTime::currentSecsSinceEpoch()));
        sync.pushNext();
    });
    timer->start();
}

} // namespace velmora::fake
