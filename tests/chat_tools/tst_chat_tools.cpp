// The room tools: the background's colour and picture rules and what a change deletes, the
// search inside a chat over a real store, and the scheduled messages' rules and page.

#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "pages/chat_background_page/chat_background_page_state.h"
#include "pages/chat_background_page/chat_background_rules.h"
#include "pages/chat_search_page/chat_search_rules.h"
#include "pages/chat_search_page/chat_search_state.h"
#include "pages/scheduled_messages_page/scheduled_messages_rules.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/test_support.h"
#include "ui/chat_background.h"
#include "ui/support/scripted_ui.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <future>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Settings keys and copied picture names are built from this id, so the tests expect the key
// "background.7001" and file names that start with "7001_".
constexpr qint64 kRoom = 7001;

// Stands in for the session controller, so anything that reads the session gets a signed-in user
// at once. Its id 10001 is also the sender that entry() gives to odd message ids.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{10001, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// Computes CRC-32 bit by bit, in the reflected form that PNG chunks use: the register starts as
// all ones and is inverted at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        // char may be signed. Without the cast, a byte such as 0x89 would widen to 0xffffff89 and
        // disturb the upper 24 bits of the register.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// Appends the most significant byte first, the order PNG requires: 10000 is 0x2710 and becomes 00
// 00 27 10.
void appendBigEndian(QByteArray &bytes, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((v >> shift) & 0xff));
}

// The signature and a well-formed IHDR chunk: enough for a reader to tell the size.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The type name goes into the same buffer as the data because a PNG checksum covers both, but
    // not the length in front of them.
    QByteArray chunk("IHDR");
    appendBigEndian(chunk, width);
    appendBigEndian(chunk, height);
    chunk.append(QByteArray::fromHex("0802000000"));
    // The length that ends this prefix is 13: four bytes of width, four of height and the five
    // fixed bytes. Neither the type name nor the checksum counts, so changing the chunk's data
    // means changing this length too.
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d");
    bytes.append(chunk);
    appendBigEndian(bytes, crc32(chunk));
    return bytes;
}

// Creates the file or replaces its content. A short write counts as failure, and the file is
// closed when f goes out of scope.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Builds a message whose sender follows from its id: odd ids are the signed-in user, even ids the
// other person. The entry key also comes from the id, so ids must differ within a test, while rank
// follows the timestamp.
ChatEntry entry(qint64 id, const QString &body, qint64 timestamp, const QString &kind = QStringLiteral("text"))
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(id);
    e.messageId = id;
    e.roomId = kRoom;
    e.userId = id % 2 ? 10001 : 10002;
    e.senderName = id % 2 ? QStringLiteral("林晓") : QStringLiteral("周一鸣");
    e.kind = kind;
    e.body = body;
    e.timestamp = timestamp;
    e.rank = timestamp;
    e.sortId = id;
    return e;
}

} // namespace

// Each test gets its own container, scripted prompts and navigator, and a real database file.
// init() builds them and cleanup() takes them down, so no state object may outlive the test
// function that made it.
class TestChatTools : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ChatDatabase> database;
    std::shared_ptr<test::ScriptedPrompts> prompts;
    std::shared_ptr<test::ScriptedNavigator> navigator;
    // The folder of the running test, set in init(). It holds the database file and, below it, the
    // copied pictures.
    QString account;

    QString backgrounds() const { return account + QStringLiteral("/backgrounds"); }
    // Reads the saved background straight from the database, past any page state. The optional
    // keeps "nothing saved" apart from a saved empty text.
    std::optional<QString> stored()
    {
        return runTask(database->readValue(QStringLiteral("background.%1").arg(kRoom)));
    }
    // Writes all entries in one transaction and waits for it, so a search started afterwards sees
    // either all of them or, on failure, none.
    void store(const QList<ChatEntry> &entries)
    {
        runTask(database->transaction([entries](ChatTransaction &t) {
            for (const ChatEntry &e : entries)
                t.putEntry(e, false, true);
        }));
    }

