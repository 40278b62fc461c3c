#pragma once

// The scanned links that carry a one-time id and secret in their fragment:
// "https://<service host>/<path>#<32 hex>.<64 hex>", on the service's own origin, without
// user-info or query. The text itself is read, not QUrl's normalised form: a bare "?" vanishes
// from toString, "%71" may read as "q", and the user-info of "https://@host" is empty.

#include <QString>
#include <optional>

class QUrl;

namespace velmora {

struct ScannedSecret {
    QString id;     // 32 lower-case hex characters
    QString secret; // 64 lower-case hex characters
};

enum class ScannedPort {
    // Any port that names the service's own (":443" for a default https service).
    Effective,
    // No port unless the service's address has one: then exactly that one.
    AsService,
};

// `path` is the exact path, "/qel_passport/qr/scan"; `maxLength` 0 sets no limit.
std::optional<ScannedSecret> readScannedSecret(const QString &text, const QUrl &serviceUrl, QLatin1StringView path,
                                               ScannedPort ports, qsizetype maxLength = 0);

bool isLowerHex(QStringView text, qsizetype size);
// Where the authority that follows "<scheme>://" (at `from`) ends: the first "/", "?" or "#".
qsizetype urlAuthorityEnd(const QString &text, qsizetype from);

} // namespace velmora
