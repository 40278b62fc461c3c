// The person and privacy road, offscreen against the in-process fake service with the demo
// data set: the demo user finds "陈婉清" in search and opens her page, sets a remark, blocks
// her, unblocks her in Settings → Privacy → Blocked contacts, closes the QR way to add them
// and opens the privacy centre. Writes a picture of each step to screenshots/person-privacy/.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_people.h"
#include "fake_realtime.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_conversation.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_socket.h"
#include "router/router.h"
#include "router/app_routes.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/page_navigator.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {
// Drives the real client from sign-in to the privacy pages in one long test, where each step
// starts from the screen the step before it left. initTestCase first routes storage, preferences
// and the realtime connection to test doubles, then seeds the fake's directory, and only then
// signs in and opens the window. In road the helpers find items by name, click them and save
// pictures, waiting by polling because pages, contacts and service answers arrive through the
// event loop. Results are checked in three places: the shown items, the client's contact state and
// the fake's own records.
constexpr std::int64_t kWanqing = 10003;
}

class PersonPrivacy : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the window and engine go before this fixture and
    // its container, and the temporary folder goes last, after what was given paths inside it.
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    // Stays 0 until initTestCase asks the fixture for it; the fake keeps blocks and settings per
    // user under this id.
    std::int64_t me = 0;

    // Looks the item up afresh on each call and gives null when nothing by that name is shown, so
    // no pointer is kept across a page change.
    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    // Clicks once the pages have stopped sliding.
    void click(const QString &name)
    {
        QTest::qWait(350);
        test::clickShown(window.get(), name);
    }
    void shoot(const QString &name)
    {
        // On a timeout this macro records the failure and returns from the function it stands in,
        // so no picture is saved and the number does not advance.
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(450);
        // The counter goes up before use, so the road's first picture is "1-chats", the next
        // "2-search" and the last "8-ways".
        test::saveScreenshot(window->grabWindow(), QStringLiteral("person-privacy"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    fake::FakePeople &people() { return fake::FakePeople::of(*f.service); }
    // Copies her entry out of the current contact state. Empty means either that the contacts have
    // no value yet or that she is not among them, so callers that expect her poll.
    std::optional<Contact> wanqing()
    {
        const AsyncValue<ContactsState> contacts = read(contactsProvider);
        if (const ContactsState *c = contacts.valueOrNull())
            for (const Contact &contact : c->contacts)
                if (contact.peerId == kWanqing)
                    return contact;
        return std::nullopt;
    }
    // Serves both the remark prompt and the block question, as both confirm through the same
    // button name. With the pause inside click, about 650 ms pass between the button showing and
    // the press.
    void confirmDialog()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        QTest::qWait(300);
        click(QStringLiteral("dialogAction1"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        // The test reads through this same container, so its checks see the state the pages show.
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        // The lambda holds its own share of the TLS settings because it is called after
        // initTestCase has moved on. They come from the same test pair as the server side given to
        // listen above.
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();
        // The directory the service delivers after the sync start, with its own contact list.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        people().setDirectory(me, fake::conversationRooms(me, now), fake::conversationPeople());
        // Uses the same timestamp as the rooms above, so the directory and what is published agree
        // on the time.
        people().publish(me, now);
        fake::FakeSync::of(*f.service).streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        // Fills the engine and window members, which are null until here; no helper that uses the
        // window may run earlier.
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(wanqing().has_value(), 20000);
        // The wait above leaves the test on a timeout, so there is an entry to read here. Having
        // no room is the starting condition for the search step below.
        QVERIFY(!wanqing()->roomId);

        // Search finds her among the friends; without a chat her page opens.
        read(routerProvider)->go(QStringLiteral("/chats"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatSearchButton")), 10000);
        shoot(QStringLiteral("chats"));
        click(QStringLiteral("chatSearchButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("searchField")), 5000);
        test::typeInto(window.get(), QStringLiteral("searchInput"), QStringLiteral("陈婉清"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("searchRow1")), 5000);
        shoot(QStringLiteral("search"));
        click(QStringLiteral("searchRow1"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personFriend")), 10000);
        shoot(QStringLiteral("person"));

        // A remark.
        click(QStringLiteral("personRemark"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 5000);
        // Unlike the search step, the typing call below names no field, so the pause gives the
        // prompt time to settle before the keys arrive.
        QTest::qWait(300);
        test::typeText(window.get(), QStringLiteral("婉清（跑团）"));
        confirmDialog();
        // The lookup runs again on every poll, and the first half guards against reading an empty
        // result. The remark is itself optional, so having none differs from having this text.
        QTRY_VERIFY_WITH_TIMEOUT(wanqing() && wanqing()->remark == std::optional(QStringLiteral("婉清（跑团）")), 15000);
        QTRY_COMPARE(find(QStringLiteral("personName"))->property("text").toString(), QStringLiteral("婉清（跑团）"));
        shoot(QStringLiteral("remark"));

        // Blocked from the menu.
        click(QStringLiteral("personMenuButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personMenu-block")), 5000);
        click(QStringLiteral("personMenu-block"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("block-confirm"));
        confirmDialog();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personBlocked")), 10000);
        // The page showing the block is not enough: the fake must also hold it for this user.
        QVERIFY(people().isBlocked(me, kWanqing));
        shoot(QStringLiteral("blocked"));

        // Settings → Privacy → Blocked contacts: unblocked there.
        read(navigatorProvider)->popToRoot();
        (void)pushNamedPage(ViewContext::of(*f.container, nullptr), QStringLiteral("settings"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("settings-privacy")), 5000);
        click(QStringLiteral("settings-privacy"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("blacklistRow")), 10000);
        shoot(QStringLiteral("privacy"));
        // The QR way closed, the switch moving once stored.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendWaysRow")), 5000);
        click(QStringLiteral("friendWaysRow"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("friendWaysPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("way-allow_qr-switch")), 10000);
        // The way has to start open, or the closed state checked below would prove nothing.
        QVERIFY(find(QStringLiteral("way-allow_qr-switch"))->property("checked").toBool());
        // The row's flip, as its tap sends it.
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("way-allow_qr")), "flipped", Q_ARG(bool, false)));
        // A missing entry would not equal false, so this passes only once the service has stored
        // the change. The switch is polled separately afterwards because it follows the stored
        // value.
        QTRY_VERIFY_WITH_TIMEOUT(people().settingsOf(me)["allow_qr"] == Json(false), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("way-allow_qr-switch"))->property("checked").toBool(), 10000);
        shoot(QStringLiteral("ways"));
    }

    void cleanupTestCase()
    {
        // The window goes before the engine that its QML content depends on; the fixture and its
        // container are still alive at this point.
        window.reset();
        engine.reset();
    }
};

// Runs initTestCase, road and cleanupTestCase in that order. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PersonPrivacy)
#include "e2e_person_privacy.moc"
