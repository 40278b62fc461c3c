// The scanned change-of-owner codes. Whatever is accepted names a lower-case hex challenge and
// secret on the service's host, and its canonical form is accepted again.
#include "data/owner_transfer_code.h"
#include "data/scanned_secret_link.h"
#include "fuzz_support.h"

#include <QUrl>

using namespace velmora;

// Each input is decoded once as UTF-8 and tried against both service addresses. A refusal is a
// normal outcome, and only an accepted code is checked further.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static const QUrl https(QStringLiteral("https://api.qimu.example"));
    static const QUrl local(QStringLiteral("https://127.0.0.1:8443"));
    for (const QUrl &service : {https, local}) {
        const std::optional<OwnerTransferCode> code = OwnerTransferCode::parseScan(text, service);
        if (!code)
            continue;
        FUZZ_CHECK(text.size() <= 512);
        FUZZ_CHECK(isLowerHex(code->challenge, 32) && isLowerHex(code->secret, 64));
        // QUrl::port() gives -1 when the address names no port, so the first service adds nothing
        // here and the second adds ":8443".
        const QString port = service.port() == -1 ? QString() : QLatin1Char(':') + QString::number(service.port());
        const QString canonical = QStringLiteral("https://") + service.host() + port +
                                  QStringLiteral("/qel_service/transfer/scan#") + code->challenge + QLatin1Char('.') +
                                  code->secret;
        // Both sides are optionals, so a refused canonical form fails here just as a different
        // code does.
        FUZZ_CHECK(OwnerTransferCode::parseScan(canonical, service) == code);
    }
    return 0;
}
