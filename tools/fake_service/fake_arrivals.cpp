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
        const std::int64_t n = ++*count;
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        sync.queue(FakeSync::message(kNeighbourRoom, id, 10002,
                                     QStringLiteral("花店新到了一批绣球，给你留了一束 (%1)").arg(n), now));
        // Every third time a service notice about an errand comes with it; notices keep small ids
        // of their own, as the notification ids made from them must stay in range.
        if (n % 3 == 0)
            sync.queue(Json{{"type", "service_notice"},
                            {"id", 9'000'000 + n},
                            {"title", "跑腿任务有新进展"},
                            {"content", QStringLiteral("任务 #%1 已送达，请确认").arg(n).toStdString()},
                            {"created_at", now},
                            {"is_read", false},
                            {"business_type", "errand_task"},
                            {"business_id", std::to_string(n)}});
        sync.pushNext();
    });
    timer->start();
}

} // namespace velmora::fake
