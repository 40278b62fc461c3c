/*
 * Drives the message composer, its mention, emoji and paste helpers and the hold-to-talk recorder
 * against fakes, and checks what reaches the outside. The provider overrides go into a fresh
 * container before the ComposerState is built on it, so its sends end in FakeSink and its messages
 * to the user in ScriptedPrompts. The sink and the sent sound write to one log, which lets a test
 * compare their order. Most tests fill the composer, run a task to its end with runTask, then look
 * at the sink, the toasts and what is left in the field. The temporary directory is shared by all
 * tests, so files stay until the end unless something deletes them.
 */
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/attachment_rules.h"
#include "l10n/app_locale.h"
#include "pages/conversation_page/composer/composer_sources.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/composer/hold_to_talk.h"
#include "pages/conversation_page/composer/recent_emoji.h"
#include "pages/conversation_page/composer/voice_recorder.h"
#include "realtime/chat_sync.h"
#include "realtime/composed_part.h"
#include "state/chat_providers.h"
#include "state/group_details.h"
#include "state/draft_items.h"
#include "desktop/sounds.h"
#include "support/recording_player.h"
#include "state/session.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/prompts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace velmora;
using velmora::test::RecordingPlayer;
using velmora::test::runTask;
using velmora::test::ScriptedPrompts;

// What a held recorder start waits for. A signal of our own: QObject's change signals carry
// a private tag that the signal awaiter would hand on as a null reference.
class StartGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

namespace {

constexpr qint64 kRoom = 8001;

// Records what the composer hands over, in order, with the sound in between.
struct FakeSink final : ComposerSink {
    // Holds "stored" and "sent" for a batch, "text" for a plain text, and "sound" from the
    // callback that init() installs. One list for all of them makes the order of sending and sound
    // checkable.
    QStringList log;
    std::vector<std::vector<ComposedPart>> batches;
    // Gets one entry for each stored batch or text, an empty optional when no quote came along.
    // After a successful send front() can therefore be read without checking the size.
    std::vector<std::optional<Quote>> quotes;
    QStringList texts;
    QStringList files; // kind:name:size
    QList<std::pair<QString, int>> voices;
    QList<qint64> rooms;
    // Filled by sendText only. The mentions of a batch travel inside its ComposedText parts, so a
    // test with items must look in batches instead.
    QList<QList<std::int64_t>> mentions;
    // Null means success. Once set it stays set, so each later call on the sink fails as well.
    std::exception_ptr fail;
    // Runs while the send is still in progress, just before the throw, so a test can change the
    // composer between the start of a send and its failure.
    std::function<void()> beforeFail;
    // Fails only after the message was stored.
    bool failAfterQueued = false;

