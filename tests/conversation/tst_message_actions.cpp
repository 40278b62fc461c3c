/*
 * Runs the actions on a chat message and on a multiple selection against a real page state and a
 * SQLite database in a temporary folder, while the session, prompts and services are scripted. A
 * typical test stores the room directory, opens a page on some entries, queues the answers to the
 * coming prompts, runs an action and compares the call log and the toasts. Answers and replaced
 * services have to be in place before the action or page that uses them. init() and cleanup() give
 * each test its own container, prompts, log and database object. The menu rows and the recall
 * rights are checked as plain functions, without a page.
 */
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/chat_interactions.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_actions.h"
#include "pages/conversation_page/message_list_model.h"
#include "pages/conversation_page/selection_controller.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"

#include <QTemporaryDir>
#include <QTest>

// QFETCH and addColumn need these types known to the meta-type system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(velmora::ChatEntry)
Q_DECLARE_METATYPE(velmora::MessageRoomFacts)

using namespace velmora;
using velmora::test::runTask;
using velmora::test::ScriptedPrompts;

namespace {

// The signed-in user. The id is also written out as the key "10001" in the reaction test, so the
// two must change together.
constexpr qint64 kMe = 10001;
constexpr qint64 kFriendRoom = 8001;
// Also spelled out in the key "cache.group.9003" in storeDirectory().
constexpr qint64 kGroup = 9003;
constexpr qint64 kBusiness = 8100;
constexpr qint64 kOther = 8300;

class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{kMe, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// Builds an entry whose key, body and time all follow from its id: id 2 gives "message:2", "第 2 条"
// and 120 seconds past the base time. Delivery, card and recall time keep their defaults, and
// tests change them on a copy. The sender name is the same for every sender, even kMe.
ChatEntry message(qint64 room, qint64 id, qint64 sender, const char *kind = "text")
{
    ChatEntry e;
    e.entryKey = messageEntryKey(id);
    e.messageId = id;
    e.roomId = room;
    e.userId = sender;
    e.senderName = QStringLiteral("周一鸣");
    e.kind = QString::fromLatin1(kind);
    e.body = QStringLiteral("第 %1 条").arg(id);
    e.timestamp = 1'765'000'000 + id * 60;
    e.sortId = id;
    return e;
}

Room room(qint64 id, const char *kind)
{
    Room r;
    r.id = id;
    r.kind = QString::fromLatin1(kind);
    r.title = QStringLiteral("房间 %1").arg(id);
    return r;
}

// The user's own role is set apart from the member list. A caller that also lists kMe must give
// the same role twice, as nothing here ties the two together.
GroupDetails group(const char *myRole, std::initializer_list<std::pair<qint64, const char *>> members)
{
    GroupDetails g;
    g.id = kGroup;
    g.role = QString::fromLatin1(myRole);
    for (const auto &[id, role] : members) {
        GroupMember m;
        m.id = id;
        m.role = QString::fromLatin1(role);
        g.members.append(m);
    }
    return g;
}

// Reduces a menu to its labels in order, so that one comparison catches a missing, an extra and a
// misplaced row.
QStringList labels(const std::vector<MessageMenuItem> &items)
{
    QStringList out;
    for (const MessageMenuItem &i : items)
        out << i.label;
    return out;
}

// What the injected services were asked to do, in order.
struct Calls {
    // One line for each call that succeeded; a refused forward leaves no line.
    QStringList log;
    // Rooms for which the forwarding services throw. A test can fill it after the page is open,
    // because the services share this object and look it up on each call.
    QSet<qint64> failingRooms;
};

// Builds services that write a line to the log instead of doing the work. The functions keep the
// shared Calls alive, so they stay valid wherever the container copies them. Reactions and
// favourites are not set here; the tests that need them add them to the result before installing
// it.
MessageServices recordingServices(std::shared_ptr<Calls> calls)
{
    MessageServices s;
    const auto note = [calls](QString line) { calls->log << line; };
    s.recall = [note](ChatEntry e) -> QCoro::Task<> {
        note(QStringLiteral("recall ") + e.entryKey);
        co_return;
    };
    s.resend = [note](ChatEntry e) -> QCoro::Task<> {
        note(QStringLiteral("resend ") + e.entryKey);
        co_return;
    };
    s.deleteLocal = [note](ChatEntry e) -> QCoro::Task<> {
        note(QStringLiteral("delete ") + e.entryKey);
        co_return;
    };
    s.sendText = [note](qint64 room, QString text) -> QCoro::Task<> {
        note(QStringLiteral("text %1 %2").arg(room).arg(text));
        co_return;
    };
    s.forwardTo = [note, calls](ChatEntry e, qint64 room) -> QCoro::Task<> {
        // The check comes before the note, so the log holds just the rooms that were served.
        if (calls->failingRooms.contains(room))
            throw ApiException(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("当前无法添加或联系"));
        note(QStringLiteral("forward %1 %2").arg(e.entryKey).arg(room));
        co_return;
    };
    // The same function serves both, so both kinds of forward appear in the log as "forward".
    s.forwardRecord = s.forwardTo;
    s.mergeForward = [note, calls](qint64 source, QList<std::int64_t> ids, qint64 room) -> QCoro::Task<> {
        if (calls->failingRooms.contains(room))
            throw ApiException(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("当前无法添加或联系"));
        QStringList text;
        // The ids are written in the order received, which lets a test see how the selection was
        // ordered: [2,1] differs from [1,2].
        for (const auto id : ids)
            text << QString::number(id);
        note(QStringLiteral("merge %1 [%2] %3").arg(source).arg(text.join(',')).arg(room));
        co_return;
    };
    s.copyText = [note](QString text) { note(QStringLiteral("clipboard ") + text); };
    return s;
}

} // namespace

class TestMessageActions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<Calls> calls;
    // Shared by all the tests; init() does not set it back.
    FakeClock clock;

