/*
 * Drives ChatEncryption with a fake service as the server, an in-memory secure store and a chat
 * database in a temporary directory. A typical case seals an envelope from a made-up sender
 * device, hands it over as a message, then checks the failure text, the directory requests the
 * service logged and the trust record left in the database. Trust records are seeded and read
 * straight through the database, past the class under test. init() builds the service, stores and
 * encryption afresh for a test function and cleanup() takes them down in dependency order, while
 * the keys of `me` stay the same throughout.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/storage/secure_store.h"
#include "data/e2ee/chat_encryption.h"
#include "data/e2ee/envelope_crypto.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "e2ee/envelope_builder.h"
#include "fake_service.h"
#include "handlers_e2ee.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using fake::FakeRequest;
using fake::FakeService;
using test::runTask;
using test::TestDevice;

namespace {

// Comparing compact JSON as bytes lets QCOMPARE print both texts on a mismatch, and keeps 5 and
// "5" apart.
QByteArray jt(const Json &value)
{
    return QByteArray::fromStdString(compactJson(value));
}

// kMe signs in to the fake service and owns the encryption under test; kPeer is the usual sender.
// Other user ids in this file (12, 13) stand for people outside that pair.
constexpr std::int64_t kMe = 7;
constexpr std::int64_t kPeer = 9;
constexpr std::int64_t kRoom = 40;
// The account name is part of the secure store key. The tests seed and read the identity under
// kIdentityKey, so it must match the key ChatEncryption builds from the account, or a seeded
// identity would go unnoticed and a new one be generated.
const QString kAccount = QStringLiteral("api.qimulinli.cn_7");
const QString kIdentityKey = QStringLiteral("chat.identity.") + kAccount;
const QString kDirectoryOp = QStringLiteral("user@qel_chat_user_encryption_directory");

// The failure of a task as "CODE message" or the format error's message; "ok" otherwise.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Service and format errors keep their text, because the tests tell refusals apart by it.
    // Crypto and secure store failures shrink to one fixed word, so their wording is free to
    // change. An exception of another type escapes to the test.
    try {
        runTask(std::move(task));
    } catch (const ApiException &e) {
        return e.code() + u' ' + e.message();
    } catch (const FormatException &e) {
        return e.message();
    } catch (const CryptoError &) {
        return QStringLiteral("crypto");
    } catch (const SecureStoreException &) {
        return QStringLiteral("secure store");
    }
    return QStringLiteral("ok");
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well, so a row never sees trust
// records or logged requests of the row before it.
class TestChatEncryption : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Kept apart from `secure`, so whatever the API client stores cannot disturb the read and
    // write counts that the tests take from `secure`.
    MemorySecureStore clientSecrets;
    // Shared by the ChatEncryption instances of a test: a second instance on the same store acts
    // as a restart, and clearing the store first makes it a new installation.
    std::shared_ptr<MemorySecureStore> secure;
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<Repository> repo;
    std::unique_ptr<QTemporaryDir> temp;
    std::shared_ptr<ChatDatabase> db;
    std::shared_ptr<ChatEncryption> encryption;
    // Made once with the test object, not in init(). Its identity text is put into the new secure
    // store before a test, so envelopes sealed for `me` can be opened by `encryption`.
    TestDevice me = test::makeDevice(kMe);

    // Looked up through the service on each call, since init() replaces the service and the
    // directory with it.
    fake::FakeEncryptionDirectory &directory() { return fake::fakeEncryptionDirectory(*service); }
    std::shared_ptr<ChatEncryption> makeEncryption()
    {
        return std::make_shared<ChatEncryption>(kMe, kAccount, secure, db, repo);
    }
    // Filters the whole log on each call, so the counts add up over a test: trustOnFirstUse sees 1
    // after the first message, still 1 after a known sender, and 2 after an unknown one.
    QList<FakeRequest> directoryRequests() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : service->log()) {
            if (r.operation == kDirectoryOp)
                out.append(r);
        }
        return out;
    }
    // A sealed text message from `sender` to this installation (identity `me`).
    Json sealedFrom(const TestDevice &sender, std::int64_t messageId,
                    const Json &plain = test::plainText(QStringLiteral("你好")))
    {
        // `me` is the only recipient and is passed by pointer, which holds because it is a member
        // of the test object. The `plain` argument changes just what is sealed inside.
        test::EnvelopeParts parts;
        parts.roomId = kRoom;
        parts.plain = plain;
        parts.recipients = {&me};
        // The message id joins the outer message after the envelope is built and signed, so it is
        // not part of what the signature covers.
        return test::sealedMessage(test::buildEnvelope(sender, parts), messageId, sender);
    }
    // Gives null when nothing is stored, which lets a test tell "no record written" from a record
    // without devices.
    Json trustRecord(std::int64_t userId)
    {
        const auto stored = runTask(db->readValue(QStringLiteral("e2ee.trust.%1").arg(userId)));
        return stored ? parseJson(*stored) : Json();
    }
    // Replaces the whole record of the user, an object from device id to device record. Seeding
    // the sender here makes it a known device, so decrypting needs no directory request.
    void putTrust(std::int64_t userId, const std::vector<const TestDevice *> &devices)
    {
        Json record = Json::object();
        for (const TestDevice *d : devices)
            record[d->deviceId().toStdString()] = d->record();
        runTask(db->putValue(QStringLiteral("e2ee.trust.%1").arg(userId), compactJsonText(record)));
    }
    // Device ids differ from run to run, so both overloads sort; otherwise a comparison would
    // depend on the order in which devices were added.
    static QStringList idsOf(const Json &record)
    {
        QStringList ids;
        for (const auto &[key, value] : record.items())
            ids << toQString(key);
        ids.sort();
        return ids;
    }
    static QStringList idsOf(std::initializer_list<const TestDevice *> devices)
    {
        QStringList ids;
        for (const TestDevice *d : devices)
            ids << d->deviceId();
        ids.sort();
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeService>();
        // The service has to be running before its base URL is read for the client below.
        QVERIFY(service->start());
        fake::registerEncryptionHandlers(*service);
        sessions = std::make_shared<test::TokenSessions::Shared>();
        sessions->token = service->accounts().signIn(QString::number(kMe));
        client = std::make_shared<ApiClient>(clientSecrets, service->baseUrl(), nullptr,
                                             test::TokenSessions::factory(sessions));
        repo = std::make_shared<Repository>(client);
        temp = std::make_unique<QTemporaryDir>();
        db = std::make_shared<ChatDatabase>(temp->filePath(QStringLiteral("chat.sqlite")));
        secure = std::make_shared<MemorySecureStore>();
        // Stored before the encryption is made, though nothing is loaded until first use:
        // passesOtherMessagesThrough still counts zero reads.
        secure->setValue(kIdentityKey, me.identityText());
        encryption = makeEncryption();
    }
    void cleanup()
    {
        // Disposal comes first, while the store and database are still there. disposeFreesTheKeys
        // has already disposed this object, so dispose() must also bear a second call. The
        // database is closed before `temp` goes, because the temporary directory deletes its files
        // on destruction.
        runTask(encryption->dispose());
        encryption.reset();
        db->close();
        db.reset();
        repo.reset();
        client.reset();
        service.reset();
        temp.reset();
    }

    void identityIsMadeOnceAndKept()
    {
        // Removes the identity that init() stored, so ensureReady() has to generate one.
        secure->clear();
        auto fresh = makeEncryption();
        // QCoro tasks start when they are called, so the second call arrives while the first may
        // still be loading. Both must share one load: two separate ones would show as two reads,
        // and could leave the caller with an identity other than the stored one.
        QCoro::Task<> a = fresh->ensureReady();
        QCoro::Task<> b = fresh->ensureReady();
        runTask(std::move(a));
        runTask(std::move(b));
        runTask(fresh->ensureReady());
        QCOMPARE(secure->reads(), 1);
        QCOMPARE(secure->writes(), 1);
        const QString id = fresh->identity()->deviceId();
        // The stored text must decode to the identity in use, or the next start would come up as a
        // different device.
        QCOMPARE(DeviceIdentity::decode(*secure->value(kIdentityKey)).deviceId(), id);

        auto again = makeEncryption();
        runTask(again->ensureReady());
        QCOMPARE(again->identity()->deviceId(), id);
        // The write count stays at 1: a stored identity is loaded and not written again.
        QCOMPARE(secure->writes(), 1);

        // Another installation of the account starts with an empty secure store.
        secure->clear();
        auto other = makeEncryption();
        runTask(other->ensureReady());
        QVERIFY(other->identity()->deviceId() != id);
        for (auto *e : {fresh.get(), again.get(), other.get()})
            runTask(e->dispose());
        // After dispose() the identity object is still there; only its keys have been released.
        QVERIFY(fresh->identity()->isReleased());
    }

    void failedLoadStaysFailed()
    {
        int attempts = 0;
        // The hook makes any store operation throw and counts the tries. Three calls follow but
        // the count ends at 1, so the first failure is kept and repeated without going back to the
        // store.
        secure->beforeOperation = [&](MemorySecureStore::Operation, const QString &) {
            ++attempts;
            throw SecureStoreException(SecureStoreException::Kind::Unavailable, QStringLiteral("read"));
        };
        QCOMPARE(failureOf(encryption->ensureReady()), QStringLiteral("secure store"));
        QCOMPARE(failureOf(encryption->ensureReady()), QStringLiteral("secure store"));
        const TestDevice peer = test::makeDevice(kPeer);
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(peer, 1))), QStringLiteral("secure store"));
        QCOMPARE(attempts, 1);
        // The peer has no trust record, so a lookup would have been due. None is made, as the
        // identity is needed before the directory is asked.
        QVERIFY(directoryRequests().isEmpty());
    }

    // First sighting trusts every listed device of the contact; a device that appears
    // later is refused even though the directory lists it.
    void trustOnFirstUse()
    {
        // The directory lists `a` and `b` from the start; `c` belongs to the same user but is
        // added only after the record exists.
        const TestDevice a = test::makeDevice(kPeer), b = test::makeDevice(kPeer),
                         c = test::makeDevice(kPeer);
        directory().setDevices(kRoom, {a.record(QStringLiteral("手机")), b.record()});

        const Json message = sealedFrom(a, 501);
        const Json plain = runTask(encryption->decryptMessage(message));
        QCOMPARE(jt(plain["encrypted"]), jt(Json(true)));
        QCOMPARE(jt(plain["message"]), jt(Json("你好")));
        QCOMPARE(jt(plain["message_kind"]), jt(Json("text")));
        QCOMPARE(jt(plain["mentions"]), jt(Json::array()));
        // These fields come from the outer message and must pass through unchanged, while text and
        // kind come from the sealed part.
        for (const char *key : {"message_id", "room_id", "user_id", "client_message_id", "created_at"})
            QCOMPARE(jt(plain[key]), jt(message[key]));
        QCOMPARE(directoryRequests().size(), 1);
        const Json query = directoryRequests().first().query;
        QCOMPARE(QByteArray::fromStdString(compactJson(query)),
                 QByteArray::fromStdString(compactJson(Json{
                     {"room_id", kRoom}, {"message_id", 501}, {"device_id", a.deviceId().toStdString()}})));
        // Only `a` has sent anything so far, yet `b` is trusted too, because the first answer is
        // taken as a whole.
        QCOMPARE(idsOf(trustRecord(kPeer)), idsOf({&a, &b}));
        QCOMPARE(jt(trustRecord(kPeer)[a.deviceId().toStdString()]["name"]), jt(Json("手机")));

        // Known device: no directory request.
        QCOMPARE(jt(runTask(encryption->decryptMessage(sealedFrom(b, 502)))["message"]), jt(Json("你好")));
        QCOMPARE(directoryRequests().size(), 1);

        directory().addDevice(kRoom, c.record());
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(c, 503))),
                 QStringLiteral("CHAT_KEYS_CHANGED 请核对发送方设备密钥"));
        // The unknown `c` costs a second request. The answer lists it, but a record already exists
        // for this user, so the record keeps its two devices and the message is refused.
        QCOMPARE(directoryRequests().size(), 2);
        QCOMPARE(idsOf(trustRecord(kPeer)), idsOf({&a, &b}));
    }

    // A record that a history transfer brought in counts as seen: the directory can
    // refresh its devices but not add to it.
    void existingRecordOnlyRefreshes()
    {
        const TestDevice a = test::makeDevice(kPeer), b = test::makeDevice(kPeer);
        putTrust(kPeer, {&a});
        directory().setDevices(kRoom, {a.record(QStringLiteral("新名字")), b.record()});
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(b, 600))),
                 QStringLiteral("CHAT_KEYS_CHANGED 请核对发送方设备密钥"));
        const Json record = trustRecord(kPeer);
        // `b` stays out while the new name of `a` is stored, so the refresh is kept even though
        // the message that caused it is refused.
        QCOMPARE(idsOf(record), idsOf({&a}));
        QCOMPARE(jt(record[a.deviceId().toStdString()]["name"]), jt(Json("新名字")));
    }

    // Of the signed-in user's devices, only this installation's own may join later.
    void ownRecordAdmitsOnlyThisInstallation()
    {
        const TestDevice laptop = test::makeDevice(kMe), stranger = test::makeDevice(kMe);
        const TestDevice peer = test::makeDevice(kPeer);
        // The user's own record exists but lacks this installation, so the refresh meets two
        // unlisted devices of user 7: `me`, which may join, and `stranger`, which may not. The
        // peer has no record yet and is taken on first sight.
        putTrust(kMe, {&laptop});
        directory().setDevices(kRoom, {peer.record(), laptop.record(), me.record(), stranger.record()});
        runTask(encryption->refreshDevices(kRoom, peer.deviceId(), std::nullopt));
        QCOMPARE(idsOf(trustRecord(kMe)), idsOf({&laptop, &me}));
        QCOMPARE(idsOf(trustRecord(kPeer)), idsOf({&peer}));
        // Without a message id the parameter is left out of the query altogether.
        QVERIFY(!directoryRequests().first().query.contains("message_id"));
    }

    void reviewedDevicesJoinTheList()
    {
        const TestDevice peer = test::makeDevice(kPeer), verifier = test::makeDevice(12);
        const TestDevice earlier = test::makeDevice(13);
        // Review entries are keyed by room and device. The entry for room 40 must be picked up
        // when that room is refreshed; the one for room 41 belongs to another room. The "cleared"
        // entry holds no device record and must not make the refresh fail.
        runTask(db->putValue(QStringLiteral("e2ee.review.40.") + earlier.deviceId(),
                             compactJsonText(earlier.record())));
        runTask(db->putValue(QStringLiteral("e2ee.review.41.") + peer.deviceId(),
                             compactJsonText(peer.record())));
        runTask(db->putValue(QStringLiteral("e2ee.review.40.cleared"), QString()));
        directory().setDevices(kRoom, {peer.record()});
        directory().setVerificationDevice(kRoom, verifier.record(QStringLiteral("审核")));

        const Json answer = runTask(encryption->refreshDevices(kRoom, peer.deviceId(), 77));
        QVERIFY(answer.contains("verification_device"));
        // The verification device from the answer is stored as a review entry of the room. It and
        // the earlier reviewed device then go through the same first-sight rule as listed devices,
        // which gives users 12 and 13 their records.
        const auto review = runTask(db->readValue(QStringLiteral("e2ee.review.40.") + verifier.deviceId()));
        QVERIFY(review);
        QCOMPARE(PublicDevice::fromJson(parseJson(*review)).name(), QStringLiteral("审核"));
        QCOMPARE(idsOf(trustRecord(12)), idsOf({&verifier}));
        QCOMPARE(idsOf(trustRecord(13)), idsOf({&earlier}));
        QCOMPARE(idsOf(trustRecord(kPeer)), idsOf({&peer}));
    }

    void invalidDirectoryChangesNothing()
    {
        const TestDevice a = test::makeDevice(kPeer), b = test::makeDevice(kPeer);
        Json broken = b.record();
        // An upper-case id does not match the one derived from the keys. This one bad record voids
        // the whole answer: the sender `a` is valid, yet nothing is stored for the user.
        broken["device_id"] = b.deviceId().toUpper().toStdString();
        directory().setDevices(kRoom, {a.record(), broken});
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(a, 700))),
                 QStringLiteral("Invalid device identity"));
        QVERIFY(trustRecord(kPeer).is_null());

        // Registers another handler for the same operation, so the second half of the test meets a
        // service error, whose code and message reach the caller.
        service->on(kDirectoryOp, [](const FakeRequest &) -> Json {
            throw fake::FakeError(QStringLiteral("CHAT_ROOM_NOT_FOUND"), QStringLiteral("会话不存在"), 404);
        });
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(a, 701))),
                 QStringLiteral("CHAT_ROOM_NOT_FOUND 会话不存在"));
        QVERIFY(trustRecord(kPeer).is_null());
    }

    void passesOtherMessagesThrough()
    {
        const TestDevice peer = test::makeDevice(kPeer);
        // Still carries its envelope, but a recalled message is returned as it is and not opened.
        // With zero reads, not even the identity has been loaded for either message.
        Json recalled = sealedFrom(peer, 800);
        recalled["recalled_at"] = 1'700'000'100;
        const Json text{{"message_id", 801}, {"message_kind", "text"}, {"message", "hi"}};
        QCOMPARE(jt(runTask(encryption->decryptMessage(recalled))), jt(recalled));
        QCOMPARE(jt(runTask(encryption->decryptMessage(text))), jt(text));
        QCOMPARE(secure->reads(), 0);
        QVERIFY(directoryRequests().isEmpty());
    }

    void checksThePlainMessage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        // The inner message may not claim to be sealed again, nor take the kinds "system", "call"
        // or "record". These envelopes are correctly signed and sealed, so the refusal comes from
        // the check on the decrypted content.
        for (const char *kind : {"sealed", "system", "call", "record"})
            QTest::newRow(kind) << kind << "Invalid encrypted message";
        for (const char *kind : {"text", "image", "file", "voice", "video"})
            QTest::newRow(kind) << kind << "ok";
        QTest::newRow("valid card") << "card"
                                    << "ok";
        QTest::newRow("card without link") << "card-javascript"
                                           << "Invalid encrypted message";
        QTest::newRow("message not text") << "text-number"
                                          << "Invalid encrypted message";
    }
    void checksThePlainMessage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        const TestDevice peer = test::makeDevice(kPeer);
        putTrust(kPeer, {&peer});
        // The part before the dash is the kind that gets sealed and the rest picks a variant:
        // "card-javascript" is sent as "card", "text-number" as "text" with the number 5 for its
        // message.
        Json plain{{"message_kind", kind.section(u'-', 0, 0).toStdString()}, {"message", "看看"}};
        if (kind == QLatin1String("card"))
            plain["card"] = Json{{"type", "link"}, {"url", "https://example.com/a"}, {"title", "标题"}};
        if (kind == QLatin1String("card-javascript"))
            plain["card"] = Json{{"type", "link"}, {"url", "javascript:alert(1)"}};
        if (kind == QLatin1String("text-number"))
            plain["message"] = 5;
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(peer, 900, plain))), outcome);
        QVERIFY(directoryRequests().isEmpty());
        if (outcome == QLatin1String("ok")) {
            const Json out = runTask(encryption->decryptMessage(sealedFrom(peer, 901, plain)));
            // Optional members that the plain message left out read as null in the result.
            for (const char *key : {"reply_to", "mentions", "attachment"})
                QVERIFY(out[key].is_null());
            QCOMPARE(out["card"].is_null(), kind != QLatin1String("card"));
        }
    }

    // A trust record filed under the wrong user does not vouch for the sender.
    void recordOfAnotherUserIsNotTrusted()
    {
        const TestDevice stranger = test::makeDevice(12);
        // The device id is found in the record of user 9, but the device filed there belongs to
        // user 12. Matching the id alone is not enough, and the empty directory offers nothing to
        // trust instead.
        putTrust(kPeer, {&stranger});
        Json message = sealedFrom(stranger, 950);
        message["user_id"] = kPeer;
        directory().setDevices(kRoom, {});
        QCOMPARE(failureOf(encryption->decryptMessage(message)),
                 QStringLiteral("CHAT_KEYS_CHANGED 请核对发送方设备密钥"));
    }

    void disposeFreesTheKeys()
    {
        const TestDevice peer = test::makeDevice(kPeer);
        putTrust(kPeer, {&peer});
        // The stalled store holds the load open, so dispose() is called while loading is under
        // way. It must still release the identity that arrives afterwards; otherwise the keys
        // would stay in memory with nobody left to free them.
        secure->setStalled(true);
        QCoro::Task<> loading = encryption->ensureReady();
        QCoro::Task<> disposing = encryption->dispose();
        secure->setStalled(false);
        runTask(std::move(disposing));
        runTask(std::move(loading));
        QVERIFY(encryption->identity()->isReleased());
        // The sender is trusted, so only the released identity can fail here. ensureReady() fails
        // as well and does not load the keys again.
        QCOMPARE(failureOf(encryption->decryptMessage(sealedFrom(peer, 1000))), QStringLiteral("crypto"));
        QCOMPARE(failureOf(encryption->ensureReady()), QStringLiteral("crypto"));

        // Disposing a service that never loaded touches nothing.
        auto idle = makeEncryption();
        runTask(idle->dispose());
        QVERIFY(!idle->identity());
        // The single read is the one made by `encryption` above; the idle instance added none.
        QCOMPARE(secure->reads(), 1);
    }
};

// Provides main() with a QCoreApplication, whose event loop the tasks and the service need. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestChatEncryption)
#include "tst_chat_encryption.moc"
