/*
 * Checks which rooms the forward sheet offers, how ticking and searching change the choice, and
 * when the sheet closes itself. Each test writes rooms and friends as cached JSON into a real
 * database file, opens a sheet on a container with scripted prompts and a scripted session, then
 * reads the sheet's public state. Sheets hear of later cache writes by themselves, so a test can
 * change the data under an open sheet and wait for the result. The session's user id decides
 * whether a sheet works at all: sheets are opened for 10001, except in the test of another user.
 */
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/forward_sheet.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;
using velmora::test::ScriptedPrompts;

namespace {

// Signs a fixed user in without any store or server. The id 10001 must stay equal to the one
// openSheet() passes, or every sheet would be another user's and close.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// The peer id is the room id plus 1000, so a friend with peer_id 1002 belongs to room 2. Friends
// in the search test rely on this.
Json roomJson(qint64 id, const char *kind, const char *title, bool blocked = false)
{
    return Json{{"id", id}, {"kind", kind}, {"title", title}, {"peer_id", id + 1000}, {"blocked_by_me", blocked}};
}

} // namespace

class TestForwardSheet : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<ScriptedPrompts> prompts;

    // Replaces both cache entries whole, so a later call without friends also clears them. The
    // contacts entry is a pair whose first element is the friend list; the second stays empty
    // here.
    void storeRooms(const Json &rooms, const Json &friends = Json::array())
    {
        runTask(database->putValue(QStringLiteral("cache.directory"),
                                   compactJsonText(Json{{"rooms", rooms}, {"people", Json::object()}})));
        runTask(database->putValue(QStringLiteral("cache.contacts"),
                                   compactJsonText(Json::array({friends, Json::array()}))));
    }

    // Returns a sheet that has left Loading, so callers can check its phase and rows at once. The
    // model tester is a child of the sheet and goes with it.
    std::unique_ptr<ForwardSheetState> openSheet()
    {
        auto sheet = std::make_unique<ForwardSheetState>(*container, std::optional<qint64>(10001));
        new QAbstractItemModelTester(sheet->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     sheet.get());
        // QTRY_VERIFY returns without a value on failure, which would not compile in a function
        // returning a pointer. Inside the lambda it only leaves the lambda.
        [&] { QTRY_VERIFY(sheet->phase() != ForwardSheetState::Phase::Loading); }();
        return sheet;
    }

    QList<qint64> visibleRooms(const ForwardSheetState &sheet)
    {
        QList<qint64> ids;
        for (int i = 0; i < sheet.visibleCount(); ++i)
            ids << sheet.visibleRoomAt(i);
        return ids;
    }