    // Rethrowing the stored pointer keeps the exception's own type, so an AttachmentRejected
    // arrives as that and can be told apart from a plain runtime_error.
    void maybeFail()
    {
        if (!fail)
            return;
        if (beforeFail)
            beforeFail();
        std::rethrow_exception(fail);
    }
    // The place of the failure decides what a test sees. An early one leaves batches empty and
    // never calls onQueued; with failAfterQueued the batch is recorded and onQueued has run before
    // the throw, so the log ends at "stored" without "sent".
    QCoro::Task<> sendParts(qint64 room, std::vector<ComposedPart> parts, std::optional<Quote> quote,
                            std::function<void()> onQueued) override
    {
        if (!failAfterQueued)
            maybeFail();
        rooms << room;
        batches.push_back(std::move(parts));
        quotes.push_back(std::move(quote));
        log << QStringLiteral("stored");
        if (onQueued)
            onQueued();
        if (failAfterQueued)
            maybeFail();
        log << QStringLiteral("sent");
        co_return;
    }
    // Same two failure points as sendParts, but the log gets its single "text" entry only after
    // onQueued returns, and no "stored" entry.
    QCoro::Task<> sendText(qint64 room, QString text, QList<std::int64_t> ids, std::optional<Quote> quote,
                           std::function<void()> onQueued) override
    {
        if (!failAfterQueued)
            maybeFail();
        rooms << room;
        mentions << ids;
        texts << text;
        quotes.push_back(std::move(quote));
        if (onQueued)
            onQueued();
        if (failAfterQueued)
            maybeFail();
        log << QStringLiteral("text");
        co_return;
    }
    QCoro::Task<> sendVoice(qint64, QString path, int seconds) override
    {
        maybeFail();
        voices.append({path, seconds});
        co_return;
    }
    // Recorded only past the failure check, as one string: five bytes of f0.txt sent as a file
    // become "file:f0.txt:5".
    QCoro::Task<> sendAttachment(qint64, QByteArray bytes, QString kind, QString name) override
    {
        maybeFail();
        files << kind + QLatin1Char(':') + name + QLatin1Char(':') + QString::number(bytes.size());
        co_return;
    }
};

// Encodes a real image, so code that decodes the bytes finds a valid picture of w by h. The format
// is named because a buffer has no file extension to take it from.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The character is one UTF-16 unit but three bytes in UTF-8, so runes(5001) has length 5001 and
// 15003 bytes. A limit counted in bytes by mistake would show at once.
QString runes(int count)
{
    return QString(count, QChar(u'字'));
}

Quote aQuote()
{
    Quote q;
    q.messageId = 77;
    q.userId = 10002;
    q.senderName = QStringLiteral("周一鸣");
    q.messageKind = QStringLiteral("text");
    q.text = QStringLiteral("明天见");
    return q;
}

// The platform recorder of the tests: writes a small file, can hold its start.
class FakeAudioRecorder final : public AudioRecorder {
public:
    // Shared by all recorders a test's factory makes: the test sets the flags before a hold and
    // reads the results after it. The cancel count runs on across holds, so later checks expect 2,
    // not 1.
    struct Script {
        bool permitted = true;
        bool failStart = false;
        bool holdStart = false;
        StartGate gate;
        int cancels = 0;
        // The file of the last start that got through. It stays set after a cancel, which lets a
        // test check that the file is gone.
        QString path;
    };
    // Keeps a reference, so the Script must outlive the recorder. The tests declare it before the
    // controller, which makes it the later of the two to be destroyed.
    explicit FakeAudioRecorder(Script &script) : m_script(script) {}
    QCoro::Task<bool> hasPermission() override { co_return m_script.permitted; }
    // The hold comes first, then the failure, then the file, so a failed start leaves no file and
    // no new path. The path is taken by value because the coroutine may be suspended at the gate
    // long after the caller's string is gone.
    QCoro::Task<> start(QString path) override
    {
        if (m_script.holdStart)
            co_await qCoro(&m_script.gate, &StartGate::opened);
        if (m_script.failStart)
            throw std::runtime_error("device busy");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Puts "ftyp" at offset 4, the same place where realRecorderWritesAnM4a looks for it in a
        // real recording.
        file.write("....ftypM4A ");
        m_script.path = path;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return m_script.path; }
    // Counts and leaves the file alone. When a test finds the file missing after a cancel, the
    // code using the recorder has removed it.
    QCoro::Task<> cancel() override
    {
        ++m_script.cancels;
        co_return;
    }

private:
    Script &m_script;
};

} // namespace

class TestComposerState : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<FakeSink> sink;
    // Built on a reference to the container and declared after it, so it is destroyed first even
    // if cleanup() did not run.
    std::unique_ptr<ComposerState> composer;

    // Writes one byte and stretches the file to the wanted size, so a 30 MB file costs no 30 MB
    // buffer. Size 0 leaves an empty file, and an existing file of the same name is overwritten.
    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        if (size > 0) {
            file.write("x");
            file.resize(size);
        }
        return path;
    }

    // The composer holding `before`, the items, then `after` (the caret at the end).
    void compose(const QString &before, std::vector<ComposerItem> items, const QString &after)
    {
        composer->setContent(before);
        composer->addItems(std::move(items));
        composer->model().replaceSelection(after);
        // replaceSelection changed the model directly. Passing its text and selection on through
        // fieldEdited gives the composer the same call an edit in the field would.
        composer->fieldEdited(composer->model().text(), composer->model().selection());
    }

