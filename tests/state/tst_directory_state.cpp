// The room directory and the contacts, mirrored from the account store's caches.
#include "core/async/shared_result.h"
#include "data/local/chat_database.h"
#include "data/local/private_files.h"
#include "signed_in_fixture.h"
#include "state/directory.h"

using namespace velmora;
using velmora::test::runTask;

namespace {

// Holds fetches open while `hold` is set and counts them.
struct Gate {
    // Goes up as a fetch starts, before its first await, so it already counts a fetch that is
    // still held.
    int reads = 0;
    // Looked at once in each fetch, after the real read. Setting it to false by hand lets later
    // fetches through but leaves those already waiting where they are.
    bool hold = false;
    // One entry per held fetch. The fetch awaits its own copy of the result pushed here, so
    // resolving the entry lets it go on.
    std::vector<SharedResult<>> waiting;
    void release()
    {
        hold = false;
        // Emptying `waiting` first keeps the loop's vector untouched, should a resumed fetch lead
        // to a new one that appends to `waiting`.
        auto open = std::exchange(waiting, {});
        for (auto &w : open)
            w.resolve();
    }
};
// Global, because a rebuild of the provider makes a new GatedDirectory, and the count and the held
// fetches have to outlive the old one.
Gate g_gate;

// Does the real read and then parks its result while the gate holds. A test can then change the
// store, ask for more refreshes or switch the user while a finished read is still unpublished.
class GatedDirectory : public DirectoryController {
public:
    QCoro::Task<RoomDirectory> fetchDirectory() override
    {
        // Kept in the coroutine frame, so the controller lives across both awaits even if the
        // provider drops it during a hold.
        auto self = shared_from_this();
        ++g_gate.reads;
        // Reads first, then waits: a result held back belongs to the store as it was.
        RoomDirectory read = co_await DirectoryController::fetchDirectory();
        if (g_gate.hold) {
            SharedResult<> wait;
            g_gate.waiting.push_back(wait);
            co_await wait;
        }
        co_return read;
    }
};

// Builds the text of a directory cache row from pairs of room id and pin time. The order of the
// pairs is kept, so a test can hand over rooms out of display order. The one person, id 9, has a
// numeric avatar on purpose: loading has to turn it into text.
QString directoryJson(const QList<std::pair<int, std::optional<int>>> &rooms)
{
    Json list = Json::array();
    for (const auto &[id, pinned] : rooms) {
        Json room{{"id", id}, {"kind", "direct"}, {"title", "房间"}};
        // The key is there for an unpinned room too, with null as its value.
        room["pinned_at"] = pinned ? Json(*pinned) : Json(nullptr);
        list.push_back(room);
    }
    return compactJsonText(Json{{"rooms", list}, {"people", {{"9", {{"name", "乙"}, {"avatar", 12}}}}}});
}

// The peer id is the id plus 100, so contact 1 has peer 101 and a mix-up of the two would show. A
// null remark leaves the key out instead of writing a JSON null.
Json contact(int id, const char *name, const char *remark = nullptr)
{
    Json c{{"id", id}, {"peer_id", id + 100}, {"name", name}, {"status", 1}};
    if (remark)
        c["remark"] = remark;
    return c;
}

QList<std::int64_t> roomIds(const RoomDirectory &d)
{
    QList<std::int64_t> ids;
    for (const Room &r : d.rooms)
        ids << r.id;
    return ids;
}

// Goes through displayName(), where a remark takes the place of the name: contact(2, "Zed",
// "alice") is listed as alice.
QStringList names(const QList<Contact> &list)
{
    QStringList out;
    for (const Contact &c : list)
        out << c.displayName();
    return out;
}

} // namespace

// Drives the directory and contacts providers with cache rows written either before sign-in by
// seed() or afterwards by put(). Changes reach the controllers through the event loop, so results
// are awaited with the QTRY macros. Tests that count or hold reads put GatedDirectory in place
// before they first read the provider.
class TestDirectoryState : public QObject {
    Q_OBJECT

    test::SignedInFixture f;

