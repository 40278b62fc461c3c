// The applications road, offscreen against the in-process fake service with the demo data set:
// the demo user opens 应用号 from the me tab (the workbench) and accepts the pending team
// invitation; opens the followed applications from the contacts tab, searches "咖啡" and
// unfollows 街角咖啡. A followed application whose name is markup is drawn as its text, and its
// picture is never fetched. The workbench of 林晓手作 (Home wide and narrow, the pending to-do),
// and 栖木花店's page (unfollow, follow, its introduction, Message). Then applies for a new
// application with an avatar of two chunks, takes 林晓手作坊 to review with a licence of several
// chunks and a city, accepts a team invitation from its notice, and runs 栖木花园物业's team.
// In the workbench it renames 林晓手作 to 林晓手作坊, adds an introduction to its service menu
// and tags a follower; from 栖木花店's header it opens the profile and saves the QR card, in
// the dark theme, as a picture whose code reads back as the share link.
// Writes a picture of each step to screenshots/applications/.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "data/notices.h"
#include "fake_people.h"
#include "fake_realtime.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_application_team.h"
#include "handlers_applications.h"
#include "handlers_certification.h"
#include "handlers_conversation.h"
#include "core/format/share_links.h"
#include "kestrio_ui/appearance_prefs.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/chat_providers.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "ui/page_navigator.h"
#include "ui/qr_scan_image.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {
constexpr std::int64_t kMarkup = 90; // a followed application named like a picture
} // namespace

