/*
 * Answers the update feed and the installer download from the FakeReleases object attached to the
 * service. Its public fields are the shared state: a test sets them, and each handler looks the
 * object up again per request, so a change takes effect on the next request without registering
 * again. Both handlers raise their counter before choosing an answer, so refused or broken replies
 * are counted too.
 */
#include "handlers_updates.h"

#include "fake_service.h"

#include <QUrlQuery>

namespace velmora::fake {

// The service is also the QObject parent, so Qt deletes this object from the service's base
// destructor; m_service must not be used during destruction.
FakeReleases::FakeReleases(FakeService &service) : QObject(&service), m_service(service) {}

FakeReleases &FakeReleases::of(FakeService &service)
{
    return addOnOf<FakeReleases>(service, [&service] { return new FakeReleases(service); });
}

QUrl FakeReleases::downloadUrl(const QString &version) const
{
    QUrl url = m_service.baseUrl();
    url.setPath(QStringLiteral("/qel_voip/release/download"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), version);
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("windows-x86_64"));
    url.setQuery(query);
    return url;
}

// The size is written as passed, not measured from the payload, and version_code stays the same
// whatever version is given.
Json FakeReleases::releaseJson(const QString &version, const QString &signature, qint64 size) const
{
    Json j = Json::object();
    j["version"] = toJson(version);
    j["notes"] = "Faster sync.\nFewer crashes.";
    j["pub_date"] = "2026-12-01T08:00:00Z";
    j["url"] = toJson(downloadUrl(version).toString());
    j["size"] = size;
    j["sha256"] = "";
    j["version_code"] = 2080;
    j["signature"] = toJson(signature);
    return j;
}

void registerReleaseHandlers(FakeService &service)
{
    service.onRaw(QStringLiteral("/qel_voip/release/windows"), [&service](const QByteArray &, const QUrl &url) {
        FakeReleases &r = FakeReleases::of(service);
        ++r.feedRequests;
        r.lastFeedUrl = url;
        r.lastFeedAccept = service.lastRawHeaders().value("accept");
        RawAnswer answer;
        // A set status wins over a stored release: with 503 and a release present, the client gets
        // 503 and no body.
        if (r.feedStatus != 0) {
            answer.status = r.feedStatus;
            return answer;
        }
        if (!r.release) {
            answer.status = 204;
            return answer;
        }
        answer.body = QByteArray::fromStdString(compactJson(*r.release));
        return answer;
    });
    service.onRawDelivery(QStringLiteral("/qel_voip/release/download"), [&service](const QByteArray &, const QUrl &) {
        FakeReleases &r = FakeReleases::of(service);
        ++r.downloads;
        RawDelivery delivery;
        RawAnswer &answer = delivery.answer;
        answer.headers = {{"Content-Type", "application/octet-stream"}};
        // The requested version is ignored, so every download link yields the same payload.
        answer.body = r.payload;
        switch (r.delivery) {
        case FakeReleases::Delivery::Whole:
            break;
        case FakeReleases::Delivery::Short:
            // A payload of 1000 bytes is announced as 1100, leaving the client waiting for 100
            // bytes that don't come.
            delivery.declaredLength = r.payload.size() + 100;
            break;
        case FakeReleases::Delivery::NoLength:
            answer.chunked = true;
            break;
        case FakeReleases::Delivery::Stall:
            delivery.stall = true;
            break;
        case FakeReleases::Delivery::Redirect:
            answer.status = 302;
            answer.body.clear();
            answer.headers.append({"Location", r.redirectTo.toEncoded()});
            break;
        }
        return delivery;
    });
}

} // namespace velmora::fake
