/*
 * Runs the pinned messages page state over a real chat database in a temporary folder, with the
 * service's pin list played by a small recorder. The page takes the pins from the service, the
 * message texts from the database and the right to unpin from the cached group, so each test
 * stores the group with a role before it starts the page. An unpin goes to the recorder, its
 * answer is saved in the database and the list is loaded again. The container is disposed before
 * the database closes, because its providers use that database.
 */
#include "core/storage/secure_store.h"
#include "data/chat_interactions.h"
#include "data/entry_keys.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "pages/pinned_messages_page/pinned_messages_page_state.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/session.h"
#include "support/test_support.h"
#include "ui/support/scripted_ui.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The number is repeated in the cache key written by storeGroup(); the two must change together.
constexpr qint64 kGroup = 9003;

// Answers at once with user 10001, signed in, so no service or stored session is needed.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// The service's pin list and its unpin, recorded.
struct PinList {
    // init() stores only message 1 on the device, so pin 2 stands for a message the device lacks.
    std::vector<qint64> pinned{1, 2};
    int loads = 0;
    QList<qint64> unpinned;
    // The functions capture this object, so it must stay at its address as long as the container
    // may call them.
    PinServices services()
    {
        PinServices s;
        s.pins = [this](qint64) -> QCoro::Task<std::vector<Json>> {
            ++loads;
            std::vector<Json> items;
            for (const qint64 id : pinned)
                items.push_back(Json{{"message_id", id}, {"pinned_at", 1'765'000'000}});
            // An entry of the wrong type, which the page must skip: three items arrive and two
            // rows are expected.
            items.push_back(Json("not an item"));
            co_return items;
        };
        s.pinMessage = [this](qint64 id, bool pinned) -> QCoro::Task<Json> {
            unpinned << id;
            // The parameter hides the member of the same name, hence this->. Removing the id makes
            // the reload return one pin fewer.
            std::erase(this->pinned, id);
            co_return Json{{"room_id", kGroup}, {"message_id", id}, {"version", 5},
                           {"pinned_at", pinned ? Json(1) : Json(nullptr)}, {"reactions", Json::object()}};
        };
        return s;
    }
};

} // namespace

class TestPinnedMessagesPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<test::ScriptedNavigator> navigator;
    PinList service;

    // The role is written both on the group and on the member entry of the signed-in user, so the
    // two places agree.
    void storeGroup(const char *role)
    {
        runTask(database->putValue(
            QStringLiteral("cache.group.9003"),
            compactJsonText(Json{{"id", kGroup}, {"title", "业主群"}, {"role", role},
                                 {"members", Json::array({Json{{"id", 10001}, {"name", "林晓"}, {"role", role}}})}})));
    }

private Q_SLOTS:
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    void init()
    {
        // Assigning in place gives fresh counts and keeps the address that the functions capture.
        service = PinList{};
        container = std::make_unique<ProviderContainer>();
        navigator = std::make_shared<test::ScriptedNavigator>();
        container->overrideWithValue(promptsProvider,
                                     std::shared_ptr<Prompts>(std::make_shared<test::ScriptedPrompts>()));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // One file per test function, so no rows pass from one test to the next.
        database = std::make_shared<ChatDatabase>(
            dir.filePath(QStringLiteral("chat-%1.sqlite").arg(QTest::currentTestFunction())));
        container->overrideWithValue(chatDatabaseProvider, database);
        // Null socket and sync: the tests run without a realtime connection.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        container->overrideWithValue(pinServicesProvider, service.services());
        runTask(database->ready());
        ChatEntry live;
        live.entryKey = messageEntryKey(1);
        live.messageId = 1;
        live.roomId = kGroup;
        live.userId = 10002;
        live.kind = QStringLiteral("text");
        live.body = QStringLiteral("周六上午停水");
        live.timestamp = 1'765'000'000;
        runTask(database->transaction([live](ChatTransaction &t) { t.putEntry(live, false, true); }));
    }
    void cleanup()
    {
        container->dispose();
        container.reset();
        runTask(database->closed());
        database.reset();
    }

    // A live row shows its message and opens it; a message this device lacks says so and
    // opens nothing. A manager's unpin stores the answer and reloads the list.
    void rowsOpenAndUnpin()
    {
        storeGroup("admin");
        PinnedMessagesPageState page(*container);
        // The page is the tester's parent and deletes it.
        new QAbstractItemModelTester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest, &page);
        // The id is passed as a double, the type QML has for such numbers; 9003 is held exactly.
        page.setRoomIdNumber(double(kGroup));
        page.start();
        QTRY_COMPARE(page.model()->rowCount(), 2);
        const auto text = [&](int row) {
            return page.model()->index(row, 0).data(PinnedMessagesModel::TextRole).toString();
        };
        // The row exists before its text has been read from the database, so the text is waited
        // for.
        QTRY_COMPARE(text(0), QStringLiteral("周六上午停水"));
        QCOMPARE(text(1), QStringLiteral("本机没有这条消息的记录"));
        QTRY_VERIFY(page.canUnpin());

        // The missing message goes first, so the counter's step from 0 to 1 belongs to message 1
        // alone.
        page.open(2.0);
        QCOMPARE(navigator->poppedToRoot, 0);
        page.open(1.0);
        QCOMPARE(navigator->poppedToRoot, 1);
        const auto jump = container->read(messageJumpProvider);
        QVERIFY(jump);
        QCOMPARE(jump->key, QStringLiteral("message:1"));
        QCOMPARE(jump->room, kGroup);

        runTask(page.unpinTask(1));
        QCOMPARE(service.unpinned, (QList<qint64>{1}));
        // One load from start() and one after the unpin.
        QCOMPARE(service.loads, 2);
        QCOMPARE(page.model()->rowCount(), 1);
        // The answer's null pinned_at has to reach the stored interaction, or the message would
        // still count as pinned on this device.
        const std::optional<QString> stored = runTask(database->readValue(interactionKey(kGroup, 1)));
        QVERIFY(stored);
        QVERIFY(!interactionPinned(parseJson(*stored)));
    }

    void membersGetNoUnpin()
    {
        storeGroup("member");
        PinnedMessagesPageState page(*container);
        page.setRoomIdNumber(double(kGroup));
        page.start();
        QTRY_COMPARE(page.model()->rowCount(), 2);
        // The right to unpin is also false before the group has been read, so the read gets time
        // to finish before the check.
        QTest::qWait(50);
        QVERIFY(!page.canUnpin());
        // Calls the action directly: the refusal has to lie in the state itself and not just in a
        // hidden button.
        runTask(page.unpinTask(1));
        QVERIFY(service.unpinned.isEmpty());
    }
};

QTEST_MAIN(TestPinnedMessagesPage)
#include "tst_pinned_messages_page.moc"