    // Writes a cache row into a user's store before that user signs in.
    void seed(qint64 user, const QString &key, const QString &value)
    {
        // Has to be the very path the account's own store opens at sign-in, or the row would never
        // be found.
        const QString folder = QDir(f.support->path()).filePath(QStringLiteral("accounts/") + accountFolderName(user));
        QVERIFY(makePrivateFolder(folder));
        ChatDatabase db(QDir(folder).filePath(QStringLiteral("chat.sqlite")));
        runTask(db.putValue(key, value));
        // Closing and then waiting for closed() ends this connection before sign-in opens the same
        // file again.
        db.close();
        runTask(db.closed());
    }
    AsyncValue<RoomDirectory> directory() { return f.read(directoryProvider); }
    AsyncValue<ContactsState> contacts() { return f.read(contactsProvider); }
    std::shared_ptr<ChatDatabase> db() { return f.read(chatDatabaseProvider); }
    // What is shown; nothing while no value is there.
    QList<std::int64_t> shownRooms() { return directory().hasValue() ? roomIds(directory().value()) : QList<std::int64_t>{}; }
    QStringList shownFriends() { return contacts().hasValue() ? names(contacts().value().contacts) : QStringList{}; }
    // Writes through the account's open database, so the store's watch reports the change. A user
    // must be signed in, since db() is dereferenced.
    void put(const char *key, const QString &value) { runTask(db()->putValue(QString::fromLatin1(key), value)); }
    // Lets the store's watch emissions and the refreshes they start run out.
    void settle()
    {
        // No count equals -1, so there is at least one wait. The loop ends after a wait that
        // brought no new read: if the count goes from 3 to 4 in the first wait and stays 4 in the
        // second, it stops there. Only GatedDirectory counts, so the override must be in place.
        int reads = -1;
        while (reads != g_gate.reads) {
            reads = g_gate.reads;
            QTest::qWait(60);
        }
    }

private Q_SLOTS:
    void init()
    {
        // The gate is global, so each test has to start it anew with no reads and nothing held.
        g_gate = Gate{};
        f.setUp();
    }
    void cleanup()
    {
        // A test that stopped at a failed check may have left fetches waiting; they are let go
        // while the container still exists.
        g_gate.release();
        f.tearDown();
    }

    void signedOutBothAreEmptyAtOnce()
    {
        // The gated controller is here for its count alone: the last check shows that the empty
        // directory came without a call to fetchDirectory().
        f.container->overrideWith(directoryProvider, [] { return std::make_shared<GatedDirectory>(); });
        QTRY_VERIFY(directory().hasValue());
        QCOMPARE(directory().value(), RoomDirectory{});
        QTRY_VERIFY(contacts().hasValue());
        QCOMPARE(contacts().value(), ContactsState{});
        QCOMPARE(g_gate.reads, 0);
    }

    void loadsSortedRoomsPeopleAndSplitContacts()
    {
        f.signIn(QStringLiteral("7"));
        // Pinned rooms come first by rising pin time, 4 (100) before 2 (300). The unpinned 1 and 3
        // follow in their cache order.
        put("cache.directory", directoryJson({{1, std::nullopt}, {2, 300}, {3, std::nullopt}, {4, 100}}));
        QTRY_COMPARE(shownRooms(), (QList<std::int64_t>{4, 2, 1, 3}));
        QCOMPARE(directory().value().people.value(9), (Person{QStringLiteral("乙"), QStringLiteral("12")}));
        QCOMPARE(compactJsonText(directory().value().people.value(9).toJson()),
                 QStringLiteral(R"({"name":"乙","avatar":"12"})"));

        // Friends are sorted by shown name without regard to case: alice (the remark of Zed), bob,
        // Carl, 甲. Sorting by character code would put Carl first.
        Json friends = Json::array({contact(1, "bob"), contact(2, "Zed", "alice"), contact(3, "Carl"), contact(4, "甲")});
        // Requests are not sorted: 9 stays before 8, and "later" before "earlier".
        Json requests = Json::array({contact(9, "later"), contact(8, "earlier")});
        // The row is a list of two lists, friends first and requests second.
        put("cache.contacts", compactJsonText(Json::array({friends, requests})));
        QTRY_VERIFY(!shownFriends().isEmpty());
        QCOMPARE(shownFriends(),
                 (QStringList{"alice", "bob", "Carl", QStringLiteral("甲")}));
        QCOMPARE(names(contacts().value().requests), (QStringList{"later", "earlier"}));
    }

