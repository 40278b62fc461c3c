// The sign-in codes that arrive as text: scanned QR codes and sibling programs' links. Whatever
// is accepted names a lower-case hex id and secret, and its canonical form is accepted again.
#include "data/qr_login.h"
#include "fuzz_support.h"

#include <QUrl>

using namespace velmora;

// The text goes through both parsers for both services, and the two results are judged separately:
// text refused as a scan may still be accepted as a link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static const QUrl https(QStringLiteral("https://api.qimu.example"));
    static const QUrl loopback(QStringLiteral("http://127.0.0.1:8443"));
    for (const QUrl &service : {https, loopback}) {
        if (const std::optional<QrLoginCode> code = QrLoginCode::parseScan(text, service)) {
            FUZZ_CHECK(QrLoginCode::isId(code->id) && QrLoginCode::isSecret(code->secret));
            // The loopback service is plain http, so a scan accepted for it fails here; a scanned
            // code may count only for an https service.
            FUZZ_CHECK(service.scheme() == QLatin1String("https"));
            // No port is written: past the check above only the https address is left, and it
            // names none.
            const QString canonical = QStringLiteral("https://") + service.host() +
                                      QStringLiteral("/qel_passport/qr/scan#") + code->id + QLatin1Char('.') +
                                      code->secret;
            FUZZ_CHECK(QrLoginCode::parseScan(canonical, service) == code);
        }
        if (const std::optional<QrLoginCode> code = QrLoginCode::parseLink(text, service)) {
            FUZZ_CHECK(text.size() <= 512);
            FUZZ_CHECK(QrLoginCode::isId(code->id) && QrLoginCode::isSecret(code->secret));
            // The origin is percent-encoded, turning ':' into %3A and '/' into %2F, so that it
            // stays a single query value.
            const QString canonical = QStringLiteral("mireldovra://login/") + code->id + QLatin1Char('/') +
                                      code->secret + QStringLiteral("?origin=") +
                                      QString::fromLatin1(QUrl::toPercentEncoding(webOrigin(service)));
            FUZZ_CHECK(QrLoginCode::parseLink(canonical, service) == code);
        }
    }
    return 0;
}
