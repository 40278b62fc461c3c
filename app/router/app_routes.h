#pragma once

// The app's routes and its one redirect rule: the launch page while the session is not yet
// known, the sign-in pages while signed out, and away from them once signed in.

#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "router/route_table.h"
#include "state/session.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Router;
struct NoticeTarget;

// The branches of the home shell, in the router's order.
enum class HomeBranch { Chats = 0, Contacts = 1, Community = 2, Me = 3 };

// Where to go instead of the matched location (without query), or none to stay.
std::optional<QString> appRedirect(const QString &location, const AsyncValue<SessionState> &session);

// Every route whose page exists; the others join when their pages land.
RouteTable appRouteTable();

// Pages pushed above the app by name: "settings", "general-settings", "notification-settings",
// "appearance", "font-size", "search", "about", "update", "licences", and the account security
// pages "login-password", "secure-contact", "mfa-settings", "mfa-setup", "security-events", and
// the chat pages "chat-info", "chat-report", "chat-record", "chat-transfer", the screenshot
// editor "screenshot", "add-friend", "applications-search", the wallet's pages "wallet",
// "wallet-balance", "wallet-records", "wallet-ledger", "deposit", "manual-deposit", "withdraw",
// the room tools "chat-background", "chat-search", "scheduled-messages", "favorites",
// "favorite-detail", and the group pages "group-manage", "group-members", "group-invites",
// "group-card" and "group-join"; none for another name. The chat information page's other rows
// ("pinned-messages", "person") join when their pages land.
std::optional<PageContent> namedPage(const QString &name);

// The page that opens what a notice refers to, pushed above the app; none while that page has
// not landed (its card then offers nothing to open).
std::optional<PageContent> noticeTargetPage(const NoticeTarget &target);
using NoticeTargetPages = std::function<std::optional<PageContent>(const NoticeTarget &)>;
// noticeTargetPage, unless a test puts its own pages in its place.
extern const Provider<NoticeTargetPages> noticeTargetPagesProvider;

// The app's router: made on first read, never rebuilt; it runs the redirect again on every
// change of the session.
extern const Provider<std::shared_ptr<Router>> routerProvider;

} // namespace velmora
