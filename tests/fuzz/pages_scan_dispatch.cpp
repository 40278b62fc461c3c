// Any bytes as a scanned text: one target, nothing thrown; a payload read back by its own
// reader; an outside page only for https with a host.
#include "core/config/app_config.h"
#include "core/format/share_links.h"
#include "data/owner_transfer_code.h"
#include "data/qr_login.h"
#include "data/service_shop_repository.h"
#include "data/scan_target.h"
#include "fuzz_support.h"

#include <QUrl>

using namespace velmora;

// Sorts the text once with scanTargetOf, then uses the kind it chose to pick the parser that must
// agree with the payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Invalid UTF-8 becomes U+FFFD here, so arbitrary bytes still yield a string.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QUrl service = serviceBaseUrl();
    const ScanTarget target = scanTargetOf(text, service);
    switch (target.kind) {
    case ScanTargetKind::QrLogin:
        FUZZ_CHECK(QrLoginCode::parseScan(target.payload, service).has_value());
        break;
    case ScanTargetKind::Post:
        FUZZ_CHECK(postIdFromLink(text).has_value());
        // Compares printed digits, so the payload must be the plain decimal id: for id 42 it is
        // "42", and "042" would fail.
        FUZZ_CHECK(QString::number(*postIdFromLink(text)) == target.payload);
        break;
    case ScanTargetKind::Web: {
        FUZZ_CHECK(scanKindOf(target.payload) == ScanKind::Web);
        // StrictMode leaves the URL empty when the payload is malformed, so the scheme and host
        // check below fails instead of passing on a repaired address.
        const QUrl url(target.payload, QUrl::StrictMode);
        FUZZ_CHECK(url.scheme().toLower() == QLatin1StringView("https") && !url.host().isEmpty());
        break;
    }
    case ScanTargetKind::Application:
        FUZZ_CHECK(isApplicationId(target.payload));
        break;
    case ScanTargetKind::Card:
        // The payload is the token alone, so the whole scanned text is parsed again to compare.
        FUZZ_CHECK(cardLinkToken(text) == target.payload);
        break;
    case ScanTargetKind::Group:
        FUZZ_CHECK(groupLinkToken(text) == target.payload);
        break;
    case ScanTargetKind::OwnerTransfer:
        FUZZ_CHECK(OwnerTransferCode::parseScan(target.payload, service).has_value());
        break;
    case ScanTargetKind::ShopRedeem:
        FUZZ_CHECK(ShopRedeemCode::isCode(target.payload));
        FUZZ_CHECK(ShopRedeemCode::parseScan(text, service)->code == target.payload);
        break;
    // No parser to compare with; without a default label, compilers can warn when a new kind is
    // left unhandled.
    case ScanTargetKind::Result:
        break;
    }
    (void)firstScannedText({text, text.trimmed()});
    return 0;
}
