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
    // A request still on its way when the test ends resumes later: it must find the client
    // closed, not reach for the store and service that go with this fixture.
    ~SignedInApi() { api->dispose(); }
};

} // namespace velmora::test
