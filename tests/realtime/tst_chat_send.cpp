// The send side of the sync engine against the fake service over real HTTP and a real TLS
// WebSocket, on a real chat store and attachment folder; the fake clock drives the waits.
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/link_card.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_composer.h"
#include "realtime/chat_sync.h"
#include "realtime/chat_sync_support.h"
#include "realtime/composed_part.h"
#include "engine_fixture.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::fake::FakeRealtime;
using velmora::fake::FakeSend;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kRoom = 3;

// The kind matters to the expiry tests: what waits in a direct room expires when the room is
// blocked, while a group's failed entry is left as it is when the epoch moves.
Room room(std::int64_t id, std::int64_t epoch = 0, QString kind = QStringLiteral("direct"))
{
    Room r;
    r.id = id;
    r.kind = std::move(kind);
    r.interactionEpoch = epoch;
    return r;
}

// Lists the keys in the object's own iteration order, without sorting, so comparing the result
// with a list checks the order of the keys as well as their presence.
QStringList keysOf(const Json &frame)
{
    QStringList keys;
    for (auto it = frame.begin(); it != frame.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The same size gives the same bytes, so a test can build a file twice and expect equal content.
// The values run 7, 38, 69 and so on and repeat after 251 bytes; 262144 is not a multiple of 251
// (remainder 100), so two neighbouring upload chunks start differently and a swapped or misplaced
// chunk shows up when the file is compared.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) % 251);
    return bytes;
}

// What a plain text frame carries, in this order. Optional keys come after these, so the tests
// append them to this list.
const QStringList kBaseKeys{"room_id", "interaction_epoch", "message", "message_kind", "client_message_id"};

} // namespace

// Every test runs between init() and cleanup() on a new service, store and attachment folder, but
// on the same object, so members not reset there would carry over. A test that needs the engine
// calls startOnline() itself, drives it through `sync`, then compares three views: what the
// service recorded in `fake`, the raw frames in `realtime`, and the rows in `db`.
class TestChatSend : public QObject, test::EngineFixture {
    Q_OBJECT

    FakeSend *fake = nullptr;
    // Shared with the engine, so cleanup() drops it after `sync`.
    std::shared_ptr<AttachmentStore> files;
    std::shared_ptr<ChatSync> sync;
    // One snapshot for each change the engine reports, oldest first; an empty map means no upload
    // is under way.
    QList<QMap<QString, double>> progress;
    // Holds the subscriptions, whose callback writes to `progress`; cleanup() clears them before
    // it disposes of the engine.
    std::vector<Subscription> watches;

    // With `connect` false the engine is built but not started, which lets a test send while
    // offline and call start() later.
    void startOnline(bool connect = true)
    {
        makeSocket();
        ChatSync::Options engineOptions;
        engineOptions.clock = clock.get();
        // Answers at once with a fixed title and no page request; loneLinkGoesAsCard() expects
        // this title in the message text.
        engineOptions.fetchLinkCard = [](QString address) -> QCoro::Task<LinkCard> {
            co_return LinkCard(QUrl(address), QStringLiteral("示例页面 Example"));
        };
        // The room loader returns an empty list, so a test that needs an epoch, a kind or a
        // blocked flag has to hand the rooms over with setRooms().
        sync = std::make_shared<ChatSync>(AppUser{kMe, QStringLiteral("Me"), {}, {}}, db, repo, socket.get(), files,
                                          nullptr, []() -> QCoro::Task<QList<Room>> { co_return QList<Room>{}; },
                                          engineOptions);
        // Subscribed before the start, so that the first report of an upload, at 0, is not missed.
        watches.push_back(sync->uploadProgressChanges().listen(
            [this](const QMap<QString, double> &map) { progress << map; }));
        if (!connect)
            return;
        runTask(sync->start());
        // The end of start() is not taken as proof of a link; the status is polled until the
        // service has accepted it.
        QTRY_COMPARE(socket->status(), LinkStatus::online);
    }

    // Reads the store and not the engine's memory, and gives nothing when the key is gone, as a
    // pending key is after delivery.
    std::optional<ChatEntry> entry(const QString &key) { return runTask(db->entryByKey(key)); }

    // Covers kRoom alone, up to 100 entries: what a test stores in another room is not counted
    // here.
    QList<ChatEntry> entries() { return runTask(db->run([](ChatTransaction &t) { return t.latestEntries(kRoom, 100); })); }

    // The one entry of the room (pending or delivered).
    ChatEntry only()
    {
        const QList<ChatEntry> all = entries();
        // qFatal and not QCOMPARE, because the QtTest macros return without a value and so do not
        // compile in a function that returns one.
        if (all.size() != 1)
            qFatal("expected one entry, found %d", int(all.size()));
        return all.front();
    }

    // Waits until the engine's next timer is the retry wait `ms` away. (Counting timers does not
    // do: the link's request timeouts come and go with its requests.)
    void retryDueIn(std::chrono::milliseconds ms) { QTRY_COMPARE(clock->nextDueInMs(), qint64(ms.count())); }

    // Returns the first match in the store's order, for rooms that hold several entries, where
    // only() would abort.
    std::optional<ChatEntry> firstWhere(const std::function<bool(const ChatEntry &)> &test)
    {
        for (const ChatEntry &e : entries())
            if (test(e))
                return e;
        return std::nullopt;
    }

