/*
 * Checks that the attachment store lives and dies with the account id. The container gets a
 * temporary support folder and a repository, then the id is overridden in turn with 1, 2 and an
 * empty value, and the store is read again after each step.
 */
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "data/attachments.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "state/attachment_store_provider.h"
#include "state/session.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestAttachmentStoreProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheSignedInAccount()
    {
        QTemporaryDir support;
        MemorySecureStore secure;
        auto client = std::make_shared<ApiClient>(secure, QUrl(QStringLiteral("https://api.example.com")));
        ProviderContainer container;
        container.overrideWithValue(accountSupportFolderProvider, support.path());
        container.overrideWithValue(repositoryProvider, std::make_shared<Repository>(client));
        // Without an account there is no store, even though folder and repository are already in
        // place.
        QVERIFY(!container.read(attachmentStoreProvider));

        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>(1));
        const auto first = container.read(attachmentStoreProvider);
        QVERIFY(first);
        // Repeated reads under one account must share the instance, so that its pending work is
        // seen by every reader.
        QCOMPARE(container.read(attachmentStoreProvider), first);
        QCOMPARE(first->pendingCount(), 0);
        const QString sent = runTask(first->directory(QStringLiteral("sent")));
        QCOMPARE(sent, QDir(container.read(accountFolderProvider)->path()).filePath(QStringLiteral("sent")));

        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>(2));
        const auto second = container.read(attachmentStoreProvider);
        QVERIFY(second && second != first);
        // Account 2 gets its own "sent" folder, keeping the two users' files apart.
        QVERIFY(runTask(second->directory(QStringLiteral("sent"))) != sent);

        container.overrideWithValue(accountUserIdProvider, std::optional<qint64>());
        QVERIFY(!container.read(attachmentStoreProvider));
        container.dispose();
    }
};

QTEST_GUILESS_MAIN(TestAttachmentStoreProvider)
#include "tst_attachment_store_provider.moc"