// The slots share one service, one signed-in user and one window, and run in the order declared.
// Later ones count on what earlier ones left: workbench still sees the name 林晓手作, editor changes
// it, and certify checks the changed one. The stored pictures are counted on from slot to slot as
// well, 2 after apply, then 3 and 4 in certify, so a new slot that uploads something must be
// placed with care.
class ApplicationsRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Holds the fake service and the container. Declared ahead of the engine and the window, so
    // that both outlive what is drawn from them.
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Runs on across the slots, so the pictures sort in the order they were taken.
    int shots = 0;
    // Requests for the picture named in the markup application; road expects none.
    int probes = 0;
    std::int64_t me = 0;

    // Null when the item does not exist or is not shown, so a slot waits with shown before it uses
    // the result.
    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    // Brings the item into view and taps it. reveal moves the nearest Flickable; if the item's
    // lower edge is still below the window, a second search looks for an outer view that really
    // can scroll. The tap comes last because it goes to the item's final position.
    void click(const QString &name)
    {
        reveal(name);
        // Still past the window's edge (its list cannot scroll it): scroll the nearest
        // scrolling view above it instead.
        if (QQuickItem *item = find(name); item && item->mapToScene(QPointF(0, item->height())).y() > window->height()) {
            for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
                auto *content = qvariant_cast<QQuickItem *>(up->property("contentItem"));
                // Views are recognised by their properties and not by class, so a control that
                // wraps a scrolling view may count too. A view whose content fits inside it is
                // passed over, as it has nowhere to scroll.
                if (!content || !up->property("contentY").isValid() ||
                    up->property("contentHeight").toReal() <= up->height())
                    continue;
                const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
                const qreal most = qMax<qreal>(0, up->property("contentHeight").toReal() - up->height());
                // Puts the item a third of the way down the view, within the range it can scroll.
                // With a view 600 high, content of 1500 and an item at 1400, the wish is 1200, but
                // the limit of 900 wins.
                up->setProperty("contentY", qBound<qreal>(0, top - up->height() / 3, most));
                break;
            }
            // The tap needs the item's place after the scroll, so the window has to come to rest
            // first.
            QVERIFY(test::waitForSettled(window.get()));
        }
        test::tapSettled(window.get(), name);
    }
    // Scrolls the list that holds the item until the item is inside the window.
    void reveal(const QString &name)
    {
        // An item that is not there is left for the tap that follows to deal with.
        QQuickItem *item = find(name);
        if (!item)
            return;
        // Climbs to the nearest Flickable and works on that one alone; outer ones are left to the
        // second search in click.
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            QQuickItem *content = p->property("contentItem").value<QQuickItem *>();
            if (!content)
                return;
            const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal top = p->property("contentY").toReal();
            // Two measures are needed. The place in the content tells whether the list shows the
            // item; the place in the window tells whether that part of the list is itself on
            // screen, as a list can reach past the window's edge.
            const qreal inWindow = item->mapToScene(QPointF(0, 0)).y();
            if (y >= top && y + item->height() <= top + p->height() && inWindow >= 0 &&
                inWindow + item->height() <= window->height())
                return;
            const qreal most = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
            // The clamp keeps the list from being pushed past its ends: with a list 600 high, an
            // item at 100 would ask for -100 and gets 0.
            p->setProperty("contentY", std::clamp<qreal>(y - p->height() / 3, 0, most));
            QTest::qWait(100);
            return;
        }
    }
    // A picture is taken only when the theme has stopped fading and the layout is at rest; the
    // extra 450 ms are for animations that run on. The counter goes in front of the name, so the
    // first file is "1-workbench".
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(450);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("applications"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    // The checks that go through apps() and cert() read the service's own records, so they show
    // that a change arrived there and not merely that the client drew it.
    fake::FakeApplications &apps() { return fake::FakeApplications::of(*f.service); }
    fake::FakeCertification &cert() { return fake::FakeCertification::of(*f.service); }
    // A picture of noise (its re-encoding stays large) for the file picker.
    QString picture(const QString &name, int side)
    {
        QImage image(side, side, QImage::Format_RGB32);
        // A fixed seed makes the same picture on each run, which keeps the number of upload chunks
        // steady.
        quint32 seed = 11;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // The product wraps at 32 bits on purpose. Seed 11 becomes 3548745448, and
                // dropping its low 8 bits gives the first pixel, 13862286. Noise like this barely
                // compresses, so the file is large enough to need several chunks.
                seed = seed * 1'103'515'245u + 12'345u;
                image.setPixel(x, y, seed >> 8);
            }
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // Counts the upload requests in the service's whole log, so the number grows over the slots
    // and is not per picture. The action is the tail of the operation name: "avatar_upload"
    // matches "user@qel_service_user_avatar_upload". Requests whose body mentions cancel are left
    // out, as they carry no chunk.
    int chunksOf(const char *action) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            if (r.operation == QLatin1String("user@qel_service_user_") + QLatin1String(action) && !r.body.contains("cancel"))
                ++n;
        return n;
    }
    // Asks the service's list and not the client's, so it turns only once the command has been
    // handled.
    bool follows(std::int64_t id)
    {
        const auto &list = apps().following[me];
        return std::find(list.begin(), list.end(), id) != list.end();
    }
    // Two things can be absent: the provider may have no value yet, and the value may hold no
    // directory. Both must be there before the entries in contacts can be relied on.
    bool directoryArrived()
    {
        const auto value = read(applicationDirectoryProvider);
        const auto *directory = value.valueOrNull();
        return directory && *directory;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        // The service has to run before the rest, since its address, its user ids and its fakes
        // are used in all the steps below.
        QVERIFY(f.start());
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        // The test service has its own certificate, so the socket gets the client settings that go
        // with it. The connector captures them by shared pointer and uses the same ones for each
        // connection it makes.
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        // Account files go to the temporary folder, so a run starts with none and leaves none
        // behind.
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        // Needed before the demo data is installed, because the memberships, follows and rooms are
        // all set up for this user.
        me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();
        apps().installDemo(me);
        fake::FakeApplicationTeam::of(*f.service).installDemo(me);
        cert().installDemo(me);
        // A name that would load a picture from the service if it were read as markup.
        const QString probe = f.service->baseUrl().toString() + QStringLiteral("/probe.png");
        // Answers 404 but counts the request first, so an attempt to load the picture is noticed
        // even though it brings nothing.
        f.service->onRaw(QStringLiteral("/probe.png"), [this](const QByteArray &, const QUrl &) {
            ++probes;
            return fake::RawAnswer{404, {}, {}};
        });
        auto &markup = apps().applications[kMarkup];
        markup.id = kMarkup;
        markup.publicId = fake::FakeApplications::publicIdOf(kMarkup);
        // With the address filled in, the name is a complete image tag followed by plain text. A
        // view that read it as rich text would ask the service for the picture.
        markup.name = QStringLiteral("<img src=%1>图片").arg(probe);
        markup.description = QStringLiteral("<b>不加粗</b>");
        apps().following[me].push_back(kMarkup);
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        fake::FakePeople &people = fake::FakePeople::of(*f.service);
        people.setDirectory(me, fake::conversationRooms(me, now), fake::conversationPeople());
        people.publish(me, now);
        fake::FakeSync::of(*f.service).streaming = true;
        // Signs in after the data is in place and before the window opens, so the client's first
        // load already finds the full demo set.
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        // The directory is loaded in the background after the shell appears; the steps below need
        // it to have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(directoryArrived(), 20000);

        // Me → 应用号: the workbench with the pending invitation.
        read(routerProvider)->go(QStringLiteral("/me"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("me-applications")), 10000);
        click(QStringLiteral("me-applications"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationsWorkbench")), 10000);
        // Item names carry the record's id, so the test picks this very invitation and not just
        // the first in the list.
        const QString accept = QStringLiteral("invitationAccept-%1").arg(fake::kRepairInvitation);
        QTRY_VERIFY_WITH_TIMEOUT(shown(accept), 10000);
        QTRY_VERIFY(shown(QStringLiteral("application-%1").arg(fake::kHandmadeApplication)));
        shoot(QStringLiteral("workbench"));
        click(accept);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("application-%1").arg(fake::kRepairApplication)), 10000);
        QTRY_VERIFY(!shown(accept));
        // The service, and not the page, confirms the role the user was given by accepting.
        QCOMPARE(apps().applications[fake::kRepairApplication].members[me], QStringLiteral("editor"));
        shoot(QStringLiteral("invitation-accepted"));

        // Contacts → 应用号: the followed applications, the markup name drawn as text.
        read(routerProvider)->go(QStringLiteral("/contacts"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contactsEntry2")), 10000);
        QVERIFY(find(QStringLiteral("contactsEntry2"))->isEnabled());
        click(QStringLiteral("contactsEntry2"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationsPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("application-%1").arg(kMarkup)), 10000);
        // The name must reach the text item unchanged, tag and all. That alone does not show how
        // it is drawn; the probe counter checked further down does.
        const QString markupText = find(QStringLiteral("applicationName-%1").arg(kMarkup))->property("text").toString();
        QVERIFY2(markupText.startsWith(QStringLiteral("<img src=")), qPrintable(markupText));
        shoot(QStringLiteral("followed"));

        // The search over them: "咖啡", then unfollow 街角咖啡 from its menu.
        click(QStringLiteral("applicationsSearch"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationsSearchPage")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("searchInput")));
        // Faded in over the list, not left see-through once the fade ends.
        QVERIFY(test::waitForSettled(window.get()));
        QTRY_COMPARE(find(QStringLiteral("applicationsSearchPage"))->opacity(), 1.0);
        // The page may give the field focus by itself; a click is needed only when it has not.
        if (!find(QStringLiteral("searchInput"))->hasActiveFocus())
            click(QStringLiteral("searchInput"));
        QTRY_VERIFY(find(QStringLiteral("searchInput"))->hasActiveFocus());
        shoot(QStringLiteral("search-idle"));
        // Typed into whatever holds the focus, which is why the focus is checked above.
        test::typeText(window.get(), QStringLiteral("咖啡"));
        const QString cafe = QStringLiteral("searchApplication-%1").arg(fake::kCornerCafeApplication);
        QTRY_VERIFY_WITH_TIMEOUT(shown(cafe), 10000);
        shoot(QStringLiteral("search-coffee"));
        click(QStringLiteral("searchApplicationMore-%1").arg(fake::kCornerCafeApplication));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("searchApplicationUnfollow-%1").arg(fake::kCornerCafeApplication)),
                                 5000);
        click(QStringLiteral("searchApplicationUnfollow-%1").arg(fake::kCornerCafeApplication));
        // First the service drops the follow, then the row leaves the results. Waiting in this
        // order tells a command that was not handled from a list that was not refreshed.
        QTRY_VERIFY_WITH_TIMEOUT(!follows(fake::kCornerCafeApplication), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(cafe), 10000);
        shoot(QStringLiteral("unfollowed"));

        // By now the markup name has been drawn in the list under the search, so a picture request
        // would have been counted. The check is repeated after the list has reloaded.
        QCOMPARE(probes, 0);

        // Cancel closes the search; the list below has reloaded without the café.
        click(QStringLiteral("applicationsSearchCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("applicationsSearchPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("application-%1").arg(fake::kCornerCafeApplication)), 10000);
        QCOMPARE(probes, 0);
    }

    // The workbench of 林晓手作: Home wide, the pending to-do opens Content filtered, Content
    // lists its three posts, then Home narrow with the navigation in the drawer.
    void workbench()
    {
        // Closes pages an earlier slot left on top, so the route set next is the one that shows.
        read(navigatorProvider)->popToRoot();
        read(routerProvider)->go(QStringLiteral("/applications/workbench"));
        const QString handmade = QStringLiteral("application-%1").arg(fake::kHandmadeApplication);
        QTRY_VERIFY_WITH_TIMEOUT(shown(handmade), 10000);
        click(handmade);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("workbenchPane")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("overviewRecent-960003")), 10000);
        QCOMPARE(find(QStringLiteral("overviewName"))->property("text").toString(), QStringLiteral("林晓手作"));
        QTRY_VERIFY(shown(QStringLiteral("overviewCount-tips")));
        shoot(QStringLiteral("workbench-home-wide"));

        click(QStringLiteral("overviewTodo-posts-pending"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityMinePage")), 10000);
        // The chosen section has a visible background and the others a transparent one, so a
        // colour with some alpha means Content is the section now open.
        QVERIFY(find(QStringLiteral("workbenchSection-posts"))->property("color").value<QColor>().alpha() > 0);
        // The pending post alone, then every post of the application in Content.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("communityCard-960002")), 10000);
        // The to-do opens Content with a filter. Post 960003 is not pending, and its absence shows
        // that the filter was applied.
        QVERIFY(!shown(QStringLiteral("communityCard-960003")));
        shoot(QStringLiteral("workbench-content-pending"));
        click(QStringLiteral("workbenchSection-posts"));
        for (const char *post : {"communityCard-960003", "communityCard-960002", "communityCard-960001"})
            QTRY_VERIFY_WITH_TIMEOUT(shown(QString::fromLatin1(post)), 10000);
        shoot(QStringLiteral("workbench-content"));
        click(QStringLiteral("workbenchSection-overview"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("overviewTodo")), 10000);

        // Narrow: the overview alone, the sections in the drawer; a pick there keeps Home lit.
        window->resize(820, 720);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("workbenchDrawer")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("workbenchNarrowHome")));
        shoot(QStringLiteral("workbench-home-narrow"));
        click(QStringLiteral("workbenchDrawer"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("drawerSection-overview")), 5000);
        shoot(QStringLiteral("workbench-drawer"));
        click(QStringLiteral("drawerSection-overview"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("drawerSection-overview")), 5000);
        // Back to the wide size, because the slots that follow tap sections that are shown only
        // there.
        window->resize(1280, 720);
    }

    // 林晓手作 in the wide workbench: 账号详情 renames it, Home shows the new name; 服务菜单 gains
    // an introduction; 粉丝管理 tags a follower.
    void editor()
    {
        read(navigatorProvider)->popToRoot();
        read(routerProvider)->go(QStringLiteral("/applications/workbench"));
        const QString handmade = QStringLiteral("application-%1").arg(fake::kHandmadeApplication);
        QTRY_VERIFY_WITH_TIMEOUT(shown(handmade), 10000);
        // Goes to the application by its id and not through its row; the row above is waited for
        // just to know that the workbench has loaded.
        read(routerProvider)->push(QStringLiteral("/applications/manage/%1").arg(fake::kHandmadeApplication));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("workbenchPane")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("workbenchSection-profile")), 10000);
        click(QStringLiteral("workbenchSection-profile"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("editorName")), 10000);
        QTRY_COMPARE(find(QStringLiteral("editorName"))->property("text").toString(), QStringLiteral("林晓手作"));
        // The character is added to the text already in the field, so 林晓手作 becomes 林晓手作坊. The
        // field is compared with the old name first, as typing before it was filled in would give
        // another result.
        test::typeInto(window.get(), QStringLiteral("editorName"), QStringLiteral("坊"));
        shoot(QStringLiteral("editor-profile"));
        click(QStringLiteral("deskAction"));
        QTRY_COMPARE_WITH_TIMEOUT(apps().applications[fake::kHandmadeApplication].name, QStringLiteral("林晓手作坊"), 10000);
        // The service has the new name at this point; the workbench's own heading follows once it
        // has read the change back.
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("workbenchName"))->property("text").toString(), QStringLiteral("林晓手作坊"),
                                  10000);
        shoot(QStringLiteral("editor-saved"));
        click(QStringLiteral("workbenchSection-overview"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("overviewName")), 10000);
        QTRY_COMPARE(find(QStringLiteral("overviewName"))->property("text").toString(), QStringLiteral("林晓手作坊"));

        click(QStringLiteral("workbenchSection-menu"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("menuAdd")), 10000);
        click(QStringLiteral("menuAdd"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("menuItemTitle")), 5000);
        test::typeInto(window.get(), QStringLiteral("menuItemTitle"), QStringLiteral("营业时间"));
        test::typeInto(window.get(), QStringLiteral("menuItemText"), QStringLiteral("每天九点到六点"));
        shoot(QStringLiteral("editor-menu-item"));
        click(QStringLiteral("menuItemSave"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("menuItemTitle")), 5000);
        // Entries are numbered from 0, so menuEntry-2 is the third. The application had two
        // before, and the service is expected to hold three once the menu is saved with the button
        // of the page.
        QTRY_VERIFY(shown(QStringLiteral("menuEntry-2")));
        shoot(QStringLiteral("editor-menu"));
        click(QStringLiteral("deskAction"));
        // The size is given as size_t because QCOMPARE wants both sides to be of one type.
        QTRY_COMPARE_WITH_TIMEOUT(apps().applications[fake::kHandmadeApplication].menu.size(), size_t(3), 10000);
        QCOMPARE(jsonText(apps().applications[fake::kHandmadeApplication].menu[2]["title"]), QStringLiteral("营业时间"));

        click(QStringLiteral("workbenchSection-fans"));
        fake::FakeApplicationTeam &team = fake::FakeApplicationTeam::of(*f.service);
        // The id the demo data gives to the follower at the top of the list, made from the
        // application's id; the same follower is read from the front of the service's list below.
        const std::int64_t first = fake::kHandmadeApplication * 1000 + 45;
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("fan-%1").arg(first)), 10000);
        // The second of the application's tags, taken from the service because the ids are handed
        // out there.
        const std::int64_t wish = team.fans[fake::kHandmadeApplication].tags[1].id;
        shoot(QStringLiteral("fans"));
        click(QStringLiteral("fanAddTag-%1-%2").arg(first).arg(wish));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("fanTag-%1-%2").arg(first).arg(wish)), 10000);
        const auto &tags = team.fans[fake::kHandmadeApplication].list.front().tags;
        QVERIFY(std::find(tags.begin(), tags.end(), wish) != tags.end());
        shoot(QStringLiteral("fans-tagged"));
        click(QStringLiteral("workbenchSection-overview"));
    }

    // 栖木花店's header → its profile → its card, saved in the dark theme: 960 wide, white, and
    // its code reads back as the share link.
    void profileAndCard()
    {
        read(navigatorProvider)->popToRoot();
        read(routerProvider)->go(QStringLiteral("/applications/") + QLatin1String(fake::kFlowerShopPublicId));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationHeaderRow")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationPost-960013")), 10000);
        click(QStringLiteral("applicationHeaderRow"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("profileFollowSwitch")), 10000);
        QVERIFY(find(QStringLiteral("profileFollowSwitch"))->property("checked").toBool());
        shoot(QStringLiteral("profile"));
        // Off, then "再想想": nothing sent, still on.
        const int follows = int(apps().commands.size());
        click(QStringLiteral("profileFollowSwitch"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction0")), 5000);
        click(QStringLiteral("dialogAction0"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dialogAction0")), 5000);
        QVERIFY(find(QStringLiteral("profileFollowSwitch"))->property("checked").toBool());
        QCOMPARE(int(apps().commands.size()), follows);

        // Set before the card opens, so that the white pixel checked below can only come from the
        // card's own colours and not from a light theme.
        QelTheme::instance()->setMode(QelThemeMode::Dark);
        click(QStringLiteral("profileCard"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationCardSave")), 10000);
        shoot(QStringLiteral("card-dark"));
        click(QStringLiteral("applicationCardSave"));
        const QString target = dir.filePath(QStringLiteral("application.png"));
        // Answers the dialog with the test's path and returns the file name the app had proposed,
        // which is the one compared.
        QCOMPARE(test::answerSaveDialog(window.get(), target), QStringLiteral("application_qrcode.png"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 10000);
        const QImage saved(target);
        QCOMPARE(saved.width(), 960);
        QCOMPARE(QColor(saved.pixel(saved.width() / 2, 30)), QColor(Qt::white));
        // Comparing whole lists means the picture must hold exactly one readable code, and its
        // text must be the encoded share link.
        QCOMPARE(decodeQrTexts(saved),
                 QStringList{applicationShareUri(QString::fromLatin1(fake::kFlowerShopPublicId)).toString(QUrl::FullyEncoded)});
        // The light theme is restored and its fade awaited, so the next slot's pictures are not
        // caught half way.
        QelTheme::instance()->setMode(QelThemeMode::Light);
        QTRY_VERIFY(!QelTheme::instance()->fading());
    }

    // 栖木花店's page: unfollow (asked first), follow again, its menu's introduction, and
    // Message opens the consult chat.
    void flowerShop()
    {
        read(navigatorProvider)->popToRoot();
        read(routerProvider)->go(QStringLiteral("/applications/") + QLatin1String(fake::kFlowerShopPublicId));
        // This slot begins with the shop followed. profileAndCard runs before it and dismisses its
        // dialog, so the follow is still there.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationFollowing")), 10000);
        shoot(QStringLiteral("flower-shop"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationPost-960013")), 10000);
        click(QStringLiteral("applicationFollowing"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("flower-unfollow-ask"));
        // In this dialog the second action confirms and the first would keep the follow.
        click(QStringLiteral("dialogAction1"));
        QTRY_VERIFY_WITH_TIMEOUT(!follows(fake::kFlowerShopApplication), 10000);
        // Gives the client time to do whatever it does after an unfollow. Without it, a late
        // change of page could undo the route set next.
        QTest::qWait(1500);
        qInfo().noquote() << "after the unfollow:" << read(routerProvider)->location();
        // The page again, as a visitor who no longer follows it sees it.
        read(routerProvider)->go(QStringLiteral("/applications/") + QLatin1String(fake::kFlowerShopPublicId));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationFollow")), 10000);
        shoot(QStringLiteral("flower-unfollowed"));
        click(QStringLiteral("applicationFollow"));
        // Waits for the service first and then for the button, so both sides agree before the menu
        // is used.
        QTRY_VERIFY_WITH_TIMEOUT(follows(fake::kFlowerShopApplication), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationFollowing")), 10000);

        click(QStringLiteral("applicationMenu-0"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogTitle")), 5000);
        QCOMPARE(find(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("店铺介绍"));
        shoot(QStringLiteral("flower-introduction"));
        click(QStringLiteral("dialogAction0"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dialogTitle")), 5000);

        click(QStringLiteral("applicationMessage"));
        // Message leads into a chat room of the demo data, so the route must carry that room's id.
        QTRY_COMPARE_WITH_TIMEOUT(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(fake::kConsultRoom), 10000);
        shoot(QStringLiteral("flower-consult"));
    }

    // 栖木花园物业's team: its developer settings (an AppSecret shown only on demand, a service
    // app registered), an invitation, and the change of owner to hejiale by the two scans.
    void team()
    {
        fake::FakeApplicationTeam &team = fake::FakeApplicationTeam::of(*f.service);
        const QString id = QString::number(fake::kPropertyApplication);
        read(routerProvider)->push(QStringLiteral("/applications/manage/%1/developer").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("appSecretGenerate")), 10000);
        click(QStringLiteral("appSecretGenerate"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("appSecretCard")), 10000);
        // Read only once the card is shown, because the secret does not exist before the button
        // has created it.
        const QString secret = team.integrations[fake::kPropertyApplication].appSecret;
        // The hidden state is checked on the text itself: the item holds the dots and not the
        // secret, so nothing is merely covered up on screen.
        QCOMPARE(find(QStringLiteral("appSecretText"))->property("text").toString(), QStringLiteral("••••••"));
        shoot(QStringLiteral("developer-secret-hidden"));
        click(QStringLiteral("appSecretShow"));
        QTRY_COMPARE(find(QStringLiteral("appSecretText"))->property("text").toString(), secret);
        shoot(QStringLiteral("developer-secret-shown"));
        click(QStringLiteral("appSecretCopy"));
        // The clipboard is compared with the service's value, which shows that the copy is the
        // full secret.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), secret);
        click(QStringLiteral("appSecretHide"));
        QTRY_VERIFY(!shown(QStringLiteral("appSecretCard")));

        click(QStringLiteral("serviceAppRegister"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("serviceAppName")), 5000);
        click(QStringLiteral("serviceAppName"));
        test::typeText(window.get(), QStringLiteral("缴费助手"));
        click(QStringLiteral("serviceAppRedirects"));
        test::typeText(window.get(), QStringLiteral("https://pay.example.com/cb"));
        // The form lets itself be saved once both fields are filled in; tapping earlier would do
        // nothing.
        QTRY_VERIFY(find(QStringLiteral("serviceAppSave"))->isEnabled());
        shoot(QStringLiteral("developer-register-app"));
        click(QStringLiteral("serviceAppSave"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("serviceApp-1")), 10000);
        // One registered app comes with the demo data and this one is the second, which is why its
        // row is serviceApp-1.
        QCOMPARE(team.serviceApps[fake::kPropertyApplication].size(), size_t(2));
        shoot(QStringLiteral("developer"));
        // Leaves the developer page before the members page is pushed, so the two are not stacked.
        read(routerProvider)->pop();

        read(routerProvider)->push(QStringLiteral("/applications/manage/%1/members").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("inviteAccount")), 10000);
        click(QStringLiteral("inviteAccount"));
        test::typeText(window.get(), QStringLiteral("chenwanqing"));
        click(QStringLiteral("inviteRole-admin"));
        click(QStringLiteral("inviteSend"));
        // The row is named by user id; 10003 is the account chenwanqing typed above.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("pendingInvitation-10003")), 10000);
        shoot(QStringLiteral("members"));

        // The change of owner, each scan played by the service, seen by the panel's polling.
        click(QStringLiteral("ownershipToggle"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferAction")), 10000);
        click(QStringLiteral("transferAction"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferQr")), 10000);
        shoot(QStringLiteral("transfer-owner-code"));
        // Changes the state on the service alone and sends the client nothing, so the next stage
        // appears after the panel has polled again.
        QVERIFY(team.scanAsOwner(fake::kPropertyApplication));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferAccount")), 10000);
        click(QStringLiteral("transferAccount"));
        test::typeText(window.get(), QStringLiteral("hejiale"));
        click(QStringLiteral("transferAction"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferQr")), 10000);
        QVERIFY(team.scanAsSuccessor(fake::kPropertyApplication));
        // The same button serves several stages, so being shown is not enough and its text is
        // compared too. The && also keeps a button that is gone for a moment from being read
        // through a null pointer.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferAction")) &&
                                     find(QStringLiteral("transferAction"))->property("text").toString() ==
                                         QStringLiteral("确定更换所有者"),
                                 10000);
        shoot(QStringLiteral("transfer-ready"));
        click(QStringLiteral("transferAction"));
        // 10004 is the account hejiale; the change is complete when the service records that
        // member as owner.
        QTRY_COMPARE_WITH_TIMEOUT(apps().applications[fake::kPropertyApplication].members[10004], QStringLiteral("owner"),
                                  10000);
        shoot(QStringLiteral("transfer-done"));
    }

    // 申请应用号 → an avatar of two chunks → create → the new application's page.
    void apply()
    {
        read(navigatorProvider)->popToRoot();
        read(routerProvider)->go(QStringLiteral("/applications/workbench"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationsApply")), 10000);
        click(QStringLiteral("applicationsApply"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applyCreate")), 10000);
        test::typeInto(window.get(), QStringLiteral("applyName"), QStringLiteral("栖木茶室"));
        click(QStringLiteral("applyAvatarButton"));
        (void)test::answerSaveDialog(window.get(), picture(QStringLiteral("tea.png"), 1100));
        QTRY_VERIFY_WITH_TIMEOUT(cert().annexes.size() == 2, 20000); // the demo's own and this one
        // 1100 pixels a side is enough noise for two chunks. No avatar has been uploaded through
        // this action before, so the count over the whole log is exact.
        QCOMPARE(chunksOf("avatar_upload"), 2);
        shoot(QStringLiteral("apply-avatar"));
        click(QStringLiteral("applyCreate"));
        // Checks that a single application was created, so one tap did not send the request twice.
        QTRY_COMPARE_WITH_TIMEOUT(cert().creates, 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("applicationApplyPage")), 10000);
    }

    // 林晓手作坊 → 账号认证: licence over several chunks, a city, submit → "认证审核中".
    void certify()
    {
        read(routerProvider)->go(QStringLiteral("/applications/manage/%1/certification").arg(fake::kHandmadeApplication));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("certificationAvatar")), 10000);
        shoot(QStringLiteral("certification"));
        click(QStringLiteral("certificationAvatar"));
        (void)test::answerSaveDialog(window.get(), picture(QStringLiteral("shop.png"), 500));
        // Waits for the avatar to be stored before the licence is chosen, since the growing count
        // is the only sign of which upload has finished.
        QTRY_VERIFY_WITH_TIMEOUT(cert().annexes.size() == 3, 20000);
        click(QStringLiteral("certificationLicense"));
        (void)test::answerSaveDialog(window.get(), picture(QStringLiteral("license.png"), 1600));
        QTRY_VERIFY_WITH_TIMEOUT(cert().annexes.size() == 4, 30000);
        // The larger picture, 1600 a side, takes more than two chunks. A lower bound is used, as
        // the exact number depends on how the picture is encoded.
        QVERIFY(chunksOf("license_upload") > 2);
        click(QStringLiteral("certificationCity"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("city-%1").arg(fake::kShanghaiCity)), 10000);
        shoot(QStringLiteral("certification-city"));
        click(QStringLiteral("city-%1").arg(fake::kShanghaiCity));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("operatingCityPicker")), 10000);
        shoot(QStringLiteral("certification-materials"));
        click(QStringLiteral("certificationSubmit"));
        // Submitting moves the record on the service to pending; the page then drops its submit
        // button, as nothing more can be sent during the review.
        QTRY_COMPARE_WITH_TIMEOUT(cert().records[fake::kHandmadeApplication].state, QStringLiteral("pending"), 10000);
        // The review leaves the name alone: it is still the one set by editor.
        QCOMPARE(apps().applications[fake::kHandmadeApplication].name, QStringLiteral("林晓手作坊"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("certificationSubmit")), 10000);
        shoot(QStringLiteral("certification-review"));
    }

    // The invitation's notice → accept → the workbench.
    void invitationFromItsNotice()
    {
        // Starts from the target a notice carries and lets the app's own mapping choose the page,
        // so the way from notice to page is tested without drawing the notice.
        const std::optional<PageContent> page =
            noticeTargetPage(NoticeTarget{NoticeTarget::Kind::ServiceInvitation, QString::number(fake::kCornerShopInvitation)});
        QVERIFY(page);
        // The page is an optional, and reading it is allowed only after the QVERIFY above has
        // found a value.
        PageRequest request{page->page, page->properties};
        (void)pushPage(ViewContext::of(*f.container, window.get()), std::move(request));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("invitationAccept")), 10000);
        shoot(QStringLiteral("invitation"));
        click(QStringLiteral("invitationAccept"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("invitationWorkbench")), 10000);
        shoot(QStringLiteral("invitation-joined"));
        click(QStringLiteral("invitationWorkbench"));
        QTRY_COMPARE_WITH_TIMEOUT(read(routerProvider)->location(), QStringLiteral("/applications/workbench"), 10000);
    }

    void cleanupTestCase()
    {
        // The window goes before the engine, as its items were created by it; the service and the
        // container stay until the fixture is destroyed.
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ApplicationsRoad)
#include "e2e_applications.moc"
