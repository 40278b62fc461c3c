// The live parts of the bubbles against scripted files and prompts: one fetch per entry key
// and local path, taps that must do nothing, one open per double tap, received programs that
// are never started, remembered numbers and the text menu rules.
#include "core/api/api_exception.h"
#include "core/state/follow.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "state/chat_view_providers.h"
#include "state/settings/settings_controller.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_content.h"
#include "ui/bubbles/bubble_states.h"
#include "ui/bubbles/message_text_state.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <coroutine>
#include <deque>

using namespace velmora;

namespace {

// Files whose downloads the test finishes by hand.
class ScriptedFiles final : public BubbleFiles {
public:
    // One waiting download. The queue and the suspended coroutine share it, so it outlives its
    // removal from the queue.
    struct Pending {
        ChatEntry entry;
        std::coroutine_handle<> handle;
        QString path;
        std::exception_ptr error;
    };
    // Oldest ask first: finish() and fail() answer the front one. The size tells a test how many
    // downloads were asked for and not yet answered.
    std::deque<std::shared_ptr<Pending>> pending;
    QStringList opened;
    QStringList media;
    bool openResult = true;

    bool available() const override { return true; }
    // Queues the ask and suspends until finish() or fail() resumes it, so a test can check the
    // state in between. The outcome is read from the shared Pending after the resume.
    QCoro::Task<QString> ensureLocal(ChatEntry entry) override
    {
        auto p = std::make_shared<Pending>();
        p->entry = entry;
        pending.push_back(p);
        struct Wait {
            std::shared_ptr<Pending> p;
            // Suspends without exception, so no ask is answered before the test says so.
            bool await_ready() const { return false; }
            void await_suspend(std::coroutine_handle<> h) { p->handle = h; }
            void await_resume() const {}
        };
        co_await Wait{p};
        // Thrown inside the coroutine, so the error reaches whoever awaits the task, as that of a
        // real failed download would.
        if (p->error)
            std::rethrow_exception(p->error);
        co_return p->path;
    }
    QCoro::Task<std::optional<QString>> poster(QString) override { co_return std::nullopt; }
    bool openLocal(const QString &path) override
    {
        opened << path;
        return openResult;
    }
    QCoro::Task<> openMedia(ViewContext, ChatEntry, QString path, bool) override
    {
        media << path;
        co_return;
    }
    // Needs a waiting ask, as front() on an empty deque is undefined. The ask is popped and its
    // path set before the resume, because resume() runs the continuation right here and that may
    // queue a new ask.
    void finish(const QString &path)
    {
        auto p = pending.front();
        pending.pop_front();
        p->path = path;
        p->handle.resume();
    }
    void fail(const QString &code)
    {
        auto p = pending.front();
        pending.pop_front();
        p->error = std::make_exception_ptr(ApiException(code));
        p->handle.resume();
    }
};

// Entries share the key message:1 whatever their kind, so a test that needs a second, separate ask
// must change entryKey itself. They get an attachment even where the kind has no use for one.
ChatEntry entry(const QString &kind, Delivery delivery = Delivery::delivered)
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:1");
    e.kind = kind;
    e.userId = 1;
    e.delivery = delivery;
    e.messageId = 1;
    e.attachment = Attachment{};
    e.attachment->name = QStringLiteral("a.pdf");
    e.attachment->width = 400;
    e.attachment->height = 300;
    return e;
}

const AppLocalizationsZh zh;