    QString savedFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir->filePath(name);
        // The file is closed when this object goes out of scope, so the bytes are flushed before
        // the caller uses the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(openFixture());
        // Called for its effect on the service; the result is not needed here, as the tests that
        // want it ask for it again.
        fake::FakeSync::of(*service);
        fake = &FakeSend::of(*service);
        clock->setNowMs(1'760'000'000'000);
        // The attachment store keeps its files below this folder;
        // refusedSendsKeepTheRecordingAndLeaveNoCopy() looks into its "sent" subfolder.
        const QString account = dir->filePath(QStringLiteral("account"));
        QDir().mkpath(account);
        files = std::make_shared<AttachmentStore>([account] { return account; }, repo, db, clock.get());
        // QtTest runs all the functions on one object, so the snapshots of the test before would
        // still be here.
        progress.clear();
    }
    // Goes from the users to what they use: subscriptions, engine, socket, files, then the fixture
    // with the store and service. dispose() is run to its end before the pointer is dropped, so no
    // engine work is left to touch what is released next.
    void cleanup()
    {
        watches.clear();
        // Null in tests that never start an engine, such as failureCodeMapping().
        if (sync)
            runTask(sync->dispose());
        sync.reset();
        disposeSocket();
        files.reset();
        closeFixture();
    }

    // Checks how an exception becomes the text stored with a failed entry. A SendFailure keeps its
    // own code, a lost link or network becomes OFFLINE and a missing reply becomes
    // CONFIRMATION_TIMEOUT. A refusal by the service is stored as its message, for example
    // CHAT_MUTED with a text; without a message, or with a technical one such as that of
    // API_RESPONSE_INVALID, the result is GENERIC.
    void failureCodeMapping()
    {
        // `auto` keeps the exact type of each error, so the exception pointer holds a
        // RealtimeException or ApiException and not a sliced base that the mapping could not tell
        // apart.
        const auto code = [](auto error) { return chatsync::storedSendError(std::make_exception_ptr(error)); };
        const QList<std::pair<QString, QString>> cases{
            {code(chatsync::SendFailure(QStringLiteral("UPLOAD_INTERRUPTED"))), QStringLiteral("UPLOAD_INTERRUPTED")},
            {code(RealtimeException(QStringLiteral("TIMEOUT"), QStringLiteral("late"))), QStringLiteral("CONFIRMATION_TIMEOUT")},
            {code(RealtimeException(QStringLiteral("OFFLINE"))), QStringLiteral("OFFLINE")},
            {code(RealtimeException(QStringLiteral("CLOSED"), QStringLiteral("gone"))), QStringLiteral("OFFLINE")},
            {code(RealtimeException(QStringLiteral("CHAT_MUTED"), QStringLiteral("你已被禁言"))), QStringLiteral("你已被禁言")},
            {code(RealtimeException(QStringLiteral("CHAT_MUTED"))), QStringLiteral("GENERIC")},
            {code(ApiException(QStringLiteral("API_NETWORK_FAILED"), QStringLiteral("down"))), QStringLiteral("OFFLINE")},
            {code(ApiException(QStringLiteral("CHAT_SEND_EXPIRED"), QString::fromUtf8(chatsync::kSendExpiredText))),
             QString::fromUtf8(chatsync::kSendExpiredText)},
            {code(ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Upload progress missing"))),
             QStringLiteral("GENERIC")},
            {code(ApiException(QStringLiteral("CHAT_FORBIDDEN"))), QStringLiteral("GENERIC")},
            {code(std::runtime_error("boom")), QStringLiteral("GENERIC")},
        };
        for (const auto &[got, expected] : cases)
            QCOMPARE(got, expected);
    }

    void textIsStoredSentAndReplaced()
    {
        startOnline();
        // Two quick sends to a room not joined yet: one join.
        auto first = sync->sendText(kRoom, QStringLiteral("  你好  "));
        // Made before the first task is waited for. A QCoro task runs up to its first suspension
        // when it is called, so both sends are counted below before the event loop has turned.
        auto second = sync->sendText(kRoom, QStringLiteral("second"));
        QCOMPARE(sync->activeOperations(), 2);
        runTask(std::move(first));
        runTask(std::move(second));
        QCOMPARE(sync->activeOperations(), 0);
        // Comparing the whole list proves that there was one join, not just that the room was
        // joined.
        QCOMPARE(fake::FakeSync::of(*service).joins, QList<std::int64_t>{kRoom});
        QCOMPARE(fake->chats.size(), 2);
        // Texts go out beside each other: either may be framed first.
        const Json &frame = jsonText(fake->chats[0]["message"]) == QStringLiteral("你好") ? fake->chats[0] : fake->chats[1];
        QCOMPARE(keysOf(frame), kBaseKeys);
        QCOMPARE(jsonText(frame["message"]), QStringLiteral("你好"));
        QVERIFY(frame["interaction_epoch"] == Json(0)); // no directory yet: epoch "0"
        const QString cmid = jsonText(frame["client_message_id"]);
        // The client message id is 32 lower case hex digits. It ties together the pending entry's
        // key, the stored epoch and the service's answer.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(cmid).hasMatch());
        // The epoch a message was written under is kept beside it, as text under its client id,
        // and is still there after delivery.
        QCOMPARE(runTask(db->readValue(QStringLiteral("chat.outbox.epoch.") + cmid)), std::optional<QString>(QStringLiteral("0")));
        // Delivery replaces the pending entry instead of adding a second one: its key is gone, and
        // two sends leave two entries.
        QVERIFY(!entry(QStringLiteral("pending:") + cmid));
        const QList<ChatEntry> all = entries();
        QCOMPARE(all.size(), 2);
        for (const ChatEntry &e : all) {
            QCOMPARE(e.delivery, Delivery::delivered);
            QVERIFY(e.messageId);
        }
    }

    // The client keeps its store between runs of the demo service: a new run's message must
    // not come back under an id an earlier run gave another message, or the store takes the
    // ack for that message and the sent text is gone.
    void aNewServiceRunNeverReusesAnEarlierRunsIds()
    {
        // Real time and not the fake clock: both demo runs are given times relative to this, one a
        // minute before the other.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        std::int64_t earlierId = 0;
        {
            // Lives in its own scope, so the earlier run has ended before the new one is set up;
            // only the id it gave out is kept.
            FakeService earlier;
            fake::installComposerDemo(earlier, now - 60);
            const Json frame{{"room_id", kRoom}, {"message", "abc"}, {"message_kind", "text"},
                             {"client_message_id", "0123456789abcdef0123456789abcdef"}};
            // Asks the fake for a message directly, without HTTP or a link, just to learn which id
            // that run would have given.
            earlierId = FakeSend::of(earlier).messageFor(frame, QString::number(kMe))["message_id"].get<std::int64_t>();
        }
        // Rebuilds by hand what an earlier session would have left in the store: a delivered
        // message filed under the earlier id.
        ChatEntry kept;
        kept.entryKey = QStringLiteral("message:%1").arg(earlierId);
        kept.messageId = earlierId;
        kept.clientMessageId = QStringLiteral("0123456789abcdef0123456789abcdef");
        kept.roomId = kRoom;
        kept.userId = kMe;
        kept.kind = QStringLiteral("text");
        kept.body = QStringLiteral("abc");
        kept.timestamp = now - 60;
        kept.sortId = earlierId;
        runTask(db->transaction([kept](ChatTransaction &t) { t.putEntry(kept, true, true); }));

        // Set up on the fixture's service before the engine connects, so the send below is
        // numbered by the new run.
        fake::installComposerDemo(*service, now);
        startOnline();
        runTask(sync->sendText(kRoom, QStringLiteral("hi there")));
        const auto sent = firstWhere([](const ChatEntry &e) { return e.body == QStringLiteral("hi there"); });
        QVERIFY(sent);
        QCOMPARE(sent->delivery, Delivery::delivered);
        // The id has to be greater, not merely different, which rules out a clash with lower ids
        // as well.
        QVERIFY(sent->messageId && *sent->messageId > earlierId);
        // Had the id been given out again, the acknowledgement would have landed on this entry and
        // its text would no longer be the old one.
        QCOMPARE(entry(kept.entryKey)->body, QStringLiteral("abc"));
    }

    // Sends four messages and compares the keys of their frames as ordered lists. Each send is
    // finished before the next begins, so the index in `chats` is the order of sending, which
    // would not hold for texts sent beside each other.
    void frameKeysKeepTheirOrder()
    {
        startOnline();
        Quote quote;
        quote.messageId = 41;
        quote.text = QStringLiteral("原话");
        // Decides whether the quoted text travels too: true gives "reply_to" and "reply_excerpt",
        // false gives "reply_to" alone, although the text is still set.
        quote.excerpt = true;
        runTask(sync->sendText(kRoom, QStringLiteral("@Lin 看这里"), {9, 11}, quote));
        quote.excerpt = false;
        runTask(sync->sendText(kRoom, QStringLiteral("reply"), {}, quote));
        quote.messageId = 0; // never numbered by the service: dropped
        runTask(sync->sendText(kRoom, QStringLiteral("unnumbered"), {}, quote));
        runTask(sync->sendLinkCard(kRoom, LinkCard(QUrl(QStringLiteral("https://example.com/a")), QStringLiteral("标题"))));
        QCOMPARE(fake->chats.size(), 4);
        QCOMPARE(keysOf(fake->chats[0]), (kBaseKeys + QStringList{"reply_to", "reply_excerpt", "mentions"}));
        // The ids are passed beside the text and sent as numbers in the order given; the name
        // typed in the text plays no part in the check.
        QVERIFY(fake->chats[0]["mentions"] == Json::parse("[9,11]"));
        QVERIFY(fake->chats[0]["reply_excerpt"] == Json("原话"));
        QCOMPARE(keysOf(fake->chats[1]), (kBaseKeys + QStringList{"reply_to"}));
        QCOMPARE(keysOf(fake->chats[2]), kBaseKeys);
        QCOMPARE(keysOf(fake->chats[3]), (kBaseKeys + QStringList{"card"}));
        // A card also has a plain message text, made of a fixed prefix and the card's title.
        QCOMPARE(jsonText(fake->chats[3]["message"]), QStringLiteral("[链接] 标题"));
        // All six keys are present although the card was made from a URL and a title alone, so the
        // fields left unset are sent too.
        QCOMPARE(keysOf(fake->chats[3]["card"]), (QStringList{"type", "url", "title", "description", "favicon", "icon"}));
    }

    // A text that is nothing but a link, once trimmed, is looked up and sent as a card. With a
    // mention the same link stays a text, as the second send shows.
    void loneLinkGoesAsCard()
    {
        startOnline();
        runTask(sync->sendText(kRoom, QStringLiteral("  https://example.com/page  ")));
        runTask(sync->sendText(kRoom, QStringLiteral("https://example.com/page"), {9}));
        QCOMPARE(fake->chats.size(), 2);
        QCOMPARE(jsonText(fake->chats[0]["message_kind"]), QStringLiteral("card"));
        QCOMPARE(jsonText(fake->chats[0]["message"]), QStringLiteral("[链接] 示例页面 Example"));
        QCOMPARE(jsonText(fake->chats[1]["message_kind"]), QStringLiteral("text"));
    }

    // The limit is 5000 code points. The emoji takes two UTF-16 units, so 5000 of them make a
    // QString of size 10000 that must pass, while one more letter makes 5001 and is refused. A
    // check on QString::size() would refuse the first text.
    void textLengthCountsCodePoints()
    {
        startOnline();
        QString emoji;
        for (int i = 0; i < 5000; ++i)
            emoji += QStringLiteral("😀");
        QCOMPARE(emoji.size(), 10000); // UTF-16 units
        runTask(sync->sendText(kRoom, emoji));
        QCOMPARE(fake->chats.size(), 1);
        bool refused = false;
        try {
            runTask(sync->sendText(kRoom, emoji + QStringLiteral("x")));
        } catch (const AttachmentRejected &e) {
            refused = e.reason() == QLatin1String("tooLong");
        }
        QVERIFY(refused);
        // The refusal comes before anything is stored and gives its operation back: still the one
        // entry, and no operation left running.
        QCOMPARE(entries().size(), 1);
        QCOMPARE(sync->activeOperations(), 0);
    }

    // Whatever stops a send, the entry stays with its failure and goes out on resend.
    void failedSendsStayAndResend_data()
    {
        // `cause` selects what the test breaks and later repairs; `error` is the value expected in
        // the entry, which is a code or, where there is a text meant for the user, that text.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("error");
        QTest::newRow("offline") << "offline" << "OFFLINE";
        QTest::newRow("refused") << "refused" << "你已被禁言";
        QTest::newRow("no reply") << "timeout" << "CONFIRMATION_TIMEOUT";
        QTest::newRow("encrypted") << "e2ee" << "E2EE_WITHDRAWN";
        QTest::newRow("room gone") << "gone" << "ROOM_GONE";
        QTest::newRow("epoch moved") << "epoch" << QString::fromUtf8(chatsync::kSendExpiredText);
    }
    void failedSendsStayAndResend()
    {
        QFETCH(QString, cause);
        QFETCH(QString, error);
        // For "offline" the engine is built but not started, so the send finds no link.
        startOnline(cause != QLatin1String("offline"));
        // A single queued error: it is used up by the first send, and the resend is accepted
        // without further repair.
        if (cause == QLatin1String("refused"))
            fake->chatErrors.append({QStringLiteral("CHAT_MUTED"), QStringLiteral("你已被禁言")});
        // The service receives "chat" frames but leaves them unanswered until the type is taken
        // out of the set.
        if (cause == QLatin1String("timeout"))
            realtime->stalledTypes.insert(QStringLiteral("chat"));
        // Set before the entry is stored, because addPending() records the room's epoch, here 4,
        // along with it.
        if (cause == QLatin1String("gone") || cause == QLatin1String("epoch"))
            sync->setRooms({room(kRoom, 4)});

        // Does in three steps what sendText() does in one: build, store, send. The faults below
        // have to be planted between storing and sending, under the client id that this call
        // creates.
        ChatEntry pending = sync->newOutgoingEntry(kRoom, QStringLiteral("text"), {QStringLiteral("不会丢"), {}, {}, {}});
        runTask(sync->addPending(pending));
        // A stored mark under this key makes the send stop with E2EE_WITHDRAWN, even though the
        // entry itself is a plain text.
        if (cause == QLatin1String("e2ee"))
            runTask(db->putValue(QStringLiteral("e2ee.intent.") + pending.clientMessageId, QStringLiteral("1")));
        // setRooms() replaces the whole list, so a list with just the neighbouring room means that
        // kRoom is gone.
        if (cause == QLatin1String("gone"))
            sync->setRooms({room(kRoom + 1)});
        // The entry now claims epoch 3 while the room is at 4, as if the room had moved on since
        // the text was written.
        if (cause == QLatin1String("epoch"))
            runTask(db->putValue(QStringLiteral("chat.outbox.epoch.") + pending.clientMessageId, QStringLiteral("3")));
        auto sending = sync->sendEntry(pending);
        if (cause == QLatin1String("timeout")) {
            // The clock may move only once the frame has arrived; advanced earlier, it would pass
            // before the request's time-out was set and the send would wait on.
            QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("chat")).size(), 1);
            clock->advance(RealtimeSocket::defaultTimeout);
        }
        runTask(std::move(sending));
        const std::optional<ChatEntry> failed = entry(pending.entryKey);
        QVERIFY(failed);
        QCOMPARE(failed->delivery, Delivery::failed);
        QCOMPARE(failed->error, std::optional<QString>(error));

        // Put right what stopped it, then resend.
        if (cause == QLatin1String("offline")) {
            runTask(sync->start());
            QTRY_COMPARE(socket->status(), LinkStatus::online);
        }
        // Repairs that do not belong to the current cause change nothing, so these two run for
        // every row.
        realtime->stalledTypes.clear();
        runTask(db->deleteValue(QStringLiteral("e2ee.intent.") + pending.clientMessageId));
        if (cause == QLatin1String("gone"))
            sync->setRooms({room(kRoom, 4)});
        if (cause == QLatin1String("epoch")) {
            // The epoch is not rewritten: while it differs the resend fails the same way.
            runTask(sync->resend(*failed));
            QCOMPARE(entry(pending.entryKey)->error, std::optional<QString>(error));
            runTask(db->putValue(QStringLiteral("chat.outbox.epoch.") + pending.clientMessageId, QStringLiteral("4")));
        }
        // Read again from the store, so that the resend starts from the entry as the failures left
        // it.
        runTask(sync->resend(*entry(pending.entryKey)));
        // The resend goes out under the same pending entry and replaces it on delivery, so a
        // single entry remains, with the original text.
        QVERIFY(!entry(pending.entryKey));
        const ChatEntry sent = only();
        QCOMPARE(sent.body, QStringLiteral("不会丢"));
        QCOMPARE(sent.delivery, Delivery::delivered);
        QCOMPARE(sync->activeOperations(), 0);
    }

    // The "chat" frame of an uploaded file that times out is sent once more after a ping,
    // without uploading again.
    void attachmentFrameIsSentAgainAfterAPing()
    {
        startOnline();
        realtime->stalledTypes.insert(QStringLiteral("chat"));
        auto sending = sync->sendAttachment(kRoom, pattern(100), QStringLiteral("file"), QStringLiteral("a.txt"));
        // The "chat" frame follows the upload, so once it is here the file is with the service and
        // the time-out can strike the frame alone.
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("chat")).size(), 1);
        // Lifted before the clock moves: the first frame stays unanswered, while the second one
        // must get its reply.
        realtime->stalledTypes.clear();
        clock->advance(30s); // the "chat" request's own time-out
        runTask(std::move(sending));
        QStringList order;
        for (const auto &frame : realtime->received()) {
            const QString type = jsonText(frame.frame["type"]);
            if (type == QLatin1String("chat") || type == QLatin1String("ping"))
                order << type;
        }
        // Starts at the first "chat", since pings sent earlier by the link itself are of no
        // interest.
        QCOMPARE(order.mid(order.indexOf(QStringLiteral("chat"))), (QStringList{"chat", "ping", "chat"}));
        QCOMPARE(fake->uploads.size(), 1);
        const ChatEntry sent = only();
        QCOMPARE(sent.delivery, Delivery::delivered);
        QCOMPARE(sent.kind, QStringLiteral("file"));
    }

    void blockedAndExpiredRooms()
    {
        startOnline();
        // Has the same epoch, 2, as the room set below, so the blocked flag alone is what expires
        // the entry.
        Room blocked = room(kRoom, 2);
        blocked.blockedByMe = true;
        sync->setRooms({room(kRoom, 2)});
        ChatEntry waiting = sync->newOutgoingEntry(kRoom, QStringLiteral("text"), {QStringLiteral("later"), {}, {}, {}});
        runTask(sync->addPending(waiting));
        QCOMPARE(runTask(db->readValue(QStringLiteral("chat.outbox.epoch.") + waiting.clientMessageId)),
                 std::optional<QString>(QStringLiteral("2")));

        // Blocking the direct room expires what waits in it at once.
        sync->setRooms({blocked});
        // Polled, as setRooms() returns before the store has been updated.
        QTRY_COMPARE(entry(waiting.entryKey)->error, std::optional<QString>(QString::fromUtf8(chatsync::kSendExpiredText)));
        QCOMPARE(entry(waiting.entryKey)->delivery, Delivery::failed);
        bool refused = false;
        try {
            runTask(sync->sendText(kRoom, QStringLiteral("blocked")));
        } catch (const ApiException &e) {
            // The code is shared with other refusals, such as an unknown room; the message is what
            // shows that blocking was the reason.
            refused = e.code() == QLatin1String("CHAT_CONTACT_UNAVAILABLE") && e.message() == QStringLiteral("已加入黑名单，无法继续发送");
        }
        QVERIFY(refused);
        QCOMPARE(entries().size(), 1);

        // Group rooms are not expired when their epoch moves.
        const std::int64_t group = 8;
        sync->setRooms({room(group, 1, QStringLiteral("group"))});
        ChatEntry inGroup = sync->newOutgoingEntry(group, QStringLiteral("text"), {QStringLiteral("g"), {}, {}, {}});
        runTask(sync->addPending(inGroup));
        // Gives the entry a known error, which an expiry would overwrite and so make visible.
        runTask(db->setDelivery(inGroup.entryKey, Delivery::failed, QStringLiteral("OFFLINE")));
        sync->setRooms({room(group, 2, QStringLiteral("group"))});
        // There is no event to wait for when nothing should happen, so a wrong expiry gets some
        // real time to show itself.
        QTest::qWait(50);
        QCOMPARE(entry(inGroup.entryKey)->error, std::optional<QString>(QStringLiteral("OFFLINE")));
    }

    // A chunk is 262,144 bytes: one byte more is a second chunk of one byte.
    void uploadsInChunks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("chunks");
        QTest::newRow("one chunk") << 262144 << QList<int>{262144};
        QTest::newRow("two chunks") << 262145 << QList<int>{262144, 1};
    }
    void uploadsInChunks()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, chunks);
        startOnline();
        const QByteArray bytes = pattern(size);
        runTask(sync->sendAttachment(kRoom, bytes, QStringLiteral("file"), QStringLiteral("报告.pdf")));
        // The reuse request is not an upload, so it is counted apart from the chunks.
        QCOMPARE(fake->reuses.size(), 1); // a "file" asks to reuse first; the service holds nothing
        QCOMPARE(fake->uploads.size(), chunks.size());
        qint64 offset = 0;
        for (int i = 0; i < chunks.size(); ++i) {
            const Json &chunk = fake->uploads[i];
            QCOMPARE(keysOf(chunk), (QStringList{"room_id", "client_message_id", "name", "kind", "size", "sha256", "offset", "content"}));
            QVERIFY(chunk["offset"] == Json(offset));
            // The fake records the number of bytes of the content here, not the bytes; these are
            // compared as a whole file below.
            QVERIFY(chunk["content"] == Json(chunks[i]));
            // Each chunk has to start where the one before ended: 0, then 262144 in the second
            // row.
            offset += chunks[i];
        }
        QCOMPARE(fake->chats.size(), 1);
        QCOMPARE(keysOf(fake->chats[0]), (kBaseKeys + QStringList{"annex_id"}));
        // Fetched by the id named in the "chat" frame, which proves that the message points to
        // this file and that the chunks were joined in the right order.
        QCOMPARE(fake->fileBytes(fake->chats[0]["annex_id"].get<std::int64_t>()), bytes);
        QCOMPARE(jsonText(fake->chats[0]["message"]), QStringLiteral("报告.pdf"));
        // Progress from 0 to 1, removed once the send ended.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.front().first(), 0.0);
        // The last snapshot is the empty map, so the finished upload is the one before it. first()
        // is enough, as a single send is running.
        QCOMPARE(progress[progress.size() - 2].first(), 1.0);
        QVERIFY(progress.back().isEmpty());
        const ChatEntry sent = only();
        QCOMPARE(sent.delivery, Delivery::delivered);
    }

    void chunkRetriesWaitThenGiveUp()
    {
        startOnline();
        // 503, 503, then OK: waits of 750 and 1500 ms.
        fake->uploadStatuses = {503, 503};
        auto sending = sync->sendAttachment(kRoom, pattern(1000), QStringLiteral("voice"), QStringLiteral("a.m4a"));
        QTRY_COMPARE(fake->uploads.size(), 1);
        // The answer has to be handled and the wait begun before the clock moves, or the advance
        // would be lost on a timer that does not exist yet.
        retryDueIn(750ms);
        // One millisecond short of the wait: the pause in real time that follows would let a retry
        // that comes too early reach the service.
        clock->advance(749ms);
        QTest::qWait(50);
        QCOMPARE(fake->uploads.size(), 1);
        clock->advance(1ms);
        QTRY_COMPARE(fake->uploads.size(), 2);
        // The second wait is twice the first and starts from the second failure.
        retryDueIn(1500ms);
        clock->advance(1499ms);
        QTest::qWait(50);
        QCOMPARE(fake->uploads.size(), 2);
        clock->advance(1ms);
        QTRY_COMPARE(fake->uploads.size(), 3);
        runTask(std::move(sending));
        QCOMPARE(fake->reuses.size(), 0); // only files are reused
        QVERIFY(fake->uploads[2].contains("duration"));
        QCOMPARE(only().delivery, Delivery::delivered);

        // Three failures in a row interrupt the upload; the entry waits for a resend.
        fake->uploadStatuses = {502, 504, 503};
        auto again = sync->sendAttachment(kRoom, pattern(10), QStringLiteral("file"), QStringLiteral("b.txt"));
        QTRY_COMPARE(fake->uploads.size(), 4);
        retryDueIn(750ms);
        clock->advance(750ms);
        QTRY_COMPARE(fake->uploads.size(), 5);
        retryDueIn(1500ms);
        clock->advance(1500ms);
        QTRY_COMPARE(fake->uploads.size(), 6);
        runTask(std::move(again));
        // Searches by delivery, because the voice message sent above is in the room as well.
        const std::optional<ChatEntry> failed = firstWhere([](const ChatEntry &e) { return e.delivery == Delivery::failed; });
        QVERIFY(failed);
        QCOMPARE(failed->error, std::optional<QString>(QStringLiteral("UPLOAD_INTERRUPTED")));
    }

    void serviceDecidesTheOffset()
    {
        startOnline();
        // Three chunks: 262144, 262144 and 75712 bytes. The upload can therefore break off with
        // one chunk stored and two still to come.
        const QByteArray bytes = pattern(600'000);
        // The first chunk lands, then the service keeps failing.
        fake->uploadStatuses = {0, 503, 503, 503};
        auto sending = sync->sendAttachment(kRoom, bytes, QStringLiteral("video"), QStringLiteral("clip.mp4"));
        QTRY_COMPARE(fake->uploads.size(), 2);
        retryDueIn(750ms);
        clock->advance(750ms);
        QTRY_COMPARE(fake->uploads.size(), 3);
        retryDueIn(1500ms);
        clock->advance(1500ms);
        QTRY_COMPARE(fake->uploads.size(), 4);
        runTask(std::move(sending));
        const ChatEntry failed = only();
        QCOMPARE(failed.error, std::optional<QString>(QStringLiteral("UPLOAD_INTERRUPTED")));
        // The service keeps the part it has under the client message id, and a resend uses the
        // same id, so it can go on from there.
        QCOMPARE(fake->partialSize(failed.clientMessageId), 262144);

        // A resend starts at 0; the service moves it past what it holds.
        runTask(sync->resend(failed));
        // The four requests above are at 0 to 3, so the resend begins at index 4.
        QVERIFY(fake->uploads[4]["offset"] == Json(0));
        QVERIFY(fake->uploads[5]["offset"] == Json(262144));
        QCOMPARE(fake->chats.size(), 1);
        // Compares the whole file, to show that the part kept from the first try and the part sent
        // later fit together.
        QCOMPARE(fake->fileBytes(fake->chats[0]["annex_id"].get<std::int64_t>()), bytes);
        QCOMPARE(only().delivery, Delivery::delivered);
    }

    void uploadAnswersThatFail_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("offset stays") << "stall";
        QTest::newRow("empty file") << "empty";
    }
    // Both cases have to end in a failed entry with the general error, and without a "chat" frame
    // for a file that the service does not have in full.
    void uploadAnswersThatFail()
    {
        QFETCH(QString, answer);
        startOnline();
        // The service takes the chunk but reports no progress. An engine that simply followed the
        // offset would send the same chunk for ever; one upload shows that it stops.
        fake->stallOffset = answer == QLatin1String("stall");
        // An empty file can only get here from an entry stored before the size rule.
        ChatEntry e = sync->newOutgoingEntry(kRoom, QStringLiteral("voice"));
        // 300000 bytes need a second chunk, so the offset in the first answer matters.
        const QByteArray bytes = answer == QLatin1String("empty") ? QByteArray() : pattern(300'000);
        // Saves the file and stores the entry by hand, which goes around the checks that
        // sendAttachment() makes on its input.
        e.localPath = runTask(files->saveSent(e.clientMessageId, QStringLiteral("v.m4a"), bytes));
        e.attachment = Attachment{};
        e.attachment->name = QStringLiteral("v.m4a");
        runTask(sync->addPending(e));
        runTask(sync->sendEntry(e));
        QCOMPARE(entry(e.entryKey)->error, std::optional<QString>(QStringLiteral("GENERIC")));
        // The stalled upload is given up after its first chunk, the empty file before any request.
        QCOMPARE(fake->uploads.size(), answer == QLatin1String("stall") ? 1 : 0);
        QVERIFY(fake->chats.isEmpty());
    }

    // A file the service already holds is not uploaded again. The first request names it by size
    // and SHA-256; the second repeats this with a proof, and the "chat" frame then carries the id
    // of the held file.
    void heldFileIsReusedWithProof()
    {
        startOnline();
        const QByteArray bytes = pattern(5000);
        // Stored on the service before the send, with the same bytes, so that the hash in the
        // first request finds it.
        const std::int64_t held = fake->hold(bytes, QStringLiteral("same.bin"));
        runTask(sync->sendAttachment(kRoom, bytes, QStringLiteral("file"), QStringLiteral("same.bin")));
        QCOMPARE(fake->reuses.size(), 2);
        QCOMPARE(keysOf(fake->reuses[0]), (QStringList{"room_id", "client_message_id", "kind", "name", "size", "sha256"}));
        QCOMPARE(keysOf(fake->reuses[1]), (QStringList{"room_id", "client_message_id", "kind", "name", "size", "sha256", "proof"}));
        // Checks the form alone, 64 lower case hex digits; the value is left to the fake service.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(jsonText(fake->reuses[1]["proof"])).hasMatch());
        QVERIFY(fake->uploads.isEmpty());
        QVERIFY(fake->chats[0]["annex_id"] == Json(held));
    }

    void discardDuringUploadStoresNothing()
    {
        startOnline();
        // One failure is enough to park the upload in its 750 ms wait, a fixed point at which the
        // entry can be discarded.
        fake->uploadStatuses = {503};
        auto sending = sync->sendAttachment(kRoom, pattern(2000), QStringLiteral("file"), QStringLiteral("gone.txt"));
        QTRY_COMPARE(fake->uploads.size(), 1);
        retryDueIn(750ms);
        // A copy is kept because the row is about to go, while its id and file path are still
        // needed for the checks.
        const ChatEntry pending = only();
        QVERIFY(pending.localPath && QFile::exists(*pending.localPath));
        runTask(sync->discardUnsent(pending));
        // Wakes the sending task, which has to notice by itself that its entry is gone and end
        // without an error.
        clock->advance(750ms);
        runTask(std::move(sending));
        QVERIFY(entries().isEmpty());
        QCOMPARE(fake->uploads.size(), 2); // the retry in flight; nothing after it
        QVERIFY(fake->chats.isEmpty());
        // The service is told to drop what it holds for this id. Polled, as the request may arrive
        // after both tasks have ended.
        QTRY_COMPARE(fake->cancels, QStringList{pending.clientMessageId});
        QVERIFY(!QFile::exists(*pending.localPath));
        QVERIFY(sync->uploadProgress().isEmpty());

        // A delivered entry is not discarded.
        runTask(sync->sendText(kRoom, QStringLiteral("kept")));
        // The message has been delivered, so the call must leave it alone and not fail.
        runTask(sync->discardUnsent(only()));
        QCOMPARE(entries().size(), 1);
    }

    // Four parts give three messages: the text made of blanks is dropped, and the others are
    // trimmed and sent in the order they were composed.
    void composedBatchIsStoredThenSentInOrder()
    {
        startOnline();
        Quote quote;
        quote.messageId = 12;
        quote.text = QStringLiteral("q");
        // Starts at -1, so the check for 0 also fails if the callback is never called.
        qsizetype sentWhenQueued = -1;
        std::vector<ComposedPart> parts;
        parts.emplace_back(ComposedText{QStringLiteral(" 第一段 "), {}});
        parts.emplace_back(ComposedFile{QStringLiteral("notes.txt"), QByteArray("hello"), QStringLiteral("file")});
        parts.emplace_back(ComposedText{QStringLiteral("   "), {}});
        parts.emplace_back(ComposedText{QStringLiteral("第二段"), {}});
        runTask(sync->sendParts(kRoom, std::move(parts), quote, [&] { sentWhenQueued = fake->chats.size(); }));
        QCOMPARE(sentWhenQueued, 0); // all three stored before the first went out
        QCOMPARE(entries().size(), 3);
        QCOMPARE(fake->chats.size(), 3);
        QCOMPARE(jsonText(fake->chats[0]["message"]), QStringLiteral("第一段"));
        // The quote belongs to the first message of the batch; the last one, also a text, goes
        // without it.
        QVERIFY(fake->chats[0]["reply_to"] == Json(12));
        QCOMPARE(jsonText(fake->chats[1]["message_kind"]), QStringLiteral("file"));
        QCOMPARE(jsonText(fake->chats[2]["message"]), QStringLiteral("第二段"));
        QVERIFY(!fake->chats[2].contains("reply_to"));

        // A refused item stops the batch before anything is stored.
        std::vector<ComposedPart> refused;
        // A valid text stands before the empty file on purpose: were the parts checked and stored
        // one by one, this text would already be in the store when the file is refused.
        refused.emplace_back(ComposedText{QStringLiteral("text"), {}});
        refused.emplace_back(ComposedFile{QStringLiteral("empty.txt"), QByteArray(), QStringLiteral("file")});
        bool rejected = false;
        try {
            runTask(sync->sendComposed(kRoom, std::move(refused)));
        } catch (const AttachmentRejected &e) {
            rejected = e.reason() == QLatin1String("empty");
        }
        QVERIFY(rejected);
        QCOMPARE(entries().size(), 3);
    }

    void voiceAndVideo()
    {
        startOnline();
        // The suffix is in capitals; the upload below is expected to be named "voice.ogg", so the
        // engine makes its own name and lowers the suffix.
        const QString recording = savedFile(QStringLiteral("rec.OGG"), pattern(3000));
        // The lengths just outside the allowed range of 1 to 60 seconds.
        for (const int seconds : {0, 61}) {
            bool refused = false;
            try {
                runTask(sync->sendVoice(kRoom, recording, seconds));
            } catch (const AttachmentRejected &e) {
                refused = e.reason() == QLatin1String("voice");
            }
            QVERIFY(refused);
        }
        QVERIFY(QFile::exists(recording)); // kept until a copy is safe
        runTask(sync->sendVoice(kRoom, recording, 5));
        // After a successful send the engine deletes the recording, polled because this may happen
        // a little later. The video below stays where it is.
        QTRY_VERIFY(!QFile::exists(recording));
        const QString video = savedFile(QStringLiteral("clip.mp4"), pattern(4000));
        runTask(sync->sendVideo(kRoom, video, 3, 640, 360));
        QVERIFY(QFile::exists(video));
        QCOMPARE(fake->uploads.size(), 2);
        QCOMPARE(jsonText(fake->uploads[0]["name"]), QStringLiteral("voice.ogg"));
        QVERIFY(fake->uploads[0]["duration"] == Json(5));
        // The first eight keys are those shared by all kinds of file, from "room_id" to "content";
        // the ones for a video follow.
        QCOMPARE(keysOf(fake->uploads[1]).mid(8), (QStringList{"duration", "width", "height"}));
        QCOMPARE(jsonText(fake->uploads[1]["name"]), QStringLiteral("video.mp4"));
        QCOMPARE(fake->chats.size(), 2);
    }

    // A send refused because the room is blocked keeps the voice recording and leaves no copy
    // behind in "sent".
    void refusedSendsKeepTheRecordingAndLeaveNoCopy()
    {
        startOnline();
        Room blocked = room(kRoom);
        blocked.blockedByMe = true;
        sync->setRooms({blocked});
        const QString recording = savedFile(QStringLiteral("rec.m4a"), pattern(3000));
        const QString video = savedFile(QStringLiteral("clip.mp4"), pattern(4000));
        // Four ways of sending a file, each of which must check the room before it copies or
        // deletes anything. The names label a failure in the loop below.
        const std::vector<std::pair<const char *, std::function<QCoro::Task<>()>>> sends{
            {"voice", [&] { return sync->sendVoice(kRoom, recording, 5); }},
            {"video", [&] { return sync->sendVideo(kRoom, video, 3, 640, 360); }},
            {"file", [&] { return sync->sendAttachment(kRoom, pattern(100), QStringLiteral("file"), QStringLiteral("a.txt")); }},
            {"composed",
             [&] {
                 // Built inside the lambda, as sendComposed() takes the parts over. There are two
                 // files, so a copy left from either of them would be found.
                 std::vector<ComposedPart> parts;
                 parts.push_back(ComposedPart{ComposedFile{QStringLiteral("a.txt"), pattern(100), QStringLiteral("file")}});
                 parts.push_back(ComposedPart{ComposedFile{QStringLiteral("b.txt"), pattern(100), QStringLiteral("file")}});
                 return sync->sendComposed(kRoom, std::move(parts));
             }},
        };
        // The list is empty as well when the folder has not been created, so the check does not
        // depend on an earlier send.
        const QDir sent(dir->filePath(QStringLiteral("account/sent")));
        for (const auto &[name, send] : sends) {
            bool refused = false;
            try {
                runTask(send());
            } catch (const ApiException &e) {
                refused = e.code() == QLatin1String("CHAT_CONTACT_UNAVAILABLE");
            }
            QVERIFY2(refused, name);
            QTest::qWait(50); // a deletion on a worker would have happened by now
            QVERIFY2(QFile::exists(recording), name);
            QVERIFY2(sent.entryList(QDir::Files).isEmpty(), name);
        }
        QVERIFY(entries().isEmpty());
        QVERIFY(fake->uploads.isEmpty());
    }

    // 60 seconds is still a voice recording or a video clip (0 and 61 are refused above).
    void voiceAndVideoAtTheLengthLimit()
    {
        startOnline();
        // An exception would otherwise leave the test without its reason being shown.
        try {
            runTask(sync->sendVoice(kRoom, savedFile(QStringLiteral("rec.m4a"), pattern(3000)), 60));
            runTask(sync->sendVideo(kRoom, savedFile(QStringLiteral("clip.mp4"), pattern(4000)), 60, 640, 360));
        } catch (const AttachmentRejected &e) {
            QFAIL(qPrintable(QStringLiteral("refused: ") + e.reason()));
        }
        QCOMPARE(fake->uploads.size(), 2);
        QVERIFY(fake->uploads[0]["duration"] == Json(60));
        QVERIFY(fake->uploads[1]["duration"] == Json(60));
        QCOMPARE(fake->chats.size(), 2);
    }

    void scheduledTextReusesItsRequest()
    {
        startOnline();
        sync->setRooms({room(kRoom, 5)});
        QList<Json> scheduled;
        // One code is taken for each request: busy, then accepted, then expired. When the list has
        // run out, requests are accepted.
        QStringList refusals{QStringLiteral("CHAT_BUSY"), QString(), QStringLiteral("CHAT_SEND_EXPIRED")};
        service->on(
            QStringLiteral("user@qel_chat_user_schedule"),
            [&](const fake::FakeRequest &r) {
                // Recorded before the error is thrown, so refused requests are counted too.
                scheduled << r.body;
                const QString code = refusals.isEmpty() ? QString() : refusals.takeFirst();
                if (!code.isEmpty())
                    throw fake::FakeError(code, QStringLiteral("稍后再试"));
                return Json::object();
            },
            true);
        // One slot for each room: it holds the request that may have to be repeated.
        const QString key = QStringLiteral("schedule.request.%1").arg(kRoom);
        // Turns the outcome into a string that can be compared: the error code, or an empty string
        // on success.
        const auto schedule = [&](const QString &text) {
            try {
                runTask(sync->scheduleText(kRoom, text, 1'800'000'000));
                return QString();
            } catch (const ApiException &e) {
                return e.code();
            }
        };
        // The blanks around the text are left out of the repeat below; it still counts as the same
        // request, since the trimmed texts are equal.
        QCOMPARE(schedule(QStringLiteral(" 明早提醒 ")), QStringLiteral("CHAT_BUSY"));
        QVERIFY(!runTask(db->readValue(key))->isEmpty()); // kept for the repeat
        QCOMPARE(schedule(QStringLiteral("明早提醒")), QString());
        QCOMPARE(scheduled.size(), 2);
        // With the same id on both, the service can recognise the repeat and does not schedule the
        // text twice.
        QCOMPARE(jsonText(scheduled[1]["client_message_id"]), jsonText(scheduled[0]["client_message_id"]));
        QVERIFY(scheduled[0]["interaction_epoch"] == Json(5));
        const QString cmid = jsonText(scheduled[0]["client_message_id"]);
        // The trimmed text is kept under the request's client id after the service has accepted
        // it.
        QCOMPARE(runTask(db->readValue(QStringLiteral("schedule.draft.") + cmid)), std::optional<QString>(QStringLiteral("明早提醒")));
        // The slot is emptied, not deleted: the read still gives a value, an empty string.
        QCOMPARE(runTask(db->readValue(key)), std::optional<QString>(QString()));
        // An expired one is forgotten; the next try gets a new id.
        QCOMPARE(schedule(QStringLiteral("再来")), QStringLiteral("CHAT_SEND_EXPIRED"));
        QCOMPARE(runTask(db->readValue(key)), std::optional<QString>(QString()));
        QVERIFY(entries().isEmpty()); // nothing is stored as a message
        bool refused = false;
        try {
            // Room 99 is not in the list given to setRooms() above.
            runTask(sync->scheduleText(99, QStringLiteral("x"), 1'800'000'000));
        } catch (const ApiException &e) {
            refused = e.code() == QLatin1String("CHAT_CONTACT_UNAVAILABLE");
        }
        QVERIFY(refused);
    }

    void forwardsAndRecall()
    {
        startOnline();
        // The two rooms have different epochs, so the request below shows which one is used: it
        // must be 6, that of the target room, and not 1.
        sync->setRooms({room(kRoom, 1), room(4, 6)});
        runTask(sync->sendAttachment(kRoom, pattern(100), QStringLiteral("file"), QStringLiteral("doc.txt")));
        const ChatEntry source = only();
        QVERIFY(source.messageId);

        // A forwarded attachment: no upload, no frame, only the forward request.
        const int uploads = int(fake->uploads.size());
        runTask(sync->forwardAttachment(source, 4));
        QCOMPARE(fake->uploads.size(), uploads);
        // This one frame belongs to the original file.
        QCOMPARE(fake->chats.size(), 1);
        QCOMPARE(fake->forwards.size(), 1);
        QCOMPARE(keysOf(fake->forwards[0]), (QStringList{"room_id", "client_message_id", "source_message_id", "interaction_epoch"}));
        QVERIFY(fake->forwards[0]["source_message_id"] == Json(*source.messageId));
        QVERIFY(fake->forwards[0]["interaction_epoch"] == Json(6));

        // Three copies of a message that can be forwarded, each with one property changed, so each
        // refusal has a single cause: recalled, encrypted, or not yet numbered by the service.
        ChatEntry recalled = source;
        recalled.recalledAt = 1;
        ChatEntry sealed = source;
        sealed.encrypted = true;
        ChatEntry unsent = source;
        unsent.messageId.reset();
        for (const ChatEntry &bad : {recalled, sealed, unsent}) {
            bool refused = false;
            try {
                runTask(sync->forwardAttachment(bad, 4));
            } catch (const ApiException &e) {
                refused = e.code() == QLatin1String("CHAT_FORWARD_INVALID") && e.message() == QStringLiteral("这条消息不能转发");
            }
            QVERIFY(refused);
        }

        // Records: to an unknown room refused, to a known one stored from the answer.
        bool unavailable = false;
        try {
            runTask(sync->mergeForward(kRoom, {*source.messageId}, 99));
        } catch (const ApiException &e) {
            unavailable = e.code() == QLatin1String("CHAT_CONTACT_UNAVAILABLE") && e.message() == QStringLiteral("当前无法添加或联系");
        }
        QVERIFY(unavailable);
        // The target is kRoom itself, because firstWhere() searches that room for the stored
        // record.
        runTask(sync->mergeForward(kRoom, {*source.messageId}, kRoom));
        const std::optional<ChatEntry> record =
            firstWhere([](const ChatEntry &e) { return e.cardType() == std::optional<QString>(QStringLiteral("record")); });
        QVERIFY(record);
        runTask(sync->forwardRecord(*record, 4));
        bool notRecord = false;
        try {
            // The file message is no record card, so it has to be refused.
            runTask(sync->forwardRecord(source, 4));
        } catch (const ApiException &e) {
            notRecord = e.code() == QLatin1String("CHAT_FORWARD_INVALID");
        }
        QVERIFY(notRecord);

        runTask(sync->recall(source));
        // The service is asked by message id, and the entry stays in the store, marked with the
        // time of the recall.
        QCOMPARE(fake->recalls, QList<std::int64_t>{*source.messageId});
        QVERIFY(entry(source.entryKey)->recalledAt);
        // Uses the stored entry, since `source` is a copy from before the recall and does not
        // carry the mark.
        runTask(sync->recall(*entry(source.entryKey))); // already recalled: nothing
        QCOMPARE(fake->recalls.size(), 1);
    }
};

// Runs with a QCoreApplication, which gives the sockets and the QTRY macros their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestChatSend)
#include "tst_chat_send.moc"
