/*
 * Plays the service's side of signing in by QR code. A start request creates an entry with an id,
 * a secret, a short matching code and an expiry, and the app then inspects it and decides on it by
 * sending id and secret. Both steps go through requestOf(), which checks the pair and applies the
 * expiry, so a decision never acts on a stale state. The entries and the test switches live in one
 * FakeQrLogin per service, dropped when that service is destroyed.
 */
#include "core/time/clock.h"
#include "fake_qr_login.h"
#include "fake_service.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace velmora::fake {

namespace {

// Keyed by the service's address, so several fake services in one process keep separate requests.
std::map<FakeService *, std::unique_ptr<FakeQrLogin>> &qrStates()
{
    static std::map<FakeService *, std::unique_ptr<FakeQrLogin>> all;
    return all;
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// A missing or non-string value becomes an empty string, which the callers refuse through their
// normal checks.
QString field(const Json &body, const char *key)
{
    const Json &value = jsonField(body, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

qint64 nowOf(FakeService &service)
{
    return service.clock().nowMs() / 1000;
}

// Returns a reference into the stored map, so a state set by the caller stays. An unknown id and a
// wrong secret give the same error, and the source check comes only after the secret has matched.
FakeQrLogin::Request &requestOf(FakeService &service, const FakeRequest &r)
{
    FakeQrLogin &qr = fakeQrLogin(service);
    const auto it = qr.requests.find(field(r.body, "id"));
    if (it == qr.requests.end() || it->second.secret != field(r.body, "secret"))
        throw FakeError(QStringLiteral("QR_LOGIN_INVALID"), QStringLiteral("登录请求不存在或已失效"), 400);
    if (it->second.sourceInvalid)
        throw FakeError(QStringLiteral("QR_LOGIN_SOURCE_INVALID"), QStringLiteral("登录请求来源无效"), 403);
    // No timer runs; expiry is applied when a request is next looked at. With expiresAt 1000 it
    // expires at second 1000 itself. Only "scanned" can expire, so a decided request keeps its
    // result.
    if (it->second.state == QLatin1String("scanned") && it->second.expiresAt <= nowOf(service))
        it->second.state = QStringLiteral("expired");
    return it->second;
}

Json detailsOf(const FakeQrLogin::Request &request)
{
    return Json{{"state", request.state.toStdString()},
                {"device_name", request.device.toStdString()},
                {"ip", request.ip.toStdString()},
                {"code", request.code.toStdString()},
                {"expires_at", request.expiresAt}};
}

RawAnswer jsonAnswer(int status, const Json &body)
{
    return RawAnswer{status, QByteArray::fromStdString(body.dump()), {{"Content-Type", "application/json"}}};
}

} // namespace

QString FakeQrLogin::start(qint64 now, QString device, QString ip, qint64 lifetime)
{
    const QString id = randomHex(16);
    Request request;
    request.secret = randomHex(32);
    // bounded(900000) gives 0 to 899999, so the code runs from 100000 to 999999 and has six digits
    // without padding.
    request.code = QString::number(100000 + QRandomGenerator::system()->bounded(900000));
    request.device = std::move(device);
    request.ip = std::move(ip);
    request.expiresAt = now + lifetime;
    requests[id] = request;
    return id;
}

FakeQrLogin &fakeQrLogin(FakeService &service)
{
    auto &slot = qrStates()[&service];
    if (!slot) {
        slot = std::make_unique<FakeQrLogin>();
        // Without this, a later service created at the same address would inherit the old
        // requests. The pointer serves only as a map key here.
        QObject::connect(&service, &QObject::destroyed, [key = &service] { qrStates().erase(key); });
    }
    return *slot;
}

void registerQrLoginHandlers(FakeService &service)
{
    FakeService *svc = &service;
    service.on(QStringLiteral("qr@qel_passport_qr_inspect"),
               [svc](const FakeRequest &r) { return detailsOf(requestOf(*svc, r)); }, true);
    service.on(QStringLiteral("qr@qel_passport_qr_decide"), [svc](const FakeRequest &r) {
        FakeQrLogin::Request &request = requestOf(*svc, r);
        const QString decision = field(r.body, "decision");
        if (decision != QLatin1String("approve") && decision != QLatin1String("reject"))
            throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("无效的决定"), 400);
        // Catches a second decision as well as a request that requestOf() has just marked expired.
        if (request.state != QLatin1String("scanned"))
            throw FakeError(QStringLiteral("QR_LOGIN_INVALID"), QStringLiteral("登录请求已处理或已过期"), 409);
        // The comparison works as an exclusive or: with contradictDecisions on, "approve" ends as
        // rejected and "reject" as approved.
        const bool approve = (decision == QLatin1String("approve")) != fakeQrLogin(*svc).contradictDecisions;
        request.state = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
        return detailsOf(request);
    }, true);

    // Test and demo control: start a request as the browser side does. Answers its id,
    // secret, matching code, device, address, expiry and both text forms of its code.
    service.onRaw(QStringLiteral("/_fake/qr/start"), [svc](const QByteArray &, const QUrl &url) {
        const QUrlQuery query(url);
        const auto value = [&query](const char *key, const char *fallback) {
            const QString v = query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
            return v.isEmpty() ? QString::fromUtf8(fallback) : v;
        };
        bool ok = false;
        qint64 lifetime = query.queryItemValue(QStringLiteral("expires_in")).toLongLong(&ok);
        // A missing, unreadable, zero or negative expires_in falls back to 120 seconds.
        if (!ok || lifetime <= 0)
            lifetime = 120;
        FakeQrLogin &qr = fakeQrLogin(*svc);
        const QString id = qr.start(nowOf(*svc), value("device", "Chrome · Windows"), value("ip", "203.0.113.7"),
                                    lifetime);
        // A reference, so that source_invalid is set on the stored request and not on a copy.
        FakeQrLogin::Request &request = qr.requests[id];
        request.sourceInvalid = query.queryItemValue(QStringLiteral("source_invalid")) == QLatin1String("1");
        const QUrl base = svc->baseUrl();
        // port() is -1 when the URL names none; the origin then carries no port part.
        const QString origin = base.scheme() + QStringLiteral("://") + base.host() +
                               (base.port() > 0 ? QLatin1Char(':') + QString::number(base.port()) : QString());
        const QString link = QStringLiteral("mireldovra://login/") + id + QLatin1Char('/') + request.secret +
                             QStringLiteral("?origin=") + QString::fromLatin1(QUrl::toPercentEncoding(origin));
        Json answer = detailsOf(request);
        answer["id"] = id.toStdString();
        answer["secret"] = request.secret.toStdString();
        answer["link"] = link.toStdString();
        return jsonAnswer(200, answer);
    });
    // Switches: "contradict=1|0" for the decisions; "id=…&source_invalid=1|0" for one request.
    service.onRaw(QStringLiteral("/_fake/qr/switch"), [svc](const QByteArray &, const QUrl &url) {
        const QUrlQuery query(url);
        FakeQrLogin &qr = fakeQrLogin(*svc);
        // Any value but "1" switches it off; leaving the item out keeps the current setting.
        if (query.hasQueryItem(QStringLiteral("contradict")))
            qr.contradictDecisions = query.queryItemValue(QStringLiteral("contradict")) == QLatin1String("1");
        if (query.hasQueryItem(QStringLiteral("id"))) {
            const auto it = qr.requests.find(query.queryItemValue(QStringLiteral("id")));
            if (it == qr.requests.end())
                return jsonAnswer(404, Json{{"found", false}});
            // With an id but no source_invalid item this clears the mark.
            it->second.sourceInvalid = query.queryItemValue(QStringLiteral("source_invalid")) == QLatin1String("1");
        }
        return jsonAnswer(200, Json{{"contradict", qr.contradictDecisions}});
    });
}

} // namespace velmora::fake
