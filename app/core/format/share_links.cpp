/*
 * Builds the service's share links and reads ids and tokens back out of text. The four builders go
 * through shareUri, which reuses the service base address and replaces its path, query and
 * fragment. Reading has two levels: group and card tokens use linkToken, which checks only host,
 * scheme and path, whereas post and application ids use strictLinkValue, which wants the service's
 * exact origin and a single parameter. Both levels then check the value's form, and a mismatch
 * gives none.
 */
#include "core/format/share_links.h"

#include "core/config/app_config.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <charconv>
#include <stdexcept>

namespace velmora {

namespace {

// isSharePath spells this path out again, so both must change together or the readers will refuse
// the links built here.
const QLatin1StringView kSharePath("/qel_voip");

QUrl shareUri(const QString &kind, const QString &value)
{
    QUrl url = serviceBaseUrl();
    url.setPath(kSharePath);
    url.setFragment(QString());
    // Encoded here, whole: QUrlQuery would take a "%41" in the value as already encoded.
    url.setQuery(kind + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
    return url;
}

bool isSharePath(const QUrl &url)
{
    const QString path = url.path();
    // The comparison covers the whole path, so a deeper path is refused; one trailing slash is
    // tolerated.
    return path == QLatin1StringView("/qel_voip") || path == QLatin1StringView("/qel_voip/");
}

int defaultPort(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1StringView("https"))
        return 443;
    if (scheme == QLatin1StringView("http"))
        return 80;
    return -1;
}

const QRegularExpression &tokenPattern()
{
    // The whole text: "$" alone would let a trailing newline through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{32}")));
    return re;
}

const QRegularExpression &applicationIdPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("a[a-f0-9]{20}")));
    return re;
}

std::optional<QString> linkToken(const QString &text, const QString &name)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.host().toLower() != serviceBaseUrl().host().toLower())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        return std::nullopt;
    if (!isSharePath(url))
        return std::nullopt;
    // A missing parameter yields an empty string, which the token pattern below refuses, so it
    // needs no check of its own.
    const QString token = QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
    if (!tokenPattern().match(token).hasMatch())
        return std::nullopt;
    return token;
}

// The one query value of a strict share link ("/qel_voip?<name>=..."), else none.
std::optional<QString> strictLinkValue(const QString &text, QLatin1StringView name)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QUrl base = serviceBaseUrl();
    // Scheme, host and effective port must all match, so an http link is refused when the service
    // runs on https.
    if (url.scheme() != base.scheme() || url.host() != base.host() ||
        url.port(defaultPort(url)) != base.port(defaultPort(base)))
        return std::nullopt;
    // hasFragment() is true even for a bare "#" at the end, so such a link is refused too.
    if (!url.userInfo().isEmpty() || url.hasFragment())
        return std::nullopt;
    if (!isSharePath(url))
        return std::nullopt;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Extra or repeated parameters are refused: "?post=5&x=1" and "?post=5&post=6" both give none.
    if (items.size() != 1 || items.front().first != name)
        return std::nullopt;
    return items.front().second;
}

} // namespace

QUrl postShareUri(qint64 id)
{
    // Checked here because postIdFromLink refuses ids below 1, so such a link could never be read
    // back.
    if (id < 1)
        throw std::invalid_argument("Invalid argument (id): " + std::to_string(id));
    return shareUri(QStringLiteral("post"), QString::number(id));
}

QUrl cardShareUri(const QString &token)
{
    return shareUri(QStringLiteral("card"), token);
}

QUrl groupShareUri(const QString &token)
{
    return shareUri(QStringLiteral("group"), token);
}

QUrl applicationShareUri(const QString &publicId)
{
    return shareUri(QStringLiteral("application"), publicId);
}

std::optional<QString> groupLinkToken(const QString &text)
{
    return linkToken(text, QStringLiteral("group"));
}

std::optional<QString> cardLinkToken(const QString &text)
{
    return linkToken(text, QStringLiteral("card"));
}

std::optional<qint64> postIdFromLink(const QString &text)
{
    const std::optional<QString> value = strictLinkValue(text, QLatin1StringView("post"));
    // Plain decimal only: no sign, no leading zero, no point, nothing around it.
    if (!value || value->isEmpty() || value->front() == QLatin1Char('0'))
        return std::nullopt;
    const QByteArray digits = value->toLatin1();
    // from_chars would accept a leading "-" and stop quietly at the first foreign character, so
    // the digits are checked beforehand.
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    qint64 id = 0;
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), id);
    // A number beyond 64 bits, such as 9223372036854775808, sets the error code and gives none
    // instead of a clipped id.
    if (error != std::errc() || end != digits.constData() + digits.size() || id < 1)
        return std::nullopt;
    return id;
}

std::optional<QString> applicationIdFromLink(const QString &text)
{
    const std::optional<QString> id = strictLinkValue(text, QLatin1StringView("application"));
    // The link reader returns whatever value the parameter holds, so the id's form has to be
    // checked here.
    if (!id || !isApplicationId(*id))
        return std::nullopt;
    return id;
}

std::optional<QString> applicationIdOf(const QString &text)
{
    // Trimmed once for both forms, because isApplicationId matches the whole text and would refuse
    // a bare id with a pasted space or newline.
    const QString trimmed = text.trimmed();
    if (auto fromLink = applicationIdFromLink(trimmed))
        return fromLink;
    if (isApplicationId(trimmed))
        return trimmed;
    return std::nullopt;
}

bool isApplicationId(const QString &text)
{
    return applicationIdPattern().match(text).hasMatch();
}

} // namespace velmora
