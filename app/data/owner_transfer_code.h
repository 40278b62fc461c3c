#pragma once

// The code the scan page reads for a step of an application's change of owner:
// "https://<service host>/qel_service/transfer/scan#<challenge>.<secret>". The secret is never
// logged, stored or shown.

#include <QString>
#include <optional>

class QUrl;

namespace velmora {

struct OwnerTransferCode {
    QString challenge; // 32 lower-case hex characters
    QString secret;    // 64 lower-case hex characters

    // At most 512 characters, https on the service's own host, no user-info, no query, no port
    // but the service's own, the exact path, and the fragment "<32 hex>.<64 hex>". None for
    // anything else, so the scan page tries its other kinds.
    static std::optional<OwnerTransferCode> parseScan(const QString &text, const QUrl &serviceUrl);

    friend bool operator==(const OwnerTransferCode &, const OwnerTransferCode &) = default;
};

} // namespace velmora
