// Chat store against bare SQLite doing the same statements, run side by side.
// `--load=N` runs it beside N busy threads (bench_load.h).

#include "bench_load.h"
#include "bench_wait.h"
#include "data/local/chat_database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace velmora;
using velmora::bench::wait;

namespace {

// Created on first use and removed with all the databases in it when the process exits.
QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// The counter gives every call a new name, b1.sqlite, b2.sqlite and so on, so no iteration starts
// with rows left by another.
QString freshPath()
{
    static int n = 0;
    return dir().filePath(QStringLiteral("b%1.sqlite").arg(++n));
}

// A bare connection with the store's schema and PRAGMAs.
sqlite3 *bareStore()
{
    const QString path = freshPath();
    {
        // The store creates the schema itself, so both sides always write to the same tables and
        // indices.
        ChatDatabase schema(path); // same tables and indices
        wait(schema.ready());
        wait(schema.closed()); // the file is the bare connection's alone
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // WAL mode is kept in the file, but synchronous belongs to the connection and has to be set
    // again here.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    return db;
}

// The persistent flag tells SQLite that the statement will be kept and run many times. The caller
// must finalize it before closing the connection.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return s;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because u is freed
// on return. Parameter indices start at 1.
void text(sqlite3_stmt *s, int i, const QString &v)
{
    const QByteArray u = v.toUtf8();
    sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Steps through every row, so a SELECT is charged for its full result, then resets the statement
// for the next run. Bound values survive the reset until they are bound again.
void stepReset(sqlite3_stmt *s)
{
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
}

// The message depends only on its arguments, so the store and bare SQLite write the same data.
// With 100 rooms, message 250 goes to room 51 with the time 1700000250. rooms must not be 0.
ChatEntry incoming(int i, int rooms)
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(i);
    e.roomId = 1 + i % rooms;
    e.messageId = i;
    e.userId = 2;
    e.kind = QStringLiteral("text");
    e.body = QStringLiteral("message body %1").arg(i);
    e.timestamp = 1700000000 + i;
    e.sortId = i;
    return e;
}

constexpr int kRows = 10000;

void putValueTxOurs(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ChatDatabase db(freshPath());
        wait(db.ready());
        state.ResumeTiming();
        // All rows share one job and one transaction, so the hand-over and the commit are paid
        // once per 10,000 values.
        wait(db.transaction([](ChatTransaction &t) {
            for (int i = 0; i < kRows; ++i)
                t.putValue(QStringLiteral("bench.key.%1").arg(i), QStringLiteral("value %1").arg(i));
        }));
    }
}

void putValueTxBare(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = bareStore();
        state.ResumeTiming();
        // Compiling the statement is timed, but happens once for all the rows.
        sqlite3_stmt *s =
            prepare(db, "INSERT INTO key_values (name, value) VALUES (?, ?) ON CONFLICT(name) DO "
                        "UPDATE SET value = excluded.value");
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            text(s, 1, QStringLiteral("bench.key.%1").arg(i));
            text(s, 2, QStringLiteral("value %1").arg(i));
            stepReset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(s);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

void insertEntriesOurs(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ChatDatabase db(freshPath());
        wait(db.ready());
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i) {
            const EntriesCompanion row = toCompanion(incoming(i, 100));
            // Each entry has its own transaction and is waited for before the next one. That wait
            // is also what lets the job hold row by reference.
            wait(db.transaction([&row](ChatTransaction &t) { t.insertEntry(row); }));
        }
    }
}

