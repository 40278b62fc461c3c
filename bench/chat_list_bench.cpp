// The chat list over 1,000 rooms with summaries and notices: a full fill of the model against a
// bare list model resetting 1,000 ready rows of the same strings, one room's new message
// against that bare reset, scrolling the list offscreen in the software renderer with the same
// row view over both models, and a search keystroke over 10,000 stored messages.

#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/chats_page/chat_list_model.h"
#include "pages/chats_page/chat_list_rules.h"
#include "pages/pages_qml.h"
#include "pages/search_page/search_page_state.h"
#include "pages_bench.h"
#include "quick_bench.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::chat_list::chatRoomOrder;
using velmora::chat_list::noticesRowAt;

namespace {

constexpr int kRooms = 1000;
// A fixed moment in seconds, so the room order and the message times are the same on every run.
constexpr std::int64_t kNow = 1'765'000'000;

using bench::spinUntil;
using bench::wait;

struct Data {
    QList<Room> rooms;
    Summaries summaries;
    NoticeSummary notices;
};

// Room i has id 30,000 + i, and its kind, mute and unread count come from remainders of i, so the
// mix is varied but repeatable and both models are measured on the same rows.
Data makeData()
{
    Data d;
    for (int i = 0; i < kRooms; ++i) {
        Room r;
        r.id = 30'000 + i;
        r.kind = i % 5 == 0 ? QStringLiteral("group") : QString();
        r.title = QStringLiteral("邻居 %1").arg(i);
        r.peerId = i % 5 == 0 ? std::nullopt : std::optional<std::int64_t>(50'000 + i);
        // Only rooms 0, 1 and 2 are pinned, one second apart, so no two pins tie.
        r.pinnedAt = i < 3 ? std::optional<std::int64_t>(kNow - 3600 + i) : std::nullopt;
        r.muted = i % 9 == 6;
        r.memberCount = 8;
        d.rooms.push_back(r);
        ConversationSummary s;
        s.roomId = r.id;
        // Only multiples of 4 can have unread messages: room 128 has 128, room 132 has 2, and room
        // 260 has none because 260 % 130 is 0.
        s.unread = i % 4 == 0 ? i % 130 : 0;
        ChatEntry e;
        e.entryKey = QStringLiteral("message:%1").arg(i + 1);
        e.messageId = i + 1;
        e.roomId = r.id;
        e.userId = 50'000 + i;
        e.senderName = QStringLiteral("王阿姨");
        e.kind = QStringLiteral("text");
        e.body = QStringLiteral("明天早上八点在小区门口集合，记得带上报名表 %1").arg(i);
        // Each room's last message is 45 minutes older than that of the room before it, so index
        // order is newest first. Room 999 lies 2,697,300 seconds, about 31 days, before kNow.
        e.timestamp = kNow - std::int64_t(i) * 2700;
        e.sortId = i + 1;
        s.latest = e;
        d.summaries.insert(r.id, s);
    }
    // 5,000 seconds back falls between room 1 (2,700) and room 2 (5,400), so the notices never tie
    // with a room.
    d.notices.latestCreatedAt = kNow - 5000;
    d.notices.latestTitle = QStringLiteral("社区团购订单已发货");
    d.notices.unread = 2;
    return d;
}

// The shared copies the list's state keeps of the rooms and summaries, made when they arrive.
struct Refs {
    QHash<qint64, std::shared_ptr<const Room>> rooms;
    QHash<qint64, std::shared_ptr<const ConversationSummary>> summaries;
};

// Copies each room and summary once. Later changes to Data do not reach these copies, so code that
// changes a summary must also replace its entry here, as oneNewMessage does.
Refs refsOf(const Data &d)
{
    Refs refs;
    for (const Room &r : d.rooms)
        refs.rooms.insert(r.id, std::make_shared<const Room>(r));
    for (auto it = d.summaries.cbegin(); it != d.summaries.cend(); ++it)
        refs.summaries.insert(it.key(), std::make_shared<const ConversationSummary>(*it));
    return refs;
}

// What the list's state does on every change: the order, the notices row, one row per room.
std::vector<ChatListRow> rowsOf(const Data &d, const Refs &refs)
{
    // The pointers give only the order and the ids; the rows take their contents from refs, so
    // refs must hold the same ids as d.
    const std::vector<const Room *> ordered = chatRoomOrder(d.rooms, d.summaries);
    const qsizetype noticesAt = noticesRowAt(ordered, d.summaries, d.notices);
    std::vector<ChatListRow> out;
    out.reserve(ordered.size() + 1);
    // Runs one step past the last room, so that the notices row can also come last: with 1,000
    // rooms, step 1,000 can add the notices but has no room to read.
    for (size_t i = 0; i <= ordered.size(); ++i) {
        if (qsizetype(i) == noticesAt) {
            ChatListRow row;
            row.notices = d.notices;
            out.push_back(std::move(row));
        }
        if (i == ordered.size())
            break;
        ChatListRow row;
        row.id = ordered[i]->id;
        row.room = refs.rooms.value(row.id);
        row.summary = refs.summaries.value(row.id);
        // Relies on every room having a summary with a latest message, which makeData provides.
        row.senderName = row.summary->latest->senderName;
        out.push_back(std::move(row));
    }
    return out;
}

// The baseline: a list model of ready strings with the same role names.
class BareModel : public QAbstractListModel {
public:
    // One slot per role: values[0] answers Qt::UserRole + 1 and values[16] answers Qt::UserRole +
    // 17.
    struct Row {
        QVariant values[17];
    };
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Built-in roles lie below Qt::UserRole, so Qt::DisplayRole gives a negative index and
        // gets an empty value.
        const int r = role - (Qt::UserRole + 1);
        if (!index.isValid() || r < 0 || r >= 17)
            return {};
        return rows[size_t(index.row())].values[r];
    }
    QHash<int, QByteArray> roleNames() const override { return names; }
    void reset(std::vector<Row> next)
    {
        // The rows may change only between the begin and end calls; a view drops what it knew of
        // the old rows and reads the new ones afterwards.
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    std::vector<Row> rows;
    QHash<int, QByteArray> names;
};

// Asks the real model once for every role of every row, so that BareModel only hands out finished
// values. The role offset here must match the one in BareModel::data.
std::vector<BareModel::Row> readyRows(const ChatListModel &model)
{
    std::vector<BareModel::Row> out(size_t(model.rowCount()));
    for (int i = 0; i < model.rowCount(); ++i)
        for (int r = 0; r < 17; ++r)
            out[size_t(i)].values[r] = model.data(model.index(i), Qt::UserRole + 1 + r);
    return out;
}

// What a view reads of the rows on screen (a 720-pixel window shows ten).
template <typename M> void readVisible(const M &model)
{
    // At most 12 rows of 17 roles, 204 reads; DoNotOptimize stops the compiler from dropping
    // values nobody uses.
    for (int i = 0; i < std::min(12, model.rowCount()); ++i)
        for (int r = 0; r < 17; ++r)
            benchmark::DoNotOptimize(model.data(model.index(i), Qt::UserRole + 1 + r));
}

void fullReset(benchmark::State &state)
{
    const Data d = makeData();
    const Refs refs = refsOf(d);
    for (auto _ : state) {
        // A new model in each iteration means setRows starts from an empty list. The test data and
        // shared copies are made before the loop, but ordering the rooms and building the rows are
        // timed.
        ChatListModel model;
        model.setViewer(true, QStringLiteral("zh"), 10001);
        model.setRows(rowsOf(d, refs));
        readVisible(model);
    }
}

void bareReset(benchmark::State &state)
{
    const Data d = makeData();
    ChatListModel source;
    source.setViewer(true, QStringLiteral("zh"), 10001);
    source.setRows(rowsOf(d, refsOf(d)));
    // The real model's work on the values happens here, outside the timed loop.
    const auto ready = readyRows(source);
    const auto names = source.roleNames();
    for (auto _ : state) {
        BareModel model;
        model.names = names;
        // reset takes its argument by value, so copying all the ready rows is part of the
        // baseline's time.
        model.reset(ready);
        readVisible(model);
    }
}

void oneNewMessage(benchmark::State &state)
{
    Data d = makeData();
    Refs refs = refsOf(d);
    ChatListModel model;
    model.setViewer(true, QStringLiteral("zh"), 10001);
    model.setRows(rowsOf(d, refs));
    // Room 0 already carries kNow, the newest time in the data, so each ++t is later than every
    // other message.
    std::int64_t t = kNow;
    int n = 0;
    for (auto _ : state) {
        // The 500th room gets a message and moves to the top of the unpinned rooms.
        const qint64 id = 30'000 + 500 + (n++ % 400);
        // The id walks through rooms 500 to 899, none of them pinned, and starts again after 400
        // messages.
        ConversationSummary &s = d.summaries[id];
        s.latest->timestamp = ++t;
        s.unread += 1;
        // The order is computed from d.summaries but the rows are filled from refs, so both need
        // the change. The other 999 rooms keep the pointers they had.
        refs.summaries.insert(id, std::make_shared<const ConversationSummary>(s));
        model.setRows(rowsOf(d, refs));
        readVisible(model);
    }
}

// Scrolling 1,000 rows with the chat list's row view over either model.
void scroll(benchmark::State &state, bool bare)
{
    const Data d = makeData();
    ChatListModel model;
    model.setViewer(true, QStringLiteral("zh"), 10001);
    // The Refs are a temporary here; the shared pointers in the rows keep the rooms and summaries
    // alive.
    model.setRows(rowsOf(d, refsOf(d)));
    BareModel plain;
    // The delegate's required properties are filled by role name, so the names must be in place
    // before the view gets this model.
    plain.names = model.roleNames();
    plain.reset(readyRows(model));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppLocale::instance().attachToEngine(&engine);
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import Velmora.Kit
import Velmora.Pages.Chats
ListView {
    width: 420; height: 720
    property real extent: 72.5
    delegate: Item {
        id: row
        required property string title
        required property string time
        required property string avatarKind
        required property string avatarUrl
        required property real avatarSeed
        required property var faces
        required property int badge
        required property string badgeText
        required property string mark
        required property int delivery
        required property string text
        required property int receipt
        required property bool muted
        width: ListView.view.width
        height: ListView.view.extent
        RoomTile {
            anchors.fill: parent
            title: row.title; time: row.time; avatarKind: row.avatarKind; avatarUrl: row.avatarUrl
            avatarSeed: row.avatarSeed; faces: row.faces; badge: row.badge; badgeText: row.badgeText
            mark: row.mark; delivery: row.delivery; text: row.text; receipt: row.receipt; muted: row.muted
        }
    }
})",
                      QUrl());
    // The caller owns what create() returns. The pointer is null if the QML failed to load or its
    // root is not an item.
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem *>(component.create()));
    if (!list)
        qFatal("%s", qPrintable(component.errorString()));
    list->setProperty("model", QVariant::fromValue<QObject *>(bare ? static_cast<QObject *>(&plain) : &model));
    QQuickWindow window;
    window.resize(420, 720);
    // This sets only the visual parent; the unique_ptr still owns the list. The window, declared
    // later, is destroyed first and lets go of the list.
    list->setParentItem(window.contentItem());
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Showing the window and creating the first rows happen in these frames, before the timed
    // loop.
    spinUntil([&] { return frames > 2; });
    // 1,000 rows of 72.5 pixels make 72,500; less the 720 of the view, the last position is
    // 71,780. The 71,775 passed here stays just inside it.
    for (auto _ : state)
        bench::scrollFrameByFrame(state, *list, frames, 0, 72.5 * 990, 36);
}

