/*
 * Reads a sign-in code from either of its two text forms and posts it to the service. parseScan
 * leaves the checks to the shared secret-link reader, while parseLink takes the link apart itself
 * and compares its origin with webOrigin of the service address. Both give none for text they do
 * not accept; otherwise the id and secret go unchanged into the bodies of inspect and decide.
 */
#include "data/qr_login.h"

#include "core/api/api_client.h"
#include "data/scanned_secret_link.h"

#include <QUrl>

namespace velmora {

namespace {

bool hasPrefix(const QString &text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Gives -1 for other schemes, so webOrigin keeps an explicit port there.
int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
}

} // namespace

bool QrLoginCode::isId(const QString &text)
{
    return isLowerHex(text, 32);
}

bool QrLoginCode::isSecret(const QString &text)
{
    return isLowerHex(text, 64);
}

// Scheme and host are lower-cased because parseLink compares the result as exact text. With https,
// port 443 is dropped and 8443 is kept.
QString webOrigin(const QUrl &serviceUrl)
{
    const QString scheme = serviceUrl.scheme().toLower();
    QString origin = scheme + QStringLiteral("://") + serviceUrl.host().toLower();
    const int port = serviceUrl.port();
    if (port != -1 && port != defaultPort(scheme))
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

std::optional<QrLoginCode> QrLoginCode::parseScan(const QString &text, const QUrl &serviceUrl)
{
    const std::optional<ScannedSecret> read =
        readScannedSecret(text, serviceUrl, QLatin1StringView("/qel_passport/qr/scan"), ScannedPort::Effective);
    if (!read)
        return std::nullopt;
    return QrLoginCode{read->id, read->secret};
}

std::optional<QrLoginCode> QrLoginCode::parseLink(const QString &text, const QUrl &serviceUrl)
{
    static const QLatin1StringView prefix("mireldovra://");
    // The limit holds for the text as it came, before any escape is decoded.
    if (text.size() > 512 || !hasPrefix(text, prefix))
        return std::nullopt;
    // Searching the raw text for '#' also refuses an empty fragment.
    if (!QUrl(text, QUrl::StrictMode).isValid() || text.contains(QLatin1Char('#')))
        return std::nullopt;
    const qsizetype end = urlAuthorityEnd(text, prefix.size());
    // Exactly the host: no user-info, no port.
    if (QStringView(text).mid(prefix.size(), end - prefix.size()).compare(QLatin1String("login"),
                                                                           Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const qsizetype question = text.indexOf(QLatin1Char('?'), end);
    if (question < 0)
        return std::nullopt;
    const QStringView path = QStringView(text).mid(end, question - end);
    // Slash at 0, id at 1 to 32, slash at 33, secret at 34 to 97: 98 characters in all. The size
    // is tested first because at() needs a valid index.
    if (path.size() != 1 + 32 + 1 + 64 || path.at(0) != QLatin1Char('/') || path.at(33) != QLatin1Char('/'))
        return std::nullopt;
    QrLoginCode code{path.mid(1, 32).toString(), path.mid(34).toString()};
    if (!isId(code.id) || !isSecret(code.secret))
        return std::nullopt;
    const QString query = text.mid(question + 1);
    if (query.contains(QLatin1Char('&')) || query.contains(QLatin1Char(';')))
        return std::nullopt;
    const qsizetype equals = query.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    const auto decoded = [](const QString &part) {
        QString plain = part;
        // Must come before the percent decoding; otherwise a '+' that was written as %2B would
        // become a space too.
        plain.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(plain.toUtf8());
    };
    if (decoded(query.left(equals)) != QLatin1String("origin"))
        return std::nullopt;
    // Without a host, webOrigin would still give a scheme and "://" that a link could match, so
    // such a service address accepts no link.
    if (serviceUrl.host().isEmpty() || decoded(query.mid(equals + 1)) != webOrigin(serviceUrl))
        return std::nullopt;
    return code;
}

QrLoginRepository::QrLoginRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

QrLoginRepository::~QrLoginRepository() = default;

QCoro::Task<Json> QrLoginRepository::inspect(QrLoginCode code) const
{
    Json body{{"id", code.id.toStdString()}, {"secret", code.secret.toStdString()}};
    co_return co_await m_client->call(QStringLiteral("qr@qel_passport_qr_inspect"), QStringLiteral("POST"),
                                      Json::object(), std::move(body), true);
}

// The decision is sent as given, so the caller must pass one of the two words the header names.
QCoro::Task<Json> QrLoginRepository::decide(QrLoginCode code, QString decision) const
{
    Json body{{"id", code.id.toStdString()},
              {"secret", code.secret.toStdString()},
              {"decision", decision.toStdString()}};
    co_return co_await m_client->call(QStringLiteral("qr@qel_passport_qr_decide"), QStringLiteral("POST"),
                                      Json::object(), std::move(body), true);
}

} // namespace velmora
