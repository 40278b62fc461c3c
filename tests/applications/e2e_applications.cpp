// The applications road, offscreen against the in-process fake service with the demo data set:
// the demo user opens 应用号 from the me tab (the workbench) and accepts the pending team
// invitation; opens the followed applications from the contacts tab, searches "咖啡" and
// unfollows 街角咖啡. A followed application whose name is markup is drawn as its text, and its
// picture is never fetched. The workbench of 林晓手作 (Home wide and narrow, the pending to-do),
// and 栖木花店's page (unfollow, follow, its introduction, Message). Writes a picture of each
// step to screenshots/applications/.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_people.h"
#include "fake_realtime.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_applications.h"
#include "handlers_conversation.h"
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

#include <QDateTime>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {
constexpr std::int64_t kMarkup = 90; // a followed application named like a picture
} // namespace

class ApplicationsRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    int probes = 0;
    std::int64_t me = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::tapSettled(window.get(), name); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(450);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("applications"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    fake::FakeApplications &apps() { return fake::FakeApplications::of(*f.service); }
    bool follows(std::int64_t id)
    {
        const auto &list = apps().following[me];
        return std::find(list.begin(), list.end(), id) != list.end();
    }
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
        QVERIFY(f.start());
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();
        apps().installDemo(me);
        // A name that would load a picture from the service if it were read as markup.
        const QString probe = f.service->baseUrl().toString() + QStringLiteral("/probe.png");
        f.service->onRaw(QStringLiteral("/probe.png"), [this](const QByteArray &, const QUrl &) {
            ++probes;
            return fake::RawAnswer{404, {}, {}};
        });
        auto &markup = apps().applications[kMarkup];
        markup.id = kMarkup;
        markup.publicId = fake::FakeApplications::publicIdOf(kMarkup);
        markup.name = QStringLiteral("<img src=%1>图片").arg(probe);
        markup.description = QStringLiteral("<b>不加粗</b>");
        apps().following[me].push_back(kMarkup);
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        fake::FakePeople &people = fake::FakePeople::of(*f.service);
        people.setDirectory(me, fake::conversationRooms(me, now), fake::conversationPeople());
        people.publish(me, now);
        fake::FakeSync::of(*f.service).streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(directoryArrived(), 20000);

        // Me → 应用号: the workbench with the pending invitation.
        read(routerProvider)->go(QStringLiteral("/me"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("me-applications")), 10000);
        click(QStringLiteral("me-applications"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationsWorkbench")), 10000);
        const QString accept = QStringLiteral("invitationAccept-%1").arg(fake::kRepairInvitation);
        QTRY_VERIFY_WITH_TIMEOUT(shown(accept), 10000);
        QTRY_VERIFY(shown(QStringLiteral("application-%1").arg(fake::kHandmadeApplication)));
        shoot(QStringLiteral("workbench"));
        click(accept);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("application-%1").arg(fake::kRepairApplication)), 10000);
        QTRY_VERIFY(!shown(accept));
        QCOMPARE(apps().applications[fake::kRepairApplication].members[me], QStringLiteral("editor"));
        shoot(QStringLiteral("invitation-accepted"));

        // Contacts → 应用号: the followed applications, the markup name drawn as text.
        read(routerProvider)->go(QStringLiteral("/contacts"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contactsEntry2")), 10000);
        QVERIFY(find(QStringLiteral("contactsEntry2"))->isEnabled());
        click(QStringLiteral("contactsEntry2"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationsPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("application-%1").arg(kMarkup)), 10000);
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
        if (!find(QStringLiteral("searchInput"))->hasActiveFocus())
            click(QStringLiteral("searchInput"));
        QTRY_VERIFY(find(QStringLiteral("searchInput"))->hasActiveFocus());
        shoot(QStringLiteral("search-idle"));
        test::typeText(window.get(), QStringLiteral("咖啡"));
        const QString cafe = QStringLiteral("searchApplication-%1").arg(fake::kCornerCafeApplication);
        QTRY_VERIFY_WITH_TIMEOUT(shown(cafe), 10000);
        shoot(QStringLiteral("search-coffee"));
        click(QStringLiteral("searchApplicationMore-%1").arg(fake::kCornerCafeApplication));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("searchApplicationUnfollow-%1").arg(fake::kCornerCafeApplication)),
                                 5000);
        click(QStringLiteral("searchApplicationUnfollow-%1").arg(fake::kCornerCafeApplication));
        QTRY_VERIFY_WITH_TIMEOUT(!follows(fake::kCornerCafeApplication), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(cafe), 10000);
        shoot(QStringLiteral("unfollowed"));

        QCOMPARE(probes, 0);

        // Cancel closes the search; the list below has reloaded without the café.
        click(QStringLiteral("applicationsSearchCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("applicationsSearchPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("application-%1").arg(fake::kCornerCafeApplication)), 10000);
        QCOMPARE(probes, 0);
    }

    // The workbench of 林晓手作: Home wide, the pending to-do opens Content filtered, then Home
    // narrow with the navigation in the drawer.
    void workbench()
    {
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
        QVERIFY(find(QStringLiteral("workbenchSection-posts"))->property("color").value<QColor>().alpha() > 0);
        shoot(QStringLiteral("workbench-content-pending"));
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
        window->resize(1280, 720);
    }

    // 栖木花店's page: unfollow (asked first), follow again, its menu's introduction, and
    // Message opens the consult chat.
    void flowerShop()
    {
        read(routerProvider)->go(QStringLiteral("/applications/") + QLatin1String(fake::kFlowerShopPublicId));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationFollowing")), 10000);
        shoot(QStringLiteral("flower-shop"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationPost-960013")), 10000);
        click(QStringLiteral("applicationFollowing"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("flower-unfollow-ask"));
        click(QStringLiteral("dialogAction1"));
        QTRY_VERIFY_WITH_TIMEOUT(!follows(fake::kFlowerShopApplication), 10000);
        QTest::qWait(1500);
        qInfo().noquote() << "after the unfollow:" << read(routerProvider)->location();
        // The page again, as a visitor who no longer follows it sees it.
        read(routerProvider)->go(QStringLiteral("/applications/") + QLatin1String(fake::kFlowerShopPublicId));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationFollow")), 10000);
        shoot(QStringLiteral("flower-unfollowed"));
        click(QStringLiteral("applicationFollow"));
        QTRY_VERIFY_WITH_TIMEOUT(follows(fake::kFlowerShopApplication), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("applicationFollowing")), 10000);

        click(QStringLiteral("applicationMenu-0"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogTitle")), 5000);
        QCOMPARE(find(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("店铺介绍"));
        shoot(QStringLiteral("flower-introduction"));
        click(QStringLiteral("dialogAction0"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dialogTitle")), 5000);

        click(QStringLiteral("applicationMessage"));
        QTRY_COMPARE_WITH_TIMEOUT(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(fake::kConsultRoom), 10000);
        shoot(QStringLiteral("flower-consult"));
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ApplicationsRoad)
#include "e2e_applications.moc"
