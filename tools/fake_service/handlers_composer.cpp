/*
 * Sets where message ids start, then hooks a check into the send path that throws for chosen
 * texts.
 */
#include "handlers_composer.h"

#include "fake_send.h"
#include "fake_service.h"

namespace velmora::fake {

void installComposerDemo(FakeService &service, std::int64_t nowSeconds)
{
    FakeSend &send = FakeSend::of(service);
    send.issueIdsAbove(FakeSend::runMessageIdFloor(nowSeconds));
    send.chatCheck = [](const Json &frame) {
        const QString body = jsonText(jsonField(frame, "message"));
        // The prefix is eight characters long, so "#refuse busy" fails with "busy".
        if (body.startsWith(QLatin1String("#refuse ")))
            throw FakeError(QStringLiteral("CHAT_SEND_REFUSED"), body.mid(8));
    };
}

} // namespace velmora::fake
