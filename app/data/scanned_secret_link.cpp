/*
 * Reads an id and a secret from the fragment of a scanned link, and only if the link points at the
 * service's own origin and exact path. QUrl checks validity, host and port, while path and
 * fragment are compared in the raw text. Each check returns nullopt on failure, and the later ones
 * rely on the authority end found earlier.
 */
#include "data/scanned_secret_link.h"

#include <QUrl>

namespace velmora {

bool isLowerHex(QStringView text, qsizetype size)
{
    if (text.size() != size)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

qsizetype urlAuthorityEnd(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return i;
    }
    return text.size();
}

std::optional<ScannedSecret> readScannedSecret(const QString &text, const QUrl &serviceUrl, QLatin1StringView path,
                                               ScannedPort ports, qsizetype maxLength)
{
    static const QLatin1StringView scheme("https://");
    if (maxLength > 0 && text.size() > maxLength)
        return std::nullopt;
    // The link's scheme may be in any case, but the service itself must also use https.
    if (!text.startsWith(scheme, Qt::CaseInsensitive) || serviceUrl.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const qsizetype end = urlAuthorityEnd(text, scheme.size());
    const QString authority = text.mid(scheme.size(), end - scheme.size());
    if (authority.isEmpty() || authority.contains(QLatin1Char('@')) || authority.endsWith(QLatin1Char(':')))
        return std::nullopt;
    const QUrl origin(QStringLiteral("https://") + authority + QLatin1Char('/'), QUrl::StrictMode);
    if (!origin.isValid() || origin.host().isEmpty() || !origin.userInfo().isEmpty())
        return std::nullopt;
    if (origin.host().toLower() != serviceUrl.host().toLower())
        return std::nullopt;
    // For a service without a port, Effective accepts ":443" because both sides become 443;
    // AsService refuses it because 443 is not -1.
    if (ports == ScannedPort::Effective) {
        if (origin.port(443) != serviceUrl.port(443))
            return std::nullopt;
    } else if (origin.port() != serviceUrl.port()) {
        // A service on its default port takes links without one; one on another port (a local
        // service in tests) takes exactly its own.
        return std::nullopt;
    }
    // The "#" must follow the path directly, so a longer path, a query or a bare "?" fails here.
    if (QStringView(text).mid(end, path.size()) != path || QStringView(text).mid(end + path.size(), 1) != u"#")
        return std::nullopt;
    const QStringView fragment = QStringView(text).mid(end + path.size() + 1);
    // The length is 97 in total, with the dot at index 32 between the two parts.
    if (fragment.size() != 32 + 1 + 64 || fragment.at(32) != QLatin1Char('.'))
        return std::nullopt;
    ScannedSecret read{fragment.left(32).toString(), fragment.mid(33).toString()};
    if (!isLowerHex(read.id, 32) || !isLowerHex(read.secret, 64))
        return std::nullopt;
    return read;
}

} // namespace velmora
