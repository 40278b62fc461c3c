#pragma once

// Who may add the signed-in user, whom they blocked. Each provider follows the signed-in user
// and asks nothing while nobody is signed in.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// The friend-privacy settings as the service answers them; dropped while nothing shows them.
// An empty object while signed out.
extern const FutureProvider<Json> friendPrivacyProvider;
// Whether the user blocked this person ("blocked_by_me" exactly true); kept for the run until
// invalidated. False while signed out.
extern const FutureProviderFamily<bool, qint64> personPrivacyProvider;
// The whole block list in the service's order; dropped while nothing shows it.
extern const FutureProvider<std::vector<Json>> blacklistProvider;

// Reads the block list page by page from cursor 0 until a cursor of 0 or less; a positive
// cursor seen twice fails with FormatException "Repeated block cursor".
QCoro::Task<std::vector<Json>> collectBlockList(std::function<QCoro::Task<Json>(qint64 before)> page);

} // namespace velmora
