#pragma once

// Pending sign-ins of a browser or sibling program, started by a test control as the
// browser side would (id, secret, six-digit matching code, device, address, expiry), and
// inspected and decided by a signed-in client. Switches make the service answer a decision
// with the opposite state, or refuse a request's source.

#include <QString>
#include <map>

namespace velmora::fake {

class FakeService;

struct FakeQrLogin {
    struct Request {
        QString secret;
        QString code;
        QString device;
        QString ip;
        QString state = QStringLiteral("scanned");
        qint64 expiresAt = 0;
        bool sourceInvalid = false;
    };
    std::map<QString, Request> requests; // by id
    // A decision is carried out with the opposite state (and answered with it).
    bool contradictDecisions = false;

    // A new request; answers its id.
    QString start(qint64 now, QString device, QString ip, qint64 lifetime);
};

FakeQrLogin &fakeQrLogin(FakeService &service);
void registerQrLoginHandlers(FakeService &service);

} // namespace velmora::fake
