// The sync engine's checks of what the service pushes: delivery batches, history pages and
// directory snapshots, applied to a scratch store by an engine whose link is down. A
// refused page or snapshot writes nothing; a batch is refused only for its list.
#include "core/api/format_exception.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "fuzz_support.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "support/test_support.h"

#include <QDir>
#include <stdexcept>

using namespace velmora;

namespace {

// sync is given a bare pointer to socket, so socket must live at least as long as sync. Members
// are destroyed in reverse order, so keep sync declared last.
struct Engine {
    std::shared_ptr<ChatDatabase> database;
    std::unique_ptr<RealtimeSocket> socket;
    std::shared_ptr<ChatSync> sync;
};

// Built once, on the first call, and shared by every input of the process. The store therefore
// keeps what earlier inputs wrote, and a check can only compare the state before and after, not
// expect an empty store.
Engine &engine()
{
    static Engine *made = [] {
        auto *e = new Engine;
        e->database = std::make_shared<ChatDatabase>(QDir(fuzz::scratchFolder()).filePath(QStringLiteral("sync.sqlite")));
        test::runTask(e->database->ready());
        // Never started: nothing leaves the process.
        e->socket = std::make_unique<RealtimeSocket>(
            []() -> QCoro::Task<SocketTicket> { throw std::runtime_error("offline"); },
            []() -> QCoro::Task<> { co_return; });
        e->sync = std::make_shared<ChatSync>(AppUser{7, QStringLiteral("Me"), {}, {}}, e->database, nullptr,
                                             e->socket.get(), nullptr, nullptr,
                                             []() -> QCoro::Task<QList<Room>> { co_return QList<Room>{}; });
        return e;
    }();
    return *made;
}

// Gives two ids for each item, its own and that of its nested event, so two items give four ids.
// Repeats do no harm: they only read the same room again. A list that is no array gives no rooms.
QList<std::int64_t> roomsOf(const Json &list)
{
    QList<std::int64_t> rooms;
    if (list.is_array())
        for (const Json &item : list)
            rooms << jsonInt(jsonField(item, "room_id")) << jsonInt(jsonField(jsonField(item, "event"), "room_id"));
    return rooms;
}

// The result follows the order of rooms, so two calls compare with == only when both get the same
// list. A change below a room's 200 latest entries goes unseen.
QList<QList<ChatEntry>> snapshot(const QList<std::int64_t> &rooms)
{
    QList<QList<ChatEntry>> out;
    for (const std::int64_t room : rooms)
        out << test::runTask(engine().database->run([room](ChatTransaction &t) { return t.latestEntries(room, 200); }));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    Engine &e = engine();
    const Json event = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!event.is_object())
        return 0;
    const QString type = jsonText(jsonField(event, "type"));
    const Json &list = jsonField(event, "list");
    const QList<std::int64_t> rooms = roomsOf(list);
    // These three reads must come before the event is applied, since they are the only record of
    // what a refusal has to leave in place.
    const QList<QList<ChatEntry>> before = snapshot(rooms);
    const std::optional<QString> version = test::runTask(e.database->readValue(QStringLiteral("sync.directory.version")));
    const std::optional<QString> directory = test::runTask(e.database->readValue(QStringLiteral("cache.directory")));
    bool refused = false;
    // Any type other than the two named, a missing one included, is tried as a directory snapshot.
    // A FormatException counts as a refusal for all three kinds, another exception only for
    // history. After a different failure a snapshot is not compared.
    try {
        if (type == QLatin1String("app_sync_batch"))
            test::runTask(e.sync->handleBatch(event));
        else if (type == QLatin1String("app_sync_history"))
            test::runTask(e.sync->handleHistory(event));
        else
            test::runTask(e.sync->applySnapshot(event));
    } catch (const FormatException &) {
        refused = true;
    } catch (const std::exception &) {
        // A page whose every message failed is undone like a refused one.
        refused = type == QLatin1String("app_sync_history");
    }
    if (type == QLatin1String("app_sync_batch")) {
        const bool validList = list.is_array() && list.size() <= static_cast<std::size_t>(ChatSync::kMaxBatch);
        // Checked both ways: a list that is too long or no array must be refused, and a list
        // within the limit must not be, even when its items are malformed. An empty array counts
        // as valid.
        FUZZ_CHECK(refused == !validList);
        return 0;
    }
    if (!refused)
        return 0;
    FUZZ_CHECK(snapshot(rooms) == before);
    FUZZ_CHECK(test::runTask(e.database->readValue(QStringLiteral("sync.directory.version"))) == version);
    FUZZ_CHECK(test::runTask(e.database->readValue(QStringLiteral("cache.directory"))) == directory);
    return 0;
}
