/*
 * Reads the answer of the release feed and decides whether it offers an update. releaseFromFeed
 * decodes and parses the body, builds a ClientRelease, drops one that is unsigned or not newer,
 * and checks the download link last. So an old release with a foreign link is passed over quietly,
 * while a newer one throws. The signature only has to be present at this point.
 */
#include "state/updates/client_release.h"

#include "core/api/format_exception.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

namespace velmora {

namespace {

const QRegularExpression &releaseVersionPattern()
{
    // Five digits keep each part at 99999 or below, which fits the int used in isNewerVersion.
    static const QRegularExpression pattern(
        QStringLiteral("^(0|[1-9][0-9]{0,4})\\.(0|[1-9][0-9]{0,4})\\.(0|[1-9][0-9]{0,4})$"));
    return pattern;
}

} // namespace

std::optional<ClientRelease> ClientRelease::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    ClientRelease r;
    r.version = jsonText(jsonField(value, "version"));
    r.notes = jsonText(jsonField(value, "notes"));
    r.pubDate = jsonText(jsonField(value, "pub_date"));
    r.url = jsonText(jsonField(value, "url"));
    r.size = jsonInt(jsonField(value, "size"));
    r.sha256 = jsonText(jsonField(value, "sha256"));
    r.versionCode = jsonInt(jsonField(value, "version_code"));
    r.signature = jsonText(jsonField(value, "signature"));
    // Only the version and the link decide here; the other fields do not reject a release.
    if (!isReleaseVersion(r.version) || r.url.isEmpty())
        return std::nullopt;
    return r;
}

Json ClientRelease::toJson() const
{
    Json out = Json::object();
    out["version"] = velmora::toJson(version);
    out["notes"] = velmora::toJson(notes);
    out["pub_date"] = velmora::toJson(pubDate);
    out["url"] = velmora::toJson(url);
    out["size"] = size;
    out["sha256"] = velmora::toJson(sha256);
    out["version_code"] = versionCode;
    return out;
}

bool isReleaseVersion(const QString &version)
{
    return releaseVersionPattern().match(version).hasMatch();
}

bool isNewerVersion(const QString &release, const QString &current)
{
    if (!isReleaseVersion(release) || !isReleaseVersion(current))
        return false;
    const QStringList a = release.split(QLatin1Char('.'));
    const QStringList b = current.split(QLatin1Char('.'));
    // The pattern guarantees three parts, so the indexes hold. The first difference decides:
    // 2.10.0 against 2.9.3 gives 10 > 9, newer, where comparing text would say older.
    for (int i = 0; i < 3; ++i) {
        const int x = a[i].toInt();
        const int y = b[i].toInt();
        if (x != y)
            return x > y;
    }
    return false;
}

bool isTrustedUpdateLink(const ClientRelease &release, const QUrl &serviceBase)
{
    const QUrl url(release.url, QUrl::StrictMode);
    // port(-1) answers -1 when no port is written, so a link that spells out :443 does not match a
    // base without a port.
    if (!url.isValid() || url.scheme() != serviceBase.scheme() || url.host() != serviceBase.host() ||
        url.port(-1) != serviceBase.port(-1) || url.path() != QLatin1String("/qel_voip/release/download"))
        return false;
    // No user info or fragment rides along, and each parameter is given once.
    if (!url.userInfo().isEmpty() || url.hasFragment())
        return false;
    const QUrlQuery query(url);
    const QStringList versions = query.allQueryItemValues(QStringLiteral("version"), QUrl::FullyDecoded);
    const QStringList platforms = query.allQueryItemValues(QStringLiteral("platform"), QUrl::FullyDecoded);
    // Whole lists are compared: a missing parameter gives an empty list and a repeated one two
    // entries, and neither equals the single expected value.
    return versions == QStringList{release.version} && platforms == QStringList{QStringLiteral("windows-x86_64")};
}

std::optional<ClientRelease> releaseFromFeed(const QByteArray &body, const QString &current,
                                             const QUrl &serviceBase)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    // hasError has to be asked after the text was decoded. Bad bytes become replacement characters
    // that could still parse, so they are turned into the same discarded value as broken JSON.
    const Json json = utf8.hasError() ? Json(Json::value_t::discarded) : parseJson(text);
    if (json.is_discarded())
        throw FormatException(QStringLiteral("Malformed release feed"));
    std::optional<ClientRelease> release = ClientRelease::fromJson(json);
    if (!release || release->signature.isEmpty() || !isNewerVersion(release->version, current))
        return std::nullopt;
    if (!isTrustedUpdateLink(*release, serviceBase))
        throw FormatException(QStringLiteral("Untrusted update link"));
    return release;
}

} // namespace velmora
