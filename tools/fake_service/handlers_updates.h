#pragma once

// The release feed and the installer downloads of the fake service:
//   GET /qel_voip/release/windows  -> 204, or 200 with `release` (or `feedStatus` when set)
//   GET /qel_voip/release/download -> `payload`, delivered as `delivery` says.
//
//   auto &releases = FakeReleases::of(service);
//   releases.release = releases.releaseJson("2.8.0", signatureBase64);
//   releases.payload = bytes;
//   releases.delivery = FakeReleases::Delivery::Short;

#include "core/json/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace velmora::fake {

class FakeService;

class FakeReleases : public QObject {
    Q_OBJECT
public:
    enum class Delivery {
        Whole,    // the bytes with their Content-Length
        Short,    // a longer Content-Length than the bytes, then the connection ends
        NoLength, // chunked, without a Content-Length
        Stall,    // half the bytes, then silence
        Redirect, // 302 to `redirectTo`
    };

    static FakeReleases &of(FakeService &service);

    // The feed's answer: none is 204.
    std::optional<Json> release;
    // Answer the feed with this status instead (0: as above).
    int feedStatus = 0;
    QByteArray payload;
    Delivery delivery = Delivery::Whole;
    QUrl redirectTo;

    int feedRequests = 0;
    int downloads = 0;
    QUrl lastFeedUrl;
    QByteArray lastFeedAccept;

    // A release on this service's download link.
    Json releaseJson(const QString &version, const QString &signature, qint64 size = 0) const;
    QUrl downloadUrl(const QString &version) const;

private:
    explicit FakeReleases(FakeService &service);
    FakeService &m_service;
};

} // namespace velmora::fake