    // Writes the cached room directory and the details of the one group. It has to run before
    // openPage(), so that the page finds its room when it starts. The given role goes into both
    // the group and the user's own member record, which keeps the two in agreement; user 10002
    // stays the owner whatever the role is.
    void storeDirectory(const char *myGroupRole = "member")
    {
        const auto json = [](qint64 id, const char *kind, const char *title) {
            return Json{{"id", id}, {"kind", kind}, {"title", title}, {"member_count", 3}, {"interaction_epoch", 4}};
        };
        Json rooms = Json::array({json(kFriendRoom, "", "周一鸣"), json(kGroup, "group", "业主群"),
                                  json(kBusiness, "business", "花店"), json(kOther, "", "陈婉清")});
        runTask(database->putValue(QStringLiteral("cache.directory"),
                                   compactJsonText(Json{{"rooms", rooms}, {"people", Json::object()}})));
        const Json members = Json::array({Json{{"id", kMe}, {"name", "林晓"}, {"role", myGroupRole}},
                                          Json{{"id", 10002}, {"name", "周一鸣"}, {"role", "owner"}},
                                          Json{{"id", 10003}, {"name", "陈婉清"}, {"role", "member"}}});
        runTask(database->putValue(QStringLiteral("cache.group.9003"),
                                   compactJsonText(Json{{"id", kGroup}, {"title", "业主群"}, {"role", myGroupRole},
                                                        {"members", members}})));
    }

