/*
 * Checks the chat list in three layers: pure rules over hand-built rooms and summaries, page
 * states over a real database, and repository calls against a fake service. The state tests fill a
 * database in the temporary directory, or pass a null one, then override the session, socket and
 * sync providers before building a state. Rows follow the store asynchronously, so expectations on
 * them are polled with the QTRY macros. Page states live in an inner block, because they must be
 * gone before the container is disposed; a database is closed after that.
 */
#include "core/api/api_exception.h"
#include "core/format/time_labels.h"
#include "core/storage/secure_store.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "handlers_chat_list.h"
#include "l10n/app_locale.h"
#include "pages/chats_page/chat_list_model.h"
#include "pages/chats_page/chat_list_rules.h"
#include "pages/chats_page/chat_list_state.h"
#include "pages/chats_page/room_row_presenter.h"
#include "pages/search_page/search_page_state.h"
#include "ui/search_text.h"
#include "realtime/chat_sync.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/draft_items.h"
#include "state/session.h"
#include "support/fake_sign_in.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/prompts.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
// QCOMPARE over JSON values weighs every qCompare overload, qfloat16 among them.
#include <QFloat16>
#include <QTest>

using namespace velmora;
using namespace velmora::chat_list;
using velmora::test::runTask;
using velmora::test::ScriptedPrompts;

namespace {

// The viewer's own id. ScriptedSession signs in with it, and the presenter tests pass it as myId;
// entry() defaults to sender 10002, so a message counts as someone else's unless a test changes
// userId.
constexpr qint64 kMe = 10001;

// Without pinnedAt the room is unpinned, and the empty default kind stands for a one-to-one chat.
// The title carries the id, so rooms in a failed comparison can be told apart.
Room room(qint64 id, std::optional<qint64> pinnedAt = std::nullopt, QString kind = {})
{
    Room r;
    r.id = id;
    r.kind = std::move(kind);
    r.title = QStringLiteral("房间 %1").arg(id);
    r.pinnedAt = pinnedAt;
    r.memberCount = 3;
    return r;
}

// The key is derived from the id, so entry(1, 9, 1000) can be looked up later as "message:9".
// Keeping sortId equal to the id means a higher id also sorts as the later message.
ChatEntry entry(qint64 room, qint64 id, qint64 timestamp, qint64 sender = 10002, QString body = QStringLiteral("你好"))
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(id);
    e.messageId = id;
    e.roomId = room;
    e.userId = sender;
    e.senderName = QStringLiteral("周一鸣");
    e.kind = QStringLiteral("text");
    e.body = std::move(body);
    e.timestamp = timestamp;
    e.sortId = id;
    return e;
}

// A nullopt latest gives a conversation with no message at all, which differs from one with time
// 0. The message id is ten times the room id: room 8000 gets message 80000, the number the read
// receipt checks in previews() are built around.
ConversationSummary summary(qint64 room, std::optional<qint64> latest, bool hidden = false, qint64 unread = 0)
{
    ConversationSummary s;
    s.roomId = room;
    if (latest)
        s.latest = entry(room, room * 10, *latest);
    s.hidden = hidden;
    s.unread = unread;
    return s;
}

// Reduces rows to ids so that an order can be compared as a plain list. The notices row comes out
// as 0, so no test room may use that id.
QList<qint64> idsOf(const ChatRows &rows)
{
    QList<qint64> out;
    for (const auto &r : rows)
        out << chatRowId(r);
    return out;
}

// The default of no unread notices keeps the row out of the unread cycle; latest is the time by
// which the row finds its place among the unpinned rooms.
NoticeSummary notices(qint64 latest, qint64 unread = 0)
{
    NoticeSummary n;
    n.latestCreatedAt = latest;
    n.unread = unread;
    n.latestTitle = QStringLiteral("社区团购订单已发货");
    return n;
}

// Replaces the real sign-in: build() finishes without waiting on anything and yields a session for
// kMe, so providers that depend on the session can run without a service.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{kMe, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

} // namespace

