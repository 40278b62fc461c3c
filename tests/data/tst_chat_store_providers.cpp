/*
 * Tests how the chat providers follow the account in use. The store tests build a fresh
 * ProviderContainer over a temporary support folder and override the user id. That id selects the
 * account folder, the folder selects the ChatDatabase, and the conversation and summary providers
 * report what that store holds. Values load asynchronously, so the tests hold a subscription and
 * poll with QTRY_VERIFY before they compare. The last test counts watch runs in the store to show
 * that windows without a watcher stop querying.
 */
#include "core/api/api_exception.h"
#include "core/config/app_config.h"
#include "data/local/chat_database_providers.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// A message of user 2 in room 3.
ChatEntry peerMessage(std::int64_t id, std::int64_t timestamp)
{
    ChatEntry e;
    // Key, message id and sort id all come from the one id, so id 5 gives "message:5" and rising
    // ids keep their order.
    e.entryKey = QStringLiteral("message:%1").arg(id);
    e.roomId = 3;
    e.messageId = id;
    e.userId = 2;
    e.kind = QStringLiteral("text");
    e.timestamp = timestamp;
    e.sortId = id;
    return e;
}

} // namespace

class TestChatStoreProviders : public QObject {
    Q_OBJECT
private slots:
    void folderName_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<qint64>("user");
        QTest::addColumn<QString>("name");
        // Only the host and the user id make the name. In the second row port 8443 and path /x
        // leave no trace, and the minus sign of the id is kept.
        QTest::newRow("plain") << "https://api.example.com" << qint64(42) << "api.example.com_42";
        QTest::newRow("negative id") << "https://h-1.example:8443/x" << qint64(-5) << "h-1.example_-5";
    }
    void folderName()
    {
        QFETCH(QString, base);
        QFETCH(qint64, user);
        QFETCH(QString, name);
        // accountFolderName takes the host from this process-wide setting, not from an argument,
        // so the old value is kept and put back for the tests that follow.
        const QUrl before = serviceBaseUrl();
        setServiceBaseUrl(QUrl(base));
        QCOMPARE(accountFolderName(user), name);
        setServiceBaseUrl(before);
    }

    void oneStorePerAccount()
    {
        QTemporaryDir support;
        ProviderContainer container;
        container.overrideWithValue(accountSupportFolderProvider, support.path());
        // Without a user id there is no account, so store and folder are both null rather than
        // some default.
        QVERIFY(!container.read(chatDatabaseProvider));
        QVERIFY(!container.read(accountFolderProvider));

        // Without a store the summaries must still settle, on an empty map, instead of loading
        // forever. The subscription keeps them watched through the account changes below.
        auto sub =
            container.listen(summariesProvider, [](const AsyncValue<QMap<qint64, ConversationSummary>> &) {});
        QTRY_VERIFY(container.read(summariesProvider).hasValue());
        QVERIFY(container.read(summariesProvider).value().isEmpty());

        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>(1));
        auto first = container.read(chatDatabaseProvider);
        QVERIFY(first);
        runTask(first->putValue("who", "one"));
        const QString firstPath = first->path();
        QCOMPARE(QFileInfo(firstPath).fileName(), QStringLiteral("chat.sqlite"));
        QVERIFY(firstPath.contains(QStringLiteral("/accounts/") + accountFolderName(1) + "/"));

        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>(2));
        auto second = container.read(chatDatabaseProvider);
        QVERIFY(second && second != first);
        QVERIFY(second->path() != firstPath);
        // The value written for user 1 must not show up in the store of user 2.
        QCOMPARE(runTask(second->readValue("who")), std::nullopt);
        // The old store was closed with its account.
        try {
            runTask(first->readValue("who"));
            QFAIL("old store still open");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("STORE_CLOSED"));
        }
        // Drops the test's own handle before the same file is opened again. The value then has to
        // come from disk, which shows that closing the store kept it.
        first.reset();
        ChatDatabase reopened(firstPath);
        QCOMPARE(runTask(reopened.readValue("who")), std::optional<QString>("one"));
    }

    void chatStateFollowsStore()
    {
        QTemporaryDir support;
        ProviderContainer container;
        container.overrideWithValue(accountSupportFolderProvider, support.path());
        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>(7));
        auto db = container.read(chatDatabaseProvider);
        // Stored before anything watches, so the first load has to find it. It comes from user 2
        // while the account is user 7, hence one unread message below.
        runTask(db->putEntry(peerMessage(1, 10), false, false, 7));

        auto s1 =
            container.listen(conversationProvider({3, 50}), [](const AsyncValue<QList<ChatEntry>> &) {});
        auto s2 =
            container.listen(summariesProvider, [](const AsyncValue<QMap<qint64, ConversationSummary>> &) {});
        QTRY_VERIFY(container.read(conversationProvider({3, 50})).hasValue());
        QCOMPARE(container.read(conversationProvider({3, 50})).value().size(), 1);
        QTRY_VERIFY(container.read(summariesProvider).hasValue());
        QCOMPARE(container.read(summariesProvider).value().value(3).unread, 1);

        // An empty user id means no account again: the open conversation must turn into a loaded,
        // empty list, not keep showing the rows of user 7.
        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>());
        QTRY_VERIFY(container.read(conversationProvider({3, 50})).hasValue() &&
                    container.read(conversationProvider({3, 50})).value().isEmpty());
    }

    // Twenty windows opened and left (latest pages and jump anchors on both sides): one
    // incoming message re-runs only the two still watched.
    void leftWindowsAreReleased()
    {
        QTemporaryDir support;
        ProviderContainer container;
        container.overrideWithValue(accountSupportFolderProvider, support.path());
        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>(7));
        auto db = container.read(chatDatabaseProvider);
        for (std::int64_t id = 1; id <= 30; ++id)
            runTask(db->putEntry(peerMessage(id, 10 * id), false, false, 7));

        using Entries = AsyncValue<QList<ChatEntry>>;
        const auto ignore = [](const Entries &) {};
        std::vector<ProviderSubscription> left;
        for (int i = 0; i < 10; ++i)
            left.push_back(container.listen(conversationProvider({3, 50 + 50 * i}), ignore));
        // Five anchors with two windows each, plus the ten latest pages above, make the twenty.
        // Message n has timestamp 10 * n, so anchor 5 is timestamp 50 with id 5.
        for (std::int64_t at = 5; at < 10; ++at) {
            left.push_back(container.listen(entriesUpToProvider({3, 10 * at, 0, at, 60}), ignore));
            left.push_back(container.listen(entriesAfterProvider({3, 10 * at, 0, at, 60}), ignore));
        }
        QCOMPARE(left.size(), std::size_t(20));
        auto latest = container.listen(conversationProvider({3, 20}), ignore);
        auto older = container.listen(entriesUpToProvider({3, 200, 0, 20, 60}), ignore);
        // Every window has its first page: a first load still running when its window is left
        // (on a busy machine) is no run for the new entry below.
        const auto loaded = [&container] {
            // These keys must repeat the ones listened to above, because another key would read
            // another window.
            for (int i = 0; i < 10; ++i)
                if (!container.read(conversationProvider({3, 50 + 50 * i})).hasValue())
                    return false;
            for (std::int64_t at = 5; at < 10; ++at)
                if (!container.read(entriesUpToProvider({3, 10 * at, 0, at, 60})).hasValue() ||
                    !container.read(entriesAfterProvider({3, 10 * at, 0, at, 60})).hasValue())
                    return false;
            return container.read(conversationProvider({3, 20})).hasValue() &&
                   container.read(entriesUpToProvider({3, 200, 0, 20, 60})).hasValue();
        };
        QTRY_VERIFY(loaded());

        for (ProviderSubscription &s : left)
            s.close();
        QCoreApplication::processEvents(); // disposal comes a turn after the last watcher left
        // Taken after the windows are disposed and before the write, so the difference counts only
        // runs caused by message 31.
        const quint64 before = db->watchRuns();
        runTask(db->putEntry(peerMessage(31, 310), false, false, 7));
        const auto arrived = [&container] {
            const QList<ChatEntry> entries = container.read(conversationProvider({3, 20})).value();
            return std::any_of(entries.begin(), entries.end(), [](const ChatEntry &e) { return e.messageId == 31; });
        };
        QTRY_VERIFY(arrived());
        // One run for the latest page and one for the window at message 20. The second is queried
        // again although message 31 lies after its anchor.
        QCOMPARE(db->watchRuns() - before, quint64(2));
    }
};

QTEST_GUILESS_MAIN(TestChatStoreProviders)
#include "tst_chat_store_providers.moc"
