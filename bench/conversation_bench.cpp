// The conversation screen over a real store of 10,000 entries: opening a room, jumping far
// back, a stored entry reaching the list, and scrolling the list in the software renderer.

#include "pages_bench.h"
#include "quick_bench.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/entry_keys.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/conversation_page/conversation_page_state.h"
#include "pages/conversation_page/message_list_model.h"
#include "pages/pages_qml.h"
#include "state/session.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Times one conversation page against a single on-disk store that the benchmarks share. Fixture
// fills the store with entryOf's rows and wraps it in a provider container. openRoom builds a page
// on that container and returns once the newest rows are listed. The benchmarks then drive the
// page and spin the event loop until the message list shows the expected state, so a figure runs
// from the request to the visible rows. The store outlives each benchmark, so entries added by
// storedEntryToRow are still there when scroll1000Rows runs after it.
constexpr qint64 kRoom = 8001;
constexpr int kEntries = 10'000;

class BenchSession : public SessionController {
public:
    // Yields a finished session at once, so pages start signed in without a login. Its user id,
    // 10001, is the one entryOf gives to every third entry, which makes those entries the user's
    // own.
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

using velmora::bench::spinUntil;
using velmora::bench::wait;

ChatEntry entryOf(qint64 id)
{
    ChatEntry e;
    e.entryKey = messageEntryKey(id);
    e.messageId = id;
    e.roomId = kRoom;
    e.userId = id % 3 == 0 ? 10001 : 10002;
    e.senderName = QStringLiteral("周一鸣");
    e.kind = QStringLiteral("text");
    e.body = QStringLiteral("第 %1 条消息：楼下花店今天有新到的绣球。").arg(id);
    // Entries are 60 apart, with an extra 600 at each multiple of seven: id 6 adds 360 and id 7
    // adds 420 + 600 = 1020, a gap of 660. The list therefore meets both close neighbours and long
    // pauses.
    e.timestamp = 1'765'000'000 + id * 60 + (id / 7) * 600;
    e.sortId = id;
    return e;
}

// One store of 10,000 entries and a container around it, made once.
struct Fixture {
    // Declared first so that it is destroyed last: the container and the database let go of the
    // file before the directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<ChatDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    // The first id not yet stored. It lives here rather than in a benchmark so that a repeated run
    // never reuses an id.
    qint64 nextId = kEntries + 1;

    Fixture()
    {
        database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
        wait(database->ready());
        // The database goes in as a parameter, not a capture, so the coroutine frame holds its own
        // shared_ptr across suspensions. One transaction covers all the entries, which saves a
        // commit per entry.
        wait([](std::shared_ptr<ChatDatabase> db) -> QCoro::Task<> {
            co_await db->transaction([](ChatTransaction &t) {
                for (qint64 id = 1; id <= kEntries; ++id)
                    t.putEntry(entryOf(id), false, true);
            });
        }(database));
        container = std::make_unique<ProviderContainer>();
        // The overrides below have to be in place before a page reads these providers; openRoom
        // gets the container only after this constructor has finished.
        ProviderContainer::setCurrent(container.get());
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<BenchSession>(); });
        container->overrideWithValue(chatDatabaseProvider, database);
    }
    static Fixture &get()
    {
        // Built on the first call. The benchmarks call this before their timing loop, so filling
        // the store is not in any figure.
        static Fixture f;
        return f;
    }
};

std::unique_ptr<ConversationPageState> openRoom(Fixture &f)
{
    auto page = std::make_unique<ConversationPageState>(*f.container, Clock::system());
    page->setRoomId(kRoom);
    page->start();
    // Exactly 50 rows mark the first load as complete; jump5000Back returns to the same count
    // between its iterations.
    if (!spinUntil([&] { return page->messages()->count() == 50; }))
        qFatal("the latest 50 did not arrive");
    return page;
}

void openToNewest50(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    for (auto _ : state) {
        auto page = openRoom(f);
        // Closing the page is not timed. Events it leaves behind are processed here too, or the
        // next opening would pay for them.
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void jump5000Back(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    auto page = openRoom(f);
    const QString key = messageEntryKey(kEntries - 5000);
    for (auto _ : state) {
        wait(page->jumpTo(key));
        // The end of jumpTo is not taken as arrival. Timing goes on until the list has both found
        // the target row and grown from the latest 50 rows to the window's 60.
        if (!spinUntil([&] { return page->messages()->anchorRow() >= 0 && page->messages()->count() == 60; }))
            qFatal("the window did not arrive");
        state.PauseTiming();
        // Back to the latest rows, untimed, so that the next jump loads its window again instead
        // of finding it already open.
        page->toLatest();
        spinUntil([&] { return !page->windowMode() && page->messages()->count() == 50; });
        state.ResumeTiming();
    }
}

void storedEntryToRow(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    auto page = openRoom(f);
    for (auto _ : state) {
        const ChatEntry e = entryOf(f.nextId++);
        bool inserted = false;
        // Connected before the write so that the insertion cannot be missed. Row 0 is where the
        // newest entry belongs, and |= keeps a hit when further insertions follow.
        auto connection = QObject::connect(page->messages(), &QAbstractItemModel::rowsInserted,
                                           [&](const QModelIndex &, int first, int) { inserted |= first == 0; });
        wait([](std::shared_ptr<ChatDatabase> db, ChatEntry entry) -> QCoro::Task<> {
            co_await db->putEntry(entry, false, true);
        }(f.database, e));
        if (!spinUntil([&] { return inserted; }))
            qFatal("the stored entry did not reach the list");
        // The slot refers to this iteration's local flag while the model lives on, so it must go
        // before the flag does.
        QObject::disconnect(connection);
    }
}

// Frames of scrolling through 1,000 rows, 30 px a frame, in the software renderer; the figure
// is the mean frame time (16.7 ms is 60 fps).
void scroll1000Rows(benchmark::State &state)
{
    Fixture &f = Fixture::get();
    auto page = openRoom(f);
    page->scrolled(1e9, 0, 0); // raise the limit as scrolling back would
    spinUntil([&] { return page->limit() >= 100; });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppLocale::instance().attachToEngine(&engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmora.Pages.Conversation\nMessageList { width: 480; height: 720 }",
                      QUrl());
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem *>(component.create()));
    if (!list)
        qFatal("%s", qPrintable(component.errorString()));
    list->setProperty("pageState", QVariant::fromValue(page.get()));
    QQuickWindow window;
    window.resize(480, 720);
    // This sets the visual parent only; the unique_ptr still owns the list.
    list->setParentItem(window.contentItem());
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    for (auto _ : state) {
        // Grow the latest list to 1,100 rows so 1,000 can be scrolled through.
        while (page->messages()->count() < 1100) {
            const int before = page->messages()->count();
            page->scrolled(1e9, 0, 0);
            spinUntil([&] { return page->messages()->count() > before; });
        }
        // The mean row height turns 1,000 rows into pixels: with 66,000 px over 1,100 rows it is
        // 60 px, so the distance is 60,000 px, or 2,000 steps of 30.
        const qreal rowHeight = list->property("contentHeight").toReal() / page->messages()->count();
        velmora::bench::scrollFrameByFrame(state, *list, frames, list->property("contentY").toReal(),
                                           rowHeight * 1000, -30);
    }
}

} // namespace

BENCHMARK(openToNewest50)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(jump5000Back)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(storedEntryToRow)->Unit(benchmark::kMillisecond)->Iterations(20);
// One iteration is already a long run of frames, and its counters are means over them.
BENCHMARK(scroll1000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return velmora::bench::runQuickBenchmarks(argc, argv, velmora::bench::setUpPagesQml);
}
