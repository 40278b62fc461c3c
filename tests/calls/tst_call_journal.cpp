// The journal's one record per account: what reads back as a lease, what is deleted at
// start, and when a removal leaves the record alone.
#include "calls/call_journal.h"
#include "core/storage/secure_store.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Runs CallJournal over an in-memory store that the test also holds, so a case can plant raw text
// under the account's key and then look whether it is still there. Reading yields a lease or
// deletes a record that fails the checks; removal needs a record that matches the given lease.
// Operations are tasks finished through runTask, and journals on the same record share one queue.
// This key has to match the one the journal forms for "acct", or planted records would go unseen.
const QString kKey = QStringLiteral("call_recovery_acct");
// At 48 characters this passes the length check: the rows below accept 32 and refuse 31 and 129.
const QString kResume = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");

} // namespace

class TestCallJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readChecksTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("lease"); // toJson of what reads back, empty when deleted

        const QString key48 = kResume;
        QTest::newRow("valid")
            << QStringLiteral(R"({"id":9,"room":8001,"group":false,"key":"%1","reason":null,"created":5})")
                   .arg(key48)
            << QStringLiteral(R"({"id":9,"room":8001,"group":false,"key":"%1","reason":null,"created":5})")
                   .arg(key48);
        // Zero is a valid id, though -1 is not. The absent key and creation time are filled in as
        // null and 0 instead of spoiling the record.
        QTest::newRow("id 0 without key or created")
            << R"({"id":0,"room":3,"group":true})"
            << R"({"id":0,"room":3,"group":true,"key":null,"reason":null,"created":0})";
        // A hangup reason is dropped but the record survives, so the lease comes back with a null
        // reason.
        QTest::newRow("hangup reads without reason")
            << R"({"id":1,"room":3,"group":false,"reason":"hangup"})"
            << R"({"id":1,"room":3,"group":false,"key":null,"reason":null,"created":0})";
        QTest::newRow("media_failed kept")
            << R"({"id":1,"room":3,"group":false,"reason":"media_failed"})"
            << R"({"id":1,"room":3,"group":false,"key":null,"reason":"media_failed","created":0})";
        QTest::newRow("key of 31") << QStringLiteral(R"({"id":1,"room":3,"group":false,"key":"%1"})")
                                          .arg(QString(31, QLatin1Char('a')))
                                   << "";
        QTest::newRow("key of 32")
            << QStringLiteral(R"({"id":1,"room":3,"group":false,"key":"%1"})")
                   .arg(QString(32, QLatin1Char('a')))
            << QStringLiteral(R"({"id":1,"room":3,"group":false,"key":"%1","reason":null,"created":0})")
                   .arg(QString(32, QLatin1Char('a')));
        // With the plus the key has 41 characters, a length that would pass, so it is the
        // character itself that gets the record deleted.
        QTest::newRow("key with plus") << QStringLiteral(R"({"id":1,"room":3,"group":false,"key":"%1+"})")
                                              .arg(QString(40, QLatin1Char('a')))
                                       << "";
        QTest::newRow("key of 129") << QStringLiteral(R"({"id":1,"room":3,"group":false,"key":"%1"})")
                                           .arg(QString(129, QLatin1Char('a')))
                                    << "";
        // An absent key is fine, but one of the wrong type condemns the whole record.
        QTest::newRow("key not text") << R"({"id":1,"room":3,"group":false,"key":5})"
                                      << "";
        QTest::newRow("no group") << R"({"id":1,"room":3})"
                                  << "";
        QTest::newRow("group not bool") << R"({"id":1,"room":3,"group":1})"
                                        << "";
        // Unlike the id, the room may not be 0.
        QTest::newRow("room 0") << R"({"id":1,"room":0,"group":false})"
                                << "";
        QTest::newRow("no room") << R"({"id":1,"group":false})"
                                 << "";
        QTest::newRow("negative id") << R"({"id":-1,"room":3,"group":false})"
                                     << "";
        // Records are read strictly: a text id is refused here, whereas CallInfo::fromJson turns
        // "42" into 42.
        QTest::newRow("id as text") << R"({"id":"1","room":3,"group":false})"
                                    << "";
        QTest::newRow("created as text") << R"({"id":1,"room":3,"group":false,"created":"5"})"
                                         << "";
        QTest::newRow("not an object") << "[1,2]"
                                       << "";
        QTest::newRow("not JSON") << "{id:"
                                  << "";
    }
    void readChecksTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(QString, lease);
        auto store = std::make_shared<MemorySecureStore>();
        store->setValue(kKey, record);
        CallJournal journal(store, QStringLiteral("acct"));
        const std::optional<CallLease> read = runTask(journal.read());
        // When nothing is read, the null QString compares equal to the empty text in the lease
        // column.
        QCOMPARE(read ? compactJsonText(read->toJson()) : QString(), lease);
        // Ties the two outcomes together: a record that gives no lease must be gone once read has
        // finished, and one that gives a lease must remain.
        QCOMPARE(store->contains(kKey), !lease.isEmpty());
    }

    void removeDeletesOnlyTheLeasesOwnRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("removed");

        const QString keyed = QStringLiteral(R"({"id":9,"room":8001,"group":false,"key":"%1"})").arg(kResume);
        // The lease has id 0 and the record id 9, yet it is removed: with equal keys, the ids need
        // not agree.
        QTest::newRow("same key and room") << keyed << 0 << kResume << true;
        // Here the ids do agree, but a different key still protects the record.
        QTest::newRow("another key") << keyed << 9 << QString(48, QLatin1Char('b')) << false;
        QTest::newRow("no key against a keyed record") << keyed << 9 << QString() << false;
        const QString bare = QStringLiteral(R"({"id":9,"room":8001,"group":false,"key":null})");
        // With no key on either side the id decides, so 9 removes the record and 10 in the next
        // row does not.
        QTest::newRow("no key, same id") << bare << 9 << QString() << true;
        QTest::newRow("no key, another id") << bare << 10 << QString() << false;
        // Id and room match and neither side has a key; the group flag alone keeps the record.
        QTest::newRow("group differs")
            << QStringLiteral(R"({"id":9,"room":8001,"group":true,"key":null})") << 9 << QString() << false;
    }
    void removeDeletesOnlyTheLeasesOwnRecord()
    {
        QFETCH(QString, record);
        QFETCH(int, id);
        QFETCH(QString, key);
        QFETCH(bool, removed);
        auto store = std::make_shared<MemorySecureStore>();
        store->setValue(kKey, record);
        CallJournal journal(store, QStringLiteral("acct"));
        // An empty key column becomes nullopt, giving a lease without a key and not one with an
        // empty key. Group false and room 8001 are the same for every row.
        runTask(
            journal.remove(CallLease(false, id, 8001, 0, key.isEmpty() ? std::nullopt : std::optional(key))));
        QCOMPARE(!store->contains(kKey), removed);
    }

    void removeOfAnUnreadableRecordFailsAndKeepsIt()
    {
        auto store = std::make_shared<MemorySecureStore>();
        store->setValue(kKey, QStringLiteral("not json"));
        CallJournal journal(store, QStringLiteral("acct"));
        // Reading would delete this text, but removal throws and leaves it in place.
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(journal.remove(CallLease(false, 1, 3, 0))));
        QVERIFY(store->contains(kKey));
    }

    void operationsOnOneRecordRunInOrderAcrossJournals()
    {
        auto store = std::make_shared<MemorySecureStore>();
        CallJournal first(store, QStringLiteral("acct"));
        CallJournal second(store, QStringLiteral("acct"));
        // The stall has to come before the first operation, or the write could finish before the
        // others are queued.
        store->setStalled(true);
        const CallLease lease(false, 4, 8001, 7, kResume);
        // The calls start their work without runTask, so the order of these four lines is the
        // order in the queue, even though two journals take turns.
        auto write = first.write(lease);
        auto read = second.read();
        auto remove = first.remove(lease);
        auto readAgain = second.read();
        // Only the first operation has reached the store; the others wait their turn.
        QCOMPARE(store->stalledOperations(), 1);
        store->setStalled(false);
        runTask(std::move(write));
        // The second journal sees what the first one wrote, and not yet the removal queued behind
        // this read.
        QCOMPARE(runTask(std::move(read)), std::optional<CallLease>(lease));
        runTask(std::move(remove));
        // The same read queued after the removal finds nothing.
        QCOMPARE(runTask(std::move(readAgain)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCallJournal)
#include "tst_call_journal.moc"
