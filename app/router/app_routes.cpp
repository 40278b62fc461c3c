#include "router/app_routes.h"

#include "data/notices.h"
#include "router/router.h"

namespace velmora {

namespace {

QUrl pageUrl(const char *path)
{
    return QUrl(QStringLiteral("qrc:/Velmora/") + QLatin1String(path));
}

// The lists of community posts: the feed, its search, the user's own posts and their search.
// A search reads "channel" (not for the own posts) and "kind" from the query.
PageContent communityFeed(bool mine, bool searching, const RouteState &state)
{
    QVariantMap properties{{QStringLiteral("mine"), mine}, {QStringLiteral("searching"), searching}};
    if (searching) {
        if (!mine)
            properties.insert(QStringLiteral("channel"), state.query.value(QStringLiteral("channel"), QStringLiteral("city")));
        properties.insert(QStringLiteral("kind"), state.query.value(QStringLiteral("kind")).toString());
    }
    return PageContent{pageUrl("Pages/Community/CommunityPage.qml"), properties};
}

// The chats page: a room chosen by the path (none when it is not a number) or the notices, and
// the pages it shows beside its list.
PageContent chatsPage(const RouteState &state, bool notices)
{
    const std::optional<qint64> room = state.params.contains(QStringLiteral("room"))
                                           ? routeInteger(state.param(QStringLiteral("room")))
                                           : std::nullopt;
    return {pageUrl("Pages/Chats/ChatsPage.qml"),
            {{QStringLiteral("room"), room && !notices ? static_cast<double>(*room) : -1.0},
             {QStringLiteral("notices"), notices},
             {QStringLiteral("noticesPage"), pageUrl("Pages/Notices/NoticesPage.qml")},
             {QStringLiteral("conversationPage"), pageUrl("Pages/Conversation/ConversationPage.qml")}}};
}

Route page(QString path, PageKind kind, std::function<PageContent(const RouteState &)> build,
           std::vector<Route> children = {})
{
    Route r;
    r.path = std::move(path);
    r.kind = kind;
    r.build = std::move(build);
    r.children = std::move(children);
    return r;
}

Route redirect(QString path, QString to)
{
    Route r;
    r.path = std::move(path);
    r.redirect = [to = std::move(to)](const RouteState &) { return std::optional<QString>(to); };
    return r;
}

} // namespace

std::optional<QString> appRedirect(const QString &location, const AsyncValue<SessionState> &session)
{
    static const QStringList open{QStringLiteral("/legal"), QStringLiteral("/forgot-password"),
                                  QStringLiteral("/settings/privacy-center")};
    if (open.contains(location))
        return std::nullopt;
    const bool auth = location == QLatin1String("/sign-in") || location == QLatin1String("/sign-up");
    if (const SessionState *known = session.valueOrNull()) {
        // "/" is where the router starts; with the session already known it would otherwise
        // show the error page.
        const bool entry = location == QLatin1String("/launch") || location == QLatin1String("/");
        if (known->has_value())
            return auth || entry ? std::optional<QString>(QStringLiteral("/community")) : std::nullopt;
        return auth ? std::nullopt : std::optional<QString>(QStringLiteral("/sign-in"));
    }
    return location == QLatin1String("/launch") ? std::nullopt : std::optional<QString>(QStringLiteral("/launch"));
}

RouteTable appRouteTable()
{
    RouteTable t;
    const auto friendPrivacy = [](bool ways) {
        return [ways](const RouteState &) {
            return PageContent{pageUrl("Pages/FriendPrivacy/FriendPrivacyPage.qml"), {{QStringLiteral("ways"), ways}}};
        };
    };
    const auto applications = [](bool workbench) {
        return [workbench](const RouteState &) {
            return PageContent{pageUrl("Pages/Applications/ApplicationsPage.qml"),
                               {{QStringLiteral("workbench"), workbench}}};
        };
    };
    const auto managePage = [](const char *file) {
        return [file](const RouteState &state) {
            return PageContent{pageUrl(file), {{QStringLiteral("applicationId"), state.param(QStringLiteral("id"))}}};
        };
    };
    const auto editorPage = [](bool menu) {
        return [menu](const RouteState &state) {
            return PageContent{pageUrl("Pages/Applications/ApplicationEditorPage.qml"),
                               {{QStringLiteral("applicationId"), state.param(QStringLiteral("id"))},
                                {QStringLiteral("menu"), menu}}};
        };
    };
    // An application by public id (with the sharer as "ref") or, under "manage", its workbench.
    const auto applicationPage = [](const RouteState &s) {
        const bool manage = s.pattern == QLatin1String("manage/:id");
        const qint64 ref = manage ? 0 : routeInteger(s.query.value(QStringLiteral("ref")).toString()).value_or(0);
        return PageContent{pageUrl("Pages/Applications/ApplicationPage.qml"),
                           {{QStringLiteral("publicId"), manage ? QString() : s.param(QStringLiteral("publicId"))},
                            {QStringLiteral("manageId"), manage ? s.param(QStringLiteral("id")) : QString()},
                            {QStringLiteral("ref"), ref > 0 ? double(ref) : 0.0}}};
    };
    const auto auth = [](bool signUp) {
        return [signUp](const RouteState &) {
            return PageContent{pageUrl("Pages/SignIn/AuthPage.qml"), {{QStringLiteral("register"), signUp}}};
        };
    };
    t.routes = {
        // Errands live under the community: my rewards are its page "rewards".
        redirect(QStringLiteral("/errand"), QStringLiteral("/community/rewards")),
        page(QStringLiteral("/launch"), PageKind::Plain,
             [](const RouteState &) { return PageContent{pageUrl("Pages/Launch/LaunchPage.qml"), {}}; }),
        page(QStringLiteral("/sign-in"), PageKind::Plain, auth(false)),
        page(QStringLiteral("/sign-up"), PageKind::Plain, auth(true)),
        page(QStringLiteral("/legal"), PageKind::Keyed,
             [](const RouteState &) { return PageContent{pageUrl("Pages/SignIn/AccountLegalPage.qml"), {}}; }),
        page(QStringLiteral("/forgot-password"), PageKind::Keyed,
             [](const RouteState &) {
                 return PageContent{pageUrl("Pages/AccountSecurity/LoginPasswordPage.qml"),
                                    {{QStringLiteral("forgot"), true}}};
             }),
        page(QStringLiteral("/settings/security"), PageKind::Keyed,
             [](const RouteState &) {
                 return PageContent{pageUrl("Pages/AccountSecurity/AccountSecurityPage.qml"), {}};
             },
             {page(QStringLiteral("delete-account"), PageKind::Keyed,
                   [](const RouteState &) {
                       return PageContent{pageUrl("Pages/AccountDeletion/AccountDeletionPage.qml"), {}};
                   }),
              page(QStringLiteral("authorized-apps"), PageKind::Keyed,
                   [](const RouteState &) {
                       return PageContent{pageUrl("Pages/AuthorizedApps/AuthorizedAppsPage.qml"), {}};
                   })}),
        page(QStringLiteral("/settings/privacy"), PageKind::Keyed, friendPrivacy(false),
             {page(QStringLiteral("ways"), PageKind::Keyed, friendPrivacy(true)),
              page(QStringLiteral("blacklist"), PageKind::Keyed,
                   [](const RouteState &) {
                       return PageContent{pageUrl("Pages/FriendPrivacy/BlacklistPage.qml"), {}};
                   })}),
        page(QStringLiteral("/settings/privacy-center"), PageKind::Keyed,
             [](const RouteState &) {
                 return PageContent{pageUrl("Pages/PrivacyCenter/PrivacyCenterPage.qml"), {}};
             }),
        // The fixed words come before the public ids of the application pages.
        page(QStringLiteral("/applications"), PageKind::Keyed, applications(false),
             {page(QStringLiteral("following"), PageKind::Keyed, applications(false)),
              page(QStringLiteral("workbench"), PageKind::Keyed, applications(true)),
              // The pages under an application first: "manage/:id" and ":publicId" match the
              // rest.
              page(QStringLiteral(":publicId/shop"), PageKind::Keyed,
                   [](const RouteState &s) {
                       return PageContent{pageUrl("Pages/Shop/ApplicationShopPage.qml"),
                                          {{QStringLiteral("publicId"), s.param(QStringLiteral("publicId"))}}};
                   }),
              // An application's team and developer settings; "publishers" is the developer
              // settings' other name.
              // The editor of an application's profile and of its service menu.
              page(QStringLiteral("manage/:id/edit"), PageKind::Keyed, editorPage(false)),
              page(QStringLiteral("manage/:id/menu"), PageKind::Keyed, editorPage(true)),
              // The followers, as the workbench's pane shows them (pushed by name elsewhere).
              page(QStringLiteral("manage/:id/fans"), PageKind::Keyed,
                   [](const RouteState &s) {
                       return PageContent{pageUrl("Pages/Applications/ApplicationFansPage.qml"),
                                          {{QStringLiteral("manageId"), s.param(QStringLiteral("id"))}}};
                   }),
              page(QStringLiteral(":publicId/profile"), PageKind::Keyed,
                   [](const RouteState &s) {
                       return PageContent{pageUrl("Pages/Applications/ApplicationProfilePage.qml"),
                                          {{QStringLiteral("publicId"), s.param(QStringLiteral("publicId"))}}};
                   }),
              page(QStringLiteral("manage/:id/members"), PageKind::Keyed, managePage("Pages/Applications/ApplicationMembersPage.qml")),
              page(QStringLiteral("manage/:id/developer"), PageKind::Keyed,
                   managePage("Pages/Applications/ApplicationDeveloperPage.qml")),
              page(QStringLiteral("manage/:id/publishers"), PageKind::Keyed,
                   managePage("Pages/Applications/ApplicationDeveloperPage.qml")),
              page(QStringLiteral("manage/:id/certification"), PageKind::Keyed,
                   [](const RouteState &s) {
                       return PageContent{pageUrl("Pages/Applications/ApplicationCertificationPage.qml"),
                                          {{QStringLiteral("applicationId"), s.param(QStringLiteral("id"))}}};
                   }),
              // The shop desk; the application's name comes along as the navigation's text.
              page(QStringLiteral("manage/:id/shop"), PageKind::Keyed,
                   [](const RouteState &s) {
                       const QString name = s.extra.typeId() == QMetaType::QString ? s.extra.toString() : QString();
                       return PageContent{pageUrl("Pages/Shop/ApplicationShopDeskPage.qml"),
                                          {{QStringLiteral("applicationId"), s.param(QStringLiteral("id"))},
                                           {QStringLiteral("applicationName"), name}}};
                   }),
              page(QStringLiteral("manage/:id"), PageKind::Keyed, applicationPage,
                   {page(QStringLiteral("posts"), PageKind::Keyed,
                         [](const RouteState &s) {
                             return PageContent{pageUrl("Pages/Community/CommunityPage.qml"),
                                                {{QStringLiteral("mine"), true},
                                                 {QStringLiteral("serviceId"), s.param(QStringLiteral("id"))},
                                                 {QStringLiteral("stateFilter"), s.query.value(QStringLiteral("state")).toString()}}};
                         }),
                    // A new post of the application.
                    page(QStringLiteral("compose"), PageKind::Keyed,
                         [](const RouteState &s) {
                             return PageContent{pageUrl("Pages/Community/CommunityComposePage.qml"),
                                                {{QStringLiteral("serviceId"), s.param(QStringLiteral("id"))}}};
                         })}),
              page(QStringLiteral(":publicId"), PageKind::Keyed, applicationPage,
                   {page(QStringLiteral("posts"), PageKind::Keyed, [](const RouteState &s) {
                       return PageContent{pageUrl("Pages/Applications/ApplicationPostsPage.qml"),
                                          {{QStringLiteral("publicId"), s.param(QStringLiteral("publicId"))},
                                           {QStringLiteral("feedPage"), pageUrl("Pages/Community/CommunityPage.qml")}}};
                   })})}),
    };
    t.shellPage = pageUrl("Pages/Home/HomeShell.qml");
    t.branches = {
        {page(QStringLiteral("/chats"), PageKind::Plain, [](const RouteState &s) { return chatsPage(s, false); },
              {page(QStringLiteral("notices"), PageKind::Adaptive,
                    [](const RouteState &s) { return chatsPage(s, true); }),
               page(QStringLiteral(":room"), PageKind::Adaptive,
                    [](const RouteState &s) { return chatsPage(s, false); })})},
        {page(QStringLiteral("/contacts"), PageKind::Plain,
              [](const RouteState &) {
                  return PageContent{pageUrl("Pages/Contacts/ContactsPage.qml"),
                                     {{QStringLiteral("personPage"), pageUrl("Pages/Person/PersonPage.qml")}}};
              },
              {page(QStringLiteral("requests"), PageKind::Keyed,
                    [](const RouteState &) { return PageContent{pageUrl("Pages/Contacts/RequestsPage.qml"), {}}; }),
               page(QStringLiteral("groups"), PageKind::Keyed,
                    [](const RouteState &) {
                        return PageContent{pageUrl("Pages/Contacts/SavedGroupsPage.qml"), {}};
                    })})},
        {page(QStringLiteral("/community"), PageKind::Plain,
              [](const RouteState &) { return communityFeed(false, false, {}); },
              {page(QStringLiteral("city"), PageKind::Keyed,
                    [](const RouteState &) {
                        return PageContent{pageUrl("Pages/Community/CommunityCityPage.qml"), {}};
                    }),
               page(QStringLiteral("search"), PageKind::Keyed,
                    [](const RouteState &s) { return communityFeed(false, true, s); }),
               page(QStringLiteral("rewards"), PageKind::Keyed, [](const RouteState &) {
                   return PageContent{pageUrl("Pages/Errand/MyRewardsPage.qml"), {}};
               }),
               // A new personal post, and one of the user's own posts edited by its id (0 when the
               // path is not a number).
               page(QStringLiteral("compose"), PageKind::Keyed, [](const RouteState &) {
                   return PageContent{pageUrl("Pages/Community/CommunityComposePage.qml"), {}};
               }),
               page(QStringLiteral("edit/:id"), PageKind::Keyed, [](const RouteState &s) {
                   const double id = double(std::max<qint64>(routeInteger(s.param(QStringLiteral("id"))).value_or(0), 0));
                   return PageContent{pageUrl("Pages/Community/CommunityComposePage.qml"), {{QStringLiteral("postId"), id}}};
               }),
               // One post by its id (0 when the path is not a number: the page shows it missing).
               page(QStringLiteral("post/:id"), PageKind::Keyed, [](const RouteState &s) {
                   const double id = double(routeInteger(s.param(QStringLiteral("id"))).value_or(0));
                   return PageContent{pageUrl("Pages/Community/CommunityDetailPage.qml"), {{QStringLiteral("postId"), id}}};
               })})},
        {page(QStringLiteral("/me"), PageKind::Plain,
              [](const RouteState &) { return PageContent{pageUrl("Pages/Me/MePage.qml"), {}}; },
              {page(QStringLiteral("checkin"), PageKind::Keyed,
                    [](const RouteState &) { return PageContent{pageUrl("Pages/Home/CheckinPage.qml"), {}}; }),
               page(QStringLiteral("posts"), PageKind::Keyed, [](const RouteState &) { return communityFeed(true, false, {}); },
                    {page(QStringLiteral("search"), PageKind::Keyed,
                          [](const RouteState &s) { return communityFeed(true, true, s); })})})},
    };
    t.errorPage = pageUrl("Router/RouteErrorPage.qml");
    return t;
}

std::optional<PageContent> namedPage(const QString &name)
{
    static const std::vector<std::pair<QString, const char *>> pages{
        {QStringLiteral("settings"), "Pages/Settings/SettingsPage.qml"},
        {QStringLiteral("general-settings"), "Pages/Settings/GeneralSettingsPage.qml"},
        {QStringLiteral("notification-settings"), "Pages/Settings/NotificationSettingsPage.qml"},
        {QStringLiteral("appearance"), "Pages/Appearance/AppearancePage.qml"},
        {QStringLiteral("font-size"), "Pages/Appearance/FontSizePage.qml"},
        {QStringLiteral("search"), "Pages/Search/SearchPage.qml"},
        {QStringLiteral("about"), "Pages/Update/AboutPage.qml"},
        {QStringLiteral("update"), "Pages/Update/UpdatePage.qml"},
        {QStringLiteral("licences"), "Pages/Update/LicencesPage.qml"},
        {QStringLiteral("account-security"), "Pages/AccountSecurity/AccountSecurityPage.qml"},
        {QStringLiteral("login-password"), "Pages/AccountSecurity/LoginPasswordPage.qml"},
        {QStringLiteral("secure-contact"), "Pages/AccountSecurity/SecureContactPage.qml"},
        {QStringLiteral("mfa-settings"), "Pages/AccountSecurity/MfaSettingsPage.qml"},
        {QStringLiteral("mfa-setup"), "Pages/AccountSecurity/MfaSetupPage.qml"},
        {QStringLiteral("security-events"), "Pages/AccountSecurity/SecurityEventsPage.qml"},
        {QStringLiteral("devices"), "Pages/Devices/DevicesPage.qml"},
        {QStringLiteral("authorized-apps"), "Pages/AuthorizedApps/AuthorizedAppsPage.qml"},
        {QStringLiteral("delete-account"), "Pages/AccountDeletion/AccountDeletionPage.qml"},
        // Opened by the scan page with the scanned code as "codeId" and "codeSecret".
        {QStringLiteral("qr-login"), "Pages/QrLogin/QrLoginPage.qml"},
        // The scan page and its result page (with the scanned "text").
        {QStringLiteral("scan"), "Pages/Scan/ScanPage.qml"},
        {QStringLiteral("scan-result"), "Pages/Scan/ScanResultPage.qml"},
        {QStringLiteral("person"), "Pages/Person/PersonPage.qml"},
        {QStringLiteral("add-friend"), "Pages/Contacts/AddFriendPage.qml"},
        {QStringLiteral("friend-privacy"), "Pages/FriendPrivacy/FriendPrivacyPage.qml"},
        {QStringLiteral("friend-privacy-ways"), "Pages/FriendPrivacy/FriendPrivacyPage.qml"},
        {QStringLiteral("blacklist"), "Pages/FriendPrivacy/BlacklistPage.qml"},
        {QStringLiteral("privacy-center"), "Pages/PrivacyCenter/PrivacyCenterPage.qml"},
        {QStringLiteral("policy-document"), "Privacy/PolicyDocumentPage.qml"},
        {QStringLiteral("pinned-messages"), "Pages/PinnedMessages/PinnedMessagesPage.qml"},
        // The group pages, pushed with the group's "roomId" (the member list with "groupId" and
        // its "job"); the join page with the scanned "code".
        {QStringLiteral("group-manage"), "Pages/GroupManage/GroupManagePage.qml"},
        {QStringLiteral("group-members"), "Pages/GroupManage/GroupMembersPage.qml"},
        {QStringLiteral("group-invites"), "Pages/GroupManage/GroupInvitesPage.qml"},
        {QStringLiteral("group-card"), "Pages/GroupCard/GroupCardPage.qml"},
        {QStringLiteral("group-join"), "Pages/GroupCard/GroupJoinPage.qml"},
        // The profile and its crop page (pushed with the picture as "source"), the personal
        // card and what a scanned card opens (with its "code"), the address book ("pick" for
        // choosing one) and its editor (with the "address" edited).
        {QStringLiteral("profile"), "Pages/Profile/ProfilePage.qml"},
        {QStringLiteral("avatar-crop"), "Pages/Profile/AvatarCropPage.qml"},
        {QStringLiteral("my-card"), "Pages/MyCard/MyCardPage.qml"},
        {QStringLiteral("card-lookup"), "Pages/MyCard/CardLookupPage.qml"},
        {QStringLiteral("addresses"), "Pages/Addresses/AddressesPage.qml"},
        {QStringLiteral("address-edit"), "Pages/Addresses/AddressEditPage.qml"},
        // The chat pages, pushed with their room (or record) as properties.
        {QStringLiteral("chat-info"), "Pages/ChatInfo/ChatInfoPage.qml"},
        {QStringLiteral("chat-report"), "Pages/ChatReport/ChatReportPage.qml"},
        {QStringLiteral("chat-record"), "Pages/ChatRecord/ChatRecordPage.qml"},
        {QStringLiteral("chat-transfer"), "Pages/ChatTransfer/ChatTransferPage.qml"},
        {QStringLiteral("recent-pages"), "Pages/RecentPages/RecentPagesPage.qml"},
        // The screenshot editor, pushed by the screenshot flow with its capture as "session".
        {QStringLiteral("screenshot"), "Pages/Screenshot/ScreenshotPage.qml"},
        // The wallet's security pages; the pay password page takes "mode" and "verified".
        {QStringLiteral("pay-password"), "Pages/Wallet/PayPasswordPage.qml"},
        {QStringLiteral("pay-settings"), "Pages/Wallet/PaySettingsPage.qml"},
        {QStringLiteral("verify"), "Pages/Wallet/VerifyPage.qml"},
        // The wallet's money pages: the balance and the ledger take "currencyCode" (the ledger
        // also "currencyTitle"), the records "withdrawals", the top-up "currencyCode" and "orderId",
        // the bank transfer form its state, the withdrawal "currencyCode".
        {QStringLiteral("wallet"), "Pages/Wallet/WalletPage.qml"},
        {QStringLiteral("wallet-balance"), "Pages/Wallet/BalancePage.qml"},
        {QStringLiteral("wallet-records"), "Pages/Wallet/RecordsPage.qml"},
        {QStringLiteral("wallet-ledger"), "Pages/Wallet/LedgerPage.qml"},
        {QStringLiteral("deposit"), "Pages/Wallet/DepositPage.qml"},
        {QStringLiteral("manual-deposit"), "Pages/Wallet/ManualDepositPage.qml"},
        {QStringLiteral("withdraw"), "Pages/Wallet/WithdrawPage.qml"},
        // Red packets: the send page takes the room ("roomId", "group", "memberCount"); the
        // member picker, the open dialog and the detail page come with their "pageState".
        {QStringLiteral("send-red-packet"), "Pages/Wallet/SendPacketPage.qml"},
        {QStringLiteral("red-packet-members"), "Pages/Wallet/PacketMemberPage.qml"},
        {QStringLiteral("red-packet-open"), "Pages/Wallet/PacketOpenDialog.qml"},
        {QStringLiteral("red-packet-detail"), "Pages/Wallet/PacketDetailPage.qml"},
        // A room's background, its local search and its scheduled texts; the favourites.
        {QStringLiteral("chat-background"), "Pages/ChatBackground/ChatBackgroundPage.qml"},
        {QStringLiteral("chat-search"), "Pages/ChatSearch/ChatSearchPage.qml"},
        {QStringLiteral("scheduled-messages"), "Pages/ScheduledMessages/ScheduledMessagesPage.qml"},
        {QStringLiteral("favorites"), "Pages/Favorites/FavoritesPage.qml"},
        {QStringLiteral("favorite-detail"), "Pages/Favorites/FavoriteDetailPage.qml"},
        // The errand pages: a task by its "taskId"; the task forms and the reward terms come with
        // their states made by the page that opens them.
        {QStringLiteral("task-detail"), "Pages/Errand/TaskDetailPage.qml"},
        {QStringLiteral("task-deliver"), "Pages/Errand/DeliverPage.qml"},
        {QStringLiteral("task-dispute"), "Pages/Errand/DisputePage.qml"},
        {QStringLiteral("reward-terms"), "Pages/Errand/RewardTermsPage.qml"},
        // The search over the followed applications, pushed by their list.
        {QStringLiteral("applications-search"), "Pages/Applications/ApplicationsPage.qml"},
        // A community post by its "postId" (a scanned post link).
        {QStringLiteral("community-post"), "Pages/Community/CommunityDetailPage.qml"},
        // A scanned redeem code's order, pushed with its "code".
        {QStringLiteral("shop-redeem"), "Pages/Shop/ShopRedeemPage.qml"},
        // The confirmation of a scanned change-of-owner code, with the "ticket" it waits under
        // (openOwnerTransferPage).
        {QStringLiteral("owner-transfer"), "Pages/Applications/OwnerTransferPage.qml"},
        // Applying for an application; a team invitation by its "invitationId".
        {QStringLiteral("application-apply"), "Pages/Applications/ApplicationApplyPage.qml"},
        {QStringLiteral("service-invitation"), "Pages/Applications/ServiceInvitationPage.qml"},
        // An application's QR card ("publicId", "name") and its followers ("manageId").
        {QStringLiteral("application-card"), "Pages/Applications/ApplicationCardPage.qml"},
        {QStringLiteral("application-fans"), "Pages/Applications/ApplicationFansPage.qml"},
        // A post's photos, pushed by a list of posts with "postId", "startIndex" and "source".
        {QStringLiteral("community-gallery"), "Pages/Community/CommunityPhotoGallery.qml"},
        // A post's share image, pushed with its "pageState" by the post page.
        {QStringLiteral("community-share"), "Pages/Community/CommunitySharePage.qml"},
    };
    for (const auto &[key, file] : pages) {
        if (key != name)
            continue;
        // Pages that are also routes; above the app they close by its navigator.
        static const QStringList closedByNavigator{QStringLiteral("account-security"), QStringLiteral("friend-privacy"),
                                                   QStringLiteral("blacklist"), QStringLiteral("privacy-center")};
        if (closedByNavigator.contains(key))
            return PageContent{pageUrl(file), {{QStringLiteral("pushed"), true}}};
        if (key == QLatin1String("applications-search"))
            return PageContent{pageUrl(file), {{QStringLiteral("search"), true}}};
        if (key == QLatin1String("friend-privacy-ways"))
            return PageContent{pageUrl(file), {{QStringLiteral("pushed"), true}, {QStringLiteral("ways"), true}}};
        return PageContent{pageUrl(file), {}};
    }
    return std::nullopt;
}

std::optional<PageContent> noticeTargetPage(const NoticeTarget &target)
{
    // Each target page joins here when it lands: real-name verification is still to come.
    using Builder = PageContent (*)(const QString &id);
    static const std::vector<std::pair<NoticeTarget::Kind, Builder>> pages{
        {NoticeTarget::Kind::AccountSecurity,
         [](const QString &) { return *namedPage(QStringLiteral("account-security")); }},
        {NoticeTarget::Kind::ErrandTask,
         [](const QString &id) {
             PageContent page = *namedPage(QStringLiteral("task-detail"));
             page.properties.insert(QStringLiteral("taskId"), id.toLongLong());
             return page;
         }},
        {NoticeTarget::Kind::CommunityPost,
         [](const QString &id) {
             return PageContent{pageUrl("Pages/Community/CommunityDetailPage.qml"),
                                {{QStringLiteral("postId"), double(id.toLongLong())}}};
         }},
        {NoticeTarget::Kind::ServiceInvitation,
         [](const QString &id) {
             PageContent page = *namedPage(QStringLiteral("service-invitation"));
             page.properties.insert(QStringLiteral("invitationId"), id);
             return page;
         }},
        {NoticeTarget::Kind::PayDeposit,
         [](const QString &) {
             PageContent page = *namedPage(QStringLiteral("wallet-records"));
             page.properties.insert(QStringLiteral("withdrawals"), false);
             return page;
         }},
        {NoticeTarget::Kind::PayDraw,
         [](const QString &) {
             PageContent page = *namedPage(QStringLiteral("wallet-records"));
             page.properties.insert(QStringLiteral("withdrawals"), true);
             return page;
         }},
    };
    for (const auto &[kind, build] : pages) {
        if (kind == target.kind)
            return build(target.id);
    }
    return std::nullopt;
}

const Provider<NoticeTargetPages> noticeTargetPagesProvider{
    "noticeTargetPagesProvider", [](Ref &) { return NoticeTargetPages(noticeTargetPage); }};

const Provider<std::shared_ptr<Router>> routerProvider{
    "routerProvider", [](Ref &ref) -> std::shared_ptr<Router> {
        ProviderContainer *container = &ref.container();
        auto redirectFor = [container](const QString &location) {
            return appRedirect(location, container->read(sessionProvider));
        };
        std::shared_ptr<Router> router(new Router(appRouteTable(), redirectFor),
                                       [](Router *r) { r->deleteLater(); });
        // Listened, not watched: the router lives as long as the container.
        ref.listen(sessionProvider, [weak = std::weak_ptr<Router>(router)](const AsyncValue<SessionState> &) {
            if (const auto r = weak.lock())
                r->refresh();
        });
        return router;
    }};

} // namespace velmora