    // A cache already there when the user signs in is sorted from the first value on.
    void cacheFromBeforeSignInIsSortedFromItsFirstValue()
    {
        seed(7, QStringLiteral("cache.directory"),
             directoryJson({{1, std::nullopt}, {2, 300}, {3, std::nullopt}, {4, 100}}));
        // Collects what is published along the way, so a short-lived unsorted list can't slip
        // through between two polls.
        QList<QList<std::int64_t>> published;
        auto watch = f.container->listen(
            directoryProvider,
            [&published](const AsyncValue<RoomDirectory> &v) {
                // Being signed out gives an empty directory, which says nothing about sorting and
                // is left out.
                if (v.hasValue() && !v.value().rooms.isEmpty())
                    published << roomIds(v.value());
            },
            true);
        f.signIn(QStringLiteral("7"));
        QTRY_VERIFY(!published.isEmpty());
        // Gives later values, such as one started by the store's watch, time to arrive before the
        // check.
        QTest::qWait(100);
        for (const QList<std::int64_t> &ids : published)
            QCOMPARE(ids, (QList<std::int64_t>{4, 2, 1, 3}));
    }

    // The `fails` column speaks of the contacts provider only; the directory has to come out empty
    // and without an error in each row. A row fills one cache, so the provider of the other one
    // must cope with finding none.
    void malformedCachesGiveTheEmptyState_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fails");
        QTest::newRow("directory not json") << "cache.directory" << "{rooms" << false;
        // People are keyed by numeric user id, and x is no number.
        QTest::newRow("directory people key") << "cache.directory" << R"({"rooms":[],"people":{"x":{}}})" << false;
        QTest::newRow("directory rooms not a list") << "cache.directory" << R"({"rooms":{},"people":{}})" << false;
        QTest::newRow("directory room not an object") << "cache.directory" << R"({"rooms":[3],"people":{}})" << false;
        QTest::newRow("directory person not an object") << "cache.directory" << R"({"rooms":[],"people":{"9":"x"}})" << false;
        QTest::newRow("contacts not a list") << "cache.contacts" << R"({"a":1})" << false;
        QTest::newRow("contacts list of texts") << "cache.contacts" << R"(["a","b"])" << false;
        // The outer shape is right, but a number sits where a contact object belongs.
        QTest::newRow("contacts entry not an object") << "cache.contacts" << R"([[1],[]])" << false;
        // The one row that ends in an error: the second list, the one for requests, is absent.
        // aFailingReadKeepsWhatIsShown() uses the same text to make a read fail.
        QTest::newRow("contacts one list") << "cache.contacts" << R"([[]])" << true;
    }
    void malformedCachesGiveTheEmptyState()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, fails);
        seed(7, key, text);
        f.signIn(QStringLiteral("7"));
        // Waits for the end of loading and not for a value, because one row ends in an error.
        QTRY_VERIFY(!directory().isLoading() && !contacts().isLoading());
        QVERIFY(!directory().hasError());
        QCOMPARE(directory().value(), RoomDirectory{});
        QCOMPARE(contacts().hasError(), fails);
        if (!fails)
            QCOMPARE(contacts().value(), ContactsState{});
    }

    // Refreshes asked for while a read is running share a single further read after it. The row
    // changes from room 1 to room 2 during the hold, so the held result is old and only that
    // further read can bring room 2.
    void refreshesDuringOneReadCostOneMoreRead()
    {
        seed(7, QStringLiteral("cache.directory"), directoryJson({{1, std::nullopt}}));
        f.container->overrideWith(directoryProvider, [] { return std::make_shared<GatedDirectory>(); });
        f.signIn(QStringLiteral("7"));
        QTRY_VERIFY(directory().hasValue());
        QTRY_VERIFY(g_gate.reads >= 1); // the store watch's first emission
        // The baseline is taken after the watch's own refreshes have run out, or they would be
        // counted in the sums below.
        settle();
        const int before = g_gate.reads;

        g_gate.hold = true;
        auto controller = f.container->notifier(directoryProvider);
        // Tracked and not run to its end, as it can't finish before the gate is released.
        auto first = test::trackTask(controller->refresh());
        QTRY_COMPARE(g_gate.reads, before + 1);
        put("cache.directory", directoryJson({{2, std::nullopt}}));
        std::vector<std::shared_ptr<test::Outcome>> more;
        for (int i = 0; i < 10; ++i)
            more.push_back(test::trackTask(controller->refresh()));
        // Lets the watch emission caused by put() arrive during the hold, so that its refresh is
        // joined to the others.
        QTest::qWait(50);
        QVERIFY(!first->done);
        // Also clears `hold`, so the further read passes straight through.
        g_gate.release();
        QTRY_VERIFY(first->done);
        for (const auto &m : more)
            QTRY_VERIFY(m->done && !m->error);
        settle();
        // With a baseline of 1, the held read makes 2 and the shared one 3. The ten calls and the
        // watch emission add nothing more.
        QCOMPARE(g_gate.reads, before + 2);
        QCOMPARE(shownRooms(), QList<std::int64_t>{2});
    }

    // A read begun for user 7 is held while the user changes to 8. Its late result must not
    // replace user 8's rooms, though the refresh that waits for it still has to end.
    void aRebuildDuringAReadPublishesNothingOld()
    {
        seed(7, QStringLiteral("cache.directory"), directoryJson({{7, std::nullopt}}));
        seed(8, QStringLiteral("cache.directory"), directoryJson({{8, std::nullopt}}));
        f.container->overrideWith(directoryProvider, [] { return std::make_shared<GatedDirectory>(); });
        f.signIn(QStringLiteral("7"));
        QTRY_COMPARE(shownRooms(), QList<std::int64_t>{7});
        QTRY_VERIFY(g_gate.reads >= 1);
        settle();

        g_gate.hold = true;
        // Gives the held read a room of its own, so it could be told apart from both 7 and 8 if it
        // were shown.
        put("cache.directory", directoryJson({{70, std::nullopt}}));
        auto old = test::trackTask(f.container->notifier(directoryProvider)->refresh());
        QTRY_VERIFY(!g_gate.waiting.empty());
        g_gate.hold = false; // only the old build's read stays held
        f.signIn(QStringLiteral("8"));
        QTRY_COMPARE(shownRooms(), QList<std::int64_t>{8});
        settle();
        // Only now can the old build's read finish, with user 8's directory long in place.
        g_gate.release();
        QTRY_VERIFY(old->done);
        settle();
        QCOMPARE(shownRooms(), QList<std::int64_t>{8});
    }

    // The refresh hands the error to its caller through the task, while the provider goes on
    // holding the last good value.
    void aFailingReadKeepsWhatIsShown()
    {
        f.signIn(QStringLiteral("7"));
        put("cache.contacts", compactJsonText(Json::array({Json::array({contact(1, "bob")}), Json::array()})));
        QTRY_COMPARE(shownFriends(), QStringList{"bob"});
        put("cache.contacts", QStringLiteral("[[]]"));
        auto refreshed = test::trackTask(f.container->notifier(contactsProvider)->refresh());
        QTRY_VERIFY(refreshed->done);
        QVERIFY(refreshed->error);
        QVERIFY(contacts().hasValue());
        QCOMPARE(shownFriends(), QStringList{"bob"});
    }

    void pendingRequestsAndChannelLabels()
    {
        Contact c;
        c.incoming = true;
        QVERIFY(isPendingRequest(c));
        // The unary plus turns each captureless lambda into a plain function pointer, which gives
        // the list one element type to deduce. Each change is applied to a fresh copy, so one
        // field alone is shown to end the pending state.
        for (auto change : {+[](Contact &x) { x.incoming = false; }, +[](Contact &x) { x.status = 1; },
                            +[](Contact &x) { x.expired = true; }, +[](Contact &x) { x.blockedByMe = true; }}) {
            Contact other = c;
            change(other);
            QVERIFY(!isPendingRequest(other));
        }
        // Channels are matched with their case: "card" has its own label, while "Card" and the
        // empty text fall back to the general one.
        const QList<std::tuple<QString, QString, QString>> labels{
            {"account", "通过账号搜索", "By account"}, {"group", "通过共同群聊", "From a group"},
            {"mobile", "通过手机号", "By phone number"}, {"qr", "通过二维码", "By QR code"},
            {"card", "通过名片", "From a contact card"}, {"Card", "历史添加", "Earlier request"},
            {"", "历史添加", "Earlier request"}};
        for (const auto &[channel, zh, en] : labels) {
            QCOMPARE(channelLabel(channel, true), zh);
            QCOMPARE(channelLabel(channel, false), en);
        }
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDirectoryState)
#include "tst_directory_state.moc"
