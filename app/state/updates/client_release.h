#pragma once

// One release of the service's release feed, and the rules that decide whether it is an
// update this installation may download: the version pattern, the numeric comparison and
// the trusted shape of the download link.

#include "core/json/json.h"

#include <QString>
#include <QUrl>
#include <optional>

class QByteArray;

namespace velmora {

struct ClientRelease {
    QString version;
    QString notes;
    QString pubDate;
    QString url;
    qint64 size = 0;
    QString sha256;
    qint64 versionCode = 0;
    // A minisign signature file, base64-encoded as a whole.
    QString signature;

    bool operator==(const ClientRelease &) const = default;

    // None when the value is not an object, the version is malformed or the link is empty.
    static std::optional<ClientRelease> fromJson(const Json &value);
    // Without the signature.
    Json toJson() const;
};

// Three dot-separated parts, each 0 or one to five digits without a leading zero.
bool isReleaseVersion(const QString &version);
// Compared part by part as numbers; a malformed version is never newer.
bool isNewerVersion(const QString &release, const QString &current);
// Same scheme, host and port as the service, the download path, and the release's version
// and platform as query parameters.
bool isTrustedUpdateLink(const ClientRelease &release, const QUrl &serviceBase);

// What a 200 answer of the feed offers: a signed release newer than `current`, else none.
// Throws FormatException for a body that is not UTF-8 JSON, and "Untrusted update link" for
// such a release with a foreign link.
std::optional<ClientRelease> releaseFromFeed(const QByteArray &body, const QString &current,
                                             const QUrl &serviceBase);

} // namespace velmora
