// The signed-in chat state end to end against the fake service: sign-in opens the
// account's store and link, a directory snapshot and a pushed message reach the screens'
// providers, sign-out releases both, and another account gets its own folder.
#include "realtime/chat_sync.h"
#include "signed_in_fixture.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"

#include <QFileInfo>

using namespace velmora;
using velmora::fake::FakeSync;
using velmora::test::runTask;

// One slot covers the whole sequence on purpose, because each stage checks what the one before it
// left behind or cleared away.
class TestChatStateFlow : public QObject {
    Q_OBJECT

    test::SignedInFixture f;

    // Builds the path the store is expected at, so the test notices if the folder layout changes.
    // Each account has its own folder under accounts/, named by accountFolderName().
    QString storeFile(qint64 user) const
    {
        return QDir(f.support->path())
            .filePath(QStringLiteral("accounts/%1/chat.sqlite").arg(accountFolderName(user)));
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void signInSyncSignOutAndAnotherAccount()
    {
        f.signIn(QStringLiteral("7"));
        const auto db = f.read(chatDatabaseProvider);
        QVERIFY(db);
        // Opening the store is a task of its own, so the file is looked for only once that task
        // has finished.
        runTask(db->ready());
        QVERIFY(QFileInfo::exists(storeFile(7)));

        // These handles are kept past sign-out. The providers read as null by then, so closing can
        // only be observed through them.
        const auto sync = f.read(chatSyncProvider);
        const auto socket = f.read(realtimeSocketProvider);
        QVERIFY(sync && socket);
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        // Exactly one start is expected: one sign-in must not start the link twice.
        QTRY_COMPARE(f.sync->starts.size(), 1);

        // The value 9 ties the snapshot together: it is the room's peer, the key in people and the
        // peer of the contact.
        Json room{{"id", 3}, {"kind", "direct"}, {"title", "乙"}, {"peer_id", 9}};
        Json snapshot{{"type", "chat_directory_snapshot"},
                      {"version", 1},
                      {"directory", {{"rooms", Json::array({room})}, {"people", {{"9", {{"name", "乙"}, {"avatar", ""}}}}}}},
                      {"contacts", Json::array({Json::array({Json{{"id", 5}, {"peer_id", 9}, {"name", "乙"}, {"status", 1}}}),
                                                Json::array()})},
                      {"groups", Json::object()}};
        QCOMPARE(f.realtime->push(FakeSync::batch({{1, snapshot}})), 1);
        // The push arrives through the event loop, hence the retry. hasValue() is tested first so
        // that value() is not asked of a provider still loading.
        QTRY_VERIFY(f.read(directoryProvider).hasValue() && f.read(directoryProvider).value().rooms.size() == 1);
        const RoomDirectory directory = f.read(directoryProvider).value();
        QCOMPARE(directory.rooms[0].id, 3);
        QCOMPARE(directory.people.value(9).name, QStringLiteral("乙"));
        QTRY_COMPARE(f.read(contactsProvider).value().contacts.size(), 1);
        QTRY_COMPARE(sync->rooms().size(), 1);

        // A pushed message shows in the chat list's summaries and in the room's window.
        QList<QList<ChatEntry>> windows;
        auto windowWatch = f.container->listen(
            conversationProvider({3, 50}),
            [&](const AsyncValue<QList<ChatEntry>> &v) {
                if (v.hasValue())
                    windows << v.value();
            },
            true);
        // The batch continues the numbering, with 2 after the snapshot's 1. Room 3 and message id
        // 101 are what the checks below look for.
        QCOMPARE(f.realtime->push(FakeSync::batch({{2, FakeSync::message(3, 101, 9, QStringLiteral("你好"))}})), 1);
        QTRY_VERIFY(f.read(summariesProvider).hasValue() && f.read(summariesProvider).value().contains(3));
        QTRY_VERIFY(!windows.isEmpty() && windows.last().size() == 1);
        QCOMPARE(windows.last()[0].body, QStringLiteral("你好"));
        QCOMPARE(windows.last()[0].messageId, std::optional<std::int64_t>(101));
        windowWatch.close();

        // Sign-out closes the store and the link.
        f.signOut();
        QVERIFY(!f.read(chatDatabaseProvider));
        QVERIFY(!f.read(chatSyncProvider));
        // The provider lets go of the store at once, but closing it is a task that ends later.
        runTask(db->closed());
        QTRY_VERIFY(socket->isDisposed());
        QVERIFY(sync->isClosed());
        QCOMPARE(f.read(linkStatusProvider), LinkStatus::offline);
        // After sign-out the providers hold empty values rather than staying in a loading state,
        // so they are read without waiting.
        QVERIFY(f.read(summariesProvider).value().isEmpty());
        QCOMPARE(f.read(directoryProvider).value(), RoomDirectory{});

        // Another account opens its own folder and starts from nothing.
        f.signIn(QStringLiteral("8"));
        const auto other = f.read(chatDatabaseProvider);
        QVERIFY(other && other != db);
        runTask(other->ready());
        QVERIFY(QFileInfo::exists(storeFile(8)));
        QVERIFY(storeFile(8) != storeFile(7));
        QVERIFY(f.read(chatSyncProvider));
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
        QTRY_VERIFY(f.read(summariesProvider).hasValue());
        // Message 101 was stored for account 7. Seeing room 3 here would mean that the accounts
        // share data.
        QVERIFY(f.read(summariesProvider).value().isEmpty());
        QTRY_VERIFY(f.read(directoryProvider).hasValue());
        QVERIFY(f.read(directoryProvider).value().rooms.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChatStateFlow)
#include "tst_chat_state_flow.moc"