void scrollChatList(benchmark::State &state)
{
    scroll(state, false);
}
void scrollBareModel(benchmark::State &state)
{
    scroll(state, true);
}

// Reports user 10001 as signed in without waiting for anything, the same id the other benchmarks
// pass to setViewer.
class BenchSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

void searchKeystroke(benchmark::State &state)
{
    // Declared first and so destroyed last: the directory is removed after everything that uses
    // the database file.
    QTemporaryDir dir;
    ProviderContainer container;
    auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
    wait(db->ready());
    Json rooms = Json::array();
    for (int r = 0; r < 20; ++r)
        rooms.push_back(Json{{"id", 100 + r}, {"kind", r % 4 == 0 ? "group" : ""}, {"title", "邻居"}});
    wait(db->putValue(QStringLiteral("cache.directory"),
                      compactJsonText(Json{{"rooms", rooms}, {"people", Json::object()}})));
    // All 10,000 messages go in as one job, so the hand-over to the worker is paid once.
    wait(db->run([](ChatTransaction &t) {
        t.nested([](ChatTransaction &n) {
            for (int i = 0; i < 10'000; ++i) {
                ChatEntry e;
                e.entryKey = QStringLiteral("message:%1").arg(i + 1);
                e.messageId = i + 1;
                e.roomId = 100 + i % 20;
                e.userId = 50'000 + i % 7;
                e.senderName = QStringLiteral("王阿姨");
                e.kind = QStringLiteral("text");
                // Every 50th message holds the searched word, 200 in all, and both queries match
                // the same ones. Since i % 20 is 0 or 10 for them, they all lie in rooms 100 and
                // 110.
                e.body = QStringLiteral("第 %1 条：周六的义卖在南门，%2").arg(i).arg(i % 50 == 0 ? "快递" : "花店");
                e.timestamp = kNow - 10'000 + i;
                e.sortId = i + 1;
                n.putEntry(e, false, true);
            }
        });
    }));
    container.overrideWithValue(chatDatabaseProvider, db);
    container.overrideWith(sessionProvider, [] { return std::make_shared<BenchSession>(); });
    // With no socket and no sync, the search runs against the local database alone.
    container.overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
    container.overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
    {
        // The inner scope destroys the page state before the container it was built on is
        // disposed.
        SearchPageState search(container);
        int n = 0;
        for (auto _ : state) {
            // The two queries alternate, so no search repeats the one just before it.
            const QString query = (n++ % 2) ? QStringLiteral("快递") : QStringLiteral("快");
            search.changed(query);
            wait(search.runSearch(query));
            benchmark::DoNotOptimize(search.results()->rowCount());
        }
    }
    // The container goes first because its providers hold the database; waiting for the close then
    // lets the directory be removed.
    container.dispose();
    wait(db->closed());
}

} // namespace

BENCHMARK(fullReset)->Unit(benchmark::kMillisecond);
BENCHMARK(bareReset)->Unit(benchmark::kMillisecond);
BENCHMARK(oneNewMessage)->Unit(benchmark::kMillisecond);
// One iteration is one whole pass down the list.
BENCHMARK(scrollChatList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(scrollBareModel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    return velmora::bench::runQuickBenchmarks(argc, argv, velmora::bench::setUpPagesQml);
}
