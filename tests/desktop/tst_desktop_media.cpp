// Interface sounds, voice playback, dialling, video posters and the background handoff.
#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "desktop/background_handoff.h"
#include "desktop/sounds.h"
#include "desktop_fakes.h"
#include "platform/dialer.h"
#include "platform/video_frames.h"
#include "realtime/realtime_socket.h"
#include "state/audio_player.h"
#include "state/media_module.h"
#include "state/voice_player.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Builds the smallest voice entry these tests need. The key ties an entry to its file: Downloads
// looks the file up by entryKey, so a test must use the same string in both places.
ChatEntry voice(const QString &key, std::optional<bool> played = false)
{
    ChatEntry entry;
    entry.entryKey = key;
    entry.roomId = 5;
    entry.kind = QStringLiteral("voice");
    entry.played = played;
    return entry;
}

// A failed QVERIFY returns from this helper only. The failure is recorded, but the calling test
// runs on with a path that may not exist.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// An account on disk: a folder for attachments, with the database beside it rather than inside.
// The member order matters. dir comes first because folder is initialised from it, and because
// members are destroyed in reverse, so the directory is removed last.
struct Account {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("account"));
    std::shared_ptr<ChatDatabase> db;
    std::shared_ptr<AttachmentStore> files;

    Account()
    {
        // filePath() only builds a name. Without this the folder would not exist and touch() could
        // not create files in it.
        QDir().mkpath(folder);
        db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.db")));
        runTask(db->ready());
        // The lambda keeps its own copy of the folder name, so the store holds no pointer back
        // into this Account.
        files = std::make_shared<AttachmentStore>([f = folder] { return f; }, nullptr, db);
    }
    // A destructor's body runs before its members are destroyed, so the database finishes closing
    // while its temporary directory still exists.
    ~Account() { runTask(db->closed()); }
    // Creates the file inside the account's folder, the place from which playback and posters are
    // allowed. Tests that need a refused path build one in a second QTemporaryDir instead.
    QString file(const QString &name)
    {
        const QString path = QDir(folder).filePath(name);
        touch(path);
        return path;
    }
};

// The co_return is what makes this a coroutine. It gives the socket a task that is already
// finished for its second callback.
QCoro::Task<> nothingToEnd()
{
    co_return;
}

// A download held back until the test releases it.
struct Downloads {
    QHash<QString, QString> ready;                        // entry key -> file, answered at once
    QHash<QString, SharedResult<QString>> held;           // entry key -> answered on release

    VoicePlayer::LocalFile source()
    {
        // Captures this as a raw pointer, so a Downloads must outlive the player that was given
        // its source. The tests declare it before the player for that reason.
        return [this](ChatEntry entry) { return fetch(this, std::move(entry)); };
    }
    // Static, with everything passed as parameters: those are copied into the coroutine frame and
    // stay valid while it is suspended. The entry is taken by value for the same reason.
    static QCoro::Task<QString> fetch(Downloads *self, ChatEntry entry)
    {
        // A held key wins over a ready one. The result is copied out of the hash before waiting,
        // so later changes to the hash cannot disturb a suspended download. Copies share one
        // outcome: resolving the test's own copy wakes this one.
        if (self->held.contains(entry.entryKey)) {
            const SharedResult<QString> pending = self->held.value(entry.entryKey);
            co_return co_await pending;
        }
        // A key found in neither hash yields an empty path, not an error.
        co_return self->ready.value(entry.entryKey);
    }
};

} // namespace

class TestDesktopMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void receivedSoundIsSpacedOut()
    {
        FakeClock clock;
        auto log = std::make_shared<PlayerLog>();
        int created = 0;
        Sounds sounds(
            &clock,
            [log, &created]() -> QCoro::Task<std::shared_ptr<AudioPlayer>> {
                ++created;
                co_return std::make_shared<FakePlayer>(log);
            },
            velmora::test::sourcePath());
        runTask(sounds.playReceived());
        // The second request comes 300 ms after the first and is dropped, so the log still holds
        // one sound.
        clock.advance(std::chrono::milliseconds(300));
        runTask(sounds.playReceived());
        QCOMPARE(log->played.size(), 1);
        clock.advance(std::chrono::milliseconds(600)); // 900 ms after the first
        runTask(sounds.playReceived());
        // The clock has not moved since the received sound, and the sent sound still plays: the
        // spacing applies to received sounds and does not hold back the other kind.
        runTask(sounds.playSent());
        QCOMPARE(log->played, (QStringList{"received.wav", "received.wav", "sent.wav"}));
        QCOMPARE(log->volume, 0.6);
        // Three sounds, one factory call: the player is kept and used again.
        QCOMPARE(created, 1);
        // Each sound cuts the one before.
        QCOMPARE(log->stops, 3);
        // After dispose() a request is dropped quietly, and the log stays at three sounds.
        runTask(sounds.dispose());
        runTask(sounds.playSent());
        QCOMPARE(log->played.size(), 3);
    }

    void thePlatformPlayersComeFromTheMediaModule()
    {
        QString error;
        QVERIFY(mediaModule(&error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(makeMediaPlayer());
        // A sound effect loads in the back end: play() answers at once, where a player made
        // without the module would fail.
        const std::unique_ptr<AudioPlayer> effect = makeSoundEffectPlayer();
        QVERIFY(effect);
        runTask(effect->play(velmora::test::sourcePath(u"assets/sent.wav")));
        effect->stop();
    }

    void aSoundThatCannotPlayIsDroppedAndTriedAgainLater()
    {
        FakeClock clock;
        int attempts = 0;
        Sounds sounds(&clock, [&attempts]() -> QCoro::Task<std::shared_ptr<AudioPlayer>> {
            ++attempts;
            // The co_return below is never reached, but it makes the lambda a coroutine. The
            // exception therefore travels inside the returned task and surfaces where Sounds
            // awaits it, not at the call.
            throw std::runtime_error("no audio device");
            co_return std::shared_ptr<AudioPlayer>();
        });
        runTask(sounds.playSent());
        runTask(sounds.playSent());
        // runTask() returned normally both times, so Sounds kept the error to itself. Two attempts
        // show that a failed creation is not remembered.
        QCOMPARE(attempts, 2);
    }

    void aSecondBubbleTappedDuringADownloadIsTheOnlyOnePlaying()
    {
        Account account;
        Downloads downloads;
        auto log = std::make_shared<PlayerLog>();
        auto player = std::make_shared<VoicePlayer>(account.files, account.db, std::make_unique<FakePlayer>(log),
                                                    downloads.source());
        SharedResult<QString> firstFile;
        // Entry a stays in its download until the test resolves firstFile, while b has its file at
        // once. That lets b overtake a.
        downloads.held.insert(QStringLiteral("a"), firstFile);
        downloads.ready.insert(QStringLiteral("b"), account.file(QStringLiteral("b.m4a")));

        // The task is kept, not run to its end. It has already started and waits for the held
        // file, and the bubble counts as playing from the tap on, before there is anything to
        // hear.
        auto first = player->toggle(voice(QStringLiteral("a")), {});
        QCOMPARE(player->playing().value(), std::optional<QString>(QStringLiteral("a")));
        runTask(player->toggle(voice(QStringLiteral("b")), {}));
        QCOMPARE(player->playing().value(), std::optional<QString>(QStringLiteral("b")));
        // The file for a arrives after b has taken over. The first toggle must then finish without
        // starting a, so the log holds b alone and playing() still names b.
        firstFile.resolve(account.file(QStringLiteral("a.m4a")));
        runTask(std::move(first));
        QCOMPARE(log->played, QStringList{QStringLiteral("b.m4a")});
        QCOMPARE(player->playing().value(), std::optional<QString>(QStringLiteral("b")));

        // Tapping the playing bubble stops it.
        runTask(player->toggle(voice(QStringLiteral("b")), {}));
        QCOMPARE(player->playing().value(), std::nullopt);
        player->dispose();
    }

    void playbackContinuesWithTheFollowingEntriesAtTheChosenRate()
    {
        Account account;
        Downloads downloads;
        auto log = std::make_shared<PlayerLog>();
        auto player = std::make_shared<VoicePlayer>(account.files, account.db, std::make_unique<FakePlayer>(log),
                                                    downloads.source());
        for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            downloads.ready.insert(key, account.file(key + QStringLiteral(".m4a")));
        runTask(account.db->putValue(QStringLiteral("voice.rate"), QStringLiteral("fast")));

        // The second argument is the run that follows: when a ends, b and then c are due.
        runTask(player->toggle(voice(QStringLiteral("a")), {voice(QStringLiteral("b")), voice(QStringLiteral("c"))}));
        QCOMPARE(log->rate, 1.0); // an unreadable stored rate plays at 1
        runTask(player->setRate(1.5));
        runTask(player->setRate(3)); // not offered: ignored
        QCOMPARE(log->rate, 1.5);
        QCOMPARE(player->rate().value(), 1.5);
        // The accepted rate replaced the unreadable text in the database, stored as the string
        // 1.5. The refused 3 left no trace there.
        QCOMPARE(runTask(account.db->readValue(QStringLiteral("voice.rate"))), std::optional<QString>("1.5"));

        // Plays the part of the back end reporting that a has ended. The next file is fetched
        // asynchronously, hence the polling comparison below.
        log->completions.add(true);
        QTRY_COMPARE(log->played, (QStringList{"a.m4a", "b.m4a"}));
        QCOMPARE(player->playing().value(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(log->rate, 1.5);
        player->stop();
        log->completions.add(true);
        // Gives a wrongly queued start of c the chance to run before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(log->played.size(), 2); // a stop forgets the rest of the run
        player->dispose();
    }

    void onlyFilesOfTheAccountArePlayed()
    {
        Account account;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("x.m4a"));
        touch(outside);
        Downloads downloads;
        // The download itself succeeds. What has to stop playback is that the returned path lies
        // outside the account's folder.
        downloads.ready.insert(QStringLiteral("a"), outside);
        auto log = std::make_shared<PlayerLog>();
        auto player = std::make_shared<VoicePlayer>(account.files, account.db, std::make_unique<FakePlayer>(log),
                                                    downloads.source());
        bool failed = false;
        // The refusal reaches the caller as an exception. By then playing() must be empty again,
        // or the bubble would look active with no sound, and the following entry b must not be
        // played in its place.
        try {
            runTask(player->toggle(voice(QStringLiteral("a")), {voice(QStringLiteral("b"))}));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(log->played.isEmpty());
        QCOMPARE(player->playing().value(), std::nullopt);
        player->dispose();
    }

    void dial_data()
    {
        // The rows fence in what may be dialled: 3 to 20 ASCII digits with an optional leading
        // plus. Both limits are tested from each side, 2 against 3 digits and 20 against 21.
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("two digits") << "12" << false;
        QTest::newRow("a lone plus") << "+" << false;
        QTest::newRow("a letter") << "1380013800a" << false;
        QTest::newRow("21 digits") << QString(21, QLatin1Char('1')) << false;
        // QChar::isDigit() accepts these characters, so a check built on it would let them
        // through.
        QTest::newRow("full-width digits") << QStringLiteral("１３８００１３８０００") << false;
        QTest::newRow("a hyphen") << "138-0013" << false;
        // In a regular expression, $ also matches before a final line break, so a pattern ending
        // in it would accept this number.
        QTest::newRow("a trailing line break") << "13800138000\n" << false;
        QTest::newRow("plus and 13 digits") << "+8613800138000" << true;
        QTest::newRow("three digits") << "110" << true;
        QTest::newRow("20 digits") << QString(20, QLatin1Char('9')) << true;
    }
    void dial()
    {
        QFETCH(QString, number);
        QFETCH(bool, reaches);
        WindowRecorder runner;
        // The runner agrees to everything, so a false result can only come from the check in
        // Dialer itself. The call count confirms that a refused number is never sent.
        runner.answers.insert(QStringLiteral("dial"), [](const QVariant &) { return true; });
        QCOMPARE(runTask(Dialer::dial(number, &runner.messenger)), reaches);
        QCOMPARE(runner.calls.size(), reaches ? 1 : 0);
        if (reaches)
            QCOMPARE(runner.calls.first().arguments, QVariant(number));
    }

    void canDialAnswersFalseWithoutRunnerSupport()
    {
        WindowRecorder runner;
        QVERIFY(!runTask(Dialer::canDial(&runner.messenger)));
        QVERIFY(!runTask(Dialer::dial(QStringLiteral("110"), &runner.messenger)));
        runner.answers.insert(QStringLiteral("canDial"), [](const QVariant &) { return true; });
        QVERIFY(runTask(Dialer::canDial(&runner.messenger)));
        // Replaces the previous answer. An error from the platform also becomes false instead of
        // reaching the caller, and the earlier true is not remembered.
        runner.answers.insert(QStringLiteral("canDial"), [](const QVariant &) -> QVariant {
            throw PlatformException(QStringLiteral("SHELL"), QStringLiteral("refused"));
        });
        QVERIFY(!runTask(Dialer::canDial(&runner.messenger)));
    }

    void videoPosters()
    {
        VideoFrames::resetForTests();
        Account account;
        WindowRecorder runner;
        int thumbnails = 0;
        bool answer = false;
        runner.answers.insert(QStringLiteral("thumbnail"), [&thumbnails, &answer](const QVariant &args) -> QVariant {
            ++thumbnails;
            // Answers only a request for size 480. With any other size no poster would be made and
            // the comparisons below would fail.
            if (!answer || args.toMap().value(QStringLiteral("size")).toInt() != 480)
                return QVariant();
            QByteArray pixels;
            for (int i = 0; i < 4 * 3; ++i)
                pixels += QByteArray::fromRawData("\x20\x40\xd0\xff", 4); // blue, green, red, alpha
            return QVariantMap{{QStringLiteral("pixels"), pixels}, {QStringLiteral("width"), 4},
                               {QStringLiteral("height"), 3}};
        });
        const QString video = account.file(QStringLiteral("clip.mp4"));

        // No thumbnail: none now, and the next request asks again.
        QCOMPARE(runTask(VideoFrames::poster(video, account.files, &runner.messenger)), std::nullopt);
        answer = true;
        // Both requests are started before either is awaited. They share one runner call: the
        // counter goes from 1, the failed try, to 2 and not to 3.
        auto first = VideoFrames::poster(video, account.files, &runner.messenger);
        auto second = VideoFrames::poster(video, account.files, &runner.messenger);
        const auto poster = runTask(std::move(first));
        QCOMPARE(runTask(std::move(second)), poster);
        QCOMPARE(thumbnails, 2);
        QCOMPARE(poster, std::optional<QString>(video + QStringLiteral(".poster.jpg")));
        const QImage image(*poster, "JPEG");
        QCOMPARE(image.size(), QSize(4, 3));
        // The source has red 208 and blue 32. JPEG is lossy, so the test uses limits instead of
        // exact values; with the two channels swapped, red would be near 32 and fail.
        QVERIFY(qRed(image.pixel(1, 1)) > 180 && qBlue(image.pixel(1, 1)) < 80);

        // A poster already on disk is answered without the runner.
        VideoFrames::resetForTests();
        QCOMPARE(runTask(VideoFrames::poster(video, account.files, &runner.messenger)), poster);
        QCOMPARE(thumbnails, 2);

        // A video outside the account's folder is not read.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("v.mp4"));
        touch(outside);
        QCOMPARE(runTask(VideoFrames::poster(outside, account.files, &runner.messenger)), std::nullopt);
        QCOMPARE(thumbnails, 2);
        QVERIFY(!QFile::exists(outside + QStringLiteral(".poster.jpg")));
    }

    void thumbnailReplies_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<bool>("encodes");
        // Exactly enough for 2 x 2 pixels at 4 bytes each: 16 bytes. The short row cuts this to
        // 15.
        const QByteArray four(4 * 2 * 2, '\x7f');
        QTest::newRow("ok") << QVariant(QVariantMap{{"pixels", four}, {"width", 2}, {"height", 2}}) << true;
        QTest::newRow("short") << QVariant(QVariantMap{{"pixels", four.left(15)}, {"width", 2}, {"height", 2}}) << false;
        // QVariant would readily convert this text to the number 2, so the row passes only if the
        // type of the width is checked as well.
        QTest::newRow("text width") << QVariant(QVariantMap{{"pixels", four}, {"width", "2"}, {"height", 2}}) << false;
        QTest::newRow("zero") << QVariant(QVariantMap{{"pixels", four}, {"width", 0}, {"height", 2}}) << false;
        QTest::newRow("not a map") << QVariant(four) << false;
    }
    void thumbnailReplies()
    {
        QFETCH(QVariant, reply);
        QTEST(!VideoFrames::encodeThumbnail(reply).isEmpty(), "encodes");
    }

    void theHandoffRestartsAStoppedLinkOnEachLifecycleChange()
    {
        FakeClock clock;
        RealtimeSocket::Options options;
        options.clock = &clock;
        auto socket = std::make_shared<RealtimeSocket>(
            []() -> QCoro::Task<SocketTicket> {
                // No ticket can be had, so the socket never connects. The test is about started
                // against stopped, which does not depend on a connection.
                throw std::runtime_error("offline");
                co_return SocketTicket{};
            },
            [] { return nothingToEnd(); }, options);
        QStringList lines;
        // The last callback collects the log lines, which is how the test sees whether update()
        // acted.
        BackgroundHandoff handoff({[socket] { return socket; }, [] { return false; }, {},
                                   [&lines](const QString &line) { lines << line; }},
                                  &clock);
        handoff.update(true, false);
        QCOMPARE(lines, QStringList{QStringLiteral("handoff: socket started (background=true native=false)")});
        // Not stopped is enough for the handoff to leave the link alone, even though every ticket
        // request fails. The next update therefore adds no line.
        QVERIFY(!socket->isStopped());
        handoff.update(false, false); // running: nothing to do
        QCOMPARE(lines.size(), 1);
        handoff.dispose();
        runTask(socket->stop());
    }
};

QTEST_MAIN(TestDesktopMedia)
#include "tst_desktop_media.moc"
