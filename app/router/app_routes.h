#pragma once

// The app's routes and its one redirect rule: the launch page while the session is not yet
// known, the sign-in pages while signed out, and away from them once signed in.

#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "router/route_table.h"
#include "state/session.h"

#include <memory>
#include <optional>

namespace velmora {

class Router;

// The branches of the home shell, in the router's order.
enum class HomeBranch { Chats = 0, Contacts = 1, Community = 2, Me = 3 };

// Where to go instead of the matched location (without query), or none to stay.
std::optional<QString> appRedirect(const QString &location, const AsyncValue<SessionState> &session);

// Every route whose page exists; the others join when their pages land.
RouteTable appRouteTable();

// Pages pushed above the app by name ("about", "update", "licences", and the account security
// pages "login-password", "secure-contact", "mfa-settings", "mfa-setup", "security-events");
// none for another name.
std::optional<PageContent> namedPage(const QString &name);

// The app's router: made on first read, never rebuilt; it runs the redirect again on every
// change of the session.
extern const Provider<std::shared_ptr<Router>> routerProvider;

} // namespace velmora
