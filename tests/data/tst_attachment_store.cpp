/*
 * Runs AttachmentStore against a fake HTTP service, a database file and a temporary account
 * folder. A typical test registers bytes with the service, stores a matching chat entry, calls
 * ensureLocal() and checks the file, the path kept in the database and the requests made.
 * ensureLocal() asks for access to the message, downloads from the link it gets, checks size and
 * digest, decrypts if there is a descriptor and writes under received/. saveSent() and
 * deleteFile() handle copies of sent files. init() builds the parts anew for each test and
 * cleanup() takes them down in a fixed order, because they depend on one another.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/chat_models.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "fake_service.h"
#include "handlers_attachments.h"
#include "repository_fixture.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <sys/stat.h>

using namespace velmora;
using velmora::fake::FakeAttachment;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

const QString kAccessOp = QStringLiteral("user@qel_chat_user_attachment");
constexpr std::int64_t kRoom = 40;
constexpr std::int64_t kMe = 7;

// Builds an incoming file message from user 9, not kMe. Its size is what the message states; the
// size the service declares is set separately on the FakeAttachment, so the two can disagree.
ChatEntry received(std::int64_t messageId, const QString &name, std::int64_t size)
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(messageId);
    e.roomId = kRoom;
    e.messageId = messageId;
    e.userId = 9;
    e.kind = QStringLiteral("file");
    e.timestamp = 1'700'000'000 + messageId;
    e.sortId = messageId;
    Attachment a;
    a.name = name;
    a.size = size;
    a.mime = mimeTypeFor(name);
    e.attachment = a;
    return e;
}

FakeAttachment fakeFile(QByteArray bytes, QString name = {}, QString mime = {})
{
    FakeAttachment file;
    file.bytes = std::move(bytes);
    file.name = std::move(name);
    file.mime = std::move(mime);
    return file;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Json encryptedFixture()
{
    QFile file(velmora::test::fixturePath(u"attachments/encrypted.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing encrypted.json");
    return parseJson(file.readAll());
}

} // namespace

class TestAttachmentStore : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // One test object serves all the test functions, so this value member is cleared in init(),
    // while the pointers around it are built anew.
    MemorySecureStore secure;
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<Repository> repo;
    std::unique_ptr<QTemporaryDir> temp;
    QString accountFolder;
    std::shared_ptr<ChatDatabase> db;
    // The store gets a bare pointer to this clock, so the clock must live at least as long as the
    // store.
    std::unique_ptr<FakeClock> clock;
    std::shared_ptr<AttachmentStore> store;
    // A recall write started from a download callback. It is kept here so that cleanup() can wait
    // for it before the database closes.
    std::optional<QCoro::Task<PutResult>> recallInFlight;

    fake::FakeAttachments &files() { return fake::fakeAttachments(*service); }

    // Counts requests for access only; byte downloads are counted separately by served(), which
    // lets a test tell at which stage a call stopped.
    int accessRequests() const
    {
        int n = 0;
        for (const FakeRequest &r : service->log())
            n += r.operation == kAccessOp ? 1 : 0;
        return n;
    }
    // Hidden files are included so that a leftover temporary file with a dotted name would show. A
    // folder that was never created gives an empty list.
    QStringList receivedFiles() const
    {
        return QDir(QDir(accountFolder).filePath(QStringLiteral("received")))
            .entryList(QDir::Files | QDir::Hidden);
    }
    // Returns the entry unchanged so that it can be stored and used in one expression.
    // ensureLocal() is handed this copy, which does not learn of later database changes.
    ChatEntry stored(ChatEntry entry)
    {
        runTask(db->putEntry(entry, false, true, kMe));
        return entry;
    }
    std::optional<QString> localPathOf(const QString &key)
    {
        const std::optional<ChatEntry> e = runTask(db->entryByKey(key));
        return e ? e->localPath : std::nullopt;
    }
    // Returns the failure as a value. Success gives NO_FAILURE, which then fails the code
    // comparison, and anything but an ApiException, such as a decryption failure, passes through
    // to the caller.
    ApiException failureOf(const ChatEntry &entry)
    {
        try {
            runTask(store->ensureLocal(entry));
        } catch (const ApiException &e) {
            return e;
        }
        return ApiException(QStringLiteral("NO_FAILURE"));
    }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeService>();
        // The service starts first because the client is built with its base URL, and the token is
        // issued for kMe before any request can be made.
        QVERIFY(service->start());
        fake::registerAttachmentHandlers(*service);
        sessions = std::make_shared<test::TokenSessions::Shared>();
        sessions->token = service->accounts().signIn(QString::number(kMe));
        secure.clear();
        client = std::make_shared<ApiClient>(secure, service->baseUrl(), nullptr,
                                             test::TokenSessions::factory(sessions));
        repo = std::make_shared<Repository>(client);
        temp = std::make_unique<QTemporaryDir>();
        accountFolder = temp->filePath(QStringLiteral("accounts/host_7"));
        db = std::make_shared<ChatDatabase>(temp->filePath(QStringLiteral("chat.sqlite")));
        clock = std::make_unique<FakeClock>();
        store = std::make_shared<AttachmentStore>(AccountFolder(accountFolder), repo, db, clock.get());
    }
    // The order matters: a recall still being written needs the database, the store lets go before
    // the database is closed, closed() is awaited before the fixture drops its reference, and the
    // temporary folder is removed last, after the database file in it has been closed.
    void cleanup()
    {
        if (recallInFlight)
            runTask(std::move(*recallInFlight));
        // Moving the task out leaves the optional engaged, so it must be emptied or the next
        // cleanup would await a spent task.
        recallInFlight.reset();
        store.reset();
        runTask(db->closed());
        db.reset();
        repo.reset();
        client.reset();
        service.reset();
        temp.reset();
    }

    void downloadsVerifiesAndRemembersThePath()
    {
        const QByteArray bytes = "栖木 notes\n";
        files().put(101, fakeFile(bytes, QStringLiteral("ignored.bin"), QStringLiteral("text/plain")));
        // The message's own name wins over the service's ignored.bin. The colon and question mark
        // become underscores and the message id goes in front, giving 101_周报_v2_.txt.
        const ChatEntry entry = stored(received(101, QStringLiteral("周报:v2?.txt"), bytes.size()));

        const QString path = runTask(store->ensureLocal(entry));
        QCOMPARE(path, QDir(accountFolder).filePath(QStringLiteral("received/101_周报_v2_.txt")));
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(localPathOf(entry.entryKey), std::optional<QString>(path));
        QCOMPARE(receivedFiles(), QStringList{QStringLiteral("101_周报_v2_.txt")});
        QCOMPARE(accessRequests(), 1);
        QCOMPARE(compactJsonText(service->log().first().query), QStringLiteral("{\"message_id\":101}"));
        QCOMPARE(service->log().first().method, QStringLiteral("GET"));

        // With the stored path and its file in place nothing is asked again.
        ChatEntry again = entry;
        again.localPath = path;
        QCOMPARE(runTask(store->ensureLocal(again)), path);
        QCOMPARE(accessRequests(), 1);
        QCOMPARE(files().served(101), 1);
    }

    void concurrentCallersShareOneDownload()
    {
        const QByteArray bytes(4096, 'z');
        files().put(102, fakeFile(bytes));
        const ChatEntry entry = stored(received(102, QStringLiteral("a.bin"), bytes.size()));

        // Both calls are made before either is awaited. QCoro tasks begin running when called, so
        // the download is already pending below, and the second call joins it under the same entry
        // key instead of starting another.
        auto first = store->ensureLocal(entry);
        auto second = store->ensureLocal(entry);
        QVERIFY(store->isPending(entry.entryKey));
        QCOMPARE(store->pendingCount(), 1);
        const QString a = runTask(std::move(first));
        const QString b = runTask(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(accessRequests(), 1);
        QCOMPARE(files().served(102), 1);
        QCOMPARE(store->pendingCount(), 0);
    }

    // The last two columns show how far a call got: 0/0 stops before any request, 1/0 stops once
    // the access answer or the link is refused, and 1/1 means that the bytes arrived and failed a
    // check.
    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("asked");  // access requests made
        QTest::addColumn<int>("served"); // byte downloads answered
        const QString corrupt = QStringLiteral("API_DOWNLOAD_CORRUPT");
        const QString invalid = QStringLiteral("API_DOWNLOAD_INVALID");
        const QString expired = QStringLiteral("CHAT_ATTACHMENT_EXPIRED");
        const QString recalled = QStringLiteral("CHAT_RECALLED");
        QTest::newRow("shorter than declared") << "short" << corrupt << "Checksum" << 1 << 1;
        QTest::newRow("longer than declared, announced") << "long" << corrupt << "Checksum" << 1 << 1;
        QTest::newRow("longer than declared, streamed") << "longStreamed" << corrupt << "Checksum" << 1 << 1;
        QTest::newRow("other digest") << "digest" << corrupt << "Checksum" << 1 << 1;
        QTest::newRow("upper-case digest") << "upperDigest" << corrupt << "Checksum" << 1 << 1;
        QTest::newRow("declared size zero") << "zero" << invalid << "Size" << 1 << 0;
        QTest::newRow("plain file over 20 MiB") << "plainLarge" << invalid << "Size" << 1 << 0;
        // Encrypted files may be larger: the limit is 28 MiB instead of 20, and the scenario
        // declares 29,360,129 bytes, one more than 28 × 1,048,576.
        QTest::newRow("encrypted over 28 MiB") << "encryptedHuge" << invalid << "Size" << 1 << 0;
        // 25 MiB passes the encrypted limit; the short body then fails the length check.
        QTest::newRow("encrypted 25 MiB passes the size check")
            << "encryptedLarge" << corrupt << "Checksum" << 1 << 1;
        QTest::newRow("link answered 410") << "gone" << expired << "" << 1 << 0;
        QTest::newRow("expiry reached") << "expiry" << expired << "" << 0 << 0;
        QTest::newRow("already recalled") << "recalled" << recalled << "" << 0 << 0;
        QTest::newRow("no message id") << "noId" << recalled << "" << 0 << 0;
        QTest::newRow("unknown message") << "unknown"
                                         << "CHAT_MESSAGE_NOT_FOUND"
                                         << "消息不存在" << 1 << 0;
        QTest::newRow("incomplete access") << "incomplete"
                                           << "API_RESPONSE_INVALID"
                                           << "Attachment access is incomplete" << 1 << 0;
    }
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, asked);
        QFETCH(int, served);

        const QByteArray bytes = "0123456789";
        // The body is ten bytes and the message says so in each scenario; what varies is what the
        // service declares, the state of the entry or the service's answer.
        FakeAttachment file = fakeFile(bytes);
        ChatEntry entry = received(103, QStringLiteral("a.txt"), bytes.size());
        // A declared size of 11 against ten bytes sent makes the download too short, and 9 makes
        // it too long; both count as corrupt.
        if (scenario == QLatin1String("short"))
            file.declaredSize = bytes.size() + 1;
        if (scenario == QLatin1String("long"))
            file.declaredSize = bytes.size() - 1;
        if (scenario == QLatin1String("longStreamed")) {
            file.declaredSize = bytes.size() - 1;
            file.withoutLength = true;
        }
        if (scenario == QLatin1String("digest"))
            file.declaredSha256 = QString(64, u'0');
        if (scenario == QLatin1String("upperDigest"))
            file.declaredSha256 = QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
        if (scenario == QLatin1String("zero"))
            file.declaredSize = 0;
        if (scenario == QLatin1String("plainLarge"))
            file.declaredSize = 25LL * 1024 * 1024;
        if (scenario == QLatin1String("encryptedHuge") || scenario == QLatin1String("encryptedLarge")) {
            // Merely carrying a descriptor selects the higher limit. The ten bytes sent are not a
            // valid envelope, but the 25 MiB case fails on length before decryption is tried.
            file.declaredSize = scenario == QLatin1String("encryptedHuge") ? 29'360'129 : 25LL * 1024 * 1024;
            entry.attachment->encryption = encryptedFixture()["encryption"];
        }
        if (scenario == QLatin1String("gone"))
            files().expireLinks = true;
        if (scenario == QLatin1String("expiry"))
            entry.attachmentExpiresAt = clock->nowSeconds();
        if (scenario == QLatin1String("recalled"))
            entry.recalledAt = clock->nowSeconds();
        // An entry that is still pending has no message id to ask with, and is refused as recalled
        // without a request.
        if (scenario == QLatin1String("noId")) {
            entry.messageId.reset();
            entry.entryKey = QStringLiteral("pending:0123456789abcdef0123456789abcdef");
            entry.clientMessageId = QStringLiteral("0123456789abcdef0123456789abcdef");
        }
        if (scenario != QLatin1String("unknown"))
            files().put(103, file);
        if (scenario == QLatin1String("incomplete"))
            service->on(kAccessOp, [](const FakeRequest &) {
                // A url and the right size are not enough; an answer without the remaining fields
                // is refused before the link is used.
                return Json{{"url", "/attachments/blob"}, {"size", 10}};
            });
        if (entry.messageId)
            stored(entry);

        const ApiException error = failureOf(entry);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
        QCOMPARE(accessRequests(), asked);
        QCOMPARE(files().served(103), served);
        // Nothing is left behind: no file, no stored path, nothing in flight.
        QCOMPARE(receivedFiles(), QStringList());
        QCOMPARE(localPathOf(entry.entryKey), std::nullopt);
        QCOMPARE(store->pendingCount(), 0);
    }

    // expiresAt is in seconds and the clock in milliseconds: 1,800,000,000 s becomes
    // 1,800,000,000,000 ms, so one millisecond earlier is still valid and the exact moment is
    // expired. The extreme rows would overflow 64 bits if simply multiplied by 1000, so they check
    // that the far future does not wrap round into the past, or the reverse.
    void expiryIsComparedInMilliseconds_data()
    {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("expiresAt");
        QTest::addColumn<bool>("expired");
        QTest::newRow("one millisecond before")
            << qint64(1'800'000'000'000 - 1) << qint64(1'800'000'000) << false;
        QTest::newRow("at the second") << qint64(1'800'000'000'000) << qint64(1'800'000'000) << true;
        QTest::newRow("far future") << qint64(1'800'000'000'000) << std::numeric_limits<qint64>::max()
                                    << false;
        QTest::newRow("far past") << qint64(1'800'000'000'000) << std::numeric_limits<qint64>::min() << true;
    }
    void expiryIsComparedInMilliseconds()
    {
        QFETCH(qint64, nowMs);
        QFETCH(qint64, expiresAt);
        QFETCH(bool, expired);
        const QByteArray bytes = "still here";
        files().put(104, fakeFile(bytes));
        ChatEntry entry = received(104, QStringLiteral("a.txt"), bytes.size());
        clock->setNowMs(nowMs);
        entry.attachmentExpiresAt = expiresAt;
        stored(entry);
        if (expired) {
            QCOMPARE(failureOf(entry).code(), QStringLiteral("CHAT_ATTACHMENT_EXPIRED"));
            QCOMPARE(accessRequests(), 0);
        } else {
            QCOMPARE(readAll(runTask(store->ensureLocal(entry))), bytes);
        }
    }

    // A failure must clear the pending record, or the second call would join the failed download.
    // Two access requests show that the retry starts from the beginning and asks for a link again.
    void failedDownloadCanBeRetried()
    {
        const QByteArray bytes = "retry me";
        files().put(105, fakeFile(bytes));
        const ChatEntry entry = stored(received(105, QStringLiteral("r.txt"), bytes.size()));
        files().expireLinks = true;
        QCOMPARE(failureOf(entry).code(), QStringLiteral("CHAT_ATTACHMENT_EXPIRED"));
        files().expireLinks = false;
        QCOMPARE(readAll(runTask(store->ensureLocal(entry))), bytes);
        QCOMPARE(accessRequests(), 2);
    }

    void recallDuringDownloadLeavesNoFile()
    {
        const QByteArray bytes = "recalled while in flight";
        files().put(106, fakeFile(bytes));
        const ChatEntry entry = stored(received(106, QStringLiteral("gone.txt"), bytes.size()));
        // The copy passed to ensureLocal() never carries recalledAt, so the store can learn of the
        // recall only from the database, once the download is under way.
        ChatEntry recall = entry;
        recall.recalledAt = clock->nowSeconds();
        // The recall reaches the store while the bytes are on their way.
        files().onServe = [this, recall](qint64) {
            recallInFlight.emplace(db->putEntry(recall, false, true, kMe));
        };

        const ApiException error = failureOf(entry);
        QCOMPARE(error.code(), QStringLiteral("CHAT_RECALLED"));
        QCOMPARE(error.message(), QString());
        QCOMPARE(files().served(106), 1);
        QCOMPARE(receivedFiles(), QStringList());
        QCOMPARE(localPathOf(entry.entryKey), std::nullopt);
        QCOMPARE(store->pendingCount(), 0);
    }

    // A forward shares its original's file: recalling the forward mid-download keeps it.
    void recallOfAForwardKeepsTheOriginalsFile()
    {
        const QByteArray bytes = "shared with a forward";
        files().put(107, fakeFile(bytes));
        const ChatEntry original = stored(received(107, QStringLiteral("s.txt"), bytes.size()));
        const QString path = runTask(store->ensureLocal(original));
        // The forward has its own id 302 but names 107 as its source, so both messages map to
        // received/107_s.txt, and deleting that file because the forward was recalled would take
        // the original's copy.
        ChatEntry forward = received(302, QStringLiteral("s.txt"), bytes.size());
        forward.attachment->forwardSourceMessageId = 107;
        stored(forward);
        ChatEntry recall = forward;
        recall.recalledAt = clock->nowSeconds();
        files().onServe = [this, recall](qint64) {
            recallInFlight.emplace(db->putEntry(recall, false, true, kMe));
        };
        QCOMPARE(failureOf(forward).code(), QStringLiteral("CHAT_RECALLED"));
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(localPathOf(original.entryKey), std::optional<QString>(path));
    }

    // The service knows only message 90, so asking with the forward's own id 300 would fail. The
    // source id is used both in the request and as the file name prefix.
    void forwardedFileUsesItsSourceMessage()
    {
        const QByteArray bytes = "forwarded";
        files().put(90, fakeFile(bytes));
        ChatEntry entry = received(300, QStringLiteral("f.pdf"), bytes.size());
        entry.attachment->forwardSourceMessageId = 90;
        stored(entry);
        const QString path = runTask(store->ensureLocal(entry));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("90_f.pdf"));
        QCOMPARE(compactJsonText(service->log().first().query), QStringLiteral("{\"message_id\":90}"));
    }

    // The service's name is used only when the entry has no attachment at all; an attachment with
    // an empty name yields file and does not fall back to plan.doc.
    void nameFallsBackToTheServiceName_data()
    {
        QTest::addColumn<bool>("withAttachment");
        QTest::addColumn<QString>("serviceName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("service name") << false << "plan.doc"
                                      << "107_plan.doc";
        QTest::newRow("no name at all") << false << ""
                                        << "107_file";
        QTest::newRow("attachment without name") << true << "plan.doc"
                                                 << "107_file";
    }
    void nameFallsBackToTheServiceName()
    {
        QFETCH(bool, withAttachment);
        QFETCH(QString, serviceName);
        QFETCH(QString, fileName);
        const QByteArray bytes = "named";
        files().put(107, fakeFile(bytes, serviceName));
        ChatEntry entry = received(107, QString(), bytes.size());
        if (!withAttachment)
            entry.attachment.reset();
        stored(entry);
        QCOMPARE(QFileInfo(runTask(store->ensureLocal(entry))).fileName(), fileName);
    }

    // A remembered path counts only when the file exists and lies in the account folder. Otherwise
    // the file is downloaded again, and the one outside must be left as it was.
    void staleOrForeignPathIsDownloadedAgain_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("file deleted") << false;
        QTest::newRow("file outside the account folder") << true;
    }
    void staleOrForeignPathIsDownloadedAgain()
    {
        QFETCH(bool, outside);
        const QByteArray bytes = "fresh";
        files().put(108, fakeFile(bytes));
        ChatEntry entry = stored(received(108, QStringLiteral("s.txt"), bytes.size()));
        const QString foreign = temp->filePath(QStringLiteral("elsewhere.txt"));
        if (outside) {
            QFile f(foreign);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("someone else's");
        }
        // received/108_s.txt has not been written yet, so it behaves like a file deleted after an
        // earlier download.
        entry.localPath =
            outside ? foreign : QDir(accountFolder).filePath(QStringLiteral("received/108_s.txt"));
        const QString path = runTask(store->ensureLocal(entry));
        QCOMPARE(readAll(path), bytes);
        QVERIFY(path.startsWith(accountFolder));
        QCOMPARE(accessRequests(), 1);
        if (outside)
            QCOMPARE(readAll(foreign), QByteArray("someone else's"));
    }

    void decryptsEncryptedAttachments()
    {
        const Json fixture = encryptedFixture();
        const QByteArray plain =
            QByteArray::fromBase64(QByteArray::fromStdString(fixture["plain"].get<std::string>()));
        const QByteArray sealed = QByteArray::fromStdString(fixture["file"].get<std::string>());
        files().put(109, fakeFile(sealed));
        // The message states the plaintext size although the service sends the sealed file, so the
        // download cannot be measured against this number; it applies to the decrypted bytes.
        ChatEntry entry = received(109, QStringLiteral("secret.txt"), plain.size());
        entry.attachment->encryption = fixture["encryption"];
        stored(entry);
        QCOMPARE(readAll(runTask(store->ensureLocal(entry))), plain);

        // Without a descriptor the bytes pass unchanged.
        Attachment plainAttachment;
        plainAttachment.size = sealed.size();
        QCOMPARE(runTask(decryptAttachment(sealed, plainAttachment)), sealed);
    }

    void decryptionFailurePassesAndLeavesNoFile()
    {
        const Json fixture = encryptedFixture();
        const QByteArray sealed = QByteArray::fromStdString(fixture["file"].get<std::string>());
        const qint64 plainSize =
            QByteArray::fromBase64(QByteArray::fromStdString(fixture["plain"].get<std::string>())).size();
        files().put(110, fakeFile(sealed));
        ChatEntry entry = received(110, QStringLiteral("secret.txt"), plainSize);
        Json encryption = fixture["encryption"];
        // The download itself is intact, so size and digest pass and only decryption fails. The
        // exception is not an ApiException, which is why failureOf() is not used below.
        encryption["client_id"] = "ffffffffffffffffffffffffffffffff";
        entry.attachment->encryption = encryption;
        stored(entry);
        QVERIFY_THROWS_EXCEPTION(AttachmentDecryptionFailed, runTask(store->ensureLocal(entry)));
        QCOMPARE(receivedFiles(), QStringList());
        QCOMPARE(store->pendingCount(), 0);
    }

    // The same client message id and name lead to the same path, so the second save replaces the
    // first. Counting hidden files as well shows that no temporary file remains beside it.
    void saveSentReplacesAndNamesSafely()
    {
        const QString cmid = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString path = runTask(store->saveSent(cmid, QStringLiteral("a:b?.txt"), "first"));
        QCOMPARE(path,
                 QDir(accountFolder).filePath(QStringLiteral("sent/") + cmid + QStringLiteral("_a_b_.txt")));
        QCOMPARE(runTask(store->saveSent(cmid, QStringLiteral("a:b?.txt"), "second")), path);
        QCOMPARE(readAll(path), QByteArray("second"));
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(runTask(store->directory(QStringLiteral("sent"))), QFileInfo(path).path());
    }

    // With the usual umask, the account folder and every copy in it (decrypted downloads
    // included) are the owner's alone.
    void filesAreOwnerOnly()
    {
        // Under umask 022 plain creation would give 0755 folders and 0644 files, so 0700 and 0600
        // show that the modes are set explicitly. The umask belongs to the whole process and is
        // restored before the comparisons, since a failed one ends the test early.
        const mode_t previous = ::umask(022);
        auto modeOf = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        const QString sent = runTask(store->saveSent(QStringLiteral("c2"), QStringLiteral("s.txt"), "sent"));
        const QByteArray bytes = "received";
        files().put(108, fakeFile(bytes));
        const QString got = runTask(store->ensureLocal(stored(received(108, QStringLiteral("r.txt"), bytes.size()))));
        ::umask(previous);
        QCOMPARE(modeOf(accountFolder), 0700);
        for (const QString &path : {sent, got}) {
            QCOMPARE(modeOf(QFileInfo(path).path()), 0700);
            QCOMPARE(modeOf(path), 0600);
        }
    }

    // No path, a missing file and a path outside the account are each passed over without an
    // error; only the last call removes anything.
    void deleteFileStaysInsideTheAccount()
    {
        const QString inside = runTask(store->saveSent(QStringLiteral("c1"), QStringLiteral("x.txt"), "x"));
        const QString outside = temp->filePath(QStringLiteral("keep.txt"));
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        runTask(store->deleteFile(std::nullopt));
        runTask(store->deleteFile(QDir(accountFolder).filePath(QStringLiteral("sent/missing.txt"))));
        runTask(store->deleteFile(outside));
        QVERIFY(QFile::exists(outside));
        runTask(store->deleteFile(inside));
        QVERIFY(!QFile::exists(inside));
    }
};

QTEST_GUILESS_MAIN(TestAttachmentStore)
#include "tst_attachment_store.moc"
