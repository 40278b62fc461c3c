#pragma once

// A throwaway certificate authority and a server certificate for 127.0.0.1, made once per
// process, so tests speak real TLS to the fake service. Only a test's own SSL
// configuration trusts the authority; nothing turns verification off.

#include <QSslCertificate>
#include <QSslConfiguration>

namespace velmora::fake {

struct TestTls {
    QSslCertificate authority;
    // For the fake service's listening side.
    QSslConfiguration server;
    // The platform's defaults plus the test authority, for the client under test.
    QSslConfiguration client() const;
};

// Made on first use; the process's one test identity.
const TestTls &testTls();

} // namespace velmora::fake