void insertEntriesBare(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = bareStore();
        state.ResumeTiming();
        // Only the question marks are numbered, not the columns: user_id is the fifth column but
        // parameter 4, because client_message_id is a literal.
        sqlite3_stmt *s =
            prepare(db, "INSERT INTO entries (entry_key, room_id, message_id, client_message_id, "
                        "user_id, sender_name, kind, body, encrypted, timestamp, rank, sort_id, "
                        "mentions) VALUES (?, ?, ?, '', ?, '', ?, ?, 0, ?, 0, ?, '')");
        for (int i = 0; i < kRows; ++i) {
            const ChatEntry e = incoming(i, 100);
            // One transaction per entry, as in insertEntriesOurs, so both sides pay for 10,000
            // commits.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            text(s, 1, e.entryKey);
            sqlite3_bind_int64(s, 2, e.roomId);
            sqlite3_bind_int64(s, 3, *e.messageId);
            sqlite3_bind_int64(s, 4, e.userId);
            text(s, 5, e.kind);
            text(s, 6, e.body);
            sqlite3_bind_int64(s, 7, e.timestamp);
            sqlite3_bind_int64(s, 8, e.sortId);
            stepReset(s);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(s);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

void putEntryOurs(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ChatDatabase db(freshPath());
        wait(db.ready());
        state.ResumeTiming();
        // Takes the same messages as insertEntriesOurs, so the difference between the two is what
        // putEntry does beyond a plain insert.
        for (int i = 0; i < kRows; ++i)
            wait(db.putEntry(incoming(i, 100), false, false, std::int64_t{1}, false));
    }
}

// The same single-entry transactions run back to back inside one job, so the worker
// never hands back in between: what is left of the gap to bare SQLite is the store's own
// layer; what insertEntriesOurs and putEntryOurs take beyond it is the hand-over.
template <typename Step> void singleEntryTransactionsOnWorker(benchmark::State &state, Step step)
{
    for (auto _ : state) {
        state.PauseTiming();
        ChatDatabase db(freshPath());
        wait(db.ready());
        state.ResumeTiming();
        // step is held by reference, which is sound because wait returns only after the job has
        // finished.
        wait(db.run([&step](ChatTransaction &t) {
            for (int i = 0; i < kRows; ++i)
                t.nested([&](ChatTransaction &in) { step(in, i); });
        }));
    }
}

void insertEntriesOnWorker(benchmark::State &state)
{
    singleEntryTransactionsOnWorker(
        state, [](ChatTransaction &t, int i) { t.insertEntry(toCompanion(incoming(i, 100))); });
}

void putEntryOnWorker(benchmark::State &state)
{
    singleEntryTransactionsOnWorker(state, [](ChatTransaction &t, int i) {
        t.putEntry(incoming(i, 100), false, false, std::int64_t{1});
    });
}

// The statements putEntry needs for a new incoming message, prepared once.
void putEntryBare(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = bareStore();
        state.ResumeTiming();
        // Seven statements serve eight runs per message, because the key_values lookup is used
        // twice. The upsert below sets unread to 1, so this check finds no NULL.
        sqlite3_stmt *hasNull =
            prepare(db, "SELECT EXISTS (SELECT 1 FROM entries WHERE room_id = ? AND unread IS NULL)");
        sqlite3_stmt *existing = prepare(db, "SELECT * FROM entries WHERE entry_key = ?");
        sqlite3_stmt *conv = prepare(db, "SELECT * FROM conversations WHERE room_id = ?");
        sqlite3_stmt *value = prepare(db, "SELECT value FROM key_values WHERE name = ?");
        // The database is new and every key is different, so the conflict branch is compiled but
        // never taken.
        sqlite3_stmt *upsert =
            prepare(db, "INSERT INTO entries (entry_key, room_id, message_id, client_message_id, user_id, "
                        "sender_name, kind, "
                        "body, encrypted, timestamp, rank, sort_id, mentions, unread) VALUES (?, ?, ?, '', "
                        "?, '', ?, ?, 0, "
                        "?, 0, ?, '', 1) ON CONFLICT(entry_key) DO UPDATE SET body = excluded.body");
        sqlite3_stmt *latest =
            prepare(db, "SELECT timestamp, rank, sort_id FROM entries WHERE entry_key = ?");
        // A room's first message creates its row with unread 1 and each later one adds 1, so every
        // room ends at 100.
        sqlite3_stmt *putConv = prepare(
            db,
            "INSERT INTO conversations (room_id, unread, manual_unread, mentioned, latest_key, hidden, "
            "cleared_at, draft) VALUES (?, 1, 0, 0, ?, 0, 0, '') ON CONFLICT(room_id) DO UPDATE SET unread = "
            "unread + 1, latest_key = excluded.latest_key, hidden = 0");
        for (int i = 0; i < kRows; ++i) {
            const ChatEntry e = incoming(i, 100);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_int64(hasNull, 1, e.roomId);
            stepReset(hasNull);
            text(existing, 1, e.entryKey);
            stepReset(existing);
            sqlite3_bind_int64(conv, 1, e.roomId);
            stepReset(conv);
            text(value, 1, QStringLiteral("read.applied.%1").arg(e.roomId));
            stepReset(value);
            text(value, 1, QStringLiteral("read.pending.%1").arg(e.roomId));
            stepReset(value);
            text(upsert, 1, e.entryKey);
            sqlite3_bind_int64(upsert, 2, e.roomId);
            sqlite3_bind_int64(upsert, 3, *e.messageId);
            sqlite3_bind_int64(upsert, 4, e.userId);
            text(upsert, 5, e.kind);
            text(upsert, 6, e.body);
            sqlite3_bind_int64(upsert, 7, e.timestamp);
            sqlite3_bind_int64(upsert, 8, e.sortId);
            stepReset(upsert);
            // With 100 rooms, message i - 100 is the one before it in the same room: for message
            // 250 that is 150, both in room 51. For the first 100 messages the key is negative and
            // nothing is found.
            text(latest, 1, QStringLiteral("message:%1").arg(i - 100));
            stepReset(latest);
            sqlite3_bind_int64(putConv, 1, e.roomId);
            text(putConv, 2, e.entryKey);
            stepReset(putConv);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        for (auto *s : {hasNull, existing, conv, value, upsert, latest, putConv})
            sqlite3_finalize(s);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// The store's fixed cost per operation: an empty job to the worker and back to this thread.
void emptyJobRoundTrip(benchmark::State &state)
{
    // One database serves all iterations, since the empty jobs store nothing.
    ChatDatabase db(freshPath());
    wait(db.ready());
    for (auto _ : state) {
        // An iteration is kRows round trips, so 1 ms reported means 100 ns for each. The count
        // matches the per-entry benchmarks, whose hand-over cost can be read from it.
        for (int i = 0; i < kRows; ++i)
            wait(db.run([](ChatTransaction &) {}));
    }
}

// From a committed write to the watch's delivery on this thread. The write must change
// the watched result: a watch emits only on a change, so an unchanged result never arrives
// (the deadline turns that into an error instead of a hang).
void watchLatency(benchmark::State &state, bool summaries)
{
    // The summaries watch gets 1,000 rooms with one message each. The window watch gets a single
    // room, number 1, with exactly the 50 messages it shows.
    const int rooms = summaries ? 1000 : 1;
    ChatDatabase db(freshPath());
    wait(db.transaction([&](ChatTransaction &t) {
        for (int i = 0; i < (summaries ? 1000 : 50); ++i)
            t.putEntry(incoming(i, rooms), false, false);
    }));
    bool emitted = false;
    // The parameter is generic because the two watches deliver different result types.
    auto onEmit = [&](const auto &) { emitted = true; };
    StoreSubscription sub =
        summaries ? db.watchSummaries().listen(onEmit) : db.watchLatestEntries(1, 50).listen(onEmit);
    // The first emission is the result as it stands. It has to arrive before the loop, or it would
    // be taken for the answer to the first write.
    if (!velmora::bench::spinUntil([&] { return emitted; }, 20000)) {
        state.SkipWithError("the watch never emitted");
        return;
    }
    // Numbers from 5001 up lie above all the stored ones, so each message is new and the latest in
    // its room, and the watched result changes.
    int i = 5000;
    for (auto _ : state) {
        // Cleared before the write, not after it: an emission that arrives while the write is
        // still being waited for must count.
        emitted = false;
        const ChatEntry e = incoming(++i, rooms);
        state.PauseTiming();
        wait(db.transaction([&e](ChatTransaction &t) { t.putEntry(e, false, false); }));
        state.ResumeTiming(); // the commit is done; the watch re-runs now
        if (!velmora::bench::spinUntil([&] { return emitted; }, 5000)) {
            state.SkipWithError("no emission after a write that changes the result");
            break;
        }
    }
}

void watchWindowLatency(benchmark::State &state)
{
    watchLatency(state, false);
}
void watchSummariesLatency(benchmark::State &state)
{
    watchLatency(state, true);
}

void summariesRequery(benchmark::State &state)
{
    ChatDatabase db(freshPath());
    wait(db.transaction([&](ChatTransaction &t) {
        // Three messages for each of the 1,000 rooms.
        for (int i = 0; i < 3000; ++i)
            t.putEntry(incoming(i, 1000), false, false);
    }));
    for (auto _ : state) {
        // The time includes the trip to the worker and back as well as the query.
        auto list = wait(db.run([](ChatTransaction &t) { return t.summaries(); }));
        benchmark::DoNotOptimize(list);
    }
}

} // namespace

// The counts are fixed and small because each iteration writes 10,000 rows into a database of its
// own.
BENCHMARK(putValueTxOurs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(putValueTxBare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(insertEntriesOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(insertEntriesBare)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(insertEntriesOnWorker)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(putEntryOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(putEntryBare)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(putEntryOnWorker)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(emptyJobRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(watchWindowLatency)->Unit(benchmark::kMicrosecond)->Iterations(200);
// The 50 writes use messages 5001 to 5050, which fall in rooms 2 to 51, a different room each
// time.
BENCHMARK(watchSummariesLatency)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(summariesRequery)->Unit(benchmark::kMicrosecond)->Iterations(50);

int main(int argc, char **argv)
{
    // Kept in a named variable so that it lasts until main returns; a discarded result would be
    // destroyed before the first benchmark ran.
    const auto load = velmora::bench::loadFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