BubbleContent content(const ChatEntry &e, bool mine = true)
{
    return BubbleContent::make(zh, e, mine, false);
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each table row, so every one gets its
// own container, files and prompts. The bubbles are locals of the tests, so they are gone when
// cleanup() answers the remaining downloads.
class TestBubbleStates : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ScriptedFiles> files;
    std::shared_ptr<test::ScriptedPrompts> prompts;
    // Upload progress by entry key. init() copies it into the container, so a change made after
    // init() has no effect until the container is rebuilt.
    QMap<QString, double> uploads;

private slots:
    void initTestCase() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setCurrent(container.get());
        files = std::make_shared<ScriptedFiles>();
        prompts = std::make_shared<test::ScriptedPrompts>();
        container->overrideWithValue(bubbleFilesProvider, std::shared_ptr<BubbleFiles>(files));
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider,
                                     std::shared_ptr<Navigator>(std::make_shared<test::ScriptedNavigator>()));
        // One file per test function, so remembered numbers do not leak from one test into
        // another. Rows of the same table do share a file.
        container->overrideWithValue(preferencesProvider,
                                     Preferences::open(dir.filePath(QStringLiteral("prefs-%1.json")
                                                                        .arg(QTest::currentTestFunction()))));
        // A copy for the lambda to hold, so the provider does not depend on the field, which
        // cleanup() empties.
        const QMap<QString, double> progress = uploads;
        container->overrideWith(uploadProgressProvider, [progress] {
            return std::make_shared<Follow<QMap<QString, double>>>(
                [](Ref &) -> std::optional<Observed<QMap<QString, double>>> { return std::nullopt; }, progress);
        });
    }
    void cleanup()
    {
        // Downloads a test left waiting fail now that their bubbles are gone, so none
        // outlives its test.
        while (!files->pending.empty())
            files->fail(QStringLiteral("API_NETWORK_FAILED"));
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
        container.reset();
        // Without this the upload of one row would still be running in the next.
        uploads.clear();
    }

    void oneFetchPerKeyAndPath()
    {
        AttachmentFetch fetch;
        ChatEntry e = entry(QStringLiteral("image"));
        fetch.setContent(content(e));
        fetch.setContent(content(e)); // the same key asks nothing more
        // An explicit fetch() joins the running ask too: three calls, one pending download.
        fetch.fetch();
        QCOMPARE(files->pending.size(), size_t(1));
        QCOMPARE(fetch.phase(), AttachmentFetch::Waiting);

        // The download lands, the store records the path: one more ask, answered at once.
        files->finish(QStringLiteral("/a/one.jpg"));
        QCOMPARE(fetch.phase(), AttachmentFetch::Ready);
        // The key is the same but the path is new, and the pair decides. The phase therefore goes
        // back to Waiting until this second ask is answered.
        e.localPath = QStringLiteral("/a/one.jpg");
        fetch.setContent(content(e));
        QCOMPARE(files->pending.size(), size_t(1));
        QCOMPARE(fetch.phase(), AttachmentFetch::Waiting);
        files->finish(QStringLiteral("/a/one.jpg"));
        QCOMPARE(fetch.path(), QStringLiteral("/a/one.jpg"));

        // With the file ready, a tap opens the viewer on the local path.
        fetch.tap();
        QCOMPARE(files->media, QStringList{QStringLiteral("/a/one.jpg")});
    }

    void failedFetchRetriesOnTap()
    {
        AttachmentFetch fetch;
        fetch.setContent(content(entry(QStringLiteral("video"))));
        // The code in the exception is turned into readable text, checked two lines below.
        files->fail(QStringLiteral("CHAT_ATTACHMENT_EXPIRED"));
        QCOMPARE(fetch.phase(), AttachmentFetch::Failed);
        QCOMPARE(fetch.errorText(), QStringLiteral("文件已过期"));
        // After a failure the tap asks again and opens nothing.
        fetch.tap();
        QCOMPARE(files->pending.size(), size_t(1));
        QVERIFY(files->media.isEmpty());
        // A stale answer of a replaced ask is dropped.
        ChatEntry other = entry(QStringLiteral("video"));
        other.entryKey = QStringLiteral("message:2");
        // Two asks wait now, with the retry for message:1 in front. The first finish() therefore
        // answers the replaced ask and must leave the phase alone; the second answers message:2.
        fetch.setContent(content(other));
        files->finish(QStringLiteral("/old.mp4"));
        QCOMPARE(fetch.phase(), AttachmentFetch::Waiting);
        files->finish(QStringLiteral("/new.mp4"));
        QCOMPARE(fetch.path(), QStringLiteral("/new.mp4"));
    }

    void uploadingOrUnsentMediaIgnoreTaps_data()
    {
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<int>("delivery");
        QTest::newRow("uploading") << true << int(Delivery::delivered);
        QTest::newRow("sending") << false << int(Delivery::sending);
        QTest::newRow("failed") << false << int(Delivery::failed);
    }
    void uploadingOrUnsentMediaIgnoreTaps()
    {
        QFETCH(bool, uploading);
        QFETCH(int, delivery);
        // Qt Test has already run init() with no uploads, so the container is built again. The map
        // is filled between the two calls, since cleanup() empties it and init() reads it.
        if (uploading) {
            cleanup();
            uploads = {{QStringLiteral("message:1"), 0.5}};
            init();
        }
        AttachmentFetch fetch;
        fetch.setContent(content(entry(QStringLiteral("video"), Delivery(delivery))));
        // A progress of -1 means that no upload is running for the key.
        QCOMPARE(fetch.progress(), uploading ? 0.5 : -1.0);
        files->finish(QStringLiteral("/v.mp4"));
        // The file does become ready, so it is the upload or the delivery state that stops the tap
        // below, not a missing file.
        QCOMPARE(fetch.phase(), AttachmentFetch::Ready);
        fetch.tap();
        QVERIFY(files->media.isEmpty());
        // A file card that is not delivered does not react either.
        AttachmentFetch card;
        card.setContent(content(entry(QStringLiteral("file"), Delivery(delivery))));
        card.openFile();
        // The uploading row is marked delivered, so its file card does ask, giving 1; the sending
        // and failed rows give 0. The video's ask was already taken off the queue by finish().
        QCOMPARE(files->pending.size(), size_t(delivery == int(Delivery::delivered) ? 1 : 0));
    }

    void doubleTapOpensOnce()
    {
        AttachmentFetch card;
        card.setContent(content(entry(QStringLiteral("file"))));
        QVERIFY(files->pending.empty()); // files wait for a tap
        card.openFile();
        // The second tap falls while the first ask is still waiting and is dropped.
        card.openFile();
        QVERIFY(card.busy());
        QCOMPARE(files->pending.size(), size_t(1));
        // finish() resumes the coroutine at once, so the result can be checked without running the
        // event loop.
        files->finish(dir.filePath(QStringLiteral("a.pdf")));
        QCOMPARE(files->opened, QStringList{dir.filePath(QStringLiteral("a.pdf"))});
        QVERIFY(!card.busy());

        files->openResult = false;
        // An earlier answer is not reused: opening again makes a new ask, which the finish() below
        // needs to find in the queue.
        card.openFile();
        files->finish(dir.filePath(QStringLiteral("a.pdf")));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("没有可以打开此文件的应用")});
        // A failed download ends in a toast as well, with the text for its error code.
        card.openFile();
        files->fail(QStringLiteral("API_NETWORK_FAILED"));
        QCOMPARE(prompts->toasts.last(), QStringLiteral("网络连接失败，请检查网络后重试"));
    }

    void programsAreOnlyShownInTheirFolder_data()
    {
        QTest::addColumn<bool>("reveal");
        QTest::newRow("show in folder") << true;
        QTest::newRow("cancel") << false;
    }
    void programsAreOnlyShownInTheirFolder()
    {
        QFETCH(bool, reveal);
        AttachmentFetch card;
        card.setContent(content(entry(QStringLiteral("file"))));
        card.openFile();
        // The name has .pdf in the middle and ends in .exe; the card must go by the ending.
        const QString program = dir.filePath(QStringLiteral("invoice.pdf.exe"));
        files->finish(program);
        // The finished download brings up a question instead of opening the file, and the card
        // stays busy until it is answered.
        QCOMPARE(prompts->dialogs.size(), size_t(1));
        if (reveal)
            prompts->press(QStringLiteral("在文件夹中显示"));
        else
            prompts->cancel();
        // The answer may be carried on by the event loop, so this waits instead of checking once.
        QTRY_VERIFY(!card.busy());
        // The program itself is never handed to the shell.
        QCOMPARE(files->opened, reveal ? QStringList{dir.path()} : QStringList{});
    }

    void dialedNumbers()
    {
        auto numbers = container->notifier(dialedNumbersProvider);
        // Stored without +86, which is why the bare number added third counts as the same one.
        numbers->add(QStringLiteral("+8613800138000"));
        numbers->add(QStringLiteral("01062345678"));
        numbers->add(QStringLiteral("13800138000")); // already there: keeps its place
        QCOMPARE(container->read(dialedNumbersProvider),
                 (QStringList{QStringLiteral("13800138000"), QStringLiteral("01062345678")}));
        // 299 new numbers on top of the two already there make 301, one more than the list keeps.
        for (int i = 0; i < 299; ++i)
            numbers->add(QStringLiteral("400%1").arg(1000000 + i));
        const QStringList kept = container->read(dialedNumbersProvider);
        QCOMPARE(kept.size(), 300);
        QCOMPARE(kept.first(), QStringLiteral("01062345678")); // the 301st dropped the oldest
        const auto preferences = container->read(preferencesProvider);
        const QString key = QStringLiteral("chat.dialedNumbers");
        // The adds go through to the preferences themselves; there is no separate save.
        QCOMPARE(preferences->stringList(key).value_or(QStringList()), kept);

        // Read back after a restart.
        auto reopened = Preferences::open(preferences->filePath());
        QCOMPARE(reopened->stringList(key).value_or(QStringList()), kept);

        QCOMPARE(stripMainlandPrefix(QStringLiteral("+8613800138000")), QStringLiteral("13800138000"));
        // A number without +86 comes back as it was, leading zero included.
        QCOMPARE(stripMainlandPrefix(QStringLiteral("01062345678")), QStringLiteral("01062345678"));
    }

    void textIsNeverMarkup()
    {
        MessageTextState text;
        text.setText(QStringLiteral("<b>x</b><img src=a>"));
        QVERIFY(!text.richText().contains(QStringLiteral("<img")));
        QVERIFY(!text.richText().contains(QStringLiteral("<b>")));
        // The tag is escaped, not removed, so the reader still sees what was typed.
        QVERIFY(text.richText().contains(QStringLiteral("&lt;img src=a&gt;")));
    }

    void tappedNumbersLookVisited()
    {
        MessageTextState text;
        text.setText(QStringLiteral("call +86-13800138000"));
        // The colour of a number not tapped yet, against the visited colour expected after the
        // tap.
        QVERIFY(text.richText().contains(QStringLiteral("#1E6FD9")));
        QSignalSpy menus(&text, &MessageTextState::numberMenu);
        // The number is remembered during the call itself, so the new colour is checked at once,
        // while the menu signal may come later and is waited for.
        text.tapNumber(QStringLiteral("tel:+8613800138000"));
        QVERIFY(text.richText().contains(QStringLiteral("#8E44AD")));
        QTRY_COMPARE(menus.size(), 1);
        QCOMPARE(menus.first().at(1).toBool(), false); // no runner: no dialer
        // The same number written without its prefix counts as visited too.
        MessageTextState later;
        // A separate object sees the number as visited because the list lives in the container and
        // not in the text state.
        later.setText(QStringLiteral("13800138000"));
        QVERIFY(later.richText().contains(QStringLiteral("#8E44AD")));
        // With no dialer found, choosing to call ends in a toast.
        text.numberChosen(QStringLiteral("+8613800138000"), QStringLiteral("call"));
        QTRY_COMPARE(prompts->toasts.size(), 1);
        QCOMPARE(prompts->toasts.first(), QStringLiteral("这台设备上没有可以拨打电话的应用"));
    }

    void rightClickOpensActionsOncePerPress()
    {
        MessageTextState text;
        text.setText(QStringLiteral("hello"));
        // Starts a new press, which allows the message actions once more.
        text.pointerDown();
        QCOMPARE(text.menuFor(QString()), MessageTextState::MessageActions);
        // A selection of blanks counts as no selection, and the actions were already given out for
        // this press, so nothing opens.
        QCOMPARE(text.menuFor(QStringLiteral("  ")), MessageTextState::NoMenu);
        text.pointerDown();
        QCOMPARE(text.menuFor(QString()), MessageTextState::MessageActions);
        // Real selected text gets its own toolbar, even after the actions were shown in the same
        // press.
        QCOMPARE(text.menuFor(QStringLiteral("ell")), MessageTextState::SelectionToolbar);
        QVERIFY(text.offersSelectAll(QStringLiteral("ell")));
        // With the whole text selected there is nothing left to add, so the entry is not offered.
        QVERIFY(!text.offersSelectAll(QStringLiteral("hello")));
    }

    void selectRequests()
    {
        MessageTextState text;
        text.setMessageId(7);
        QSignalSpy selects(&text, &MessageTextState::selectAllRequested);
        container->notifier(textSelectRequestProvider)->request(8);
        // Gives a wrong reaction time to show up; checking at once could pass before the signal
        // had a chance to arrive.
        QTest::qWait(20);
        QCOMPARE(selects.size(), 0);
        QCOMPARE(container->read(textSelectRequestProvider), 8); // still pending for its owner
        container->notifier(textSelectRequestProvider)->request(7);
        QTRY_COMPARE(selects.size(), 1);
        // The text that answers a request resets it to 0, so it is not carried out twice.
        QCOMPARE(container->read(textSelectRequestProvider), 0);
    }

    void rowContents()
    {
        // Others' entries never show a receipt or a delivery mark.
        ChatEntry failed = entry(QStringLiteral("text"), Delivery::failed);
        // This code has no text of its own in the bubble and shows the general failure line.
        failed.error = QStringLiteral("GENERIC");
        QCOMPARE(content(failed, false).deliveryMark, BubbleContent::None);
        QVERIFY(content(failed, false).failureText.isEmpty());
        QCOMPARE(content(failed).deliveryMark, BubbleContent::Failed);
        QCOMPARE(content(failed).failureText, QStringLiteral("发送失败"));
        QVERIFY(!content(entry(QStringLiteral("text")), false).receipt);
        QVERIFY(content(entry(QStringLiteral("text"))).receipt);
        QVERIFY(!content(entry(QStringLiteral("text"), Delivery::sending)).receipt);

        ChatEntry call = entry(QStringLiteral("call"));
        // Without the attachment there are no call details, so the text falls back to saying that
        // the call ended.
        call.attachment.reset();
        QCOMPARE(content(call).callText, QStringLiteral("通话已结束"));
        QVERIFY(!content(call).hasCall);
        QVERIFY(!content(call).receipt); // calls are not messages

        ChatEntry locked = entry(QStringLiteral("image"));
        locked.encrypted = true;
        QVERIFY(content(locked, false).locked);
        // A recall outranks the encryption: the entry is no longer shown as locked.
        locked.recalledAt = 5;
        QVERIFY(!content(locked, false).locked);

        // A card tried as a record first; a broken record falls back to its body.
        ChatEntry card = entry(QStringLiteral("card"));
        card.body = QStringLiteral("[聊天记录]");
        // A record without items counts as broken, so the body is shown as plain text.
        card.card = parseJson(QStringLiteral(R"({"type":"record","title":"t","items":[]})"));
        QCOMPARE(content(card).kind, BubbleContent::Plain);
        card.card = parseJson(QStringLiteral(R"({"type":"person","name":"a"})"));
        QCOMPARE(content(card).kind, BubbleContent::SharedCard);
        // An unknown card type falls back to the body in the same way.
        card.card = parseJson(QStringLiteral(R"({"type":"poll"})"));
        QCOMPARE(content(card).kind, BubbleContent::Plain);

        ChatEntry quoted = entry(QStringLiteral("text"));
        Quote q;
        q.senderName = QStringLiteral("王磊");
        q.messageKind = QStringLiteral("image");
        quoted.reply = q;
        // A quoted picture has no text to show, so a label for its kind stands in after the
        // sender's name.
        QCOMPARE(content(quoted).quoteText, QStringLiteral("王磊: [图片]"));
        // Once recalled, the quote loses the sender's name as well as the content.
        quoted.reply->recalled = true;
        QCOMPARE(content(quoted).quoteText, QStringLiteral("引用的内容已撤回"));
    }
};

QTEST_MAIN(TestBubbleStates)
#include "tst_bubble_states.moc"
