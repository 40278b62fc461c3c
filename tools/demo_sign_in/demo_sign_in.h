#pragma once

// Signs a demo account of the fake service in through the container's session: the password
// of the demo data set, then the authenticator or new-device code that the fake service issued
// (read from its loopback-only code list). Does nothing when a session is stored. 0 when
// signed in; prints what it did.

#include "core/state/providers.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

namespace velmora {

QCoro::Task<int> signInDemoAccount(ProviderContainer &container, QUrl serviceUrl, QString demoFile, QString account);

} // namespace velmora
