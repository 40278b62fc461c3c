/*
 * Drives the state behind a conversation page without any widgets, and checks drafts, the message
 * window, jumps, consult commands and taps on rows. Every test gets its own provider container and
 * database file, with scripted prompts, a fixed session and neither socket nor sync engine. Data
 * enters through the database: helpers write messages and the cached directory, the page reads
 * them asynchronously and its model follows, so results are polled. Debounce and flash times move
 * only when a test advances the clock. Pages are released before cleanup() disposes the container
 * and closes the database.
 */
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "pages/conversation_page/consult_controller.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_actions.h"
#include "pages/conversation_page/message_list_model.h"
#include "pages/conversation_page/message_taps.h"
#include "support/recording_player.h"
#include "state/voice_player.h"
#include "ui/bubbles/bubble_content.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "realtime/chat_sync.h"
#include "core/format/share_links.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/prompts.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
// QCOMPARE over JSON values weighs every qCompare overload, qfloat16 among them.
#include <QFloat16>
#include <QTest>

using namespace velmora;
using velmora::test::RecordingPlayer;
using velmora::test::runTask;
using velmora::test::ScriptedPrompts;

namespace {

// The default room. Its neighbour kRoom + 1 serves as a second room where a test needs one.
constexpr qint64 kRoom = 8001;

// Signs in user 10001 at once, with no login. That id decides which messages count as one's own
// and who is left out of the mention list.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// A text message whose key is "message:" and its id. The sort id equals the id, so a higher id is
// newer.
ChatEntry stored(qint64 room, qint64 id, qint64 timestamp)
{
    ChatEntry e;
    e.entryKey = messageEntryKey(id);
    e.messageId = id;
    e.roomId = room;
    // Odd ids are from the signed-in user, even ids from 10002. Tests pick ids by this, as with
    // the even ids of the voice messages.
    e.userId = id % 2 ? 10001 : 10002;
    e.kind = QStringLiteral("text");
    e.body = QStringLiteral("第 %1 条").arg(id);
    e.timestamp = timestamp;
    e.sortId = id;
    return e;
}

// The room id 8100 and epoch 4 come back in the body of a consult command; the business JSON sets
// operator, deadline and closed state for each test.
Room businessRoom(const char *business)
{
    Room room;
    room.id = 8100;
    room.kind = QStringLiteral("business");
    room.title = QStringLiteral("花店");
    room.interactionEpoch = 4;
    room.business = parseJson(QByteArray(business));
    return room;
}

// A runner of consult commands that records each and answers with the next scripted outcome.
struct ConsultService {
    // Every attempt is kept, failed ones too, so a resend can be compared with the first try.
    std::vector<ApplicationCommand> sent;
    std::vector<std::exception_ptr> outcomes; // null: success
    ConsultController::Runner runner()
    {
        // The lambda holds this object by pointer, so declare the service before the controller
        // that uses it, as the tests do.
        return [this](ApplicationCommand command) -> QCoro::Task<Json> {
            sent.push_back(command);
            std::exception_ptr outcome;
            if (!outcomes.empty()) {
                // Taken off the list before it is thrown, so the next command meets the next
                // outcome. With the list empty, a command succeeds.
                outcome = outcomes.front();
                outcomes.erase(outcomes.begin());
            }
            if (outcome)
                std::rethrow_exception(outcome);
            co_return Json::object();
        };
    }
};

// The failure that leaves a command pending, as nobody knows whether it arrived. rejected() is its
// counterpart: a definite answer with status 400, after which the command is dropped.
std::exception_ptr offline()
{
    return std::make_exception_ptr(ApiException(QStringLiteral("API_NETWORK_FAILED"), QStringLiteral("offline")));
}
std::exception_ptr rejected()
{
    return std::make_exception_ptr(ApiException(QStringLiteral("CONSULT_CLOSED"), QStringLiteral("已结束"), 400));
}

} // namespace

class TestConversationPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<ScriptedPrompts> prompts;
    // One clock serves all tests and is never set back, so compute deadlines from its present
    // time, not from fixed values.
    FakeClock clock;

    // The room has to be set before start(). The page comes back without waiting for its data, so
    // tests poll for what they need; one that must hear the first signals builds the page by hand.
    std::unique_ptr<ConversationPageState> openPage(qint64 room = kRoom)
    {
        auto page = std::make_unique<ConversationPageState>(*container, clock);
        page->setRoomId(room);
        page->start();
        return page;
    }

    // The directory as the sync engine caches it, and the big group's details.
    void storeDirectory()
    {
        Json rooms = Json::array();
        // Every room has three members and epoch 4; only the fields that tests depend on vary.
        const auto room = [](qint64 id, const char *kind, const char *title, Json business = Json::object()) {
            return Json{{"id", id},          {"kind", kind},         {"title", title},
                        {"member_count", 3}, {"interaction_epoch", 4}, {"business", std::move(business)}};
        };
        rooms.push_back(room(kRoom, "", "周一鸣"));
        rooms.push_back(room(9003, "group", "业主群"));
        rooms.push_back(room(8100, "business", "花店", Json{{"operator", false}, {"service_id", 3}}));
        Json blocked = room(8200, "", "拉黑的人");
        // The one room that is ready and still refuses dropped files.
        blocked["blocked_by_me"] = true;
        rooms.push_back(blocked);
        runTask(database->putValue(QStringLiteral("cache.directory"),
                                   compactJsonText(Json{{"rooms", rooms}, {"people", Json::object()}})));
        // The signed-in user 10001 is a plain member, not the owner, and 10002 has a nickname that
        // differs from the name. Both facts matter to the mention tests.
        const Json members = Json::array(
            {Json{{"id", 10001}, {"name", "林晓"}, {"role", "member"}},
             Json{{"id", 10002}, {"name", "周一鸣"}, {"nickname", "一鸣"}, {"role", "owner"}},
             Json{{"id", 10003}, {"name", "陈婉清"}, {"role", "member"}}});
        runTask(database->putValue(QStringLiteral("cache.group.9003"),
                                   compactJsonText(Json{{"id", 9003}, {"title", "业主群"}, {"role", "member"},
                                                        {"members", members}})));
    }

    // Writes ids 1 to count, one minute apart, in one transaction. With 200 messages the newest is
    // 200 and the fifth newest is 196.
    void fill(qint64 room, int count)
    {
        runTask(database->transaction([room, count](ChatTransaction &t) {
            for (int i = 1; i <= count; ++i)
                t.putEntry(stored(room, i, 1'765'000'000 + i * 60), false, true);
        }));
    }

private Q_SLOTS:
    // Runs once, before all tests, because the texts compared below are the Chinese ones.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<ScriptedPrompts>();
        // The container receives the base type its provider expects, while the member keeps the
        // scripted type through which tests choose answers and read sheets and toasts.
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The directory is shared by the whole class, so the test's name goes into the file name
        // to keep one test's rows out of another.
        database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat-%1.sqlite").arg(QTest::currentTestFunction())));
        container->overrideWithValue(chatDatabaseProvider, database);
        // No link and no engine: nothing reaches out to the network.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        // Tests write to the store before they open a page, so it must be ready first.
        runTask(database->ready());
    }
    void cleanup()
    {
        // The order matters: the container's providers use the database, so they go first, then
        // the store finishes its work, and only then is it released.
        container->dispose();
        container.reset();
        runTask(database->closed());
        database.reset();
    }

    void draftDebounceAndClose()
    {
        runTask(database->saveDraft(kRoom, QStringLiteral("上次的话")));
        // Built by hand instead of with openPage(), so that the spy is listening before start()
        // can restore the draft.
        auto page = std::make_unique<ConversationPageState>(*container, clock);
        QSignalSpy restored(page.get(), &ConversationPageState::draftRestored);
        page->setRoomId(kRoom);
        page->start();
        QTRY_VERIFY(page->draftLoaded());
        QCOMPARE(restored.count(), 1);
        QCOMPARE(restored.at(0).at(0).toString(), QStringLiteral("上次的话"));
        // Reads the stored row, not the page, so it shows what was really saved.
        const auto draft = [&] { return runTask(database->conversationRow(kRoom)).draft; };

        // The debounce is 500 ms from the last change. The second edit at 300 ms restarts it, so
        // at 300 + 499 = 799 ms the old draft still stands and at 800 ms the new one is written.
        // Without the restart, the first edit would have been saved at 500 ms.
        page->draftChanged(QStringLiteral("上次的话，再"), 6);
        clock.advance(std::chrono::milliseconds(300));
        page->draftChanged(QStringLiteral("上次的话，再见"), 7);
        clock.advance(std::chrono::milliseconds(499));
        // Real time passes here, so that a write begun too early would have reached the store
        // before the check.
        QTest::qWait(20);
        QCOMPARE(draft(), QStringLiteral("上次的话"));
        clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(draft(), QStringLiteral("上次的话，再见"));

        // Closing saves at once, without waiting for the debounce.
        page->draftChanged(QStringLiteral("走了"), 2);
        page.reset();
        // The page is gone by now, yet its last write may still be under way, so the store is
        // polled.
        QTRY_COMPARE(draft(), QStringLiteral("走了"));
    }

    void nothingSavedBeforeTheDraftLoaded()
    {
        runTask(database->saveDraft(kRoom, QStringLiteral("保存过的草稿")));
        auto page = openPage();
        // The store answers the summaries on its worker: nothing is loaded yet.
        QVERIFY(!page->draftLoaded());
        page->draftChanged(QStringLiteral("x"), 1);
        // Tries both ways a draft gets saved, first past the 500 ms debounce and then by closing.
        // Neither may replace the stored draft with text typed before it was known.
        clock.advance(std::chrono::milliseconds(600));
        page.reset();
        QTest::qWait(50);
        QCOMPARE(runTask(database->conversationRow(kRoom)).draft, QStringLiteral("保存过的草稿"));
    }

    // A draft read late (a busy store) never clears what was put in meanwhile.
    void inputBeforeTheDraftLoadedIsKept()
    {
        runTask(database->saveDraft(kRoom, QStringLiteral("保存过的草稿")));
        auto page = openPage();
        // Guards the test's premise: if the draft were already loaded, the item below would prove
        // nothing.
        QVERIFY(!page->draftLoaded());
        page->addComposerItems({ComposerItem::fromFileBytes(QStringLiteral("a.txt"), "x")});
        QTRY_VERIFY(page->draftLoaded());
        QCOMPARE(page->composerItemCount(), 1);
    }

    void jumpToFifthNewestAndBack()
    {
        fill(kRoom, 200);
        auto page = openPage();
        // The latest mode begins with 50 messages, fewer than are stored.
        QTRY_COMPARE(page->messages()->count(), 50);
        QSignalSpy anchor(page.get(), &ConversationPageState::scrollToAnchor);
        runTask(page->jumpTo(messageEntryKey(196)));
        QVERIFY(page->windowMode());
        // The key names the mode and the anchor, so the window is a different list from the latest
        // one.
        QCOMPARE(page->listKey(), QStringLiteral("window:message:196"));
        QCOMPARE(page->flashKey(), QStringLiteral("message:196"));
        QCOMPARE(anchor.count(), 1);
        // 30 at or before the anchor, the 4 newer ones.
        QTRY_COMPARE(page->messages()->count(), 34);
        // Row 0 is the newest: 200, 199, 198 and 197 take rows 0 to 3, which puts 196 at row 4.
        // With the 30 messages from 167 to 196, that makes 34.
        QCOMPARE(page->messages()->anchorRow(), 4);
        // The keys are copied out now because the list is replaced when the window is left.
        const QStringList shown = [&] {
            QStringList keys;
            for (const ChatEntry &e : page->messages()->visible())
                keys.append(e.entryKey);
            return keys;
        }();
        // Released at the newest edge: the latest 50, which still hold what was shown.
        page->scrollEnded(-400, -400, 2000);
        QVERIFY(!page->windowMode());
        QCOMPARE(page->limit(), 50);
        QTRY_COMPARE(page->messages()->count(), 50);
        // The window held 167 to 200 and the latest 50 are 151 to 200, so no message that was on
        // screen may vanish in the switch.
        for (const QString &key : shown)
            QVERIFY(page->messages()->rowOfKey(key) >= 0);
        QCOMPARE(page->messages()->entryAt(0)->entryKey, QStringLiteral("message:200"));
    }

    void flashHoldsAcrossASecondJump()
    {
        fill(kRoom, 100);
        auto page = openPage();
        QSignalSpy flash(page.get(), &ConversationPageState::flashChanged);
        runTask(page->jumpTo(messageEntryKey(40)));
        QCOMPARE(flash.count(), 1);
        // A flash lasts 3 s from the latest jump. The second jump at 2 s moves the end from 3 s to
        // 5 s, so the flash is on at 4.5 s and off at 5 s. The signal count stays at 1 until then,
        // and the clearing makes it 2.
        clock.advance(std::chrono::milliseconds(2000));
        runTask(page->jumpTo(messageEntryKey(40)));
        QCOMPARE(flash.count(), 1); // still on, not restarted
        clock.advance(std::chrono::milliseconds(2500));
        QCOMPARE(page->flashKey(), QStringLiteral("message:40")); // the second jump's 3 s
        clock.advance(std::chrono::milliseconds(500));
        QCOMPARE(page->flashKey(), QString());
        QCOMPARE(flash.count(), 2);
        // After it was cleared, the same jump flashes again.
        runTask(page->jumpTo(messageEntryKey(40)));
        QCOMPARE(page->flashKey(), QStringLiteral("message:40"));
    }

    // A jump request for another room is left for that room's page; one for this room jumps
    // and is used up.
    void jumpRequestsOfThisRoomOnly()
    {
        fill(kRoom, 100);
        auto page = openPage();
        QTRY_COMPARE(page->messages()->count(), 50);
        const auto jump = container->notifier(messageJumpProvider);
        // Message 40 exists in this room too, so only the room id can keep the page from jumping.
        const MessageJumpRequest other{messageEntryKey(40), 9003};
        jump->request(other);
        // Nothing is expected to happen, so the test gives real time for a wrong jump to show.
        QTest::qWait(100);
        QVERIFY(!page->windowMode());
        QCOMPARE(page->flashKey(), QString());
        // The request has to stay in place, or the page of room 9003 would find nothing to act on.
        QCOMPARE(container->read(messageJumpProvider), std::optional<MessageJumpRequest>(other));

        jump->request({messageEntryKey(40), kRoom});
        QTRY_COMPARE(page->flashKey(), QStringLiteral("message:40"));
        QVERIFY(page->windowMode());
        // Cleared after use, so that a page opened later does not jump again.
        QTRY_COMPARE(container->read(messageJumpProvider), std::nullopt);
    }

    void badJumpsDoNothing()
    {
        fill(kRoom, 10);
        fill(kRoom + 1, 10); // same message ids in another room are other keys only when stored there
        auto page = openPage();
        // Neither a message key nor a local key without a stored entry may switch modes, as the
        // window would have no anchor.
        runTask(page->jumpTo(QStringLiteral("message:999")));
        QVERIFY(!page->windowMode());
        runTask(page->jumpTo(QStringLiteral("local:nothing")));
        QVERIFY(!page->windowMode());
        QCOMPARE(page->flashKey(), QString());
    }

    void growthWaitsForAFullPage()
    {
        fill(kRoom, 120);
        auto page = openPage();
        QTRY_COMPARE(page->messages()->count(), 50);
        // Close enough to the far end, 500 px from 5000, to ask for older messages: the limit
        // grows by 50.
        page->scrolled(4500, 0, 5000);
        QCOMPARE(page->limit(), 100);
        // The limit is already 100 but the rows have not arrived. Without the wait, each scroll
        // event in between would raise it by another 50.
        page->scrolled(4600, 0, 5000); // still 50 shown: waits
        QCOMPARE(page->limit(), 100);
        QTRY_COMPARE(page->messages()->count(), 100);
        page->scrolled(4600, 0, 5000);
        QCOMPARE(page->limit(), 150);
        // Only 120 messages exist, so the list ends below its limit of 150.
        QTRY_COMPARE(page->messages()->count(), 120);
        // "Back to latest" does nothing in latest mode.
        page->toLatest();
        // The limit is kept, as going back to 50 would drop rows the reader has already loaded.
        QCOMPARE(page->limit(), 150);
    }

    void replyWindowEndsByTheClockAlone()
    {
        ConsultService service;
        ConsultController consult(clock, service.runner(), {});
        QSignalSpy changed(&consult, &ConsultController::changed);
        const qint64 until = clock.nowSeconds() + 10;
        const Room room = businessRoom(QStringLiteral(R"({"operator":true,"reply_until":%1,"service_id":3})")
                                           .arg(until)
                                           .toUtf8()
                                           .constData());
        // The room is passed by address and stays alive to the end of the test. It is set only
        // once, so the change below cannot come from a new copy of it.
        consult.setRoom(&room);
        QVERIFY(consult.canReply());
        QVERIFY(!consult.waitBarShown());
        // Moves 20 s past the deadline of 10 s. The controller has to notice by its own timer and
        // announce it, since nothing else would make the page look again.
        clock.advance(std::chrono::seconds(30));
        QVERIFY(changed.count() >= 1);
        QVERIFY(!consult.canReply());
        QVERIFY(consult.waitBarShown());
    }

    void pendingCommandIsResentWithItsKey()
    {
        ConsultService service;
        QStringList toasts;
        // Called when a failure should be toasted; the test only counts the calls.
        ConsultController consult(clock, service.runner(),
                                  [&](std::exception_ptr) { toasts.append(QStringLiteral("toast")); });
        const Room room = businessRoom(R"({"operator":false,"service_id":3})");
        consult.setRoom(&room);

        // "End" while offline: the command stays pending; the composer is still shown, so the
        // failure is toasted.
        service.outcomes = {offline(), nullptr};
        runTask(consult.act(QStringLiteral("close_consult")));
        QVERIFY(consult.pending());
        QVERIFY(consult.error());
        QCOMPARE(toasts.size(), 1);
        // The request key differs from run to run, so the expected body borrows it from the
        // command itself; the room and the epoch come from businessRoom().
        QCOMPARE(service.sent.at(0).body(),
                 parseJson(QStringLiteral(R"({"room_id":8100,"epoch":4,"request_key":"%1"})")
                               .arg(service.sent.at(0).requestKey())));
        QCOMPARE(service.sent.at(0).requestKey().size(), 32);
        // Again: the same command, the same key; confirmed, it is dropped.
        runTask(consult.act(QStringLiteral("close_consult")));
        QCOMPARE(service.sent.size(), size_t(2));
        // Same key, same command: if the first try did arrive after all, the service can recognise
        // the second as a repeat.
        QCOMPARE(service.sent.at(1), service.sent.at(0));
        QVERIFY(!consult.pending());
        QVERIFY(!consult.error());
    }

    void anotherActionReplacesThePendingCommand()
    {
        ConsultService service;
        ConsultController consult(clock, service.runner(), {});
        // The service id is a string here and a number in other tests; it has to reach the
        // command's body with its type unchanged.
        const Room room = businessRoom(R"({"operator":false,"closed":true,"service_id":"svc-3"})");
        consult.setRoom(&room);
        // The first failure keeps "consult" pending, the second is a final answer to the action
        // that replaced it.
        service.outcomes = {offline(), rejected()};
        runTask(consult.act(QStringLiteral("consult")));
        // The unconfirmed action is still held, so the next call has something to replace.
        QCOMPARE(consult.pending()->action(), QStringLiteral("consult"));
        QCOMPARE(jsonField(service.sent.at(0).body(), "id"), Json("svc-3"));
        // A different action never re-sends the pending "consult".
        runTask(consult.act(QStringLiteral("close_consult")));
        QCOMPARE(service.sent.at(1).action(), QStringLiteral("close_consult"));
        // A new action needs a key of its own; under the old one it would pass for a repeat of
        // "consult".
        QVERIFY(service.sent.at(1).requestKey() != service.sent.at(0).requestKey());
        // Rejected by the service: dropped, the error stays for the wait bar.
        QVERIFY(!consult.pending());
        QVERIFY(consult.error());
    }

    void unknownRoomIsNotReady()
    {
        storeDirectory();
        // 4242 is not in the stored directory. The page has to show neither title nor composer for
        // it.
        auto page = openPage(4242);
        QTRY_COMPARE(page->phase(), ConversationPageState::Phase::NotReady);
        QCOMPARE(page->bottom(), ConversationPageState::Bottom::None);
        QVERIFY(!page->dropEnabled());
        QCOMPARE(page->title(), QString());
        auto known = openPage(kRoom);
        QTRY_COMPARE(known->phase(), ConversationPageState::Phase::Ready);
        QCOMPARE(known->title(), QStringLiteral("周一鸣"));
        QCOMPARE(known->bottom(), ConversationPageState::Bottom::Composer);
        // The socket is overridden with null, so the page reads as not connected although the room
        // itself is ready.
        QCOMPARE(known->statusText(), QStringLiteral("未连接"));
        auto blocked = openPage(8200);
        QTRY_COMPARE(blocked->phase(), ConversationPageState::Phase::Ready);
        QVERIFY(!blocked->dropEnabled());
    }

    void mentionOpensThePickerInGroupsOnly()
    {
        storeDirectory();
        auto single = openPage(kRoom);
        QTRY_COMPARE(single->phase(), ConversationPageState::Phase::Ready);
        // The arguments are the text before, the text after and the cursor. The typed "@" is the
        // same as in the group below, so only the kind of room differs.
        runTask(single->checkMention(QString(), QStringLiteral("@"), 1));
        QCOMPARE(prompts->sheets.size(), size_t(0));

        auto group = openPage(9003);
        QTRY_COMPARE(group->phase(), ConversationPageState::Phase::Ready);
        QSignalSpy inserted(group.get(), &ConversationPageState::insertAtCursor);
        // The choice is scripted beforehand because the sheet is answered while the task runs.
        prompts->chooseSheetValue(QStringLiteral("一鸣"));
        // The cursor at 4 stands right behind the new "@", the fourth character of the text.
        runTask(group->checkMention(QStringLiteral("你好 "), QStringLiteral("你好 @"), 4));
        QCOMPARE(prompts->sheets.size(), size_t(1));
        const ActionSheetRequest &sheet = prompts->sheets.front();
        QCOMPARE(sheet.title, QStringLiteral("选择提醒的人"));
        // A member sees no "All" and never themself.
        QStringList labels;
        for (const SheetAction &a : sheet.actions)
            labels.append(a.label);
        // The nickname is used in place of the name 周一鸣 where there is one, and 林晓, the signed-in
        // user, is absent.
        QCOMPARE(labels, (QStringList{"一鸣", "陈婉清"}));
        QCOMPARE(inserted.count(), 1);
        // The "@" is already in the text, so the name and a closing space are inserted without
        // another one.
        QCOMPARE(inserted.at(0).at(0).toString(), QStringLiteral("一鸣 "));
    }

    // Retry on a failed own message offers exactly Resend and Delete and runs the choice; a
    // message still sending offers nothing.
    void retryResendsOrDeletesAFailedMessage()
    {
        storeDirectory();
        auto log = std::make_shared<QStringList>();
        MessageServices actions;
        actions.recall = [log](ChatEntry e) -> QCoro::Task<> {
            log->append(QStringLiteral("recall ") + e.entryKey);
            co_return;
        };
        actions.resend = [log](ChatEntry e) -> QCoro::Task<> {
            log->append(QStringLiteral("resend ") + e.entryKey);
            co_return;
        };
        actions.deleteLocal = [log](ChatEntry e) -> QCoro::Task<> {
            log->append(QStringLiteral("delete ") + e.entryKey);
            co_return;
        };
        // Overridden before the page opens, so that the page finds these services.
        container->overrideWithValue(messageServicesProvider, actions);
        ChatEntry failed = stored(kRoom, 1, 1'765'000'000);
        failed.entryKey = QStringLiteral("pending:a");
        // A message that was never delivered has no id from the service; its key starts with
        // "pending:" instead.
        failed.messageId.reset();
        failed.delivery = Delivery::failed;
        ChatEntry sending = failed;
        sending.entryKey = QStringLiteral("pending:b");
        sending.delivery = Delivery::sending;
        runTask(database->transaction([&](ChatTransaction &t) {
            t.putEntry(failed, false, true);
            t.putEntry(sending, false, true);
        }));
        auto page = openPage();
        QTRY_COMPARE(page->messages()->count(), 2);

        prompts->chooseSheetValue(int(MessageAction::Resend));
        runTask(page->retryTask(QStringLiteral("pending:a")));
        QCOMPARE(prompts->sheets.size(), size_t(1));
        QStringList labels;
        // A "!" marks a destructive action, so one comparison checks labels, order and that mark.
        for (const SheetAction &a : prompts->sheets.front().actions)
            labels.append(a.label + (a.destructive ? QStringLiteral("!") : QString()));
        QCOMPARE(labels, (QStringList{"重新发送", "删除!"}));
        prompts->chooseSheetValue(int(MessageAction::Delete));
        runTask(page->retryTask(QStringLiteral("pending:a")));
        QCOMPARE(*log, (QStringList{"resend pending:a", "delete pending:a"}));

        runTask(page->retryTask(QStringLiteral("pending:b")));
        // Still the two sheets from before: for the sending message none was shown, and the log
        // did not grow.
        QCOMPARE(prompts->sheets.size(), size_t(2));
        QCOMPARE(log->size(), 2);
    }

    // The other taps on rows: a long press on a member's avatar mentions them, a quoted part
    // becomes the pending quote, only a plain web link card takes a tap.
    void rowTapsReachTheComposer()
    {
        storeDirectory();
        runTask(database->transaction([](ChatTransaction &t) {
            // Ids decide the sender here: 1 is one's own message, the even ones come from 10002,
            // whose nickname is 一鸣.
            ChatEntry mine = stored(9003, 1, 1'765'000'000);
            ChatEntry theirs = stored(9003, 2, 1'765'000'060);
            ChatEntry card = stored(9003, 4, 1'765'000'120);
            card.kind = QStringLiteral("card");
            card.card = Json{{"type", "link"}, {"url", "https://example.com/a"}, {"title", "页面"}};
            ChatEntry record = stored(9003, 6, 1'765'000'180);
            record.kind = QStringLiteral("card");
            // A record with no items, set against the next one, which differs by holding a single
            // item.
            record.card = Json{{"type", "record"}, {"title", "记录"}, {"items", Json::array()}};
            ChatEntry forwarded = stored(9003, 8, 1'765'000'240);
            forwarded.kind = QStringLiteral("card");
            forwarded.card = Json{{"type", "record"}, {"title", "记录"},
                                  {"items", Json::array({Json{{"name", "甲"}, {"kind", "text"}, {"text", "好"}, {"time", 1}}})}};
            ChatEntry post = stored(9003, 10, 1'765'000'300);
            post.kind = QStringLiteral("card");
            // The same card type as the web link above, but its address is the app's own share
            // link, which leads to a page inside the app.
            post.card = Json{{"type", "link"}, {"url", postShareUri(5).toString().toStdString()}, {"title", "帖子"}};
            for (const ChatEntry &e : {mine, theirs, card, record, forwarded, post})
                t.putEntry(e, false, true);
        }));
        auto router = std::make_shared<Router>(appRouteTable(), [](const QString &) { return std::optional<QString>(); });
        // Given to the container before the page opens, and kept by the test so that it can read
        // where the card led.
        container->overrideWithValue(routerProvider, router);
        auto page = openPage(9003);
        QTRY_COMPARE(page->messages()->count(), 6);
        // Once the group's details are in, the member's nickname.
        for (int i = 0; i < 250 && page->composer()->text().isEmpty(); ++i) {
            // The group's details load later, and until then a call must insert nothing. The loop
            // stops at the first text, so a premature mention by plain name would fail the check
            // below. It gives up after 250 * 20 ms = 5 s.
            page->mentionSender(messageEntryKey(2));
            if (page->composer()->text().isEmpty())
                QTest::qWait(20);
        }
        QCOMPARE(page->composer()->text(), QStringLiteral("@一鸣 "));
        page->mentionSender(messageEntryKey(1)); // never oneself
        QCOMPARE(page->composer()->text(), QStringLiteral("@一鸣 "));

        // Voice mode is switched on first to show that quoting turns it off, as a quote needs the
        // text field.
        page->composer()->setVoiceMode(true);
        page->quoteText(messageEntryKey(2), QStringLiteral("第 2"));
        QVERIFY(page->composer()->hasQuote());
        QCOMPARE(page->composer()->quote()->text, QStringLiteral("第 2"));
        QVERIFY(!page->composer()->voiceMode());

        // Asks the model by role, as a row's delegate would, whether a tap on the card does
        // anything.
        const auto opens = [&](qint64 id) {
            const int row = page->messages()->rowOfKey(messageEntryKey(id));
            return page->messages()->data(page->messages()->index(row), MessageListModel::OpensCardRole).toBool();
        };
        QVERIFY(opens(4));
        QVERIFY(!opens(6)); // an empty record is no record
        QVERIFY(opens(8));  // a record opens its own page
        QVERIFY(!opens(2));
        // A post link opens the post's detail by its route.
        QVERIFY(opens(10));
        page->openCard(messageEntryKey(10));
        // The post's number 5 travels from the share link into the route.
        QCOMPARE(router->location(), QStringLiteral("/community/post/5"));
    }

    // A tap on a voice message plays it through the voice player, which marks it played (the
    // dot goes); starting a recording stops it.
    void voiceTapsPlayAndRecordingStops()
    {
        auto log = std::make_shared<QStringList>();
        // Playback is recorded in the log instead of being heard, and the last argument names a
        // file for each entry, so the log tells which message was played.
        auto player = std::make_shared<VoicePlayer>(
            nullptr, database, std::make_unique<RecordingPlayer>(log),
            [](ChatEntry e) -> QCoro::Task<QString> { co_return e.entryKey + QStringLiteral(".m4a"); });
        container->overrideWithValue(voicePlayerProvider, player);
        runTask(database->transaction([](ChatTransaction &t) {
            // Even ids, so both messages are from the other person. The second one shows that
            // playing the first leaves its neighbour unplayed.
            for (qint64 id : {2, 4}) {
                ChatEntry voice = stored(kRoom, id, 1'765'000'000 + id);
                voice.kind = QStringLiteral("voice");
                voice.played = false;
                t.putEntry(voice, false, true);
            }
        }));
        auto page = openPage();
        QTRY_COMPARE(page->messages()->count(), 2);
        // Reads the dot from the row's content in the model, not from the database, so it covers
        // the way back to the page.
        const auto unplayed = [&](qint64 id) {
            const int row = page->messages()->rowOfKey(messageEntryKey(id));
            return page->messages()->data(page->messages()->index(row), MessageListModel::ContentRole)
                .value<BubbleContent>()
                .unplayed;
        };
        QVERIFY(unplayed(2));
        runTask(page->playVoiceTask(messageEntryKey(2)));
        QCOMPARE(player->playing().value(), std::optional<QString>(messageEntryKey(2)));
        QVERIFY(log->contains(QStringLiteral("message:2.m4a")));
        // The mark goes through the store and returns to the model, which takes a moment.
        QTRY_VERIFY(!unplayed(2));
        QVERIFY(unplayed(4));
        // The signal is emitted directly, so the test needs no microphone; stopping must follow
        // from the signal alone.
        emit page->composer()->recordStarted();
        QCOMPARE(player->playing().value(), std::nullopt);
        // The test made this player itself and it uses the database, so it is ended here, before
        // cleanup() closes the store.
        player->dispose();
    }

    void tooManyDroppedFilesAddNone()
    {
        storeDirectory();
        auto page = openPage(kRoom);
        QTRY_COMPARE(page->phase(), ConversationPageState::Phase::Ready);
        // Two places are left below the limit of 20. Five files would make 23, so the whole drop
        // is refused rather than cut to fit, with a single toast.
        std::vector<ComposerItem> items(18, ComposerItem::fromFileBytes(QStringLiteral("a.txt"), "x"));
        page->addComposerItems(items);
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            const QString path = dir.filePath(QStringLiteral("drop%1.png").arg(i));
            // Real files, because the drop is given paths. Each one is closed, and so written out,
            // at the end of its pass through the loop.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            paths << path;
        }
        runTask(page->dropFilesTask(paths));
        QCOMPARE(page->composerItemCount(), 18);
        QCOMPARE(prompts->toasts.size(), 1);
        QVERIFY(!prompts->toasts.front().contains(QLatin1String(": "))); // "count" names no item
        // Two fit: both are added, as pictures.
        runTask(page->dropFilesTask(paths.mid(0, 2)));
        // 18 + 2 = 20 reaches the limit exactly, which is still allowed.
        QCOMPARE(page->composerItemCount(), 20);
        // The content is just "x", so the kind comes from the file's name.
        QCOMPARE(page->composerItems().back().kind, QStringLiteral("image"));
    }

    void businessRoomsHaveNoVoiceMode()
    {
        storeDirectory();
        auto page = openPage(8100);
        QTRY_COMPARE(page->phase(), ConversationPageState::Phase::Ready);
        // The request is ignored rather than refused with an error.
        page->setVoiceMode(true);
        QVERIFY(!page->voiceMode());
        QVERIFY(page->business());
        // The stored room has operator false, so this is the customer's side, which may end the
        // consult and sees the customer's hint.
        QVERIFY(page->canEndConsult());
        QCOMPARE(page->consultHint(), QStringLiteral("由应用号经营者接待，关注不会自动订阅消息。"));
    }

    // The slot is shared by all pages and the one opened last takes it. Closing an earlier page
    // must not clear it for the newer one; closing the owner empties it.
    void screenshotSlotBelongsToTheLastPage()
    {
        auto first = openPage(kRoom);
        auto second = openPage(kRoom + 1);
        QCOMPARE(screenshotTarget().owner.data(), second.get());
        first.reset();
        QCOMPARE(screenshotTarget().owner.data(), second.get());
        second.reset();
        QVERIFY(!screenshotTarget().owner);
    }
};

QTEST_MAIN(TestConversationPage)
#include "tst_conversation_page.moc"