private Q_SLOTS:
    // Fixes the time zone and the language for the whole run, so day bounds and labels do not
    // depend on the machine.
    void initTestCase()
    {
        // The day bounds are checked across a clock change.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the changed variable. This has to happen before the first local
        // time is worked out.
        tzset();
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
    }
    // Runs before each test function and before each row of a data-driven one. The overrides are
    // set before any test reads a provider, and the database is ready before the test body begins.
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<test::ScriptedPrompts>();
        navigator = std::make_shared<test::ScriptedNavigator>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The folder is named after the function, not the data row, so the rows of backgroundTexts
        // share one folder and one database file.
        account = dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(account));
        database = std::make_shared<ChatDatabase>(account + QStringLiteral("/chat.sqlite"));
        container->overrideWithValue(chatDatabaseProvider, database);
        container->overrideWithValue(accountFolderProvider, std::optional<AccountFolder>(AccountFolder(account)));
        // The socket and the sync are null pointers, so the code under test works from the local
        // database alone.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        runTask(database->ready());
    }
    // Open prompts and pages end first, while the providers they may use still exist. The
    // container goes next, as it holds references to the database through its overrides.
    void cleanup()
    {
        prompts->dismissAll();
        navigator->backAll();
        container->dispose();
        container.reset();
        // Closing is awaited before the reference is dropped, because the next row of a
        // data-driven test opens the same file again.
        runTask(database->closed());
        database.reset();
    }

    // The color column is compared only where hasColor is true; the zeros in the other rows are
    // placeholders.
    void backgroundTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasColor");
        QTest::addColumn<uint>("color");
        QTest::addColumn<QString>("picture");
        QTest::newRow("default") << QString() << false << 0u << QString();
        QTest::newRow("swatch") << "#ffededed" << true << 0xffedededu << QString();
        // The digits are taken as one number, so with six of them the top byte, the alpha, stays
        // 0: "#ededed" gives 0x00ededed.
        QTest::newRow("six digits are transparent") << "#ededed" << true << 0x00edededu << QString();
        QTest::newRow("no hex digits") << "#zz" << false << 0u << QString();
        // Many number parsers accept a sign. This row holds the parser to hex digits alone.
        QTest::newRow("a sign") << "#-1" << false << 0u << QString();
        // Nine hex digits need 36 bits and do not fit the 32-bit colour, so the text gives no
        // colour rather than a cut-off one.
        QTest::newRow("nine digits") << "#fffffffff" << false << 0u << QString();
        QTest::newRow("bare hash") << "#" << false << 0u << QString();
        QTest::newRow("picture") << "/a/b.png" << false << 0u << "/a/b.png";
    }
    void backgroundTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasColor);
        QFETCH(uint, color);
        QFETCH(QString, picture);
        // A null text in the table stands for a value that was never saved and is passed as an
        // empty optional.
        const BackgroundLayers layers = parseBackground(text.isNull() ? std::nullopt : std::optional<QString>(text));
        QCOMPARE(layers.color.has_value(), hasColor);
        // Reading an empty optional is undefined, so the colour is compared only in rows that
        // expect one.
        if (hasColor)
            QCOMPARE(uint(*layers.color), color);
        QCOMPARE(layers.picture, picture);
        QCOMPARE(chat_background::swatchValue(chat_background::kSwatches[0]), QStringLiteral("#ffededed"));
    }

    // Replacing a value deletes only a picture this page copied into "backgrounds".
    void savingDeletesOnlyOwnPictures()
    {
        ChatBackgroundPageState state(*container);
        state.setRoomId(kRoom);
        QVERIFY(QDir().mkpath(backgrounds()));
        const QString first = backgrounds() + QStringLiteral("/7001_1.png");
        const QString second = backgrounds() + QStringLiteral("/7001_2.png");
        const QString outside = account + QStringLiteral("/chat-copy.png");
        const QString pointing = backgrounds() + QStringLiteral("/link.png");
        for (const QString &p : {first, second, outside})
            QVERIFY(putFile(p, "x"));
        // The link lies inside the folder but leads out of it, so a check of the path's prefix
        // alone would take it for an own picture.
        QVERIFY(QFile::link(outside, pointing));

        runTask(state.saveBackground(QStringLiteral("#ffededed")));
        // Old and new value are equal here, so the save must leave the value in place.
        runTask(state.saveBackground(QStringLiteral("#ffededed"))); // the same swatch twice
        QCOMPARE(stored(), std::optional<QString>(QStringLiteral("#ffededed")));
        runTask(state.saveBackground(first));
        runTask(state.saveBackground(second)); // a second picture replaces the first
        QVERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(second));
        runTask(state.saveBackground(QStringLiteral("#ff282e35")));
        QVERIFY(!QFile::exists(second));
        // A path outside the folder, through "..", or a link pointing out: replaced, kept.
        for (const QString &kept : {outside, backgrounds() + QStringLiteral("/../chat-copy.png"), pointing}) {
            // Each round saves the path and then replaces it with an empty text. That second save
            // is the moment a deletion could happen, and all three paths lead to the same outside
            // file.
            runTask(state.saveBackground(kept));
            runTask(state.saveBackground(QString()));
            QCOMPARE(stored(), std::optional<QString>(QString()));
            QVERIFY2(QFile::exists(outside), qPrintable(kept));
        }
        // Asks about the link itself. QFile::exists follows links and would only report on the
        // target.
        QVERIFY(QFileInfo(pointing).isSymLink());
    }

    // Two picks of one file get two copies under two names; the old copy goes.
    void picturesAreCopied()
    {
        ChatBackgroundPageState state(*container);
        state.setRoomId(kRoom);
        const QString picked = dir.filePath(QStringLiteral("garden.jpg"));
        QVERIFY(putFile(picked, "jpeg"));
        // The answer is queued before the page asks; pickPicture() then receives it as the user's
        // choice.
        prompts->chooseFiles({picked});
        runTask(state.pickPicture());
        const std::optional<QString> one = stored();
        QVERIFY(one && one->startsWith(backgrounds() + QStringLiteral("/7001_")) && one->endsWith(QStringLiteral(".jpg")));
        prompts->chooseFiles({picked});
        runTask(state.pickPicture());
        const std::optional<QString> two = stored();
        // The names must differ: saving the new value deletes the old path, and with one shared
        // name that would remove the fresh copy.
        QVERIFY(two && *two != *one);
        QVERIFY(!QFile::exists(*one));
        QVERIFY(QFile::exists(*two));
        QVERIFY(QFile::exists(picked));
        // A source without a suffix gives a name without a trailing dot.
        QCOMPARE(chat_background::pictureFileName(5, 12, QStringLiteral("/x/noext")), QStringLiteral("5_12"));
    }

    // Only a regular file whose header names a picture of at most 67,108,864 pixels is read;
    // a pipe is refused at once.
    void backgroundPictureReads()
    {
        // Opening a pipe for reading normally blocks until somebody opens it for writing, and
        // nobody does here. The time limit below shows that the reader turns it down without
        // waiting.
        const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(loadBackgroundPicture(fifo, QSize(100, 100)).isNull());
        QVERIFY(timer.elapsed() < 2000);
        const QString huge = dir.filePath(QStringLiteral("huge.png"));
        // 10000 x 10000 is 100,000,000 pixels, above the limit of 67,108,864 (8192 x 8192). The
        // file holds only a header, so the test needs no large picture on disk.
        QVERIFY(putFile(huge, pngHeader(10000, 10000)));
        QVERIFY(loadBackgroundPicture(huge, QSize(100, 100)).isNull());
        QVERIFY(loadBackgroundPicture(dir.filePath(QStringLiteral("missing.png")), QSize(100, 100)).isNull());
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString real = dir.filePath(QStringLiteral("real.png"));
        QVERIFY(image.save(real));
        const QImage read = loadBackgroundPicture(real, QSize(100, 100));
        // Width needs a scale of 100/400 = 0.25 and height 100/200 = 0.5. Covering takes the
        // larger one, so 400 x 200 becomes 200 x 100.
        QCOMPARE(read.size(), QSize(200, 100)); // covers the target, no larger
    }

    // The state follows the stored value: a new choice redraws every open view.
    void backgroundFollowsTheStore()
    {
        // Two states on one room stand for two open views. The writes below go directly to the
        // database, so both can learn of them only by watching the stored value.
        ChatBackgroundState a(*container), b(*container);
        a.setRoomIdValue(kRoom);
        b.setRoomIdValue(kRoom);
        runTask(database->putValue(QStringLiteral("background.%1").arg(kRoom), QStringLiteral("#ffdce7dd")));
        QTRY_VERIFY(a.hasColor() && b.hasColor());
        QCOMPARE(b.color(), QColor::fromRgba(0xffdce7dd));
        // The page marks the swatch stored, and the default only when nothing is.
        QVERIFY(!a.isDefault());
        QCOMPARE(a.chosenColor(), QColor::fromRgba(0xffdce7dd));
        runTask(database->putValue(QStringLiteral("background.%1").arg(kRoom), QStringLiteral("/a/b.png")));
        QTRY_COMPARE(a.picture(), QStringLiteral("/a/b.png"));
        QVERIFY(!a.isDefault());
        // A picture is neither the default nor a swatch, so no swatch may stay marked.
        QVERIFY(!a.chosenColor().isValid());
        runTask(database->putValue(QStringLiteral("background.%1").arg(kRoom), QString()));
        QTRY_VERIFY(a.isDefault());
        QVERIFY(!a.chosenColor().isValid());
    }

    void searchRules()
    {
        const auto [from, until] = chat_search::dayBounds(QDate(2024, 3, 31));
        // The day runs from local midnight to the next local midnight, 82,800 seconds here. Adding
        // a fixed 86,400 would reach an hour into 1 April.
        QCOMPARE(until - from, 23 * 3600); // the clocks go forward that night
        QCOMPARE(QDateTime::fromSecsSinceEpoch(from).time(), QTime(0, 0));
        QCOMPARE(chat_search::dayLabel(QDate(2024, 3, 1)), QStringLiteral("2024-03-01"));
        QCOMPARE(chat_search::resultTime(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9)).toSecsSinceEpoch()),
                 QStringLiteral("2024-03-01 14:05:09.000"));
        Room room;
        room.id = kRoom;
        room.title = QStringLiteral("周一鸣");
        room.peerId = 10002;
        const AppUser me{10001, QStringLiteral("林晓"), QString(), QString()};
        const std::vector<chat_search::SenderChoice> oneToOne = chat_search::senderChoices(true, false, nullptr, me, room);
        // Id 0 stands for everybody. In a one-to-one chat the other person's id comes from peerId
        // and the name from the room's title.
        QCOMPARE(oneToOne, (std::vector<chat_search::SenderChoice>{{0, "全部"}, {10001, "林晓"}, {10002, "周一鸣"}}));
        // A group whose details are not there yet: everybody and the user.
        QCOMPARE(chat_search::senderChoices(true, true, nullptr, me, room).size(), size_t(3));
    }

    // Wildcards match themselves, a day keeps to its local bounds, and paging stops on an
    // empty page; recalled messages are never found.
    void searchesTheStore()
    {
        const qint64 day = QDateTime(QDate(2024, 3, 31), QTime(12, 0)).toSecsSinceEpoch();
        // The last entry lies 86,400 seconds before noon on 31 March, which is 11:00 on 30 March
        // because of the clock change. It is still on the day before, where the day filter below
        // looks for it.
        QList<ChatEntry> entries{entry(1, QStringLiteral("打折 50% 起"), day), entry(2, QStringLiteral("a_b"), day),
                                 entry(3, QStringLiteral("路径 C:\\temp"), day), entry(4, QStringLiteral("打折 500 起"), day),
                                 entry(5, QStringLiteral("axb"), day), entry(6, QStringLiteral("前一天"), day - 86400)};
        ChatEntry recalled = entry(7, QStringLiteral("50% 已撤回"), day);
        recalled.recalledAt = day;
        entries << recalled;
        store(entries);
        ChatSearchState state(*container, Clock::system());
        // Checks the model's signals and indexes while the results change. It is declared after
        // the state, so it is destroyed before the model it watches.
        QAbstractItemModelTester tester(state.results());
        state.setRoomIdValue(kRoom);
        state.start();
        // start() is not awaited, so the rows are polled for. Seven entries are stored and six
        // appear, as the recalled one is left out.
        QTRY_COMPARE(state.results()->rowCount(), 6);
        // Sets the text and searches at once instead of waiting for the delay that follows a
        // keystroke. Used as a wildcard, "%" would match all six bodies rather than the one that
        // contains it.
        const auto found = [&](const QString &text) {
            state.setText(text);
            runTask(state.search());
            QStringList bodies;
            for (const ChatEntry &e : state.results()->entries())
                bodies << e.body;
            return bodies;
        };
        QCOMPARE(found(QStringLiteral("%")), QStringList{QStringLiteral("打折 50% 起")});
        QCOMPARE(found(QStringLiteral("_")), QStringList{QStringLiteral("a_b")});
        QCOMPARE(found(QStringLiteral("\\")), QStringList{QStringLiteral("路径 C:\\temp")});
        // The text is cleared first so that only the day narrows the result.
        state.setText(QString());
        state.setDay(QDate(2024, 3, 30));
        runTask(state.search());
        QCOMPARE(state.results()->rowCount(), 1);
        QCOMPARE(state.dayLabel(), QStringLiteral("2024-03-30"));
        state.clearFilters();
        runTask(state.search());
        QCOMPARE(state.results()->rowCount(), 6);
    }

    void exactlyOnePageOffersMore()
    {
        QList<ChatEntry> entries;
        for (int i = 1; i <= 50; ++i)
            entries << entry(i, QStringLiteral("第 %1 条").arg(i), 1'700'000'000 + i);
        store(entries);
        ChatSearchState state(*container, Clock::system());
        QAbstractItemModelTester tester(state.results());
        state.setRoomIdValue(kRoom);
        runTask(state.search());
        QCOMPARE(state.results()->rowCount(), 50);
        // A full page cannot show whether anything follows it, so more is offered even though all
        // 50 entries are already listed.
        QVERIFY(state.hasMore());
        // Asks for the next page, which is empty. The 50 rows stay, since this call adds to the
        // list instead of replacing it, and the offer of more ends.
        runTask(state.search(true));
        QCOMPARE(state.results()->rowCount(), 50);
        QVERIFY(!state.hasMore());
    }

    // A search started before a keystroke never replaces what the keystroke finds.
    void olderSearchesNeverWin()
    {
        store({entry(1, QStringLiteral("苹果"), 1'700'000'000), entry(2, QStringLiteral("香蕉"), 1'700'000'001)});
        // The delay between a keystroke and its search passes only when the test advances this
        // clock, so the newer search cannot start early.
        FakeClock clock;
        ChatSearchState state(*container, clock);
        state.setRoomIdValue(kRoom);
        state.setText(QStringLiteral("苹果"));
        // The store may answer within the awaiter's short spin, before the keystroke: hold
        // its worker so the older search is still in flight when the text changes.
        std::promise<void> gate;
        // The shared future can be copied, so the function that holds it can be too. If a check
        // below returns early, destroying the promise also makes the future ready and lets the
        // worker go on.
        auto held = database->run([opened = gate.get_future().share()](ChatTransaction &) { opened.wait(); });
        // The task starts with the call and waits behind the held worker, so the text changes
        // while this search is under way.
        auto older = state.search();
        state.setText(QStringLiteral("香蕉"));
        QVERIFY(state.loading());
        gate.set_value();
        runTask(std::move(held));
        runTask(std::move(older));
        // The older search has finished, but its match for the first word is dropped. Loading
        // stays true because the search for the new text still waits for its delay.
        QCOMPARE(state.results()->rowCount(), 0);
        QVERIFY(state.loading());
        // Lets the keystroke's delay run out, which starts the search for the second word.
        clock.advance(std::chrono::milliseconds(250));
        QTRY_VERIFY(!state.loading());
        QCOMPARE(state.results()->rowCount(), 1);
        QCOMPARE(state.results()->entries().front().body, QStringLiteral("香蕉"));
        // A result returns to the conversation at its message.
        state.open(0);
        QCOMPARE(navigator->poppedToRoot, 1);
    }

    void scheduleRules()
    {
        // 5,004 characters with the surrounding blanks, but 5,000 without them: the limit applies
        // to the trimmed text.
        const QString longest = QStringLiteral("  ") + QString(5000, QLatin1Char('x')) + QStringLiteral("\n ");
        QVERIFY(!scheduled_messages::tooLong(longest));
        QVERIFY(scheduled_messages::tooLong(QString(5001, QLatin1Char('x'))));
        // Code points, not UTF-16 units: 5000 emoji fit.
        QString emoji;
        // Each emoji takes two UTF-16 units, so the string's size() is 10,000 although it holds
        // 5,000 code points.
        for (int i = 0; i < 5000; ++i)
            emoji += QStringLiteral("😀");
        QVERIFY(!scheduled_messages::tooLong(emoji));
        QCOMPARE(scheduled_messages::stateText(true, QStringLiteral("pending")), QStringLiteral("等待发送"));
        QCOMPARE(scheduled_messages::stateText(true, QStringLiteral("expired")),
                 QStringLiteral("未发送：会话或成员状态已变化，请重新创建"));
        QCOMPARE(scheduled_messages::stateText(false, QStringLiteral("sent")), QStringLiteral("Sent"));
        QCOMPARE(scheduled_messages::timeLabel(QDateTime(QDate(2025, 3, 1), QTime(8, 5, 30))),
                 QStringLiteral("2025-03-01 08:05"));
    }

    // The date dialog offers today up to 30 days ahead, then the time; the answer is that
    // local day and time with seconds 0.
    void sendTimeIsPicked()
    {
        // Two minutes before midnight, so that the suggested time falls on another day than the
        // first one offered.
        FakeClock clock(QDateTime(QDate(2025, 6, 1), QTime(23, 58)).toMSecsSinceEpoch());
        ChatBackgroundPageState owner(*container);
        const ViewContext context = ViewContext::of(owner);
        // Both answers are queued before the dialogs open. 1 July is the last day offered, 30 days
        // after 1 June, so the end of the range can be chosen.
        prompts->pickDate(QDate(2025, 7, 1));
        prompts->pickTime(QTime(7, 30));
        const std::optional<QDateTime> chosen = runTask(pickSendTime(context, clock));
        QCOMPARE(prompts->datePicks.back().first, QDate(2025, 6, 1));
        QCOMPARE(prompts->datePicks.back().last, QDate(2025, 7, 1));
        // Five minutes from now is the next day.
        QCOMPARE(prompts->datePicks.back().initial, QDate(2025, 6, 2));
        // 23:58 plus five minutes is 00:03, which is why the suggested date above is 2 June.
        QCOMPARE(prompts->timePicks.back().initial, QTime(0, 3));
        QCOMPARE(chosen, std::optional<QDateTime>(QDateTime(QDate(2025, 7, 1), QTime(7, 30))));
        // Thirty days of seconds: across the spring clock change the last day moves on.
        QCOMPARE(scheduled_messages::sendDays(QDateTime(QDate(2025, 3, 1), QTime(23, 58))).last, QDate(2025, 4, 1));
        // The dialog itself refuses days out of range; a dismissed one answers nothing.
        DateTimeDialogState dialog(DatePickRequest{QDate(2025, 3, 2), QDate(2025, 3, 1), QDate(2025, 3, 31)});
        QVERIFY(!dialog.choose(QDate(2025, 2, 28)));
        QVERIFY(!dialog.choose(QDate(2025, 4, 1)));
        // The first day of the range counts as inside it, and only an accepted choice becomes the
        // dialog's date.
        QVERIFY(dialog.choose(QDate(2025, 3, 1)));
        QCOMPARE(dialog.date(), QDate(2025, 3, 1));
        prompts->pickDate(std::nullopt);
        QCOMPARE(runTask(pickSendTime(context, clock)), std::nullopt);
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated .moc has to be included below, after the
// class it describes.
QTEST_MAIN(TestChatTools)
#include "tst_chat_tools.moc"
