// The contacts road, offscreen against the in-process fake service with the demo data set: the
// demo user jumps by the index bar, pins a friend, opens a friend's page beside the list,
// accepts a request in New friends, opens a saved group's chat and looks up two accounts in
// Add friend (a friend, then someone to ask). Writes a picture of each step to
// screenshots/contacts/.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_people.h"
#include "fake_realtime.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_contacts.h"
#include "handlers_conversation.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/contact_index.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/page_navigator.h"

#include <QDateTime>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace velmora;

namespace {
constexpr std::int64_t kSongYutong = 10033; // asks to be friends in the demo
constexpr std::int64_t kRequest = 601;
} // namespace

class ContactsRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    std::int64_t me = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name)
    {
        QTest::qWait(350);
        test::clickShown(window.get(), name);
    }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(450);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("contacts"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    fake::FakePeople &people() { return fake::FakePeople::of(*f.service); }
    qsizetype friendCount()
    {
        const AsyncValue<ContactsState> contacts = read(contactsProvider);
        return contacts.valueOrNull() ? contacts.valueOrNull()->contacts.size() : 0;
    }
    bool isFriend(std::int64_t peer)
    {
        const AsyncValue<ContactsState> contacts = read(contactsProvider);
        if (const ContactsState *c = contacts.valueOrNull())
            for (const Contact &contact : c->contacts)
                if (contact.peerId == peer)
                    return true;
        return false;
    }
    QPointF centreOf(QQuickItem *item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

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
        // The demo's rooms with the owners' group saved, delivered after the sync start with
        // the demo's friends and requests.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json rooms = fake::conversationRooms(me, now);
        fake::saveDemoGroups(rooms);
        people().setDirectory(me, rooms, fake::conversationPeople());
        people().publish(me, now);
        fake::FakeSync::of(*f.service).streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(friendCount() >= 30, 20000);
        read(routerProvider)->go(QStringLiteral("/contacts"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contactsListView")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("contactsIndexBar")));
        QTRY_VERIFY(shown(QStringLiteral("contactsDetailEmpty")));
        shoot(QStringLiteral("contacts"));

        // The index bar: pressed on "W", the list jumps there and the bubble shows the letter.
        auto *list = qobject_cast<QQuickItem *>(find(QStringLiteral("contactsListView")));
        auto *area = find(QStringLiteral("contactsIndexArea"));
        auto *state = find(QStringLiteral("contactsPage"))->property("state").value<QObject *>();
        QVERIFY(list && area && state);
        const QStringList letters = state->property("letters").toStringList();
        const int w = int(letters.indexOf(QStringLiteral("W")));
        QVERIFY(w > 0);
        const double share = (area->height() - 8) / double(letters.size());
        const QPointF at = area->mapToScene(QPointF(area->width() / 2, 4 + share * (w + 0.5)));
        QTest::mousePress(window.get(), Qt::LeftButton, {}, at.toPoint());
        QTRY_VERIFY(shown(QStringLiteral("contactsLetterBubble")));
        // The header of "W" is in view (at the top unless the list's end holds it lower).
        QTRY_VERIFY(shown(QStringLiteral("contactsHeader-W")));
        const double headerY = find(QStringLiteral("contactsHeader-W"))->mapToItem(list, QPointF(0, 0)).y();
        QVERIFY2(headerY >= -1 && headerY < list->height(), qPrintable(QString::number(headerY)));
        shoot(QStringLiteral("index-jump"));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at.toPoint());
        QTRY_VERIFY(!shown(QStringLiteral("contactsLetterBubble")));

        // Pinned from the row's menu (a secondary click): the friend heads the list.
        list->setProperty("contentY", list->property("originY"));
        const QString wanqing = QStringLiteral("contact-10003");
        QTRY_VERIFY(shown(wanqing));
        QTest::qWait(350);
        QTest::mouseClick(window.get(), Qt::RightButton, {}, centreOf(find(wanqing)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sheetAction0")), 5000);
        shoot(QStringLiteral("pin-menu"));
        click(QStringLiteral("sheetAction0"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contactsHeader-↑")), 5000);
        QTRY_VERIFY(read(contactPinsProvider).valueOr(ContactPinMap{}).contains(10003));

        // The friend's page beside the list in the 1280 × 720 window.
        click(wanqing);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personPage")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("personFriend")));
        shoot(QStringLiteral("pinned-and-detail"));

        // New friends: the demo's request accepted.
        click(QStringLiteral("contactsEntry0"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("requestAccept-%1").arg(kRequest)), 10000);
        shoot(QStringLiteral("requests"));
        click(QStringLiteral("requestAccept-%1").arg(kRequest));
        QTRY_VERIFY_WITH_TIMEOUT(isFriend(kSongYutong), 10000);
        QTRY_VERIFY(!shown(QStringLiteral("requestAccept-%1").arg(kRequest)));
        QCOMPARE(jsonInt(people().contactById(me, kRequest)->at("status")), 1);
        shoot(QStringLiteral("accepted"));

        // Groups: the saved group's chat.
        read(routerProvider)->go(QStringLiteral("/contacts/groups"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("savedGroup-%1").arg(fake::kBigGroupRoom)), 10000);
        shoot(QStringLiteral("groups"));
        click(QStringLiteral("savedGroup-%1").arg(fake::kBigGroupRoom));
        QTRY_COMPARE_WITH_TIMEOUT(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(fake::kBigGroupRoom),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatsConversation")), 10000);
        shoot(QStringLiteral("group-chat"));

        // Add friend: "hejiale" is a friend without a chat yet; "tangxiaoyu" is asked.
        read(routerProvider)->go(QStringLiteral("/contacts"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contactsAddButton")), 10000);
        // The header lays itself out again as the page's lists arrive (on a slow machine the
        // button moved 120 px half a second after it showed): tap it where it rests.
        std::optional<QPointF> rest;
        for (int still = 0, looks = 0; still < 3 && looks < 60; ++looks) {
            QTest::qWait(150);
            QQuickItem *add = find(QStringLiteral("contactsAddButton"));
            const std::optional<QPointF> now = add ? std::optional(add->mapToScene(QPointF(0, 0))) : std::nullopt;
            still = now && now == rest ? still + 1 : 0;
            rest = now;
        }
        click(QStringLiteral("contactsAddButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("addFriendInput")), 5000);
        test::typeInto(window.get(), QStringLiteral("addFriendInput"), QStringLiteral("hejiale"));
        click(QStringLiteral("addFriendFind"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("addFriendResult")), 10000);
        QCOMPARE(find(QStringLiteral("addFriendName"))->property("text").toString(), QStringLiteral("何家乐"));
        QVERIFY(!find(QStringLiteral("addFriendAction"))->isEnabled());
        shoot(QStringLiteral("add-friend-found"));
        click(QStringLiteral("addFriendInput"));
        QTRY_VERIFY(find(QStringLiteral("addFriendInput"))->hasActiveFocus());
        QMetaObject::invokeMethod(find(QStringLiteral("addFriendInput")), "selectAll");
        test::typeText(window.get(), QStringLiteral("tangxiaoyu"));
        click(QStringLiteral("addFriendFind"));
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("addFriendName"))->property("text").toString(),
                                  QStringLiteral("唐小雨"), 10000);
        click(QStringLiteral("addFriendAction"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("promptInput")), 5000);
        QTest::qWait(300);
        test::typeText(window.get(), QStringLiteral("你好，我是林晓"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        click(QStringLiteral("dialogAction1"));
        QTRY_VERIFY_WITH_TIMEOUT(people().contactOf(me, 10038) != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("addFriendAction"))->isEnabled(), 10000);
        QTest::qWait(2500); // the toast goes first
        shoot(QStringLiteral("request-sent"));
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ContactsRoad)
#include "e2e_contacts.moc"
