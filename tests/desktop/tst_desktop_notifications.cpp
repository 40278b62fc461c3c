// The desktop notifications against a notification server of our own on a private session
// bus (the test runs under dbus-run-session and skips without a bus).
#include "platform/alerts.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// What one Notify call carried, as far as the tests look at it. The application name, icon and
// timeout are not kept.
struct Notified {
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

} // namespace

// Stands in for the desktop's notification service. The class info sets the interface under which
// the slots and signals are exported, and their names and parameter types form the D-Bus
// signatures, so changing one breaks the match with the client.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    QList<Notified> notified;
    QList<uint> closed;
    // Starts at 1 because 0 in the replaces argument means a new notification and can be no valid
    // id.
    uint nextId = 1;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        notified.append({replaces, summary, body, actions, hints});
        // A replacement keeps its id and uses up no new one: the first call returns 1, a call
        // replacing 1 returns 1 again, and the next new one gets 2.
        return replaces ? replaces : nextId++;
    }
    void CloseNotification(uint id) { closed << id; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

class TestDesktopNotifications : public QObject {
    Q_OBJECT

    QDBusConnection m_server{QString()};
    FakeNotificationServer m_fake;

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase() skips every test in the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        // A named connection of its own, apart from the shared sessionBus(), so the fake sits on
        // the bus as a separate peer.
        m_server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
        QVERIFY(m_server.isConnected());
        // The object is exported before the service name is claimed, so a client that finds the
        // name also finds the object behind it.
        QVERIFY(m_server.registerObject(kPath, &m_fake,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(m_server.registerService(kInterface));
    }

    void init()
    {
        // Runs before each test and clears only the records. nextId and capabilities carry over,
        // so the fixed ids in the next test hold because it is the first to notify.
        m_fake.notified.clear();
        m_fake.closed.clear();
    }

    void notifyReplacesClicksAndCloses()
    {
        Alerts alerts;
        runTask(alerts.init(QStringLiteral("Qimu Linli")));
        QVERIFY(alerts.ready());
        QList<std::int64_t> taps;
        Subscription listening = alerts.taps().listen([&taps](const std::int64_t &t) { taps << t; });

        runTask(alerts.message(5, QStringLiteral("邻里群"), QStringLiteral("a <b>bold</b> & c"), false));
        runTask(alerts.message(5, QStringLiteral("邻里群"), QStringLiteral("newer"), true));
        QCOMPARE(m_fake.notified.size(), 2);
        const Notified &first = m_fake.notified.at(0);
        QCOMPARE(first.replaces, 0u);
        QCOMPARE(first.summary, QStringLiteral("邻里群"));
        // The server offers body-markup, so the text is escaped; otherwise a user's own angle
        // brackets would be read as formatting.
        QCOMPARE(first.body, QStringLiteral("a &lt;b&gt;bold&lt;/b&gt; &amp; c"));
        QVERIFY(first.actions.contains(QStringLiteral("default")));
        QCOMPARE(first.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        const Notified &second = m_fake.notified.at(1);
        QCOMPARE(second.replaces, 1u); // the room's notification is replaced, not added
        QVERIFY(!second.hints.contains(QStringLiteral("suppress-sound")));

        // The click names notification 1, and the tap must arrive as room 5. The signal crosses
        // the bus, hence the polling.
        emit m_fake.ActionInvoked(1, QStringLiteral("default"));
        QTRY_COMPARE(taps, QList<std::int64_t>{5});

        runTask(alerts.cancelRoom(5));
        QCOMPARE(m_fake.closed, QList<uint>{1});
        // Once the server says it is gone, the room starts a new notification.
        emit m_fake.NotificationClosed(1, 3);
        // Nothing visible changes when the closing arrives, so there is no condition to poll for,
        // only time to give.
        QTest::qWait(100);
        runTask(alerts.notice(8, QStringLiteral("通知"), QStringLiteral("body"), true));
        runTask(alerts.message(5, QStringLiteral("邻里群"), QStringLiteral("again"), true));
        QCOMPARE(m_fake.notified.last().replaces, 0u);
        // The notice took id 2. It belongs to no room, so its tap arrives as -1 and not as its
        // number 8.
        emit m_fake.ActionInvoked(2, QStringLiteral("default"));
        QTRY_COMPARE(taps, (QList<std::int64_t>{5, -1}));
        runTask(alerts.cancelRoom(77)); // nothing shown for it: nothing closed
        QCOMPARE(m_fake.closed, QList<uint>{1});
    }

    void plainServersGetThePlainBody()
    {
        // No body-markup here, so escaping would show up as literal text. init() does not undo
        // this change, so a test added below would also meet a plain server.
        m_fake.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
        Alerts alerts;
        runTask(alerts.init(QStringLiteral("栖木邻里")));
        runTask(alerts.message(6, QStringLiteral("t"), QStringLiteral("1 < 2 & 3"), true));
        QCOMPARE(m_fake.notified.last().body, QStringLiteral("1 < 2 & 3"));
    }
};

QTEST_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
