#include "fake_service.h"

namespace velmora::fake {

// A diagnostic operation of the fake only: answers with what it received.
void registerEchoHandlers(FakeService &service)
{
    service.on(QStringLiteral("fake@qel_fake_echo_read"), [](const FakeRequest &r) {
        Json data = Json::object();
        data["method"] = r.method.toStdString();
        data["query"] = r.query;
        data["body"] = r.body;
        data["user_id"] = r.userId.toStdString();
        return data;
    });
}

} // namespace velmora::fake