private Q_SLOTS:
    // The expected labels are the Chinese ones, so the language is fixed rather than taken from
    // the machine.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<ScriptedPrompts>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The temporary folder is shared by all tests of the class; naming the file after the
        // running test keeps one test's rooms out of the next.
        database = std::make_shared<ChatDatabase>(
            dir.filePath(QStringLiteral("chat-%1.sqlite").arg(QTest::currentTestFunction())));
        container->overrideWithValue(chatDatabaseProvider, database);
        // Null socket and sync: what the sheet shows can come only from the database.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        runTask(database->ready());
    }
    // The container goes first, so its providers are disposed before the database they were given
    // is closed.
    void cleanup()
    {
        container->dispose();
        container.reset();
        runTask(database->closed());
        database.reset();
    }

    // Ticks come back in tick order; a tenth is refused; hidden ticks still count; a room
    // that becomes blocked leaves the choice.
    void ticksKeepTheirOrderAndTheLimit()
    {
        Json rooms = Json::array();
        for (qint64 id = 1; id <= 11; ++id)
            rooms.push_back(roomJson(id, id == 2 ? "group" : "", "房间"));
        // Neither this room (id 0) nor the blocked one below is offered, which leaves 11 of the 13
        // stored.
        rooms.push_back(roomJson(0, "", "无效"));
        rooms.push_back(roomJson(20, "", "拉黑的人", true));
        storeRooms(rooms);
        auto sheet = openSheet();
        QCOMPARE(sheet->visibleCount(), 11);
        QCOMPARE(sheet->sendLabel(), QStringLiteral("发送"));

        for (const qint64 id : {1, 3, 2})
            sheet->toggle(double(id));
        QCOMPARE(sheet->chosen(), (std::vector<qint64>{1, 3, 2}));
        // Three are ticked already, so 4 to 9 fill the nine places and 10 is the one refused, with
        // a single toast.
        for (qint64 id = 4; id <= 10; ++id)
            sheet->toggle(double(id));
        QCOMPARE(sheet->chosenCount(), 9);
        QCOMPARE(prompts->toasts, (QStringList{"一次最多转发给 9 个聊天"}));
        QCOMPARE(sheet->sendLabel(), QStringLiteral("发送 (9)"));
        sheet->toggle(20.0); // blocked: not a candidate
        QCOMPARE(sheet->chosenCount(), 9);

        sheet->setQuery(QStringLiteral("  没有这个 "));
        QCOMPARE(sheet->visibleCount(), 0);
        QCOMPARE(sheet->phase(), ForwardSheetState::Phase::Empty);
        QCOMPARE(sheet->emptyTitle(), QStringLiteral("没有匹配的结果"));
        QCOMPARE(sheet->emptyMessage(), QString());
        QCOMPARE(sheet->chosenCount(), 9);

        // Index 2 holds id 3, since the ids start at 1. The search that matches nothing is still
        // set, so the choice shrinks although no row is visible.
        rooms[2]["blocked_by_me"] = true; // room 3
        storeRooms(rooms);
        QTRY_COMPARE(sheet->chosenCount(), 8);
        QCOMPARE(sheet->chosen(), (std::vector<qint64>{1, 2, 4, 5, 6, 7, 8, 9}));
    }

    // A friend is found by their remark, by the room's title and by their own name; a room
    // of a blocked friend is no candidate.
    void searchCoversRemarkTitleAndName()
    {
        const Json rooms = Json::array({roomJson(1, "self", "文件传输助手"), roomJson(2, "", "一鸣花店"),
                                        roomJson(3, "group", "业主群"), roomJson(4, "", "拉黑的朋友")});
        // Room 4 itself is stored as not blocked; only the friend record blocks it. Room 2 has a
        // remark, a title and a name that all differ, so each query below can match by one of them
        // alone.
        const Json friends = Json::array({Json{{"id", 1}, {"peer_id", 1002}, {"name", "Zhou Yiming"},
                                               {"remark", "楼下花店"}, {"status", 1}, {"room_id", 2}},
                                          Json{{"id", 2}, {"peer_id", 1004}, {"name", "某人"}, {"status", 1},
                                               {"room_id", 4}, {"blocked_by_me", true}}});
        storeRooms(rooms, friends);
        auto sheet = openSheet();
        QTRY_COMPARE(visibleRooms(*sheet), (QList<qint64>{1, 2, 3}));
        // Row 1 is room 2, and the friend's remark is shown in place of the room's title.
        const QModelIndex first = sheet->rows()->index(1, 0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("楼下花店"));
        for (const char *query : {"楼下", "一鸣花店", "zhou YI"}) {
            sheet->setQuery(QString::fromUtf8(query));
            QCOMPARE(visibleRooms(*sheet), (QList<qint64>{2}));
        }
        sheet->setQuery(QStringLiteral("文件传输"));
        QCOMPARE(visibleRooms(*sheet), (QList<qint64>{1}));
    }

    // The phase is Empty as in a search without matches, but the title differs and a message is
    // given.
    void emptyDirectoryExplainsItself()
    {
        storeRooms(Json::array());
        auto sheet = openSheet();
        QCOMPARE(sheet->phase(), ForwardSheetState::Phase::Empty);
        QCOMPARE(sheet->emptyTitle(), QStringLiteral("暂无可转发的好友或群聊"));
        QCOMPARE(sheet->emptyMessage(), QStringLiteral("添加好友或加入群聊后，可在这里选择。列表会自动更新。"));
    }

    // Opened for another user (or signed out since): it closes itself, once, offering nothing.
    void anotherUserClosesTheSheet()
    {
        // The stored room would be offered to user 10001, so the empty list below comes from the
        // user and not from missing data.
        storeRooms(Json::array({roomJson(1, "", "房间")}));
        ForwardSheetState sheet(*container, std::optional<qint64>(777));
        QSignalSpy closing(&sheet, &ForwardSheetState::closeRequested);
        QTRY_COMPARE(closing.count(), 1);
        QVERIFY(sheet.closing());
        QCOMPARE(sheet.visibleCount(), 0);
        sheet.toggle(1.0);
        QCOMPARE(sheet.chosenCount(), 0);
        // Gives a second close request time to arrive before the count is checked again.
        QTest::qWait(20);
        QCOMPARE(closing.count(), 1);
    }
};

QTEST_MAIN(TestForwardSheet)
#include "tst_forward_sheet.moc"
