#pragma once

// A container whose session talks to an in-process fake service loaded with the demo data
// set (accounts, sign-in passwords, contacts). Sign in through the ordinary session API:
//   SignInFixture f; QVERIFY(f.start());
//   runTask(f.session().signIn(f.passwordSignIn("chenwanqing")));   // new device: fails
//   ... f.auth().lastCode("device") is the code the fake service sent.
//   f.signInTrusted("linxiao");   // marks this installation known, then signs in

#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "fake_auth.h"
#include "fake_service.h"
#include "fake_tls.h"
#include "handlers_repository.h"
#include "state/session.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <memory>

namespace velmora::test {

struct SignInFixture {
    std::unique_ptr<fake::FakeService> service;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::unique_ptr<ProviderContainer> container;
    // The service over TLS with the test authority (an https base URL); the client under test
    // must trust fake::testTls().authority.
    bool tls = false;

    bool start(const QString &demoFile = velmora::test::sourcePath(u"tools/fake_service/demo_data.json"))
    {
        service = std::make_unique<fake::FakeService>();
        if (!(tls ? service->startTls(fake::testTls().server) : service->start()))
            return false;
        fake::registerDefaultHandlers(*service);
        if (!fake::loadRepositoryData(*service, demoFile) || !fake::loadAuthData(*service, demoFile))
            return false;
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure));
        const QUrl url = service->baseUrl();
        container->overrideWith(apiClientProvider,
                                [url](Ref &ref) { return newSessionClient(ref, url, Clock::system()); });
        return true;
    }
    ~SignInFixture()
    {
        if (container)
            container->dispose();
    }

    fake::FakeAuth &auth() { return fake::fakeAuth(*service); }
    SessionController &session() { return *container->notifier(sessionProvider); }
    QString userIdOf(const QString &account)
    {
        for (auto &[id, user] : service->accounts().users())
            if (user.account == account)
                return id;
        return {};
    }
    SignInRequest passwordSignIn(const QString &account)
    {
        SignInRequest request;
        request.identifier = account;
        request.loginType = QStringLiteral("user_name");
        if (fake::FakeAuthAccount *a = auth().byAccount(userIdOf(account)))
            request.password = a->password;
        return request;
    }
    // Signs in with the password, this installation already known to the account (no
    // authenticator accounts).
    void signInTrusted(const QString &account)
    {
        const QString proof = runTask(container->read(apiClientProvider)->deviceProof());
        if (fake::FakeAuthAccount *a = auth().byAccount(userIdOf(account)))
            a->knownDevices.insert(proof);
        runTask(session().signIn(passwordSignIn(account)));
    }
};

} // namespace velmora::test
