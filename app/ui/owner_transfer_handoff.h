#pragma once

// How the scan page opens the confirmation of an owner change: the scanned code waits here
// under a one-time ticket and the page takes it by that ticket, so the secret never passes
// through QML properties or the router.

#include "data/owner_transfer_code.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// Pushes the page "owner-transfer" for the code; completes when it is closed.
QCoro::Task<> openOwnerTransferPage(ViewContext context, OwnerTransferCode code);
// Keeps the code under a fresh ticket (UI thread only).
QString keepOwnerTransferCode(OwnerTransferCode code);
// The code kept under the ticket, once: a second take answers none.
std::optional<OwnerTransferCode> takeOwnerTransferCode(const QString &ticket);

} // namespace velmora