class TestChatList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Runs before the first test. Code that takes no language argument, such as the list model
    // with its notices title, is compared with Chinese labels, so the language must not depend on
    // the machine running the tests.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }

    // ---- order and the notices row ----------------------------------------------------------

    void order()
    {
        struct Case {
            const char *name;
            QList<Room> rooms;
            QList<ConversationSummary> summaries;
            std::optional<NoticeSummary> notice;
            QList<qint64> expected; // 0 is the notices row
        };
        // Pins sort by ascending pin time, so pins at 200 and 100 give {2, 1} even though room 1
        // has the newer message. The notices row takes part only below the pins: at time 300 it
        // goes ahead of an unpinned room also at 300, while at 999 it still stays under a pinned
        // room. An empty optional means no notices row, whereas notices(0) still produces one.
        const QList<Case> cases = {
            {"two pins by pin time, whatever their messages", {room(1, 200), room(2, 100)},
             {summary(1, 900), summary(2, 5)}, std::nullopt, {2, 1}},
            {"pinned without a message above unpinned", {room(1), room(2, 100)}, {summary(1, 500)}, std::nullopt,
             {2, 1}},
            {"newest conversation first, 0 last", {room(1), room(2), room(3)}, {summary(1, 10), summary(3, 30)},
             std::nullopt, {3, 1, 2}},
            {"equal times keep the directory's order", {room(5), room(4)}, {summary(5, 10), summary(4, 10)},
             std::nullopt, {5, 4}},
            {"a hidden room is not listed", {room(1), room(2)}, {summary(1, 10, true), summary(2, 5)}, std::nullopt,
             {2}},
            {"notices after the pins, before a room of equal time", {room(1, 100), room(2)},
             {summary(1, 10), summary(2, 300)}, notices(300), {1, 0, 2}},
            {"notices newer than every unpinned room", {room(1), room(2, 100), room(3)},
             {summary(1, 200), summary(3, 100)}, notices(500), {2, 0, 1, 3}},
            {"notices last when oldest", {room(1), room(2)}, {summary(1, 300), summary(2, 200)}, notices(100),
             {1, 2, 0}},
            {"notices never above a pinned room", {room(1, 5)}, {}, notices(999), {1, 0}},
            {"notices alone", {}, {}, notices(0), {0}},
            {"no notices row while hidden", {room(1)}, {summary(1, 1)}, std::nullopt, {1}},
        };
        // Goes through the same two steps for each case: sort the rooms first, then insert the
        // notices row into that order. The map leaves out rooms without a summary, which is how
        // the cases cover a room the store knows nothing about yet.
        for (const Case &c : cases) {
            Summaries map;
            for (const ConversationSummary &s : c.summaries)
                map.insert(s.roomId, s);
            const ChatRows rows = withNoticesRow(sortedChatRooms(c.rooms, map), map, c.notice);
            QVERIFY2(idsOf(rows) == c.expected, c.name);
        }
        // A missing summary and a summary without a message must both read as time 0. That is what
        // puts such rooms last among the unpinned ones.
        QCOMPARE(latestOf({}, 7), 0);
        Summaries noLatest{{7, summary(7, std::nullopt)}};
        QCOMPARE(latestOf(noLatest, 7), 0);
    }

    // Pinning is only a change of pinnedAt, so the same list is sorted twice with nothing else
    // altered. With pin time 300 room 3 follows the pins at 100 and 200; after the reset its
    // message time 50 is older than the 80 of room 4, so it drops to the end.
    void pinThenUnpinOrder()
    {
        // Pinned now, the room joins the pinned ones at the end; unpinned it goes back by time.
        QList<Room> rooms = {room(1, 100), room(2, 200), room(3), room(4)};
        const Summaries map{{3, summary(3, 50)}, {4, summary(4, 80)}};
        rooms[2].pinnedAt = 300;
        QCOMPARE(idsOf(withNoticesRow(sortedChatRooms(rooms, map), map, std::nullopt)), (QList<qint64>{1, 2, 3, 4}));
        rooms[2].pinnedAt.reset();
        QCOMPARE(idsOf(withNoticesRow(sortedChatRooms(rooms, map), map, std::nullopt)), (QList<qint64>{1, 2, 4, 3}));
    }

    // The height is the text block, rounded up and at least 48, plus 24.5 around it. For 17 and 14
    // at scale 1.5 the lines take 33.15 and 27.3, with the gap of 4 that makes 64.45, rounded to
    // 65, hence 89.5. In the last case 50.8 becomes 51, hence 75.5.
    void rowExtents()
    {
        QCOMPARE(rowExtent(), 72.5);       // the 48-pixel floor
        QCOMPARE(rowExtent(17, 14, 1.5), 89.5);
        QCOMPARE(rowExtent(20, 16), 75.5); // 1.3·20 + 4 + 1.3·16 = 50.8
    }

    // ---- the unread jump ---------------------------------------------------------------------

    void unreadJumpsCycle()
    {
        // The times fall from 50 to 10, so rooms 1 to 5 keep their order and the notices row at
        // time 1 is last, at index 5. Rooms 1 and 3 have unread messages and room 5 is only marked
        // by hand, so the rows to visit are 0, 2 and 4.
        const QList<Room> rooms = {room(1), room(2), room(3), room(4), room(5)};
        Summaries map{{1, summary(1, 50, false, 2)}, {2, summary(2, 40)}, {3, summary(3, 30, false, 1)},
                      {4, summary(4, 20)}, {5, summary(5, 10)}};
        map[5].manualUnread = true;
        const ChatRows rows = withNoticesRow(sortedChatRooms(rooms, map), map, notices(1));
        // The planner remembers the row it last reached as an id and continues from there, so the
        // calls below depend on each other and cannot be reordered. Each result is a scroll
        // offset, the row index times the row extent.
        UnreadJumpPlanner planner;
        const double e = 80.5;
        QCOMPARE(planner.next(idsOf(rows), map, 0, e), 0 * e);
        QCOMPARE(planner.next(idsOf(rows), map, 0, e), 2 * e);
        QCOMPARE(planner.next(idsOf(rows), map, 0, e), 4 * e);
        QCOMPARE(planner.next(idsOf(rows), map, 0, e), 0 * e);
        // After the wrap the target is room 1 again. The next call therefore goes on to index 2,
        // even though the notices count has changed from 0 to 3 in between.
        QCOMPARE(planner.target(), std::optional<qint64>(1));
        // Unread notices join the cycle as row 0 (the notices row is last here).
        QCOMPARE(planner.next(idsOf(rows), map, 3, e), 2 * e);
        QCOMPARE(planner.next(idsOf(rows), map, 3, e), 4 * e);
        QCOMPARE(planner.next(idsOf(rows), map, 3, e), 5 * e);
        QCOMPARE(planner.target(), std::optional<qint64>(0));
        // Nothing unread: the top, and the target is forgotten.
        const Summaries read{{1, summary(1, 50)}};
        QCOMPARE(planner.next(idsOf(rows), read, 0, e), 0.0);
        QCOMPARE(planner.target(), std::nullopt);
    }

    // ---- rows ---------------------------------------------------------------------------------

    void badges()
    {
        struct Case {
            const char *name;
            bool muted;
            qint64 unread;
            bool manual;
            RowBadge badge;
            QString badgeText;
            QString preview;
        };
        // Muting turns a count into a dot and moves the number into the preview, but only above
        // one message: one unread leaves the preview bare, five adds a prefix. An unmuted count is
        // shown up to 99 and capped as "99+" beyond. A manual mark gives a dot, as there is no
        // number to show.
        const QList<Case> cases = {
            {"muted with one", true, 1, false, RowBadge::Dot, {}, QStringLiteral("周一鸣：你好")},
            {"muted with five", true, 5, false, RowBadge::Dot, {}, QStringLiteral("[5 条未读] 周一鸣：你好")},
            {"99", false, 99, false, RowBadge::Count, QStringLiteral("99"), QStringLiteral("周一鸣：你好")},
            {"120", false, 120, false, RowBadge::Count, QStringLiteral("99+"), QStringLiteral("周一鸣：你好")},
            {"marked unread by hand", false, 0, true, RowBadge::Dot, {}, QStringLiteral("周一鸣：你好")},
            {"nothing", false, 0, false, RowBadge::None, {}, QStringLiteral("周一鸣：你好")},
        };
        for (const Case &c : cases) {
            Room r = room(9, std::nullopt, QStringLiteral("group"));
            r.muted = c.muted;
            ConversationSummary s = summary(9, 1'765'000'000, false, c.unread);
            s.manualUnread = c.manual;
            // The input holds plain pointers to the local room and summary, so both must outlive
            // the call to presentRoomRow().
            RoomRowInput in;
            in.room = &r;
            in.summary = &s;
            in.myId = kMe;
            in.senderName = QStringLiteral("周一鸣");
            const RoomRow row = presentRoomRow(in);
            QVERIFY2(row.badge == c.badge, c.name);
            QVERIFY2(row.badgeText == c.badgeText, c.name);
            QVERIFY2(row.preview() == c.preview, qPrintable(row.preview()));
            QVERIFY2(row.mutedMark == c.muted, c.name);
        }
        // The notices row caps its count the same way as a room row. A latest time of 0 means
        // there is no notice to date, so the time label must stay empty instead of showing the
        // start of the epoch.
        QCOMPARE(presentNoticeRow(notices(0, 100), true, QStringLiteral("zh")).badgeText, QStringLiteral("99+"));
        QVERIFY(presentNoticeRow(notices(0, 0), true, QStringLiteral("zh")).time.isEmpty());
    }

    void previews()
    {
        // Drafts hold one private-use character for each attached item, and DraftItems maps that
        // character to what it stands for. The third character is deliberately left out of the
        // map.
        const QChar image(0xE001), file(0xE002), unmapped(0xE003);
        const DraftItems items{{image, DraftItem{QStringLiteral("image"), QStringLiteral("a.png")}},
                               {file, DraftItem{QStringLiteral("file"), QStringLiteral("报价.pdf")}}};
        QCOMPARE(draftPreview(true, QStringLiteral("hi") + image, items), QStringLiteral("hi[图片]"));
        // A file is shown with its name while an image is shown by type alone. The two spaces
        // before "now" collapse into one, and white space is trimmed after unmapped placeholders
        // are dropped, so the draft in the next check ends up empty.
        QCOMPARE(draftPreview(false, QStringLiteral("see ") + file + QStringLiteral("  now"), items),
                 QStringLiteral("see [File] 报价.pdf now"));
        QCOMPARE(draftPreview(true, QStringLiteral("  ") + unmapped + QStringLiteral(" \n"), items), QString());

        struct Case {
            const char *name;
            QString kind;
            bool zh;
            qint64 members;
            QString draft;
            bool selected;
            bool withLatest;
            QString preview;
        };
        // An empty kind is a one-to-one room. A draft replaces the message only when it has
        // visible content and the room is not the selected one. With neither draft nor message a
        // group falls back to its member count, singular for one in English, while a one-to-one
        // room shows nothing.
        const QList<Case> cases = {
            {"draft mark, no space before the photo", {}, true, 2, QStringLiteral("hi") + image, false, true,
             QStringLiteral("[草稿] hi[图片]")},
            {"white space and stray placeholders are no draft", {}, true, 2, QStringLiteral(" ") + unmapped, false,
             true, QStringLiteral("你好")},
            {"the selected room shows its message", {}, true, 2, QStringLiteral("写到一半"), true, true,
             QStringLiteral("你好")},
            {"a group without a message", QStringLiteral("group"), true, 3, {}, false, false, QStringLiteral("3 人")},
            {"one member", QStringLiteral("group"), false, 1, {}, false, false, QStringLiteral("1 member")},
            {"members", QStringLiteral("group"), false, 3, {}, false, false, QStringLiteral("3 members")},
            {"one-to-one without a message", {}, true, 2, {}, false, false, QString()},
        };
        for (const Case &c : cases) {
            Room r = room(9, std::nullopt, c.kind);
            r.memberCount = c.members;
            ConversationSummary s = summary(9, c.withLatest ? std::optional<qint64>(1'765'000'000) : std::nullopt);
            s.draft = c.draft;
            // No sender name is given and the cases with a message are not groups, so the expected
            // preview is the bare body without a name in front.
            RoomRowInput in;
            in.room = &r;
            in.summary = &s;
            in.draftItems = &items;
            in.myId = kMe;
            in.selected = c.selected;
            in.zh = c.zh;
            in.localeTag = c.zh ? QStringLiteral("zh") : QStringLiteral("en");
            const RoomRow row = presentRoomRow(in);
            QVERIFY2(row.preview() == c.preview, qPrintable(QStringLiteral("%1: %2").arg(c.name, row.preview())));
        }

        // Own failed message, receipts, mention, the file-transfer room's fixed title.
        Room self = room(8000, std::nullopt, QStringLiteral("self"));
        self.title = QStringLiteral("随便的名字");
        ConversationSummary s = summary(8000, 1'765'000'000);
        // The message becomes the viewer's own, since receipts and failure marks apply to nothing
        // else.
        s.latest->userId = kMe;
        s.latest->delivery = Delivery::failed;
        s.mentioned = true;
        RoomRowInput in;
        in.room = &self;
        in.summary = &s;
        in.myId = kMe;
        // The peer has read up to message 80000, which is exactly the id summary() gives room
        // 8000. Despite that, the failed delivery must suppress the receipt.
        in.peerRead = 80'000;
        RoomRow row = presentRoomRow(in);
        QCOMPARE(row.title, QStringLiteral("文件传输助手"));
        QCOMPARE(row.delivery, RowDelivery::Failed);
        QCOMPARE(row.mark, QStringLiteral("[有人@我] "));
        QCOMPARE(row.receipt, RowReceipt::None);
        // The input points at s, so changing s is enough for the next call to see it. The read
        // limit is inclusive: 80000 covers message 80000 and gives Read, while 79999 falls one
        // short and gives Sent.
        s.latest->delivery = Delivery::delivered;
        QCOMPARE(presentRoomRow(in).receipt, RowReceipt::Read);
        in.peerRead = 79'999;
        QCOMPARE(presentRoomRow(in).receipt, RowReceipt::Sent);
        // Ticks belong only to the viewer's own delivered messages.
        struct Tick {
            const char *name;
            Delivery delivery;
            QString kind;
            bool recalled;
            qint64 sender;
            RowReceipt receipt;
        };
        // peerRead is still 79999 from the check above, so the one row that earns a tick gets Sent
        // and not Read. Every other row differs from it in a single respect that matters: delivery
        // state, recall, kind or sender.
        const QList<Tick> ticks = {
            {"delivered", Delivery::delivered, QStringLiteral("text"), false, kMe, RowReceipt::Sent},
            {"sending", Delivery::sending, QStringLiteral("text"), false, kMe, RowReceipt::None},
            {"failed", Delivery::failed, QStringLiteral("image"), false, kMe, RowReceipt::None},
            {"recalled", Delivery::delivered, QStringLiteral("text"), true, kMe, RowReceipt::None},
            {"call record", Delivery::delivered, QStringLiteral("call"), false, kMe, RowReceipt::None},
            {"someone else's", Delivery::delivered, QStringLiteral("text"), false, 10002, RowReceipt::None},
        };
        for (const Tick &t : ticks) {
            s.latest->delivery = t.delivery;
            s.latest->kind = t.kind;
            s.latest->recalledAt = t.recalled ? std::optional<qint64>(1'765'000'100) : std::nullopt;
            s.latest->userId = t.sender;
            QVERIFY2(presentRoomRow(in).receipt == t.receipt, t.name);
        }
        // Undoes what the last tick case left in the shared summary before the title is checked in
        // English.
        s.latest->kind = QStringLiteral("text");
        s.latest->recalledAt = std::nullopt;
        in.zh = false;
        QCOMPARE(presentRoomRow(in).title, QStringLiteral("File Transfer Assistant"));
    }

    void outOfRangeTimesHaveNoLabel()
    {
        // The current time is in milliseconds and the labelled time in seconds, so the valid check
        // at the end is the same moment with three digits fewer. The two extreme values would
        // overflow qint64 if simply multiplied by 1000, and they too have to come back as an empty
        // label.
        const qint64 now = 1'765'000'000'000;
        for (const qint64 seconds : {qint64(9'000'000'000'000LL), qint64(-9'000'000'000'000LL),
                                     std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        {
            QCOMPARE(shortTimeLabel(true, QStringLiteral("zh"), seconds, now), QString());
            QCOMPARE(chatTimeLabel(true, QStringLiteral("zh"), seconds, now), QString());
        }
        QVERIFY(!shortTimeLabel(true, QStringLiteral("zh"), 1'765'000'000, now).isEmpty());
    }

    void roomActions()
    {
        Room r = room(3);
        // Two unread messages make the first action "mark as read". The second call passes a null
        // summary, which must work for a room without a stored conversation and counts as read, so
        // the first action flips to "mark as unread".
        ConversationSummary unread = summary(3, 10, false, 2);
        auto labels = [](const std::vector<RoomActionEntry> &entries) {
            QStringList out;
            for (const auto &e : entries)
                out << e.label;
            return out;
        };
        QCOMPARE(labels(roomMenuActions(r, &unread, true)),
                 (QStringList{"已读", "隐藏会话（保留记录）", "置顶聊天", "消息免打扰", "删除该聊天"}));
        r.pinnedAt = 5;
        r.muted = true;
        QCOMPARE(labels(roomMenuActions(r, nullptr, false)),
                 (QStringList{"Mark as unread", "Hide chat (keep history)", "Unpin", "Unmute", "Delete chat"}));
        // The room is pinned and muted by now, yet swiping offers neither of those toggles. Delete
        // comes last in the swipe list, so back() is the only end that may be destructive.
        const auto swipe = roomSwipeActions(r, &unread, true);
        QCOMPARE(labels(swipe), (QStringList{"已读", "隐藏会话（保留记录）", "删除该聊天"}));
        QVERIFY(swipe.back().destructive && !swipe.front().destructive);
        // Only delete is destructive in the menu, and each action keeps its own icon.
        const auto menu = roomMenuActions(r, &unread, true);
        // A set drops repeated icons, so a size of 5 for five actions proves that no two share
        // one.
        QSet<QString> icons;
        for (const auto &e : menu) {
            QCOMPARE(e.destructive, e.action == RoomAction::Delete);
            icons.insert(e.icon);
        }
        QCOMPARE(icons.size(), 5);
    }

    // ---- the list model -----------------------------------------------------------------------

    void modelMovesAndUpdatesRows()
    {
        ChatListModel model;
        // Attached before the first change, the tester checks the model's indexes and signals on
        // every later one and reports an inconsistency as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Builds new shared objects on every call, so all pointers differ between two setRows()
        // calls. The signal counts below therefore hold only if the model compares the contents of
        // rows. A room's time is 100 minus its id, or 999 for the one marked as changed; id 0
        // leaves room and summary null, which makes it the notices row.
        const auto rowsOf = [](QList<qint64> ids, qint64 changed = -1) {
            std::vector<ChatListRow> rows;
            for (const qint64 id : ids) {
                ChatListRow r;
                r.id = id;
                if (id != 0) {
                    r.room = std::make_shared<const Room>(room(id));
                    r.summary = std::make_shared<const ConversationSummary>(summary(id, id == changed ? 999 : 100 - id));
                }
                rows.push_back(r);
            }
            return rows;
        };
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Filling the empty model is the one change done as a reset. The count must stay at 1
        // through all later updates, as a reset would make an attached view lose its row state.
        model.setRows(rowsOf({1, 2, 3, 0, 4}));
        QCOMPARE(reset.count(), 1);
        // A new message in room 4: one move to the top and one changed row.
        model.setRows(rowsOf({4, 1, 2, 3, 0}, 4));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.data(model.index(0), ChatListModel::RowIdRole).toDouble(), 4.0);
        // Only a summary change: dataChanged of that row alone.
        model.setRows(rowsOf({4, 1, 2, 3, 0}, 2));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(changed.count(), 3); // room 4 lost its new time, room 2 gained one
        // A room goes, another comes.
        model.setRows(rowsOf({4, 1, 3, 0, 7}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 1);
        QStringList ids;
        for (int i = 0; i < model.rowCount(); ++i)
            ids << model.data(model.index(i), ChatListModel::RowIdRole).toString();
        QCOMPARE(ids, (QStringList{"4", "1", "3", "0", "7"}));
        QVERIFY(model.data(model.index(3), ChatListModel::NoticeRole).toBool());
        QCOMPARE(model.data(model.index(3), ChatListModel::TitleRole).toString(), QStringLiteral("服务通知"));
    }

    // ---- search texts -------------------------------------------------------------------------

    void excerpts()
    {
        const QString twenty = QStringLiteral("01234567890123456789");
        struct Case {
            const char *name;
            QString text;
            QString query;
            QString expected;
        };
        // A match far into the text is cut so that eight characters stay in front of it: at 20 the
        // excerpt starts at 12, behind an ellipsis. At 12 nothing is cut. The last case matters
        // because "İ" becomes two characters in lower case, so a position found in the lowered
        // text would not fit the original.
        const QList<Case> cases = {
            {"match at 20", twenty + QStringLiteral("hello"), QStringLiteral("hello"),
             QStringLiteral("…") + twenty.mid(12) + QStringLiteral("hello")},
            {"match at 12", twenty.left(12) + QStringLiteral("hello"), QStringLiteral("hello"),
             twenty.left(12) + QStringLiteral("hello")},
            {"case does not matter", twenty + QStringLiteral("HeLLo"), QStringLiteral("hello"),
             QStringLiteral("…") + twenty.mid(12) + QStringLiteral("HeLLo")},
            {"white space collapses first", QStringLiteral("  a \n\n b  "), QStringLiteral("b"), QStringLiteral("a b")},
            {"no match", twenty, QStringLiteral("zz"), twenty},
            {"a text whose lower case is longer stays whole", QStringLiteral("İ") + twenty + QStringLiteral("hello"),
             QStringLiteral("hello"), QStringLiteral("İ") + twenty + QStringLiteral("hello")},
        };
        for (const Case &c : cases)
            QVERIFY2(messageExcerpt(c.text, c.query) == c.expected, c.name);
    }

    void highlights()
    {
        const QColor red(QStringLiteral("#ff0000"));
        const QString on = QStringLiteral("<font color=\"#ff0000\">");
        const QString off = QStringLiteral("</font>");
        // Matching ignores case but the output keeps the original letters. An empty query marks
        // nothing, and a text whose lower case has another length is returned unmarked, since the
        // positions would be off.
        QCOMPARE(highlightMatches(QStringLiteral("xABxab"), QStringLiteral("ab"), red),
                 QStringLiteral("x") + on + QStringLiteral("AB") + off + QStringLiteral("x") + on + QStringLiteral("ab") + off);
        QCOMPARE(highlightMatches(QStringLiteral("xABxab"), QString(), red), QStringLiteral("xABxab"));
        QCOMPARE(highlightMatches(QStringLiteral("İab"), QStringLiteral("ab"), red), QStringLiteral("İab"));
        // Matches do not overlap: after "aa" the search goes on behind it, leaving a single "a".
        QCOMPARE(highlightMatches(QStringLiteral("aaa"), QStringLiteral("aa"), red),
                 on + QStringLiteral("aa") + off + QStringLiteral("a"));
        // Markup in names and messages is shown as text.
        QCOMPARE(highlightMatches(QStringLiteral("<b>ab</b>&"), QStringLiteral("ab"), red),
                 QStringLiteral("&lt;b&gt;") + on + QStringLiteral("ab") + off + QStringLiteral("&lt;/b&gt;&amp;"));
        // The query is matched against the raw text and the pieces are escaped afterwards.
        // Escaping first would turn "<i" into "&lt;i", and the query would no longer be found.
        QCOMPARE(highlightMatches(QStringLiteral("<i>"), QStringLiteral("<i"), red),
                 on + QStringLiteral("&lt;i") + off + QStringLiteral("&gt;"));
    }

    // ---- states over a real store -------------------------------------------------------------

    void likeCharactersMatchThemselves()
    {
        ChatDatabase db(dir.filePath(QStringLiteral("like.sqlite")));
        runTask(db.ready());
        // The bodies come in pairs in which one contains the special character literally and the
        // other has something else in its place. If "_" worked as a SQL wildcard, "a_b" would also
        // find "axb", and "%" would find all six.
        const QStringList bodies{"打折 100%", "打折 1000", "a_b", "axb", "back\\slash", "backxslash"};
        runTask(db.transaction([bodies](ChatTransaction &t) {
            // Both id and time grow with the index, so a later body is a newer message. That is
            // what the "newest first" expectation relies on.
            for (int i = 0; i < bodies.size(); ++i)
                t.putEntry(entry(1, i + 1, 1000 + i, 10002, bodies[i]), false, true);
        }));
        const auto found = [&](const QString &text) {
            QStringList out;
            for (const ChatEntry &e : runTask(db.searchAllText(text)))
                out << e.body;
            return out;
        };
        QCOMPARE(found(QStringLiteral("%")), QStringList{"打折 100%"});
        QCOMPARE(found(QStringLiteral("_")), QStringList{"a_b"});
        QCOMPARE(found(QStringLiteral("\\")), QStringList{"back\\slash"});
        QCOMPARE(found(QStringLiteral("打折")), (QStringList{"打折 1000", "打折 100%"})); // newest first
        runTask(db.closed());
    }

    void searchDropsAnOlderAnswer()
    {
        ProviderContainer container;
        auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("search.sqlite")));
        runTask(db->ready());
        // Puts room 1 alone into the cached directory, so the message stored for room 2 below
        // belongs to a room the viewer no longer has.
        runTask(db->putValue(QStringLiteral("cache.directory"),
                             compactJsonText(Json{{"rooms", Json::array({Json{{"id", 1}, {"kind", ""}, {"title", "周一鸣"}}})},
                                                  {"people", Json::object()}})));
        runTask(db->transaction([](ChatTransaction &t) {
            t.putEntry(entry(1, 1, 1000, 10002, QStringLiteral("a only")), false, true);
            t.putEntry(entry(1, 2, 1001, 10002, QStringLiteral("ab both")), false, true);
            t.putEntry(entry(2, 3, 1002, 10002, QStringLiteral("ab in a room that is gone")), false, true);
        }));
        // The overrides have to be in place before the page state first reads from the container.
        // The null socket and sync keep the test to what is in the local store.
        container.overrideWithValue(chatDatabaseProvider, db);
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        container.overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container.overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        {
            SearchPageState search(container);
            const auto messageRows = [&] {
                QStringList out;
                for (const SearchRow &r : search.results()->rows())
                    if (r.type == SearchRow::Type::Message)
                        out << r.entryKey;
                return out;
            };
            // The surrounding spaces are not part of the query. Typing alone already shows the
            // loading state; runSearch() below is called directly so the test can wait for its
            // answer.
            search.changed(QStringLiteral(" a "));
            QVERIFY(search.loading());
            runTask(search.runSearch(QStringLiteral("a")));
            QTRY_COMPARE(messageRows(), (QStringList{"message:2", "message:1"})); // not the room that is gone
            // "ab": the rows for "a" that hold "ab" at once, then the answer for "a" comes late.
            search.searched(QStringLiteral("a"));
            search.changed(QStringLiteral("ab"));
            QCOMPARE(messageRows(), QStringList{"message:2"});
            // Gives the event loop time to deliver the answer for "a". If it were accepted,
            // loading would end here and message 1 would come back.
            QTest::qWait(100);
            QVERIFY(search.loading()); // the late "a" answer was dropped
            runTask(search.runSearch(QStringLiteral("ab")));
            QVERIFY(!search.loading());
            QCOMPARE(messageRows(), QStringList{"message:2"});
            // Spaces only count as empty and forget the results.
            search.changed(QStringLiteral("   "));
            QVERIFY(search.messages().isEmpty());
            QCOMPARE(search.results()->rowCount(), 0);
        }
        container.dispose();
        runTask(db->closed());
    }

    void hidingTheSelectedRoomGoesBackToTheList()
    {
        ProviderContainer container;
        auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("hide.sqlite")));
        runTask(db->ready());
        const auto json = [](qint64 id) { return Json{{"id", id}, {"kind", ""}, {"title", "房间"}}; };
        runTask(db->putValue(QStringLiteral("cache.directory"),
                             compactJsonText(Json{{"rooms", Json::array({json(1), json(2), json(3)})},
                                                  {"people", Json::object()}})));
        // The callback returns an empty optional for every path, so go() ends at the location it
        // was given and the checks on location() see only what the test and the list do.
        auto router = std::shared_ptr<Router>(new Router(appRouteTable(), [](const QString &) {
            return std::optional<QString>();
        }));
        container.overrideWithValue(routerProvider, router);
        container.overrideWithValue(chatDatabaseProvider, db);
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        container.overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container.overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        auto prompts = std::make_shared<ScriptedPrompts>();
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        {
            ChatListState list(container);
            // Three rooms plus the notices row. The wait is needed because the directory is loaded
            // from the cache after the list is built.
            QTRY_COMPARE(list.rows().size(), 3 + 1);
            router->go(QStringLiteral("/chats/2"));
            // The list learns its selection from this call, in addition to the route, and only
            // hiding this room may navigate away.
            list.setSelectedRoom(2);
            runTask(list.runRoomAction(3, RoomAction::Hide)); // another room: the selection stays
            QCOMPARE(router->location(), QStringLiteral("/chats/2"));
            QTRY_VERIFY(list.model()->indexOf(3) < 0);
            runTask(list.runRoomAction(2, RoomAction::Hide));
            QCOMPARE(router->location(), QStringLiteral("/chats"));
            QTRY_VERIFY(list.model()->indexOf(2) < 0);
            // Marking unread brings a dot without an unread message.
            runTask(list.runRoomAction(2, RoomAction::Unread));
            QTRY_VERIFY(list.model()->indexOf(2) >= 0);
            QCOMPARE(list.model()->presented(list.model()->indexOf(2)).badge, RowBadge::Dot);
            QCOMPARE(list.menuEntries(2).first().label, QStringLiteral("已读"));

            // Deleting asks first; cancelling keeps everything.
            runTask(db->transaction([](ChatTransaction &t) { t.putEntry(entry(1, 9, 1000), false, true); }));
            QTRY_VERIFY(list.model()->indexOf(1) >= 0);
            // The task is kept and not awaited, because it cannot finish until the dialog is
            // answered. Waiting for the dialog to appear before cancelling makes sure there is
            // something to cancel; only then is the task run to its end.
            auto deleting = list.runRoomAction(1, RoomAction::Delete);
            QTRY_COMPARE(prompts->dialogs.size(), size_t(1));
            prompts->cancel();
            runTask(std::move(deleting));
            QVERIFY(runTask(db->entryByKey(QStringLiteral("message:9"))).has_value());
        }
        container.dispose();
        runTask(db->closed());
    }

    // The rows read the conversation's pending chips, so a draft names what it holds.
    void draftsShowTheirChips()
    {
        ProviderContainer container;
        auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("drafts.sqlite")));
        runTask(db->ready());
        const auto json = [](qint64 id) { return Json{{"id", id}, {"kind", ""}, {"title", "房间"}}; };
        runTask(db->putValue(QStringLiteral("cache.directory"),
                             compactJsonText(Json{{"rooms", Json::array({json(1), json(2)})}, {"people", Json::object()}})));
        container.overrideWithValue(chatDatabaseProvider, db);
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        container.overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container.overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        {
            ChatListState list(container);
            QTRY_COMPARE(list.rows().size(), 2 + 1);
            // Both rooms use the same placeholder character, which works because the items are
            // kept per room.
            const QChar chip(0xE000);
            const auto drafts = container.read(draftItemsProvider);
            // The chips are registered before the drafts are saved. A draft made only of unmapped
            // placeholders counts as no draft, so room 2 would have nothing to show without its
            // item.
            drafts->setRoom(1, DraftItems{{chip, DraftItem{QStringLiteral("image"), QStringLiteral("a.png")}}});
            drafts->setRoom(2, DraftItems{{chip, DraftItem{QStringLiteral("image"), QStringLiteral("b.png")}}});
            runTask(db->saveDraft(1, QStringLiteral("hi") + chip));
            runTask(db->saveDraft(2, QString(chip)));
            // Looks the row up on every call, since its index can change between two polls.
            // Joining mark and text leaves out any sender name.
            const auto preview = [&](qint64 room) {
                const RoomRow &row = list.model()->presented(list.model()->indexOf(room));
                return row.mark + row.text;
            };
            QTRY_COMPARE(preview(1), QStringLiteral("[草稿] hi[图片]"));
            QTRY_COMPARE(preview(2), QStringLiteral("[草稿] [图片]"));
        }
        container.dispose();
        runTask(db->closed());
    }

    // Beside the list every room is a page with a list of its own: the list that takes over
    // keeps the scroll offset and carries the unread-jump cycle on.
    void aListTakingOverKeepsItsPlace()
    {
        ProviderContainer container;
        auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("place.sqlite")));
        runTask(db->ready());
        const auto json = [](qint64 id) { return Json{{"id", id}, {"kind", ""}, {"title", "房间"}}; };
        runTask(db->putValue(QStringLiteral("cache.directory"),
                             compactJsonText(Json{{"rooms", Json::array({json(1), json(2), json(3)})},
                                                  {"people", Json::object()}})));
        // The times are 999, 998 and 997, so the rooms list as 1, 2, 3. They come from another
        // sender and have to count as unread, or the planner would never get a target.
        runTask(db->transaction([](ChatTransaction &t) {
            for (qint64 room = 1; room <= 3; ++room)
                t.putEntry(entry(room, room, 1000 - room), false, false);
        }));
        container.overrideWithValue(chatDatabaseProvider, db);
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        container.overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container.overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        {
            auto first = std::make_unique<ChatListState>(container);
            first->setShown(true);
            QTRY_COMPARE(first->rows().size(), 3 + 1);
            // The comma expression requests a jump and yields false, so each failed poll asks
            // again until the unread counts have arrived. Once a target exists, the left side is
            // true and no further request is made.
            QTRY_VERIFY(first->planner().target() || (container.notifier(unreadChatJumpProvider)->request(), false));
            const std::optional<qint64> reached = first->planner().target();
            first->rememberOffset(180);
            // The first list is destroyed before the next one is built, so the offset and the jump
            // target must be kept somewhere that outlives it. The target was copied out above
            // because the planner goes with the list.
            first.reset();
            // The resumed values are checked before setShown() and before any rows have loaded, so
            // they must be there as soon as the list is constructed.
            ChatListState next(container);
            QCOMPARE(next.resumedOffset(), 180.0);
            QCOMPARE(next.planner().target(), reached);
            next.setShown(true);
            QTRY_COMPARE(next.rows().size(), 3 + 1);
            QSignalSpy scrolled(&next, &ChatListState::scrollRequested);
            container.notifier(unreadChatJumpProvider)->request();
            QTRY_COMPARE(scrolled.count(), 1);
            QVERIFY(next.planner().target() != reached); // the next unread row, not the first again
        }
        container.dispose();
        runTask(db->closed());
    }

    void unreadJumpWaitsWhileAnotherTabShows()
    {
        ProviderContainer container;
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        container.overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container.overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        // The list must cope with a null database here: it has no conversations and so nothing
        // unread.
        container.overrideWithValue(chatDatabaseProvider, std::shared_ptr<ChatDatabase>());
        {
            ChatListState list(container);
            QSignalSpy scrolled(&list, &ChatListState::scrollRequested);
            // Requested before setShown(true), so the request has to stay pending: no scroll is
            // emitted and the provider still reads true. Showing the list then handles it once and
            // clears it, which keeps the same request from scrolling again later.
            container.notifier(unreadChatJumpProvider)->request();
            QTest::qWait(20);
            QCOMPARE(scrolled.count(), 0);
            QVERIFY(container.read(unreadChatJumpProvider));
            list.setShown(true);
            QTRY_COMPARE(scrolled.count(), 1);
            QCOMPARE(scrolled.at(0).at(0).toDouble(), 0.0); // nothing unread: the top
            QVERIFY(!container.read(unreadChatJumpProvider));
        }
        container.dispose();
    }

    // ---- service answers ----------------------------------------------------------------------

    void serviceAnswers()
    {
        test::SignInFixture f;
        QVERIFY(f.start());
        f.signInTrusted(QStringLiteral("linxiao"));
        fake::FakeChatList &list = fake::FakeChatList::of(*f.service);
        const auto repository = f.container->read(repositoryProvider);
        // Checks both sides of the call: the id handed back to the caller and the JSON body the
        // fake service recorded.
        QCOMPARE(runTask(repository->createGroup(QStringLiteral("邻居"), {10002, 10003}, QStringLiteral("k1"))),
                 fake::kFirstNewGroup);
        QCOMPARE(list.createdGroups.last(),
                 (Json{{"title", "邻居"}, {"peer_ids", Json::array({10002, 10003})}, {"request_id", "k1"}}));
        // Turns a failed task into "code message" text so both can be compared at once. Success
        // gives an empty string, which matches none of the expected errors; exceptions other than
        // ApiException pass through and fail the test.
        const auto failure = [](QCoro::Task<qint64> task) -> QString {
            try {
                runTask(std::move(task));
            } catch (const ApiException &e) {
                return e.code() + QLatin1Char(' ') + e.message();
            }
            return {};
        };
        list.invalidCreateGroup = 1;
        QCOMPARE(failure(repository->createGroup({}, {1, 2}, QStringLiteral("k2"))),
                 QStringLiteral("API_RESPONSE_INVALID Group was not created"));
        QCOMPARE(runTask(repository->fileAssistantRoom()), 8000);
        list.invalidFileAssistant = 1;
        QCOMPARE(failure(repository->fileAssistantRoom()), QStringLiteral("API_RESPONSE_INVALID File assistant room missing"));

        // Settings passed as nullopt mean "leave unchanged" and must be missing from the request,
        // as the recorded body shows: it holds the room id and pinned, nothing else.
        const RoomSettings pinned = runTask(repository->roomSettings(5, std::nullopt, true, std::nullopt));
        QVERIFY(pinned.pinnedAt.has_value());
        QCOMPARE(list.roomSettings.last(), (Json{{"room_id", 5}, {"pinned", true}}));
        list.failRoomSettings = 1;
        bool refused = false;
        try {
            runTask(repository->roomSettings(5, true, std::nullopt, std::nullopt));
        } catch (const ApiException &e) {
            refused = e.code() == QLatin1String("CHAT_ROOM_SETTINGS_UNAVAILABLE");
        }
        QVERIFY(refused);
    }

    void failedRoomSettingsAreWithdrawn()
    {
        test::SignInFixture f;
        QVERIFY(f.start());
        auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("settings.sqlite")));
        runTask(db->ready());
        // Overridden before signing in, so that what is built for the signed-in user gets the test
        // database and neither a socket nor a sync.
        f.container->overrideWithValue(chatDatabaseProvider, db);
        f.container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        f.container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        f.signInTrusted(QStringLiteral("linxiao"));
        const auto json = [](qint64 id) { return Json{{"id", id}, {"kind", ""}, {"title", "房间"}}; };
        runTask(db->putValue(QStringLiteral("cache.directory"),
                             compactJsonText(Json{{"rooms", Json::array({json(1), json(2)})}, {"people", Json::object()}})));
        auto directory = f.container->notifier(directoryProvider);
        runTask(directory->refresh());
        // Reads the provider anew each time and returns a copy, so every check sees the current
        // state. It needs a loaded directory, as the value is dereferenced without a check, and
        // gives an empty Room for an id that is not listed.
        const auto roomOf = [&](qint64 id) {
            const AsyncValue<RoomDirectory> value = f.container->read(directoryProvider);
            for (const Room &r : value.valueOrNull()->rooms)
                if (r.id == id)
                    return r;
            return Room{};
        };
        fake::FakeChatList &list = fake::FakeChatList::of(*f.service);
        // Makes one settings call fail; the pin request further down succeeds without resetting
        // it.
        list.failRoomSettings = 1;
        bool failed = false;
        // The task runs up to its first wait as soon as it is called, so the new value is visible
        // before the service has answered. Awaiting it is what brings the failure and with it the
        // return to the old value.
        auto change = directory->updateRoomSettings(roomOf(2), true);
        QVERIFY(roomOf(2).muted); // at once
        try {
            runTask(std::move(change));
        } catch (const ApiException &) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(!roomOf(2).muted); // withdrawn
        runTask(directory->updateRoomSettings(roomOf(2), std::nullopt, true));
        QVERIFY(roomOf(2).pinnedAt.has_value());
        // The live directory moves the pinned room to the front, while in the cached copy the
        // pinned entry is still the last one. The pin itself is stored in both.
        QCOMPARE(f.container->read(directoryProvider).valueOrNull()->rooms.first().id, 2); // pinned first
        const auto cached = decodeDirectory(parseJson(runTask(db->readValue(QStringLiteral("cache.directory")))->toUtf8()));
        QVERIFY(cached && cached->rooms.last().pinnedAt.has_value()); // the cache keeps its order
        // The container is disposed and released before the database closes, so no provider can
        // still be using the store at that point.
        f.container->dispose();
        f.container.reset();
        runTask(db->closed());
    }
};

// Supplies main() with an application object, which the event loop behind the waits and polled
// checks needs. The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestChatList)
#include "tst_chat_list.moc"
