/*
 * Turns scanned text into a challenge and secret by giving the shared link reader this kind's
 * path, port rule and length limit.
 */
#include "data/owner_transfer_code.h"

#include "data/scanned_secret_link.h"

#include <QUrl>

namespace velmora {

std::optional<OwnerTransferCode> OwnerTransferCode::parseScan(const QString &text, const QUrl &serviceUrl)
{
    const std::optional<ScannedSecret> read = readScannedSecret(
        text, serviceUrl, QLatin1StringView("/qel_service/transfer/scan"), ScannedPort::AsService, 512);
    if (!read)
        return std::nullopt;
    return OwnerTransferCode{read->id, read->secret};
}

} // namespace velmora