private Q_SLOTS:
    // The expected toasts and counters are Chinese text, so the language is fixed here instead of
    // being taken from the machine that runs the tests.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    // Runs before each test function and again for each data row, so no row sees the sink, toasts
    // or composer of another.
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<ScriptedPrompts>();
        sink = std::make_shared<FakeSink>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        // The path is the same for each test and the directory lives as long as the test object,
        // so a value saved to this file would still be there for the next test.
        container->overrideWithValue(preferencesProvider,
                                     std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        // Null socket and sync: the tests run with no connection, and the sends go to the sink
        // override below.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        container->overrideWithValue(composerSinkProvider, std::shared_ptr<ComposerSink>(sink));
        // A weak reference, so the sound callback neither prolongs the sink's life nor touches it
        // once it is gone.
        std::weak_ptr<FakeSink> weak = sink;
        container->overrideWithValue(sentSoundProvider, std::function<void()>([weak] {
                                         if (auto s = weak.lock())
                                             s->log << QStringLiteral("sound");
                                     }));
        composer = std::make_unique<ComposerState>(*container);
        composer->setRoom(kRoom, QString());
        composer->setMe(10001);
    }
    // The composer refers to the container, so it has to go before the container is disposed.
    // After aSendOutlivesItsPage it is null already, and resetting it again does nothing.
    void cleanup()
    {
        composer.reset();
        container->dispose();
        container.reset();
    }

    // ---- sending

    void textPictureTextSendsThreeInOrder()
    {
        // The picture splits the text into two runs, and each run loses its outer spaces: " 你好 ",
        // picture, " 再见 " become three parts. As the batch contains text, the quote goes along and
        // is cleared from the composer.
        composer->setQuote(aQuote());
        compose(QStringLiteral(" 你好 "), {ComposerItem::fromImageBytes(pngBytes(4, 2), QStringLiteral("a.png"))},
                QStringLiteral(" 再见 "));
        runTask(composer->sendTask());
        QCOMPARE(sink->batches.size(), size_t(1));
        const std::vector<ComposedPart> &parts = sink->batches.front();
        QCOMPARE(parts.size(), size_t(3));
        QCOMPARE(std::get<ComposedText>(parts[0].item).text, QStringLiteral("你好"));
        QCOMPARE(std::get<ComposedFile>(parts[1].item).kind, QStringLiteral("image"));
        QCOMPARE(std::get<ComposedText>(parts[2].item).text, QStringLiteral("再见"));
        QCOMPARE(sink->quotes.front()->messageId, 77);
        // One sound, after everything was stored.
        QCOMPARE(sink->log, (QStringList{"stored", "sound", "sent"}));
        QCOMPARE(composer->text(), QString());
        QVERIFY(!composer->hasQuote());
    }

    void picturesAloneKeepTheQuotePending()
    {
        composer->setQuote(aQuote());
        compose(QString(),
                {ComposerItem::fromImageBytes(pngBytes(2, 2), QStringLiteral("a.png")),
                 ComposerItem::fromImageBytes(pngBytes(2, 2), QStringLiteral("b.png"))},
                QString());
        runTask(composer->sendTask());
        QCOMPARE(sink->batches.front().size(), size_t(2));
        // Without any text in the batch the quote is not handed over: the sink gets an empty
        // optional, and the quote stays on the composer for the next message.
        QVERIFY(!sink->quotes.front());
        QVERIFY(composer->hasQuote());
    }

    void aDeletedPictureRestoresTheComposer()
    {
        const QString path = writeFile(QStringLiteral("gone.png"), 10);
        compose(QStringLiteral("看这张"), {ComposerItem::fromPath(path, 10)}, QString());
        // The item was made from a path, so its file is needed again when the message is sent.
        // Removing it between adding and sending makes that read fail before anything reaches the
        // sink.
        QFile::remove(path);
        const QString before = composer->text();
        runTask(composer->sendTask());
        QVERIFY(sink->batches.empty());
        QCOMPARE(composer->text(), before);
        QCOMPARE(composer->itemCount(), 1);
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("无法读取文件，请确认它还在原来的位置")});
    }

    // Put back only what was not stored: a stored message keeps its failure on its entry.
    void anUnexpectedErrorRestoresWithItsToast_data()
    {
        QTest::addColumn<bool>("withItem");
        QTest::addColumn<bool>("stored");
        QTest::newRow("text") << false << false;
        QTest::newRow("text and picture") << true << false;
        QTest::newRow("text, stored") << false << true;
        QTest::newRow("text and picture, stored") << true << true;
    }
    void anUnexpectedErrorRestoresWithItsToast()
    {
        QFETCH(bool, withItem);
        QFETCH(bool, stored);
        composer->setQuote(aQuote());
        std::vector<ComposerItem> items;
        if (withItem)
            items.push_back(ComposerItem::fromImageBytes(pngBytes(2, 2), QStringLiteral("a.png")));
        compose(QStringLiteral("写好的话"), items, QString());
        const QString before = composer->text();
        sink->fail = std::make_exception_ptr(std::runtime_error("store closed"));
        // Chooses the side of onQueued on which the failure falls, and with it the whole outcome.
        // For "text and picture" the text, one item and the quote come back; for "text and
        // picture, stored" all three stay cleared. A toast appears either way.
        sink->failAfterQueued = stored;
        runTask(composer->sendTask());
        QCOMPARE(composer->text(), stored ? QString() : before);
        QCOMPARE(composer->itemCount(), withItem && !stored ? 1 : 0);
        QCOMPARE(composer->hasQuote(), !stored);
        QCOMPARE(prompts->toasts.size(), 1);
    }

    // The page closes while a group send waits for the group's details: the send still goes
    // to its own room with its mentions, and nothing touches the gone composer.
    void aSendOutlivesItsPage_data()
    {
        QTest::addColumn<bool>("withItem");
        QTest::newRow("text") << false;
        QTest::newRow("text and picture") << true;
    }
    void aSendOutlivesItsPage()
    {
        QFETCH(bool, withItem);
        auto details = std::make_shared<StreamController<GroupDetails>>();
        // The stream has no value until details->add below, which keeps the send waiting for as
        // long as the test needs.
        container->overrideFamily(groupProvider, [details](Ref &, qint64) { return details->stream(); });
        composer->setRoom(kRoom, QStringLiteral("group"));
        std::vector<ComposerItem> items;
        if (withItem)
            items.push_back(ComposerItem::fromImageBytes(pngBytes(2, 2), QStringLiteral("a.png")));
        compose(QStringLiteral("@周一鸣 hi"), items, QString());
        // The task starts running at this call and stops at the wait for the group's details. The
        // empty sink on the next line proves that it has not got past that point.
        auto send = composer->sendTask();
        QVERIFY(sink->rooms.isEmpty());
        composer.reset();
        // Whatever reuses the freed memory must not become the room.
        auto other = std::make_unique<ComposerState>(*container);
        other->setRoom(kRoom + 1, QStringLiteral("group"));
        GroupDetails group;
        group.id = kRoom;
        group.members = {GroupMember{10002, QStringLiteral("周一鸣"), QString(), {}, QStringLiteral("member"), false}};
        // Has to come after the first composer is destroyed and the second has its room. Only then
        // does the resumed send show that it kept its own copy of the room and text. The member
        // has no nickname, so @周一鸣 matches by name and gives 10002.
        details->add(group);
        runTask(std::move(send));
        QCOMPARE(sink->rooms, QList<qint64>{kRoom});
        if (withItem) {
            QCOMPARE(std::get<ComposedText>(sink->batches.front().front().item).mentions, QList<std::int64_t>{10002});
        } else {
            QCOMPARE(sink->mentions, QList<QList<std::int64_t>>{{10002}});
        }
        // A text's sound plays as it is sent; a batch's once it is stored, by a page still shown.
        QCOMPARE(sink->log.count(QStringLiteral("sound")), withItem ? 0 : 1);
    }

    void nothingIsRestoredOverANewMessage()
    {
        compose(QStringLiteral("旧的"), {ComposerItem::fromImageBytes(pngBytes(2, 2), QStringLiteral("a.png"))},
                QString());
        sink->fail = std::make_exception_ptr(AttachmentRejected(QStringLiteral("tooLarge")));
        // Sets new text while the old message is still on its way. The failure that follows may
        // show its toast, but putting the old text and picture back would wipe out what the user
        // has just written.
        sink->beforeFail = [this] { composer->setContent(QStringLiteral("新的")); };
        runTask(composer->sendTask());
        QCOMPARE(composer->text(), QStringLiteral("新的"));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("文件最大支持 20 MB")});
    }

    void longestTextRun_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("textFile");
        // 5000 characters is the longest text that goes out as a message; one more turns canSend
        // off and offers the text file instead.
        QTest::newRow("5000 is sent") << 5000 << true << false;
        QTest::newRow("5001 goes only as a file") << 5001 << false << true;
    }
    void longestTextRun()
    {
        QFETCH(int, count);
        QFETCH(bool, sent);
        QFETCH(bool, textFile);
        composer->setContent(runes(count));
        QCOMPARE(composer->canSend(), sent);
        QCOMPARE(composer->canSendTextFile(), textFile);
        // Run for both rows on purpose. With 5001 characters it must do nothing: no text reaches
        // the sink and the field keeps its content for the file send below.
        runTask(composer->sendTask());
        QCOMPARE(sink->texts.size(), sent ? 1 : 0);
        QCOMPARE(composer->text().isEmpty(), sent);
        // In the 5000 row the field is already empty here, so this also checks that an empty
        // composer produces no file.
        runTask(composer->sendTextFileTask());
        QCOMPARE(sink->batches.size(), size_t(textFile ? 1 : 0));
        if (textFile) {
            const auto &file = std::get<ComposedFile>(sink->batches.front().front().item);
            QVERIFY(file.name.startsWith(QLatin1String("message-")) && file.name.endsWith(QLatin1String(".txt")));
            QCOMPARE(file.bytes, runes(count).toUtf8());
            QCOMPARE(composer->text(), QString()); // cleared once queued
        }
    }

    void aTextFileIsNotOfferedWithAChipOrQuote()
    {
        // The length alone would allow the text file, but a file of the text could not carry the
        // chip. The second half checks the same for a quote.
        compose(runes(5001), {ComposerItem::fromFileBytes(QStringLiteral("a.txt"), "x")}, QString());
        QVERIFY(composer->overLimit());
        QVERIFY(!composer->canSendTextFile());
        composer->setContent(runes(5001));
        composer->setQuote(aQuote());
        QVERIFY(!composer->canSendTextFile());
        QVERIFY(composer->counterVisible());
        QCOMPARE(composer->counterText(), QStringLiteral("5001/5000 字符"));
    }

    void mentions_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<std::int64_t>>("ids");
        QTest::newRow("@所有人 by a member") << "member" << "@所有人 开会" << QList<std::int64_t>{};
        // The id 0 stands for everyone. The same text from a member gives no id at all, so the
        // role of the sender decides.
        QTest::newRow("@所有人 by an admin") << "admin" << "@所有人 开会" << QList<std::int64_t>{0};
        QTest::newRow("empty nickname by name") << "member" << "@陈婉清 你好" << QList<std::int64_t>{10003};
        QTest::newRow("nickname") << "member" << "@一鸣 在吗" << QList<std::int64_t>{10002};
        // 林晓 is user 10001, the one passed as the sender, so only 10002 is left of the two names.
        QTest::newRow("never me") << "owner" << "@林晓 @一鸣" << QList<std::int64_t>{10002};
        QTest::newRow("no at") << "owner" << "一鸣" << QList<std::int64_t>{};
    }
    void mentions()
    {
        QFETCH(QString, role);
        QFETCH(QString, text);
        QFETCH(QList<std::int64_t>, ids);
        GroupDetails group;
        // This is the role of the sender in the group, taken from the row. The roles in the member
        // list below are fixed and differ from it in some rows.
        group.role = role;
        group.members = {GroupMember{10001, QStringLiteral("林晓"), QString(), {}, QStringLiteral("member"), false},
                         GroupMember{10002, QStringLiteral("周一鸣"), QStringLiteral("一鸣"), {}, QStringLiteral("owner"), false},
                         GroupMember{10003, QStringLiteral("陈婉清"), QString(), {}, QStringLiteral("member"), false}};
        QCOMPARE(mentionIdsIn(text, group, 10001, true), ids);
    }

    void mentionsKeepTheTwentyLowest()
    {
        GroupDetails group;
        QString text;
        // Members and text both run from 40 down to 1, so a result of 1 to 20 in rising order
        // cannot come from the order of either. The space after each name keeps @n1 apart from
        // @n12.
        for (int i = 40; i >= 1; --i) {
            group.members.append(GroupMember{i, QStringLiteral("n%1x").arg(i), QString(), {}, QString(), false});
            text += QStringLiteral("@n%1x ").arg(i);
        }
        QList<std::int64_t> lowest;
        for (int i = 1; i <= 20; ++i)
            lowest.append(i);
        QCOMPARE(mentionIdsIn(text, group, 0, true), lowest);
    }

    // The sound of a send goes through the desktop's sounds; the pending chips of a room
    // reach the draft items the chat list reads.
    void sentSoundAndChipsReachTheirReaders()
    {
        // A container of its own, because the one from init() replaces sentSoundProvider and would
        // never reach the real sounds.
        ProviderContainer c;
        auto played = std::make_shared<QStringList>();
        c.overrideWithValue(soundsProvider,
                            std::make_shared<Sounds>(nullptr, [played]() -> QCoro::Task<std::shared_ptr<AudioPlayer>> {
                                co_return std::make_shared<RecordingPlayer>(played);
                            }));
        c.read(sentSoundProvider)();
        // The player is created in a coroutine, so the calls may arrive later and have to be
        // waited for. Two are expected: a stop, then the file to play.
        QTRY_COMPARE(played->size(), 2);
        QCOMPARE(played->at(0), QStringLiteral("stop"));
        QCOMPARE(QFileInfo(played->at(1)).fileName(), QStringLiteral("sent.wav"));
        c.dispose();

        ComposerController model;
        model.setValue(QStringLiteral("hi"), ComposerSelection::caret(2));
        model.insertItems({ComposerItem::fromImageBytes(pngBytes(2, 2), QStringLiteral("a.png"))});
        container->read(composerItemsProvider)->setRoom(kRoom, model.liveItems());
        const DraftItems named = container->read(draftItemsProvider)->room(kRoom);
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.begin()->kind, QStringLiteral("image"));
        // An empty list removes the room's chips, so the draft items follow the change in both
        // directions.
        container->read(composerItemsProvider)->setRoom(kRoom, {});
        QVERIFY(container->read(draftItemsProvider)->room(kRoom).isEmpty());
    }

    void voiceNotHandedOverIsDeleted()
    {
        const QString path = writeFile(QStringLiteral("voice_1.m4a"), 100);
        // Makes the sink refuse the recording whatever its length. The composer then owns a file
        // nobody took, and has to delete it as well as show the toast.
        sink->fail = std::make_exception_ptr(AttachmentRejected(QStringLiteral("voice")));
        runTask(composer->sendVoiceTask(path, 61));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("语音格式或长度不正确，请重新录制")});
        QVERIFY(!QFile::exists(path));
    }

    // ---- input

    void pasteAddsWhatFits()
    {
        // 18 items are held and 5 files are pasted, but a message takes 20. The first two fit, the
        // other three are dropped, and there is one toast for them together.
        std::vector<ComposerItem> held(18, ComposerItem::fromFileBytes(QStringLiteral("a.txt"), "x"));
        composer->addItems(held);
        QStringList files;
        for (int i = 0; i < 5; ++i)
            files << writeFile(QStringLiteral("p%1.txt").arg(i), 3);
        composer->setClipboardReader([files]() -> QCoro::Task<std::optional<ClipboardItems>> {
            co_return ClipboardItems{files, std::nullopt};
        });
        runTask(composer->pasteTask());
        QCOMPARE(composer->itemCount(), 20);
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("一条消息最多放 20 个图片或文件")});
    }

    void pastePutsThePictureFirstAndRefusesBigFiles()
    {
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QDir().mkpath(folder);
        // Five entries of which two survive: 30 << 20 bytes is over the 20 MB limit and gets the
        // toast, while the folder and the missing file are passed over without one.
        const QStringList files{writeFile(QStringLiteral("scan.bmp"), 10), writeFile(QStringLiteral("big.zip"), 30 << 20),
                                folder, dir.filePath(QStringLiteral("missing.txt")), writeFile(QStringLiteral("n.txt"), 4)};
        const QByteArray png = pngBytes(3, 3);
        composer->setClipboardReader([files, png]() -> QCoro::Task<std::optional<ClipboardItems>> {
            co_return ClipboardItems{files, png};
        });
        runTask(composer->pasteTask());
        QStringList kinds;
        for (const auto &[marker, item] : composer->model().liveItems())
            kinds << item.kind + QLatin1Char(':') + (item.bytes ? QStringLiteral("png") : item.name);
        QCOMPARE(kinds, (QStringList{"image:png", "image:scan.bmp", "file:n.txt"}));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("文件最大支持 20 MB")});
    }

    void pasteFallsBackToText()
    {
        composer->setClipboardReader([]() -> QCoro::Task<std::optional<ClipboardItems>> { co_return std::nullopt; });
        composer->setTextClipboard([] { return QStringLiteral("粘贴的字"); });
        composer->setContent(QStringLiteral("前后"));
        // Puts the caret between the two characters. The four pasted characters go in at 1, which
        // leaves the caret at 1 + 4 = 5.
        composer->model().setValue(composer->text(), ComposerSelection::caret(1));
        runTask(composer->pasteTask());
        QCOMPARE(composer->text(), QStringLiteral("前粘贴的字后"));
        QCOMPARE(composer->model().selection(), ComposerSelection::caret(5));
    }

    void pickSendsNineAndSkipsRefusals()
    {
        QStringList paths;
        // Twelve files are chosen and the first nine are taken, then f3 is refused at 25 MB, which
        // leaves eight. f9 does not move up to fill the gap.
        for (int i = 0; i < 12; ++i)
            paths << writeFile(QStringLiteral("f%1.txt").arg(i), i == 3 ? 25 << 20 : 5);
        prompts->chooseFiles(paths);
        runTask(composer->pickTask(QStringLiteral("file")));
        QCOMPARE(sink->files.size(), 8); // the first nine, one of them too large
        QCOMPARE(sink->files.front(), QStringLiteral("file:f0.txt:5"));
        QVERIFY(!sink->files.join(',').contains(QLatin1String("f3.txt")));
        QVERIFY(!sink->files.join(',').contains(QLatin1String("f9.txt")));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("文件最大支持 20 MB")});
        QCOMPARE(sink->log.count(QStringLiteral("sound")), 1);
    }

    void panelsAndVoiceMode()
    {
        QSignalSpy focus(composer.get(), &ComposerState::focusField);
        composer->toggleVoiceMode();
        QVERIFY(composer->voiceMode());
        composer->togglePanel(ComposerState::Panel::Emoji);
        QCOMPARE(composer->panel(), ComposerState::Panel::Emoji);
        QVERIFY(!composer->voiceMode()); // the emoji panel leaves voice mode
        composer->togglePanel(ComposerState::Panel::Emoji);
        QCOMPARE(composer->panel(), ComposerState::Panel::None);
        // One request for focus in all: closing the emoji panel makes it, while entering voice
        // mode and opening the panel do not.
        QCOMPARE(focus.count(), 1);
        composer->toggleVoiceMode();
        composer->addItems({ComposerItem::fromFileBytes(QStringLiteral("a"), "x")});
        QVERIFY(!composer->voiceMode()); // an added item brings the field back
    }

    void insertMentionKeepsTheRange()
    {
        composer->setContent(QStringLiteral("abcdef"));
        // Selects "bcd". The mention and its trailing space go in at the start of the selection,
        // position 1, and the selected text stays instead of being replaced.
        composer->fieldEdited(composer->text(), {1, 4});
        composer->insertMention(QStringLiteral("一鸣"));
        QCOMPARE(composer->text(), QStringLiteral("a@一鸣 bcdef"));
    }

    void moreItems_data()
    {
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QStringList>("items");
        // The screenshot entry appears in the narrow layout only. A business chat loses both
        // calls, and a chat with oneself loses the red packet as well.
        QTest::newRow("one-to-one wide") << false << false << true
                                         << QStringList{"photos", "file", "voiceCall", "videoCall", "redPacket"};
        QTest::newRow("narrow") << false << false << false
                                << QStringList{"photos", "screenshot", "file", "voiceCall", "videoCall", "redPacket"};
        QTest::newRow("business") << false << true << true << QStringList{"photos", "file", "redPacket"};
        QTest::newRow("self") << true << false << true << QStringList{"photos", "file"};
    }
    void moreItems()
    {
        QFETCH(bool, self);
        QFETCH(bool, business);
        QFETCH(bool, wide);
        QFETCH(QStringList, items);
        QCOMPARE(composerMoreItems(self, business, wide), items);
    }

    // ---- recent emoji

    void recentEmoji()
    {
        const QStringList set = RecentEmoji::emojiSet();
        QCOMPARE(set.size(), 190);
        QCOMPARE(set.count(QString::fromUtf8("❤️")), 1);
        QStringList recent;
        // Nine choices into a list of eight: the newest is first and set[0], the oldest, drops
        // out.
        for (int i = 0; i < 9; ++i)
            recent = RecentEmoji::chosen(recent, set[i]);
        QCOMPARE(recent.size(), 8);
        QCOMPARE(recent.front(), set[8]);
        QVERIFY(!recent.contains(set[0]));
        // set[4] is already in the list, so choosing it again moves it to the front and does not
        // add a second copy.
        recent = RecentEmoji::chosen(recent, set[4]);
        QCOMPARE(recent.front(), set[4]);
        QCOMPARE(recent.count(set[4]), 1);
    }

    void recentEmojiLoading_data()
    {
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("first");
        const QStringList set = RecentEmoji::emojiSet();
        QStringList twelve = set.mid(0, 12);
        Json array = Json::array();
        for (const QString &e : twelve)
            array.push_back(e.toStdString());
        QTest::newRow("twelve stored show eight") << QStringList{} << compactJsonText(array) << 8 << set[0];
        // set[20] is not among the twelve stored ones. It keeps the first place, and seven of the
        // stored ones fill the list up to eight.
        QTest::newRow("chosen while loading stays first") << QStringList{set[20]} << compactJsonText(array) << 8 << set[20];
        // Stored text that cannot be used must not cost the user what was chosen in the meantime,
        // so the one current emoji stays.
        QTest::newRow("not an array") << QStringList{set[1]} << QStringLiteral("{\"a\":1}") << 1 << set[1];
        QTest::newRow("not JSON") << QStringList{} << QStringLiteral("[") << 0 << QString();
        // Of three entries the number is not text and "x" is not in the emoji set, so one remains.
        // A bad entry is skipped without giving up the rest.
        QTest::newRow("unknown and non-text entries")
            << QStringList{} << QString::fromUtf8("[1, \"x\", \"😀\"]") << 1 << set[0];
    }
    void recentEmojiLoading()
    {
        QFETCH(QStringList, current);
        QFETCH(QString, stored);
        QFETCH(int, size);
        QFETCH(QString, first);
        const QStringList merged = RecentEmoji::merged(current, stored);
        QCOMPARE(merged.size(), size);
        if (size > 0)
            QCOMPARE(merged.front(), first);
    }

    // ---- hold to talk

    void holdToTalk()
    {
        FakeClock clock;
        FakeAudioRecorder::Script script;
        const QString folder = dir.filePath(QStringLiteral("voice"));
        // The factory makes a new recorder each time it is called, and all of them report to the
        // same script.
        HoldToTalkController talk(clock, [&script] { return std::make_unique<FakeAudioRecorder>(script); }, folder);
        QList<std::pair<QString, int>> sent;
        QStringList toasts;
        int starts = 0;
        talk.setHandlers(
            [&sent](QString path, int seconds) -> QCoro::Task<> {
                sent.append({path, seconds});
                co_return;
            },
            [&starts] { ++starts; }, [&toasts](QString text) { toasts << text; });
        // Presses, lets the given time pass and releases. A failed check inside returns from this
        // lambda only, so the test goes on to its next lines though it is already marked as
        // failed.
        const auto hold = [&](qint64 ms) {
            runTask(talk.downTask(100));
            QVERIFY(talk.recording());
            clock.advance(std::chrono::milliseconds(ms));
            // A recording can also end by itself at the time limit, so the release is sent only
            // while one is running.
            if (talk.recording()) {
                talk.up();
                QTRY_VERIFY(!talk.recording());
            }
            // Gives the event loop a turn, so that a send or toast still queued after the stop has
            // arrived before the caller counts.
            QTest::qWait(1);
        };

        // 59.6 s is sent as 60, 1.4 s as 1.
        hold(59'600);
        hold(1'400);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].second, 60);
        QCOMPARE(sent[1].second, 1);
        QVERIFY(sent[0].first.startsWith(folder));
        QVERIFY(QFileInfo(sent[0].first).fileName().startsWith(QLatin1String("voice_")));

        // 0.4 s is too short, and its file is gone.
        hold(400);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(toasts, QStringList{QStringLiteral("说话时间太短")});
        QVERIFY(!QFile::exists(script.path));

        // The 60-second limit sends without a release; the panel counts down from 50 s.
        runTask(talk.downTask(100));
        clock.advance(std::chrono::milliseconds(49'000));
        QCOMPARE(talk.timeText(), QStringLiteral("49″"));
        clock.advance(std::chrono::milliseconds(1'000));
        QCOMPARE(talk.timeText(), QStringLiteral("10″ 后将停止录音"));
        // Brings the total to 60.25 s, past the limit. The length handed over is still 60, not
        // rounded from the clock.
        clock.advance(std::chrono::milliseconds(10'250));
        QTRY_COMPARE(sent.size(), 3);
        QCOMPARE(sent[2].second, 60);
        QVERIFY(!talk.recording());
        // The finger comes up after the limit has already ended the recording. The four starts are
        // the three holds above, the short one included, and this one.
        talk.up();
        QCOMPARE(starts, 4);
    }

    void holdToTalkCancelAndRefusals()
    {
        FakeClock clock;
        FakeAudioRecorder::Script script;
        HoldToTalkController talk(clock, [&script] { return std::make_unique<FakeAudioRecorder>(script); },
                                  dir.filePath(QStringLiteral("voice2")));
        int sent = 0;
        QStringList toasts;
        talk.setHandlers(
            [&sent](QString, int) -> QCoro::Task<> {
                ++sent;
                co_return;
            },
            [] {}, [&toasts](QString text) { toasts << text; });

        // 73 px up cancels, 72 px restores; a release while cancelling sends nothing.
        runTask(talk.downTask(200));
        // If this press replaced the first, the pointer at 127 would lie below its start instead
        // of 73 px above it, and the next check would fail.
        talk.down(0, 0); // a second pointer is ignored
        talk.move(0, 127);
        QVERIFY(talk.cancelling());
        QCOMPARE(talk.hintText(), QStringLiteral("松开手指，取消发送"));
        talk.move(0, 128);
        QVERIFY(!talk.cancelling());
        talk.move(0, 100);
        // Two seconds are long enough to be sent, so the cancel alone explains why nothing is.
        clock.advance(std::chrono::milliseconds(2'000));
        talk.up();
        QTRY_COMPARE(script.cancels, 1);
        QCOMPARE(sent, 0);
        QVERIFY(!QFile::exists(script.path));

        // Released before the recorder started: nothing at all.
        script.holdStart = true;
        // Not run to its end with runTask as elsewhere, since the recorder waits at the gate and
        // the release has to come first.
        talk.down(0, 100);
        talk.up();
        // The signal is not remembered, so it must be sent only once the start is waiting for it.
        // The recorder then starts late and is cancelled, with no toast about a short recording.
        emit script.gate.opened();
        QTRY_COMPARE(script.cancels, 2);
        QVERIFY(!talk.recording());
        QCOMPARE(sent, 0);
        QVERIFY(toasts.isEmpty());
        script.holdStart = false;

        // A refused permission and a failing device each end the press with a toast of their own,
        // in this order. The permission is restored in between so that the second press gets as
        // far as the device.
        script.permitted = false;
        runTask(talk.downTask(100));
        script.permitted = true;
        script.failStart = true;
        runTask(talk.downTask(100));
        QCOMPARE(toasts, (QStringList{QStringLiteral("请在系统设置中允许栖木邻里使用麦克风"),
                                      QStringLiteral("录音失败，请重试")}));
        QVERIFY(!talk.pressed());
    }

    void levels_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::newRow("silence") << -90.0 << 0.0;
        QTest::newRow("-50") << -50.0 << 0.0;
        // The scale is linear from -50 to 0: (-25 + 50) / 50 = 0.5. Values outside are clamped, so
        // -90 gives 0 and +3 gives 1.
        QTest::newRow("-25") << -25.0 << 0.5;
        QTest::newRow("full") << 0.0 << 1.0;
        QTest::newRow("over") << 3.0 << 1.0;
    }
    void levels()
    {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        QCOMPARE(VoiceRecorder::levelOf(dbfs), level);
    }

    void realRecorderWritesAnM4a()
    {
        // The one test that needs hardware; a machine without a microphone skips it instead of
        // failing.
        if (QMediaDevices::audioInputs().isEmpty())
            QSKIP("no audio input device");
        VoiceRecorder recorder(Clock::system(), makeMediaRecorder(), dir.filePath(QStringLiteral("real")));
        QVERIFY(runTask(recorder.start()));
        // Real time, because this recorder runs on the system clock. 1.2 s is rounded to the 1
        // second expected below and leaves room for a slow start.
        QTest::qWait(1200);
        const auto result = runTask(recorder.stop());
        QVERIFY(result);
        QFile file(result->first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An MP4 container begins with a four-byte size followed by the type "ftyp", so bytes 4 to
        // 7 tell that a real M4A was written.
        QCOMPARE(file.read(12).mid(4, 4), QByteArray("ftyp"));
        QCOMPARE(result->second, 1);
    }
};

// The .moc include after this is needed because StartGate and TestComposerState declare Q_OBJECT
// in a source file; without it their generated code would be missing at link time.
QTEST_MAIN(TestComposerState)
#include "tst_composer_state.moc"
