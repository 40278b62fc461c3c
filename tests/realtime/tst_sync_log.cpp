/*
 * Exercises SyncLog against a real database file and a settable clock: how lines are stamped,
 * capped at 300, merged with a stored list and written back. Each case builds its own log on the
 * shared clock, adds lines, loads or flushes through runTask, then compares memory with the JSON
 * array stored under diag.sync_log. Lines added before a load stay in memory and end up behind the
 * stored ones, and a flush has to finish before the stored value is compared. The last cases cover
 * shortErrorText, which needs no store.
 */
#include "core/json/json.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "realtime/sync_log.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

QString storedJson(const QStringList &lines)
{
    Json array = Json::array();
    for (const QString &line : lines)
        array.push_back(line.toStdString());
    return compactJsonText(array);
}

// Both ends are included, so 203 to 500 gives 298 lines.
QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << prefix + QString::number(i);
    return out;
}

// The records of stamped lines ("MM-dd HH:mm:ss " cut off).
QStringList records(const QStringList &lines)
{
    QStringList out;
    // The stamp takes 5 characters for the date, 8 for the time and a space after each, 15 in all.
    // Stored test lines such as "old 203" carry no stamp and must be compared without this helper.
    for (const QString &line : lines)
        out << line.mid(15);
    return out;
}

} // namespace

class TestSyncLog : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<ChatDatabase> db;
    FakeClock clock;
    // Numbers the database files, so no test or data row finds lines saved by an earlier one in
    // the shared directory.
    int opened = 0;

    // An absent key gives an empty list, the same result as a stored empty array.
    QStringList stored()
    {
        const std::optional<QString> value = runTask(db->readValue(QStringLiteral("diag.sync_log")));
        QStringList out;
        if (!value)
            return out;
        for (const Json &item : parseJson(*value))
            out << jsonText(item);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat%1.sqlite").arg(++opened)));
        runTask(db->ready());
    }
    void cleanup()
    {
        db->close();
        db.reset();
    }

    void stampsInLocalTimeAndKeepsTheLatest300()
    {
        SyncLog log(&clock);
        log.add(QStringLiteral("socket retry in 1s"));
        // 1'700'000'000'000 ms is 06:13:20 on 15 November in Shanghai.
        QCOMPARE(log.lines().first(), QStringLiteral("11-15 06:13:20 socket retry in 1s"));
        // 60 days, 3 hours and 2 seconds take 15 November 06:13:20 to 14 January 09:13:22. Later
        // tests see the advanced clock, so they compare lines without their stamps.
        clock.advance(std::chrono::hours(24 * 60 + 3) + std::chrono::seconds(2));
        log.add(QStringLiteral("later"));
        QCOMPARE(log.lines().last(), QStringLiteral("01-14 09:13:22 later"));

        SyncLog ring(&clock);
        for (const QString &r : numbered(QStringLiteral("line "), 1, 301))
            ring.add(r);
        QCOMPARE(records(ring.lines()), numbered(QStringLiteral("line "), 2, 301));
    }

    void loadPutsStoredLinesBeforeThisRun()
    {
        runTask(db->putValue(QStringLiteral("diag.sync_log"),
                             storedJson(numbered(QStringLiteral("old "), 1, 500))));
        SyncLog log(&clock);
        log.add(QStringLiteral("early"));
        runTask(log.load(db));
        const QString separator = QStringLiteral("— process restarted —");
        // The last 299, the separator and this run's line make 301: the oldest goes.
        QCOMPARE(log.lines().mid(0, 299), numbered(QStringLiteral("old "), 203, 500) << separator);
        QCOMPARE(records(log.lines().mid(299)), QStringList{"early"});

        // One more line pushes out "old 203": 297 old lines, the separator, "early" and "late"
        // make 300 again.
        log.add(QStringLiteral("late"));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 300);
        QCOMPARE(lines.mid(0, 298), numbered(QStringLiteral("old "), 204, 500) << separator);
        QCOMPARE(records(lines.mid(298)), (QStringList{"early", "late"}));
        runTask(log.flush());
        QCOMPARE(stored(), lines);

        // Later loads only attach the store.
        runTask(log.load(db));
        QCOMPARE(log.lines(), lines);
    }

    // Valid JSON that is no array, text that is no JSON, and an array without lines must all load
    // as nothing.
    void unreadableStoredValueIsReplaced_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("object") << R"({"lines":["a"]})";
        QTest::newRow("not json") << "garbage";
        QTest::newRow("empty list") << "[]";
    }
    void unreadableStoredValueIsReplaced()
    {
        QFETCH(QString, value);
        runTask(db->putValue(QStringLiteral("diag.sync_log"), value));
        SyncLog log(&clock);
        runTask(log.load(db));
        QVERIFY(log.lines().isEmpty()); // no separator without earlier lines
        log.add(QStringLiteral("fresh"));
        runTask(log.flush());
        QCOMPARE(records(stored()), QStringList{"fresh"});
    }

    void storedTextElementsOnlyAreKept()
    {
        runTask(db->putValue(QStringLiteral("diag.sync_log"), QStringLiteral(R"(["a",7,null,"b"])")));
        SyncLog log(&clock);
        runTask(log.load(db));
        QCOMPARE(log.lines(), (QStringList{"a", "b", "— process restarted —"}));
    }

    void savesAreSerialised()
    {
        SyncLog log(&clock);
        runTask(log.load(db));
        // The listener holds writes and last by reference, so both must stay declared before the
        // subscription, which is then destroyed first.
        int writes = -1; // the watch's first value is the state before
        QStringList last;
        Subscription watch = db->watchValue(QStringLiteral("diag.sync_log"))
                                 .stream()
                                 .listen([&](const std::optional<QString> &value) {
                                     ++writes;
                                     last.clear();
                                     if (value)
                                         for (const Json &item : parseJson(*value))
                                             last << jsonText(item);
                                 });
        // The initial value must have arrived before the burst starts, or it would blur the count
        // of writes.
        QTRY_COMPARE(writes, 0);
        for (const QString &r : numbered(QStringLiteral("burst "), 1, 100))
            log.add(r);
        runTask(log.flush());
        QTRY_COMPARE(last.size(), 100);
        // One save running when the burst began and one following it.
        QCOMPARE(writes, 2);
    }

    // The line stays in memory and the flush still completes without throwing. cleanup() closes
    // the store a second time here, so close() has to tolerate that.
    void closedStoreNeverReachesWriters()
    {
        SyncLog log(&clock);
        runTask(log.load(db));
        db->close();
        log.add(QStringLiteral("after close"));
        runTask(log.flush());
        QCOMPARE(records(log.lines()), QStringList{"after close"});
    }

    void shortErrorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line breaks") << "a\r\nb\nc\rd"
                                     << "a b c d";
        QTest::newRow("exactly 120") << QString(120, QLatin1Char('x')) << QString(120, QLatin1Char('x'));
        // The ellipsis comes on top of the 120 kept characters, so a cut text is 121 long.
        QTest::newRow("121 cut") << QString(121, QLatin1Char('x')) << QString(120, QLatin1Char('x')) + "…";
        // This emoji takes two UTF-16 units: a limit counted in units would keep only 60 of them
        // instead of 120.
        const QString emoji = QStringLiteral("😀");
        QTest::newRow("characters, not units") << emoji.repeated(121) << emoji.repeated(120) + "…";
    }
    void shortErrorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(shortErrorText(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestSyncLog)
#include "tst_sync_log.moc"
