#include "core/api/api_exception.h"
#include "core/config/app_config.h"
#include "data/local/chat_database_providers.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// A message of user 2 in room 3.
ChatEntry peerMessage(std::int64_t id, std::int64_t timestamp)
{
    ChatEntry e;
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
        QTest::newRow("plain") << "https://api.example.com" << qint64(42) << "api.example.com_42";
        QTest::newRow("negative id") << "https://h-1.example:8443/x" << qint64(-5) << "h-1.example_-5";
    }
    void folderName()
    {
        QFETCH(QString, base);
        QFETCH(qint64, user);
        QFETCH(QString, name);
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
        QVERIFY(!container.read(chatDatabaseProvider));
        QVERIFY(!container.read(accountFolderProvider));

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
        QCOMPARE(runTask(second->readValue("who")), std::nullopt);
        // The old store was closed with its account.
        try {
            runTask(first->readValue("who"));
            QFAIL("old store still open");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("STORE_CLOSED"));
        }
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
        runTask(db->putEntry(peerMessage(1, 10), false, false, 7));

        auto s1 =
            container.listen(conversationProvider({3, 50}), [](const AsyncValue<QList<ChatEntry>> &) {});
        auto s2 =
            container.listen(summariesProvider, [](const AsyncValue<QMap<qint64, ConversationSummary>> &) {});
        QTRY_VERIFY(container.read(conversationProvider({3, 50})).hasValue());
        QCOMPARE(container.read(conversationProvider({3, 50})).value().size(), 1);
        QTRY_VERIFY(container.read(summariesProvider).hasValue());
        QCOMPARE(container.read(summariesProvider).value().value(3).unread, 1);

        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>());
        QTRY_VERIFY(container.read(conversationProvider({3, 50})).hasValue() &&
                    container.read(conversationProvider({3, 50})).value().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChatStoreProviders)
#include "tst_chat_store_providers.moc"
