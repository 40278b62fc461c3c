#pragma once

// A service client signed in to a fake service with its default handlers: the rig of the
// repository tests that speak to the service over real HTTP.

#include "core/api/api_client.h"
#include "core/tst_api_fixture.h"
#include "fake_service.h"

#include <QTest>
#include <memory>

namespace velmora::test {

struct SignedInApi {
    TestStore store;
    fake::FakeService service;
    TestSessions *sessions = nullptr;
    std::shared_ptr<ApiClient> api;

    explicit SignedInApi(const QString &userId)
    {
        QVERIFY(service.start());
        fake::registerDefaultHandlers(service);
        api = std::make_shared<ApiClient>(store, service.baseUrl(), nullptr,
                                          [this](SecureStore &, ApiSendFunction send, ApiClockFunction) {
                                              auto s = std::make_unique<TestSessions>();
                                              s->send = std::move(send);
                                              sessions = s.get();
                                              return s;
                                          });
        api->sessions();
        sessions->token = service.accounts().signIn(userId);
    }
};

} // namespace velmora::test