    // Stores the entries, starts a page on the room and returns it once the model holds them all
    // and the page is ready. The caller owns the page, which must be gone before cleanup()
    // disposes of the container. With an empty list the count matches at once and the wait for
    // Ready does the work.
    std::unique_ptr<ConversationPageState> openPage(qint64 roomId, const QList<ChatEntry> &entries)
    {
        runTask(database->transaction([entries](ChatTransaction &t) {
            for (const ChatEntry &e : entries)
                t.putEntry(e, false, true);
        }));
        auto page = std::make_unique<ConversationPageState>(*container, clock);
        page->setRoomId(roomId);
        page->start();
        // The QTRY macros return without a value when they fail, which does not compile in a
        // function that returns a pointer, hence the lambdas. A failed wait is still recorded, but
        // the page is returned and the test goes on from there.
        [&] { QTRY_COMPARE(page->messages()->count(), int(entries.size())); }();
        [&] { QTRY_VERIFY(page->phase() == ConversationPageState::Phase::Ready); }();
        return page;
    }

private Q_SLOTS:
    // The expected labels and toasts below are the English ones.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("en-GB")}); }
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<ScriptedPrompts>();
        calls = std::make_shared<Calls>();
        // The override is given as the base type, while the member keeps the scripted type for
        // queuing answers.
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The file is named after the test function, so entries stored by one test cannot appear
        // in another. The data rows of menuRows share a name, which does not matter because they
        // store nothing.
        database = std::make_shared<ChatDatabase>(
            dir.filePath(QStringLiteral("chat-%1.sqlite").arg(QTest::currentTestFunction())));
        container->overrideWithValue(chatDatabaseProvider, database);
        // Null socket and sync, so nothing arrives from a server; what the page sees is what the
        // test stores.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        // A test may override this again, provided it does so before it opens its page.
        container->overrideWithValue(messageServicesProvider, recordingServices(calls));
        runTask(database->ready());
    }
    // The pages are locals of the tests and are already destroyed here. The container goes next,
    // and only then is the closing of the database awaited, so that no provider still uses it.
    void cleanup()
    {
        container->dispose();
        container.reset();
        runTask(database->closed());
        database.reset();
    }

    void menuRows_data()
    {
        QTest::addColumn<ChatEntry>("entry");
        QTest::addColumn<MessageRoomFacts>("facts");
        QTest::addColumn<QStringList>("expected");

        // The facts are the room, the group's details, the stored interaction record and a flag. A
        // one-to-one room has neither group nor record.
        MessageRoomFacts oneToOne{room(kFriendRoom, ""), std::nullopt, std::nullopt, false};
        MessageRoomFacts business{room(kBusiness, "business"), std::nullopt, std::nullopt, false};
        // User and sender are both admins, which allows pinning but not recalling the other's
        // message.
        MessageRoomFacts adminGroup{room(kGroup, "group"), group("admin", {{kMe, "admin"}, {10002, "admin"}}),
                                    std::nullopt, false};
        // A record with pinned_at turns "Pin message" into "Unpin message".
        MessageRoomFacts ownerGroup{room(kGroup, "group"), group("owner", {{kMe, "owner"}, {10002, "admin"}}),
                                    Json{{"pinned_at", 1'765'000'000}}, false};

        // Own text in a one-to-one room: there is no "Report" on one's own message, and "Recall
        // and edit" appears among these rows for this case alone.
        QTest::newRow("own text one-to-one")
            << message(kFriendRoom, 1, kMe) << oneToOne
            << QStringList{"React",    "Copy",   "Select text",     "Quote",           "Forward",
                           "Favorite", "Recall", "Recall and edit", "Select messages", "Delete"};
        // The message id is still set here, so the short menu comes from the delivery state and
        // not from a missing id.
        ChatEntry failed = message(kFriendRoom, 2, kMe);
        failed.delivery = Delivery::failed;
        QTest::newRow("failed") << failed << oneToOne << QStringList{"Resend", "Delete"};
        // While a message is on its way there is nothing to offer, so the menu is empty.
        ChatEntry sending = message(kFriendRoom, 3, kMe);
        sending.delivery = Delivery::sending;
        QTest::newRow("sending") << sending << oneToOne << QStringList{};
        // An image has "Copy image" in place of "Copy" and "Select text".
        QTest::newRow("admin sees another admin's image")
            << message(kGroup, 4, 10002, "image") << adminGroup
            << QStringList{"React", "Report", "Pin message", "Copy image", "Quote", "Forward", "Favorite",
                           "Select messages", "Delete"};
        // The owner outranks an admin and gets "Recall", yet not "Recall and edit", since the text
        // is someone else's.
        QTest::newRow("owner unpins and recalls an admin")
            << message(kGroup, 5, 10002) << ownerGroup
            << QStringList{"React",   "Report",   "Unpin message", "Copy",           "Select text", "Quote",
                           "Forward", "Favorite", "Recall",        "Select messages", "Delete"};
        QTest::newRow("voice: no forward, its speed")
            << message(kFriendRoom, 6, 10002, "voice") << oneToOne
            << QStringList{"React", "Report", "Quote", "Favorite", "Voice playback speed", "Select messages",
                           "Delete"};
        QTest::newRow("sealed: quote and favourite, no forward")
            << message(kFriendRoom, 7, 10002, "sealed") << oneToOne
            << QStringList{"React", "Report", "Quote", "Favorite", "Select messages", "Delete"};
        // A business room drops reacting, recalling and selecting even for one's own text.
        QTest::newRow("business room, own text")
            << message(kBusiness, 8, kMe) << business
            << QStringList{"Copy", "Select text", "Quote", "Forward", "Favorite", "Delete"};
        ChatEntry call = message(kFriendRoom, 9, 10002, "call");
        QTest::newRow("call line") << call << oneToOne << QStringList{"Select messages", "Delete"};
        // After a recall the content actions are gone, but "Report" stays because the message is
        // another user's.
        ChatEntry recalled = message(kFriendRoom, 10, 10002);
        recalled.recalledAt = 1'765'000'100;
        QTest::newRow("recalled, another's")
            << recalled << oneToOne << QStringList{"Report", "Select messages", "Delete"};
        // A link can be copied and forwarded, but not quoted, reacted to or made a favourite.
        ChatEntry link = message(kFriendRoom, 11, 10002, "card");
        link.card = Json{{"type", "link"}, {"url", "https://example.com/a"}, {"title", "页面"}};
        QTest::newRow("link card") << link << oneToOne
                                   << QStringList{"Report", "Copy", "Forward", "Select messages", "Delete"};
    }
    // The menu is computed from the entry, the user id and the facts alone, so these rows need no
    // page and no stored directory.
    void menuRows()
    {
        QFETCH(ChatEntry, entry);
        QFETCH(MessageRoomFacts, facts);
        QFETCH(QStringList, expected);
        QCOMPARE(labels(actionsFor(entry, kMe, facts, false)), expected);
    }

    void recallRightsInGroups()
    {
        // None of these groups lists the user, so the right has to come from the group's own role
        // field.
        const GroupDetails owner = group("owner", {{10002, "admin"}});
        const GroupDetails admin = group("admin", {{10002, "admin"}, {10003, "member"}});
        const GroupDetails member = group("member", {{10003, "member"}});
        QVERIFY(canRecallFrom(owner, 10002));
        // Id 0 stands for no user, and even the owner cannot recall from it.
        QVERIFY(!canRecallFrom(owner, 0));
        // Equal rank is not enough: an admin may recall from the plain member 10003 but not from
        // another admin.
        QVERIFY(!canRecallFrom(admin, 10002));
        QVERIFY(canRecallFrom(admin, 10003));
        QVERIFY(canRecallFrom(admin, 777)); // not among the members: a plain member
        QVERIFY(!canRecallFrom(member, 10003));
    }

    // Delete asks only for a delivered message; a failed one goes unasked.
    void deleteAsksOnlyWhenDelivered()
    {
        storeDirectory();
        ChatEntry failed = message(kFriendRoom, 2, kMe);
        // An entry that never reached the server has a pending key and no message id, so it can be
        // identified by its key alone.
        failed.entryKey = QStringLiteral("pending:f");
        failed.messageId.reset();
        failed.delivery = Delivery::failed;
        const ChatEntry delivered = message(kFriendRoom, 1, kMe);
        auto page = openPage(kFriendRoom, {delivered, failed});

        // Answers are queued before the action runs, because the action waits for its dialog to be
        // answered.
        prompts->cancel();
        runTask(page->actions().run(MessageAction::Delete, delivered));
        QCOMPARE(prompts->dialogs.size(), size_t(1));
        QCOMPARE(prompts->dialogs.front().message,
                 QStringLiteral("Deletes this message from this device only. Others still see it."));
        // Cancelling must stop the action before the service is called.
        QVERIFY(calls->log.isEmpty());

        prompts->confirm();
        runTask(page->actions().run(MessageAction::Delete, delivered));
        runTask(page->actions().run(MessageAction::Delete, failed));
        // One dialog from the cancelled run and one from the confirmed run; the failed entry added
        // none.
        QCOMPARE(prompts->dialogs.size(), size_t(2));
        QCOMPARE(calls->log, (QStringList{"delete message:1", "delete pending:f"}));
    }

    void reeditJoinsTheComposerTextAndLinkCopyTakesTheUrl()
    {
        storeDirectory();
        const ChatEntry text = message(kFriendRoom, 1, kMe);
        ChatEntry link = message(kFriendRoom, 2, 10002, "card");
        link.card = Json{{"type", "link"}, {"url", "https://example.com/a"}, {"title", "页面"}};
        // The body differs from the URL, so the clipboard line below shows which of the two was
        // copied.
        link.body = QStringLiteral("[链接] 页面");
        auto page = openPage(kFriendRoom, {text, link});

        page->composer()->setContent(QStringLiteral("还没发的"));
        runTask(page->actions().run(MessageAction::Reedit, text));
        // The recalled text is put on a new line after the unsent draft, which is kept.
        QCOMPARE(page->composer()->text(), QStringLiteral("还没发的\n第 1 条"));

        runTask(page->actions().run(MessageAction::Copy, link));
        // The log spans both actions: the first line comes from editing again, the second from
        // copying.
        QCOMPARE(calls->log, (QStringList{"recall message:1", "clipboard https://example.com/a"}));
        QCOMPARE(prompts->toasts.last(), QStringLiteral("Copied"));
    }

    // "举报" on someone else's message opens the report page about them, with the message.
    void reportOpensTheReportPageWithTheMessage()
    {
        storeDirectory();
        const ChatEntry theirs = message(kGroup, 2, 10002);
        auto navigator = std::make_shared<velmora::test::ScriptedNavigator>();
        // Installed before the page is opened, like every other replaced provider.
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        auto page = openPage(kGroup, {theirs});
        navigator->back();
        runTask(page->actions().run(MessageAction::Report, theirs));
        QCOMPARE(navigator->pushed.size(), size_t(1));
        const QVariantMap &p = navigator->pushed.back().properties;
        // Only the end of the URL is compared, so the test does not depend on where the page is
        // stored.
        QVERIFY(navigator->pushed.back().page.toString().endsWith(QLatin1String("ChatReportPage.qml")));
        QCOMPARE(p.value("userId").toLongLong(), 10002);
        QCOMPARE(p.value("roomId").toLongLong(), kGroup);
        QCOMPARE(p.value("messageId").toLongLong(), 2);
        // The excerpt is the sender's name and the body, joined by a colon.
        QCOMPARE(p.value("excerpt").toString(), QStringLiteral("周一鸣: 第 2 条"));
    }

    // The rooms are served in the order ticked; the first failure ends the loop with one
    // error toast and no "Forwarded".
    void forwardingStopsAtTheFailingRoom()
    {
        storeDirectory();
        const ChatEntry text = message(kFriendRoom, 1, kMe);
        auto page = openPage(kFriendRoom, {text});
        calls->failingRooms = {kGroup};
        // kOther is served, kGroup throws and kFriendRoom is never tried, which leaves one line in
        // the log.
        prompts->chooseRooms(std::vector<qint64>{kOther, kGroup, kFriendRoom});
        runTask(page->actions().run(MessageAction::Forward, text));
        QCOMPARE(calls->log, (QStringList{"forward message:1 8300"}));
        // The toast carries the exception's own message, which is why it is Chinese in an English
        // interface.
        QCOMPARE(prompts->toasts, (QStringList{"当前无法添加或联系"}));
    }

    void selectionLimitsAndChoices()
    {
        storeDirectory();
        QList<ChatEntry> entries;
        for (int i = 1; i <= 101; ++i)
            entries << message(kFriendRoom, i, i % 2 ? kMe : 10002);
        // No entries are stored: the selection works on the entries handed to it, so these need
        // not be on the page.
        auto page = openPage(kFriendRoom, {});
        SelectionController &selection = page->selection();
        selection.start(entries[0]);
        // start() has already ticked entry 0, and the loop adds entries 1 to 99, which makes
        // exactly 100.
        for (int i = 1; i < 100; ++i)
            selection.toggle(entries[i]);
        QCOMPARE(int(selection.selected().size()), 100);
        // The 101st tick changes nothing but shows a toast.
        selection.toggle(entries[100]);
        QCOMPARE(int(selection.selected().size()), 100);
        QCOMPARE(prompts->toasts, (QStringList{"Select up to 100 messages"}));
        selection.toggle(entries[5]); // unticking is always possible
        QCOMPARE(int(selection.selected().size()), 99);

        // Undelivered entries cannot be ticked.
        ChatEntry sending = message(kFriendRoom, 500, kMe);
        sending.delivery = Delivery::sending;
        selection.clear();
        selection.start(entries[0]);
        selection.toggle(sending);
        QCOMPARE(int(selection.selected().size()), 1);

        // A text and a voice message: only "Combine and forward".
        selection.toggle(message(kFriendRoom, 600, 10002, "voice"));
        QVERIFY(page->canForwardSelection());
        // The sheet is recorded even when it is cancelled, so its choices can be read without
        // forwarding anything.
        prompts->cancelSheet();
        runTask(selection.forwardSelected());
        QStringList offered;
        for (const SheetAction &a : prompts->sheets.back().actions)
            offered << a.label;
        // A voice message cannot be forwarded on its own, so one such message removes the
        // one-by-one choice for the whole selection.
        QCOMPARE(offered, (QStringList{"Combine and forward"}));

        // 21 mergeable: refused before the forward sheet opens.
        selection.clear();
        selection.start(entries[0]);
        // Entries 0 to 20 make 21, one above the limit for combining.
        for (int i = 1; i < 21; ++i)
            selection.toggle(entries[i]);
        prompts->chooseSheetValue(QStringLiteral("merge"));
        runTask(selection.forwardSelected());
        QCOMPARE(prompts->toasts.last(), QStringLiteral("Combine up to 20 messages"));
        // The refusal comes before the user is asked to pick rooms.
        QVERIFY(prompts->forwardSheets.empty());

        // An encrypted text goes one by one, but not into a record.
        ChatEntry sealedText = message(kFriendRoom, 700, kMe);
        sealedText.encrypted = true;
        QVERIFY(forwardEachAllowed(sealedText));
        QVERIFY(!mergeAllowed(sealedText));
    }

    // Entry-major and in conversation order whatever the tick order; a message recalled
    // before its turn is not sent and leaves the selection.
    void oneByOneForwardsInConversationOrder()
    {
        storeDirectory();
        const ChatEntry first = message(kFriendRoom, 1, kMe);
        const ChatEntry second = message(kFriendRoom, 2, 10002);
        const ChatEntry third = message(kFriendRoom, 3, kMe);
        auto page = openPage(kFriendRoom, {first, second, third});
        SelectionController &selection = page->selection();
        // Ticked in the order 3, 1, 2, so that neither tick order nor its reverse could produce
        // the expected log.
        selection.start(third);
        selection.toggle(first);
        selection.toggle(second);
        // The recall is written to the database alone; the copy that was ticked has no recall
        // time. Skipping it therefore requires looking at newer state than the ticked copy.
        ChatEntry recalled = second;
        recalled.recalledAt = 1'765'000'500;
        runTask(database->transaction([recalled](ChatTransaction &t) { t.putEntry(recalled, false, true); }));

        prompts->chooseRooms(std::vector<qint64>{kOther, kGroup});
        runTask(selection.eachSelected(false));
        // Message 1 goes to both rooms before message 3 goes to either, and message 2 does not
        // appear.
        QCOMPARE(calls->log, (QStringList{"forward message:1 8300", "forward message:1 9003",
                                          "forward message:3 8300", "forward message:3 9003"}));
        // The skipped message leaves the selection too, and an empty selection ends the selection
        // mode.
        QVERIFY(selection.selected().empty());
        QVERIFY(!page->selecting());
        QVERIFY(prompts->toasts.isEmpty());
    }

    // A plain member recalls only their own: the others stay ticked and the mode stays on.
    void mixedRecallRightsLeaveTheOthersSelected()
    {
        storeDirectory("member");
        // Ids 1, 3 and 5 are the user's own; 2 belongs to the group's owner and 4 to a plain
        // member.
        QList<ChatEntry> entries{message(kGroup, 1, kMe), message(kGroup, 2, 10002), message(kGroup, 3, kMe),
                                 message(kGroup, 4, 10003), message(kGroup, 5, kMe)};
        auto page = openPage(kGroup, entries);
        SelectionController &selection = page->selection();
        selection.start(entries[0]);
        for (int i = 1; i < 5; ++i)
            selection.toggle(entries[i]);
        // Polled, because the answer may follow a little after the page is ready.
        QTRY_VERIFY(page->canRecallSelection());
        prompts->confirm();
        runTask(selection.recallSelected());
        QCOMPARE(calls->log, (QStringList{"recall message:1", "recall message:3", "recall message:5"}));
        QStringList left;
        for (const ChatEntry &e : selection.selected())
            left << e.entryKey;
        QCOMPARE(left, (QStringList{"message:2", "message:4"}));
        QVERIFY(page->selecting());
        QCOMPARE(prompts->toasts.last(), QStringLiteral("Recalled"));
    }

    // The picker offers "Remove" only to a user who reacted; the answered record is what the
    // pills show, and an empty emoji takes the reaction back.
    void reactionPickerFollowsTheStoredRecord()
    {
        storeDirectory();
        auto sent = std::make_shared<QStringList>();
        MessageServices services = recordingServices(calls);
        // Answers like a server: the whole record with the reactions keyed by user id, and an
        // empty map when the emoji is empty. The version is the number of calls so far, 1 and then
        // 2, so each record is newer than the last.
        services.react = [sent](qint64 id, QString emoji) -> QCoro::Task<Json> {
            sent->append(emoji);
            Json reactions = Json::object();
            if (!emoji.isEmpty())
                reactions["10001"] = emoji.toStdString();
            co_return Json{{"room_id", kFriendRoom}, {"message_id", id}, {"version", sent->size()},
                           {"pinned_at", nullptr}, {"reactions", reactions}};
        };
        // Saves through the real function into the test database, so the pills change by way of
        // the stored record and not straight from the answer. The lambda holds its own reference
        // to the database.
        services.saveInteraction = [db = database](Json record) -> QCoro::Task<> {
            co_await saveInteraction(db.get(), std::move(record));
        };
        container->overrideWithValue(messageServicesProvider, services);
        const ChatEntry text = message(kFriendRoom, 1, 10002);
        auto page = openPage(kFriendRoom, {text});
        // Reads the last sheet shown and adds a star to the selected choice, so one comparison
        // covers labels, order and selection.
        const auto sheetLabels = [&] {
            QStringList out;
            for (const SheetAction &a : prompts->sheets.back().actions)
                out << a.label + (a.selected ? QStringLiteral("*") : QString());
            return out;
        };

        prompts->chooseSheetValue(QStringLiteral("👍"));
        runTask(page->actions().run(MessageAction::React, text));
        // No star and no "Remove", since the user has not reacted yet.
        QCOMPARE(sheetLabels(), (QStringList{"👍", "❤️", "😂", "🎉", "😮", "😢"}));
        const QModelIndex row = page->messages()->index(0, 0);
        // Polled, because the change reaches the model after it has been stored.
        QTRY_COMPARE(row.data(MessageListModel::ReactionsRole).value<ChoiceList>().size(), 1);
        const ChoiceValue pill = row.data(MessageListModel::ReactionsRole).value<ChoiceList>().front();
        QCOMPARE(pill.label, QStringLiteral("👍 1"));
        // Selected because the one reaction counted is the user's own.
        QVERIFY(pill.selected);

        // An empty value is what "Remove" gives back; it goes to the service as an empty emoji.
        prompts->chooseSheetValue(QString());
        // Opened from the page this time, with no task to wait for, so the number of sent emojis
        // shows when the call has been made.
        page->openReactions(text.entryKey);
        QTRY_COMPARE(sent->size(), 2);
        QCOMPARE(sheetLabels(), (QStringList{"👍*", "❤️", "😂", "🎉", "😮", "😢", "Remove"}));
        QCOMPARE(sent->last(), QString());
        QTRY_VERIFY(row.data(MessageListModel::ReactionsRole).value<ChoiceList>().isEmpty());
    }

    // A text goes without the saving toast; a failed file ends in the chat error text.
    void favouritesEndInOneToast()
    {
        storeDirectory();
        auto saved = std::make_shared<QStringList>();
        MessageServices services = recordingServices(calls);
        services.addTextFavorite = [saved](QString content, QString source) -> QCoro::Task<Favorite> {
            saved->append(content + QStringLiteral(" / ") + source);
            co_return Favorite{};
        };
        // The file's upload is not reached in this test, because ensureLocal throws first.
        services.uploadFavorite = [](QByteArray, ChatEntry, QString, QString) -> QCoro::Task<Favorite> {
            co_return Favorite{};
        };
        // The co_return after the throw makes the lambda a coroutine. The exception is therefore
        // stored in the task and surfaces where the task is awaited, as it would from a real
        // download.
        services.ensureLocal = [](ChatEntry) -> QCoro::Task<QString> {
            throw ApiException(QStringLiteral("CHAT_ATTACHMENT_EXPIRED"), QStringLiteral("gone"), 410);
            co_return QString();
        };
        container->overrideWithValue(messageServicesProvider, services);
        const ChatEntry text = message(kFriendRoom, 1, 10002);
        const ChatEntry file = message(kFriendRoom, 2, 10002, "file");
        auto page = openPage(kFriendRoom, {text, file});
        runTask(page->actions().run(MessageAction::Favorite, text));
        QCOMPARE(prompts->toasts, (QStringList{"Added to favorites"}));
        QCOMPARE(*saved, (QStringList{"第 1 条 / 周一鸣"}));
        runTask(page->actions().run(MessageAction::Favorite, file));
        // The list keeps growing: the first toast is from the text, the other two from the file.
        // The shown error is the translated text for the code, not the exception's own "gone".
        QCOMPARE(prompts->toasts, (QStringList{"Added to favorites", "Saving to favorites…", "This file has expired"}));
    }

    // A failing combined forward keeps the selection and the rooms served before it.
    void mergedForwardStopsAtAnUnavailableRoom()
    {
        storeDirectory();
        QList<ChatEntry> entries{message(kFriendRoom, 1, kMe), message(kFriendRoom, 2, 10002)};
        auto page = openPage(kFriendRoom, entries);
        SelectionController &selection = page->selection();
        // Entry 2 is ticked before entry 1, and the combined forward keeps that tick order, giving
        // [2,1] in the log. The one-by-one forward sorts by conversation order instead.
        selection.start(entries[1]);
        selection.toggle(entries[0]);
        calls->failingRooms = {kGroup};
        // kOther receives the record, kGroup throws and kBusiness is never tried.
        prompts->chooseRooms(std::vector<qint64>{kOther, kGroup, kBusiness});
        runTask(selection.forwardMerged());
        QCOMPARE(calls->log, (QStringList{"merge 8001 [2,1] 8300"}));
        // After the failure both messages stay ticked, unlike after a successful one-by-one
        // forward, which empties the selection.
        QCOMPARE(int(selection.selected().size()), 2);
        QCOMPARE(prompts->toasts, (QStringList{"当前无法添加或联系"}));
    }
};

QTEST_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
