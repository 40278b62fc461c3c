/*
 * Drives the app's route table and redirect rule through a Router without a window, then checks
 * the location, the page stacks and the properties each page would get. Most app-level tests use
 * AppRouter, whose redirect reads a session the test stores and then refreshes, so a session
 * change moves the location just as a navigation does. Tests of the router's own rules build a
 * small route table instead, and the row test feeds a PageStackModel directly. Data functions fill
 * the tables that the test of the same name fetches row by row.
 */
#include "data/notices.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/session.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velmora;

namespace {

using SessionValue = AsyncValue<SessionState>;

// A session still being read, with no earlier value to fall back on. The redirect sends most
// locations to the launch page for it.
SessionValue loading()
{
    return SessionValue::loading();
}
// A finished read that found no session. It differs from loading(): the answer is known, so the
// redirect picks sign-in and not the launch page.
SessionValue signedOut()
{
    return SessionValue::data(std::nullopt);
}
// A finished read that holds a session. No test here compares the user's fields; they fill the
// value so that a session is present.
SessionValue signedIn()
{
    return SessionValue::data(Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false});
}

// Collects the keys from the bottom page to the top one. The list is a copy, so a test can hold it
// across navigations and compare it with the stack later.
QStringList keysOf(const PageStackModel *stack)
{
    QStringList keys;
    for (const PageEntry &e : stack->entries())
        keys << e.key;
    return keys;
}

// Gives the file name alone, so a comparison does not depend on the folder or scheme of the page's
// URL.
QString pageOf(const PageEntry &e)
{
    return e.content.page.fileName();
}

// The app's routes over a session value the test sets.
struct AppRouter {
    // Must stay declared before the router: members are built in this order, and the router asks
    // the redirect while it is being constructed, which reads this value. The lambda also holds
    // this object's address, so an AppRouter has to stay where it was built.
    SessionValue session = loading();
    Router router{appRouteTable(), [this](const QString &path) { return appRedirect(path, session); }};

    // Stores the value first, because refresh() runs the redirect again and that reads the member.
    // The other way round the router would decide by the old session.
    void set(SessionValue value)
    {
        session = std::move(value);
        router.refresh();
    }
    // The page in front. While the shell shows, that is the last entry of the current branch,
    // since the root stack then ends with the shell itself. The result refers into the stack, so
    // read it before the next navigation. The stack must not be empty, as back() has no answer
    // then.
    const PageEntry &top() const
    {
        const auto &root = router.rootStack()->entries();
        if (router.showsShell())
            return router.branchStack(router.currentBranch())->entries().back();
        return root.back();
    }
};

} // namespace

// Lets a session value be a column of a test table, which stores its cells by meta type. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SessionValue)

class TestRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Calls for the redirect rule alone, with no router. The rows go through the three states of
    // the session and then the mixed ones, where a reload or a failure may still carry an earlier
    // value.
    void redirectTable_data()
    {
        QTest::addColumn<SessionValue>("session");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("target"); // empty: stay
        // A first read that failed leaves nothing known about the session, so its row expects the
        // same launch page as loading does.
        const SessionValue failedWithoutValue = SessionValue::error(std::make_exception_ptr(std::runtime_error("x")));
        // A reload that still carries the signed-in value. Its rows expect the signed-in answers,
        // so a reload does not throw the user back to the launch page.
        const SessionValue reloadingSignedIn = SessionValue::loading().copyWithPrevious(signedIn());
        // The failure keeps the earlier answer, signed out. Its row therefore goes from /me to
        // /sign-in, where a failure without a value would go to /launch.
        const SessionValue failedReloadSignedOut =
            SessionValue::error(std::make_exception_ptr(std::runtime_error("x"))).asErrorAfter(signedOut());
        struct Row {
            const char *name;
            SessionValue session;
            const char *location;
            const char *target;
        };
        // Two signed-out rows belong together: /settings/privacy-center is open while
        // /settings/privacy is not. The second is a prefix of the first, so a rule that matched by
        // the start of the text would fail one of them. The unknown path stays put when signed in
        // because the redirect does not judge whether a page exists; the router does that
        // afterwards.
        const Row rows[] = {
            {"loading: start", loading(), "/", "/launch"},
            {"loading: launch stays", loading(), "/launch", ""},
            {"loading: sign-in", loading(), "/sign-in", "/launch"},
            {"loading: chats", loading(), "/chats/3", "/launch"},
            {"failed without value", failedWithoutValue, "/community", "/launch"},
            {"loading: legal open", loading(), "/legal", ""},
            {"out: chats", signedOut(), "/chats", "/sign-in"},
            {"out: launch", signedOut(), "/launch", "/sign-in"},
            {"out: sign-in stays", signedOut(), "/sign-in", ""},
            {"out: sign-up stays", signedOut(), "/sign-up", ""},
            {"out: legal", signedOut(), "/legal", ""},
            {"out: forgot password", signedOut(), "/forgot-password", ""},
            {"out: privacy centre", signedOut(), "/settings/privacy-center", ""},
            {"out: privacy (not the centre)", signedOut(), "/settings/privacy", "/sign-in"},
            {"out: failed reload keeps signed out", failedReloadSignedOut, "/me", "/sign-in"},
            {"in: sign-in", signedIn(), "/sign-in", "/community"},
            {"in: sign-up", signedIn(), "/sign-up", "/community"},
            {"in: launch", signedIn(), "/launch", "/community"},
            {"in: the start location", signedIn(), "/", "/community"},
            {"out: the start location", signedOut(), "/", "/sign-in"},
            {"in: chats", signedIn(), "/chats/42", ""},
            {"in: unknown stays", signedIn(), "/nowhere", ""},
            {"in: reloading keeps the location", reloadingSignedIn, "/me", ""},
            {"in: reloading leaves sign-in", reloadingSignedIn, "/sign-in", "/community"},
        };
        for (const Row &r : rows)
            QTest::newRow(r.name) << r.session << QString::fromLatin1(r.location) << QString::fromLatin1(r.target);
    }
    void redirectTable()
    {
        QFETCH(SessionValue, session);
        QFETCH(QString, location);
        QFETCH(QString, target);
        // No redirect becomes an empty string here, which equals the empty target of the rows that
        // stay.
        QCOMPARE(appRedirect(location, session).value_or(QString()), target);
    }

    // Takes one router through loading, signed in, signed out and signed in again. The moves
    // between those states come from set() alone, with no go() to the expected page.
    void sessionChangesMoveTheLocation()
    {
        AppRouter app;
        // Holds before any set(): the constructor has already run the redirect for the loading
        // session.
        QCOMPARE(app.router.location(), QStringLiteral("/launch"));
        QCOMPARE(pageOf(app.top()), QStringLiteral("LaunchPage.qml"));
        app.set(signedIn());
        QCOMPARE(app.router.location(), QStringLiteral("/community"));
        QVERIFY(app.router.showsShell());
        QCOMPARE(app.router.currentBranch(), int(HomeBranch::Community));
        // Signing out from any page ends on sign-in, and the shell goes with its branches.
        app.router.go(QStringLiteral("/me/checkin"));
        app.set(signedOut());
        QCOMPARE(app.router.location(), QStringLiteral("/sign-in"));
        QVERIFY(!app.router.showsShell());
        // One flag per branch, in branch order. All four are false because leaving the shell drops
        // the stacks, so the next user does not find the pages of the last one.
        QCOMPARE(app.router.builtBranches(), (QVariantList{false, false, false, false}));
        QCOMPARE(pageOf(app.top()), QStringLiteral("AuthPage.qml"));
        // From sign-up, signing in also goes to the community.
        app.router.go(QStringLiteral("/sign-up"));
        QCOMPARE(app.router.location(), QStringLiteral("/sign-up"));
        app.set(signedIn());
        QCOMPARE(app.router.location(), QStringLiteral("/community"));
    }

    // Each row gives a location, the branch it belongs to, the keys from the branch's root
    // upwards, the top page's file and the chats page's room. Rows outside the chats branch leave
    // the room invalid, as it is not compared for them.
    void deepLinksResolve_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("branch");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QVariant>("room");
        // The deep link also puts the branch's root beneath the room, so going back from /chats/42
        // has /chats to return to.
        QTest::newRow("a room") << "/chats/42" << 0 << QStringList{"/chats", "/chats/42"}
                                << "ChatsPage.qml" << QVariant(42.0);
        // Text in place of the number still matches the route. The page then gets -1, the value
        // that stands for no room, and the location is kept as it was given.
        QTest::newRow("not a room number") << "/chats/abc" << 0 << QStringList{"/chats", "/chats/abc"}
                                           << "ChatsPage.qml" << QVariant(-1.0);
        QTest::newRow("notices") << "/chats/notices" << 0 << QStringList{"/chats", "/chats/notices"}
                                 << "ChatsPage.qml" << QVariant(-1.0);
        // The slash at the end is dropped, so /contacts/ and /contacts are one location with one
        // key.
        QTest::newRow("trailing slash") << "/contacts/" << 1 << QStringList{"/contacts"} << "ContactsPage.qml"
                                        << QVariant();
        QTest::newRow("friend requests") << "/contacts/requests" << 1
                                         << QStringList{"/contacts", "/contacts/requests"} << "RequestsPage.qml"
                                         << QVariant();
        QTest::newRow("check-in") << "/me/checkin" << 3 << QStringList{"/me", "/me/checkin"} << "CheckinPage.qml"
                                  << QVariant();
        // The query plays no part in finding the page, but it stays in the key and in the
        // location.
        QTest::newRow("check-in with a query") << "/me/checkin?from=tray" << 3
                                               << QStringList{"/me", "/me/checkin?from=tray"} << "CheckinPage.qml"
                                               << QVariant();
    }
    // Signs in before navigating, as the redirect would otherwise hold the link back. The
    // location, the stack and the page's properties are then checked against the row.
    void deepLinksResolve()
    {
        QFETCH(QString, location);
        QFETCH(int, branch);
        QFETCH(QStringList, keys);
        QFETCH(QString, page);
        QFETCH(QVariant, room);
        AppRouter app;
        app.set(signedIn());
        app.router.go(location);
        QVERIFY(app.router.showsShell());
        QCOMPARE(app.router.currentBranch(), branch);
        QCOMPARE(app.router.location(), keys.last()); // one spelling per location
        QCOMPARE(keysOf(app.router.branchStack(branch)), keys);
        QCOMPARE(pageOf(app.top()), page);
        if (page == QLatin1String("ConversationPage.qml")) {
            QCOMPARE(app.top().content.properties.value(QStringLiteral("roomId")).toLongLong(), room.toLongLong());
            QCOMPARE(app.top().content.properties.value(QStringLiteral("embedded")), QVariant(false));
        } else if (branch == 0) {
            QCOMPARE(app.top().content.properties.value(QStringLiteral("room")), room);
            // True for the /chats/notices row alone; the room rows share the same page file and
            // must get false.
            QCOMPARE(app.top().content.properties.value(QStringLiteral("notices")).toBool(),
                     location.endsWith(QLatin1String("notices")));
        }
        // Every page can reach the router.
        QCOMPARE(app.top().content.properties.value(QStringLiteral("router")).value<Router *>(), &app.router);
    }

    // A page drawn inside another page's pane gets the navigation's extra value too: the shop
    // desk its application's name, text only.
    void paneContentTakesTheExtraValue()
    {
        // pageUrlOf() and pagePropertiesOf() answer for a location without going there, so a page
        // can draw another one in its pane. The application's id comes from the path, here 31, and
        // its name from the extra value.
        AppRouter app;
        app.set(signedIn());
        const QString desk = QStringLiteral("/applications/manage/31/shop");
        QCOMPARE(app.router.pageUrlOf(desk).fileName(), QStringLiteral("ApplicationShopDeskPage.qml"));
        const QVariantMap named = app.router.pagePropertiesOf(desk, QStringLiteral("栖木花店"));
        QCOMPARE(named.value(QStringLiteral("applicationId")).toString(), QStringLiteral("31"));
        QCOMPARE(named.value(QStringLiteral("applicationName")).toString(), QStringLiteral("栖木花店"));
        QCOMPARE(app.router.pagePropertiesOf(desk).value(QStringLiteral("applicationName")).toString(), QString());
        // An extra value that is not text is ignored and not turned into "31". The name stays
        // empty, as it does when no extra value is given.
        QCOMPARE(app.router.pagePropertiesOf(desk, 31).value(QStringLiteral("applicationName")).toString(), QString());
    }

    void unmatchedAndRedirectedLocations()
    {
        AppRouter app;
        // Signed out, an unknown location goes to sign-in first.
        app.set(signedOut());
        // The redirect runs before the path is matched, so a signed-out user meets sign-in and not
        // the error page.
        app.router.go(QStringLiteral("/nowhere"));
        QCOMPARE(app.router.location(), QStringLiteral("/sign-in"));
        // Signed in it stays on the error page.
        app.set(signedIn());
        // Asked for again because the earlier request was replaced by sign-in, and signing in
        // moved on to the community.
        app.router.go(QStringLiteral("/nowhere"));
        QVERIFY(app.router.showsError());
        QCOMPARE(app.router.location(), QStringLiteral("/nowhere"));
        QCOMPARE(pageOf(app.top()), QStringLiteral("RouteErrorPage.qml"));
        // More than five redirects end on the error page.
        Router looping({appRouteTable().routes, {}, {}, QUrl(QStringLiteral("qrc:/error.qml"))},
                       [](const QString &path) {
                           // Sends /a to /b and other paths to /a, so no location ever settles.
                           // The redirect limit is what ends the loop.
                           return std::optional<QString>(path == QLatin1String("/a") ? QStringLiteral("/b")
                                                                                    : QStringLiteral("/a"));
                       });
        // The constructor alone gets here: the start location is already caught in the loop before
        // any go().
        QVERIFY(looping.showsError());
        looping.go(QStringLiteral("/a"));
        QVERIFY(looping.showsError());
        // Which paths have a page, whatever the session: what rows offer only once it landed.
        for (const char *path : {"/me", "/me/checkin", "/chats/5", "/launch", "/me?from=tray", "/settings/privacy",
                                 "/settings/privacy/ways", "/settings/privacy/blacklist", "/settings/privacy-center",
                                 "/settings/security/delete-account", "/settings/security/authorized-apps"})
            QVERIFY2(app.router.hasRoute(QString::fromLatin1(path)), path);
        // A route has to match the whole path: /me/checkin exists, yet /me/checkin/more does not
        // pass as a page below it.
        for (const char *path : {"/nowhere", "/settings/security/nowhere", "/me/checkin/more"})
            QVERIFY2(!app.router.hasRoute(QString::fromLatin1(path)), path);
    }

    // Every place a redirect sends to, and every link a page offers without asking the router
    // first, has a page: none of them may end on the error page.
    void redirectsAndLinksHavePages_data()
    {
        // The rows name only the start. Where a redirect leads is left to the router, since the
        // test asks just that the end of the way has a page.
        QTest::addColumn<SessionValue>("session");
        QTest::addColumn<QString>("location");
        const char *signedInPaths[] = {
            "/", "/launch", "/sign-in", "/sign-up", "/errand", // redirected
            "/community",                                     // the error page's way back
            "/legal",                                         // the sign-in page's terms
            "/chats", "/chats/notices", "/chats/5", "/contacts", "/me", "/me/checkin", // tabs, chat list
        };
        for (const char *path : signedInPaths)
            QTest::addRow("in: %s", path) << signedIn() << QString::fromLatin1(path);
        for (const char *path : {"/", "/launch", "/chats", "/sign-in", "/sign-up", "/legal", "/errand"})
            QTest::addRow("out: %s", path) << signedOut() << QString::fromLatin1(path);
        for (const char *path : {"/", "/sign-in", "/chats/3", "/legal"})
            QTest::addRow("loading: %s", path) << loading() << QString::fromLatin1(path);
    }
    void redirectsAndLinksHavePages()
    {
        QFETCH(SessionValue, session);
        QFETCH(QString, location);
        AppRouter app;
        // Sets the session before go(), so that the row's location is judged by the row's session
        // and not by the loading one the router starts with.
        app.set(session);
        app.router.go(location);
        // On failure the message shows the location the router ended on, which may differ from the
        // one in the row's name.
        QVERIFY2(!app.router.showsError(), qPrintable(app.router.location()));
    }

    // A chain of redirects /c/0 → /c/1 → … → /c/<hops>, whose last location has a page.
    void redirectLimit_data()
    {
        // The two rows sit on either side of the limit. With a limit of 5, five hops go from /c/0
        // to /c/5 and land; with six, the fifth redirect reaches /c/5, which still wants to move
        // on, and the error page comes up.
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("lands");
        QTest::newRow("exactly the limit") << Router::redirectLimit << true;
        QTest::newRow("one more") << Router::redirectLimit + 1 << false;
    }
    void redirectLimit()
    {
        QFETCH(int, hops);
        QFETCH(bool, lands);
        // One pattern serves the whole chain, so every step has a page. An error after go() can
        // then come only from the limit and not from a location without a route.
        Route step;
        step.path = QStringLiteral("/c/:n");
        step.build = [](const RouteState &s) {
            return PageContent{QUrl(QStringLiteral("qrc:/step.qml")),
                               {{QStringLiteral("n"), s.param(QStringLiteral("n"))}}};
        };
        Router router({{step}, {}, {}, QUrl(QStringLiteral("qrc:/error.qml"))},
                      [hops](const QString &path) -> std::optional<QString> {
                          // Takes the text after the second slash: /c/3 gives 3 and leads to /c/4.
                          // A path without a number counts as the end of the chain and is left
                          // alone.
                          const qint64 n = routeInteger(path.section(QLatin1Char('/'), 2)).value_or(hops);
                          if (n >= hops)
                              return std::nullopt;
                          return QStringLiteral("/c/%1").arg(n + 1);
                      });
        router.go(QStringLiteral("/c/0"));
        QCOMPARE(router.showsError(), !lands);
        if (lands) {
            QCOMPARE(router.location(), QStringLiteral("/c/%1").arg(hops));
            // Checks the page as well as the location: it must be built from the last step's
            // number, not from the /c/0 that was asked for.
            QCOMPARE(router.rootStack()->entries().back().content.properties.value(QStringLiteral("n")).toString(),
                     QString::number(hops));
        }
    }

    // Switches between branches and back. A branch's pages have to survive while another one is in
    // front, and go only when the branch is asked for its first location.
    void eachBranchKeepsItsStack()
    {
        AppRouter app;
        app.set(signedIn());
        app.router.go(QStringLiteral("/chats/5"));
        app.router.goBranch(int(HomeBranch::Me));
        // On its first visit a branch opens at its root.
        QCOMPARE(app.router.location(), QStringLiteral("/me"));
        app.router.push(QStringLiteral("/me/checkin"));
        QCOMPARE(app.router.location(), QStringLiteral("/me/checkin"));
        const QStringList meKeys = keysOf(app.router.branchStack(int(HomeBranch::Me)));
        QCOMPARE(meKeys.size(), 2);

        app.router.goBranch(int(HomeBranch::Chats));
        QCOMPARE(app.router.location(), QStringLiteral("/chats/5"));
        QCOMPARE(keysOf(app.router.branchStack(int(HomeBranch::Chats))), (QStringList{"/chats", "/chats/5"}));
        // Chats and Me were visited here, and the community was built when signing in led there.
        // Contacts, the second branch, was not visited yet, so its flag is still false: branches
        // are built on first use.
        QCOMPARE(app.router.builtBranches(), (QVariantList{true, false, true, true}));
        app.router.goBranch(int(HomeBranch::Me));
        QCOMPARE(app.router.location(), QStringLiteral("/me/checkin"));
        QCOMPARE(keysOf(app.router.branchStack(int(HomeBranch::Me))), meKeys); // the same pages
        // Going to a location of another branch leaves this one as it was.
        app.router.go(QStringLiteral("/contacts"));
        QCOMPARE(keysOf(app.router.branchStack(int(HomeBranch::Me))), meKeys);
        // Asked for its first location, a branch is back at its root.
        app.router.goBranch(int(HomeBranch::Me), true);
        QCOMPARE(app.router.location(), QStringLiteral("/me"));
        QCOMPARE(keysOf(app.router.branchStack(int(HomeBranch::Me))), QStringList{"/me"});
    }

    // Follows one branch stack through push, replace and pop, with a detour through another branch
    // in the middle.
    void pushReplaceAndPop()
    {
        AppRouter app;
        app.set(signedIn());
        app.router.go(QStringLiteral("/me"));
        QVERIFY(!app.router.canPop());
        // With only the root left, pop() refuses and returns false, so a branch does not lose its
        // last page.
        QVERIFY(!app.router.pop());
        app.router.push(QStringLiteral("/me/checkin"));
        app.router.push(QStringLiteral("/me/checkin"));
        // Refers to the live entries and is not a copy, so the size checks below see each later
        // change.
        const auto &me = app.router.branchStack(int(HomeBranch::Me))->entries();
        QCOMPARE(me.size(), std::size_t(3));
        QVERIFY(me[1].key != me[2].key); // each push is a page of its own
        app.router.replace(QStringLiteral("/chats/9")); // another branch: it comes forward with the page
        QCOMPARE(app.router.currentBranch(), int(HomeBranch::Chats));
        QCOMPARE(app.router.location(), QStringLiteral("/chats/9"));
        app.router.goBranch(int(HomeBranch::Me));
        app.router.replace(QStringLiteral("/me/checkin?again=1"));
        // Still the root and two pages. The replace that led to /chats/9 left this branch's pages
        // alone, and the one after it swapped the top page without adding a row.
        QCOMPARE(me.size(), std::size_t(3));
        QCOMPARE(app.router.location(), QStringLiteral("/me/checkin?again=1"));
        // The first pop takes the replaced page and the second the check-in page below it, which
        // leaves the root.
        QVERIFY(app.router.pop());
        QVERIFY(app.router.pop());
        QCOMPARE(app.router.location(), QStringLiteral("/me"));
    }

    void topLevelPagesGoAboveTheShell()
    {
        // Builds a route whose page is the same for all paths, as this test looks at stacks and
        // locations, not at page files.
        auto route = [](const char *path) {
            Route r;
            r.path = QString::fromLatin1(path);
            r.build = [](const RouteState &) { return PageContent{QUrl(QStringLiteral("qrc:/p.qml")), {}}; };
            return r;
        };
        // One top-level route, then the shell's page, then two branches with a single route each:
        // /home is branch 0 and /feed branch 1. The start location is redirected to /feed, so the
        // shell is up from the beginning.
        Router router({{route("/about")}, QUrl(QStringLiteral("qrc:/shell.qml")), {{route("/home")}, {route("/feed")}},
                       QUrl(QStringLiteral("qrc:/error.qml"))},
                      [](const QString &path) {
                          return path == QLatin1String("/") ? std::optional<QString>(QStringLiteral("/feed"))
                                                            : std::nullopt;
                      });
        QCOMPARE(router.location(), QStringLiteral("/feed"));
        router.push(QStringLiteral("/about"));
        // The shell stays in the root stack with /about above it. It no longer counts as showing,
        // though it is still there to go back to.
        QCOMPARE(router.rootStack()->count(), 2);
        QVERIFY(!router.showsShell());
        QCOMPARE(router.location(), QStringLiteral("/about"));
        // A branch page pushed from there closes it and comes up in its branch.
        router.push(QStringLiteral("/home"));
        QVERIFY(router.showsShell());
        QCOMPARE(router.currentBranch(), 0);
        // The /feed branch from the start is still built: a push keeps the shell and its branches,
        // unlike the go() at the end.
        QCOMPARE(router.builtBranches(), (QVariantList{true, true}));
        router.push(QStringLiteral("/about"));
        QVERIFY(router.pop());
        QVERIFY(router.showsShell());
        QCOMPARE(router.location(), QStringLiteral("/home"));
        // Going to a top-level location leaves the shell.
        router.go(QStringLiteral("/about"));
        // go() leaves /about as the only root page. The shell is gone, and both branch flags fall
        // back to false with it.
        QCOMPARE(router.rootStack()->count(), 1);
        QCOMPARE(router.builtBranches(), (QVariantList{false, false}));
    }

    // The animation is settled when a page is pushed: by its kind and, for a chat's detail, by
    // whether the window is wide at that moment.
    void transitionsFollowThePageKind()
    {
        AppRouter app;
        app.set(signedIn());
        QVERIFY(!app.top().animated); // branch roots come without animation
        app.router.setWide(true);
        app.router.push(QStringLiteral("/chats/5"));
        QVERIFY(!app.top().animated); // wide: the detail swaps in place
        app.router.setWide(false);
        app.router.push(QStringLiteral("/chats/6"));
        QVERIFY(app.top().animated);
        app.router.push(QStringLiteral("/me/checkin"));
        QVERIFY(app.top().animated);
    }

    // In the two-pane layout the list, the rooms and the notices are one page, whose arguments
    // change in place; a narrow window gets a page per location.
    void widePanesKeepTheirPage()
    {
        AppRouter app;
        app.set(signedIn());
        app.router.setWide(true);
        app.router.go(QStringLiteral("/chats"));
        PageStackModel *chats = app.router.branchStack(int(HomeBranch::Chats));
        // Watches the model through the whole test and fails it if a row signal does not agree
        // with the rows.
        QAbstractItemModelTester tester(chats, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies start after the first go(), so the row of the chat list itself is not counted.
        QSignalSpy inserted(chats, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(chats, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(chats, &PageStackModel::pageChanged);
        // Reads the properties afresh on each call, since the same entry gets new arguments in
        // place.
        const auto top = [chats] { return chats->entries().back().content.properties; };

        app.router.go(QStringLiteral("/chats/5"));
        // The key stays that of the list while the location names the room. With an unchanged key
        // the view has no reason to build a new page.
        QCOMPARE(keysOf(chats), QStringList{"/chats"});
        QCOMPARE(app.router.location(), QStringLiteral("/chats/5"));
        QCOMPARE(top().value(QStringLiteral("room")).toDouble(), 5.0);
        app.router.go(QStringLiteral("/chats/6"));
        QCOMPARE(top().value(QStringLiteral("room")).toDouble(), 6.0);
        app.router.go(QStringLiteral("/chats/notices"));
        QCOMPARE(top().value(QStringLiteral("notices")).toBool(), true);
        app.router.go(QStringLiteral("/chats/notices")); // nothing changed
        QCOMPARE(app.router.location(), QStringLiteral("/chats/notices"));
        app.router.go(QStringLiteral("/chats"));
        QCOMPARE(top().value(QStringLiteral("room")).toDouble(), -1.0);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 0);
        // Room 5, room 6, the notices and the plain list make four changes. The second visit to
        // the notices altered nothing and sent no signal.
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.last().at(0).toInt(), 0);

        app.router.setWide(false);
        app.router.go(QStringLiteral("/chats/5"));
        app.router.go(QStringLiteral("/chats/6"));
        QCOMPARE(keysOf(chats), (QStringList{"/chats", "/chats/6"}));
        // In the narrow window room 5 came as a row of its own, and room 6 took its place: that is
        // the one removal. The count of changes in place stays at four.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(changed.size(), 4);
    }

    void routeParametersAndQuery()
    {
        Route search;
        search.path = QStringLiteral("/find/:id");
        // Parameters from the path and the query are read through the same param() call. A missing
        // one gives the default, here "all", and text that is no number gives 0 for n.
        search.build = [](const RouteState &s) {
            return PageContent{QUrl(QStringLiteral("qrc:/find.qml")),
                            {{QStringLiteral("id"), s.param(QStringLiteral("id"))},
                             {QStringLiteral("kind"), s.param(QStringLiteral("kind"), QStringLiteral("all"))},
                             {QStringLiteral("n"), routeInteger(s.param(QStringLiteral("n"))).value_or(0)}}};
        };
        // An empty redirect function is accepted, and locations are then taken as they are.
        Router router({{search}, {}, {}, QUrl(QStringLiteral("qrc:/error.qml"))}, {});
        router.go(QStringLiteral("/find/x1?n=3"));
        QVariantMap p = router.rootStack()->entries().back().content.properties;
        QCOMPARE(p.value(QStringLiteral("id")).toString(), QStringLiteral("x1"));
        QCOMPARE(p.value(QStringLiteral("kind")).toString(), QStringLiteral("all"));
        QCOMPARE(p.value(QStringLiteral("n")).toLongLong(), 3);
        router.go(QStringLiteral("/find/x1?id=x2&n=z&kind=task"));
        p = router.rootStack()->entries().back().content.properties;
        QCOMPARE(p.value(QStringLiteral("id")).toString(), QStringLiteral("x2")); // the query wins
        QCOMPARE(p.value(QStringLiteral("kind")).toString(), QStringLiteral("task"));
        // The query's n=z is no integer, so the fallback 0 applies. The 3 of the navigation before
        // does not linger.
        QCOMPARE(p.value(QStringLiteral("n")).toLongLong(), 0);
        // The pattern needs its :id segment, so /find alone matches nothing and ends on the error
        // page.
        router.go(QStringLiteral("/find"));
        QVERIFY(router.showsError());
    }

    // setEntries() compares the new list with the old one from the bottom up and touches only the
    // rows above the part they share. Pages below keep their rows, and a view can keep what it
    // drew for them.
    void stacksChangeOnlyTheRowsThatDiffer()
    {
        PageStackModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy synced(&model, &PageStackModel::synced);
        auto entry = [](const char *key) {
            return PageEntry{QString::fromLatin1(key), QString::fromLatin1(key), true,
                             {QUrl(QStringLiteral("qrc:/p.qml")), {}}};
        };
        model.setEntries({entry("/a"), entry("/a/b")});
        model.setEntries({entry("/a"), entry("/a/b"), entry("/a/b/c")});
        // The first call put in both rows as one range, the second only /a/b/c: two signals for
        // three rows. Argument 1 of the row signals is the first row of the range.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 2); // only the new top
        QCOMPARE(removed.size(), 0);
        model.setEntries({entry("/a"), entry("/x")});
        // /a is shared, so rows 1 and 2 go in a single removal, and /x comes in at row 1.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.last().at(1).toInt(), 1);
        QCOMPARE(inserted.last().at(1).toInt(), 1);
        model.setEntries({entry("/a"), entry("/x")});
        // The same entries again send no row signal, yet synced is still sent: four calls, four
        // signals.
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(synced.size(), 4);
        QCOMPARE(model.keyAt(1), QStringLiteral("/x"));
    }

    // Only the notice targets whose pages exist offer one; the security page closes by its
    // navigator, as every page pushed above the app does.
    void noticeTargetsOpenLandedPagesOnly()
    {
        using Kind = NoticeTarget::Kind;
        // The function gives the page to open for a notice, or nothing if its kind has none. Paths
        // are compared by their end, which keeps the folder in the check but leaves out the URL's
        // root.
        const std::optional<PageContent> security = noticeTargetPage({Kind::AccountSecurity, {}});
        QVERIFY(security);
        QVERIFY(security->page.toString().endsWith(QLatin1String("AccountSecurity/AccountSecurityPage.qml")));
        QCOMPARE(security->properties.value(QStringLiteral("pushed")).toBool(), true);
        // The wallet's top-ups and withdrawals open their records.
        for (const auto &[kind, withdrawals] : {std::pair{Kind::PayDeposit, false}, std::pair{Kind::PayDraw, true}}) {
            const std::optional<PageContent> records = noticeTargetPage({kind, QStringLiteral("12")});
            QVERIFY(records);
            QVERIFY(records->page.toString().endsWith(QLatin1String("Wallet/RecordsPage.qml")));
            // Both kinds open the same page file, so this property is all that tells the records
            // of withdrawals from those of top-ups.
            QCOMPARE(records->properties.value(QStringLiteral("withdrawals")).toBool(), withdrawals);
        }
        // A task notice opens the task.
        const std::optional<PageContent> task = noticeTargetPage({Kind::ErrandTask, QStringLiteral("12")});
        QVERIFY(task);
        QVERIFY(task->page.toString().endsWith(QLatin1String("Errand/TaskDetailPage.qml")));
        // The notice carries its id as text; the page's property must read as the number 12.
        QCOMPARE(task->properties.value(QStringLiteral("taskId")).toLongLong(), 12);
        // A post notice opens the post.
        const std::optional<PageContent> post = noticeTargetPage({Kind::CommunityPost, QStringLiteral("100060")});
        QVERIFY(post);
        QVERIFY(post->page.toString().endsWith(QLatin1String("Community/CommunityDetailPage.qml")));
        QCOMPARE(post->properties.value(QStringLiteral("postId")).toLongLong(), 100060);
        // A team invitation opens the invitation.
        const std::optional<PageContent> invitation = noticeTargetPage({Kind::ServiceInvitation, QStringLiteral("15")});
        QVERIFY(invitation);
        QVERIFY(invitation->page.toString().endsWith(QLatin1String("Applications/ServiceInvitationPage.qml")));
        QCOMPARE(invitation->properties.value(QStringLiteral("invitationId")).toString(), QStringLiteral("15"));
        // Nothing comes back for this kind even though the notice has an id, so no page is
        // offered.
        QVERIFY(!noticeTargetPage({Kind::UserVerify, QStringLiteral("12")}));
    }

    // An awaited push completes once its page has left every stack, by a pop or by a
    // navigation elsewhere, and not while pages come and go above it.
    void awaitedPushCompletesWhenItsPageCloses()
    {
        AppRouter r;
        r.set(signedIn());
        r.router.go(QStringLiteral("/me"));
        bool closed = false;
        // Takes the router and the flag as parameters by reference. The coroutine uses both after
        // it has been suspended, so they have to outlive the task; here they are declared before
        // it and destroyed after it.
        const auto watch = [](Router &router, bool &flag) -> QCoro::Task<> {
            co_await router.pushUntilClosed(QStringLiteral("/applications/workbench"));
            flag = true;
        };
        // The coroutine runs at once up to its wait, so the page is already pushed when this
        // returns. The pushes and pops below rely on that.
        auto first = watch(r.router, closed);
        QVERIFY(!closed);
        r.router.push(QStringLiteral("/applications/following"));
        QVERIFY(r.router.pop());
        // Lets the event loop run, so that a completion sent too early would have time to set the
        // flag before it is checked.
        QTest::qWait(20);
        QVERIFY(!closed);
        QVERIFY(r.router.pop());
        // Waits for the flag and does not read it at once, as the coroutine may go on only when
        // events are handled.
        QTRY_VERIFY(closed);
        bool gone = false;
        auto second = watch(r.router, gone);
        // No pop here: going to another location takes the awaited page off its stack, and that
        // has to complete the wait too.
        r.router.go(QStringLiteral("/contacts"));
        QTRY_VERIFY(gone);
    }
};

// Starts a core application without a GUI, which still provides the event loop the waits need. The
// made-up qrc pages above need not exist, because these tests compare their URLs and properties
// and do not load them.
QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
