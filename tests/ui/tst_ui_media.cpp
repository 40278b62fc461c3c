// The preview-window request, community photos (cache, faces, opening the full size) and
// task files (access answer, verification, private copies, rows).
#include "core/api/api_exception.h"
#include "core/state/providers.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "platform/window_channel.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/community_photo.h"
#include "ui/media_preview.h"
#include "ui/task_files.h"
#include "ui/view_context.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotimer.h>

using namespace velmora;
using velmora::test::ScriptedPrompts;
using velmora::test::runTask;

namespace {

// The runner's end of the window channel, on the main messenger while it lives.
class FakeRunner {
public:
    // Read at each call, so a test may change it between two requests. Accept answers with a null
    // variant, Refuse with a PlatformException, Missing with the exception of a channel that has
    // no handler.
    enum Mode { Accept, Refuse, Missing } mode = Accept;
    // Filled before the mode is looked at, so refused calls are recorded too.
    QList<MethodCall> calls;

    // The handler is in place before the messenger becomes the main one, so no call can arrive
    // unanswered. It captures `this`, so the object must stay where it was built.
    FakeRunner()
    {
        m_end.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> { return answer(std::move(call)); });
        ChannelMessenger::setMain(&m_messenger);
    }
    // Leaves no main messenger behind, a state that previewWithoutRunnerPassesTheFailureOn() uses
    // on purpose.
    ~FakeRunner() { ChannelMessenger::setMain(nullptr); }

private:
    QCoro::Task<QVariant> answer(MethodCall call)
    {
        calls.append(call);
        if (mode == Refuse)
            throw PlatformException(QStringLiteral("window_failed"), QStringLiteral("Could not create the preview window"));
        if (mode == Missing)
            throw MissingPluginException(WindowChannel::channelName(), call.method);
        co_return QVariant();
    }

    // Declared before m_end, which takes its address; destruction runs the other way round, so the
    // channel goes first.
    ChannelMessenger m_messenger;
    MethodChannel m_end{WindowChannel::channelName(), &m_messenger, ChannelSide::Runner};
};

// Bytes a test hands out when it decides.
struct Pending {
    // While both are empty, requests stay open. If both are set, the failure wins, so a test that
    // wants a retry to succeed must clear it.
    std::optional<QByteArray> bytes;
    std::optional<QString> failure;
    // `requests` counts each call ever made, `waiting` only those still in the loop. cleanup()
    // relies on `waiting` coming back to 0.
    int requests = 0;
    int waiting = 0;
    // Polls every millisecond, which lets the event loop run until the test sets an answer. The
    // coroutine works on this object, so it must outlive the call, and assigning {} to it is sound
    // only while `waiting` is 0: otherwise the late decrement would take the count to -1.
    QCoro::Task<QByteArray> next()
    {
        ++requests;
        ++waiting;
        while (!bytes && !failure)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // Comes before the throw, so that a failed request is counted as finished too.
        --waiting;
        if (failure)
            throw ApiException(*failure, QStringLiteral("no"));
        co_return *bytes;
    }
};

// A real encoded picture, for tests whose bytes may be decoded or named after their format.
// Repeated calls give the same bytes, so a result can be compared with a second call.
QByteArray png()
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

} // namespace

// Plays both far ends of the media code: FakeRunner answers for the preview window, and two
// Pending sources answer for photo downloads. A test starts an action, looks at the state while
// the answer is open, then sets the answer and polls for the outcome. init() builds all of this
// anew, and cleanup() ends what is still open before it tears anything down.
class TestUiMedia : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<FakeRunner> runner;
    std::unique_ptr<ProviderContainer> container;
    // One source for each variant of a photo, so the request counts show which variant was asked
    // for.
    Pending preview, display;

    // Routes photo loads to the two sources. The tests call it before they create a
    // CommunityPhotoState; a null `cache` stands for having no held bytes to fall back on.
    void useProviders(std::shared_ptr<CommunityImageCache> cache)
    {
        container->overrideWithValue(communityImageCacheProvider, cache);
        container->overrideFamily(communityPhotoProvider, [this](Ref, CommunityPhotoKey key) {
            return key.preview ? preview.next() : display.next();
        });
    }

private slots:
    void init()
    {
        // Several tests compare Chinese texts, so the language must not depend on the machine.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        prompts = std::make_shared<ScriptedPrompts>();
        // cleanup() has already destroyed the previous runner. Were it still alive, the new one
        // would be built first and the old destructor would then clear the main messenger.
        runner = std::make_unique<FakeRunner>();
        preview = {};
        display = {};
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
    }
    void cleanup()
    {
        // What a test left unanswered fails now, so no download outlives its test.
        for (Pending *p : {&preview, &display})
            if (!p->bytes)
                p->failure = QStringLiteral("API_NETWORK_FAILED");
        // The loops in next() must have ended before the container goes and before the next init()
        // overwrites both sources.
        QTRY_COMPARE(preview.waiting + display.waiting, 0);
        container->dispose();
        container.reset();
        runner.reset();
    }

    void previewRequestOfOneItemAndOfAGallery()
    {
        PreviewOptions one;
        one.bytes = QByteArray("abc");
        const QVariantMap single = mediaPreviewRequest(QStringLiteral("a.png"), one, QStringLiteral("zh"));
        // A single item carries no "path", "index" or "items", only what was given. The map sorts
        // its keys, hence the alphabetical order.
        QCOMPARE(single.keys(), (QStringList{"bytes", "language", "name", "video"}));
        QCOMPARE(single.value("name").toString(), QStringLiteral("a.png"));
        QCOMPARE(single.value("video").toBool(), false);

        PreviewOptions gallery;
        gallery.gallery = {PreviewItem{QStringLiteral("/x/1.jpg"), std::nullopt, QStringLiteral("1.jpg"), false},
                           PreviewItem{QStringLiteral("/x/2.mp4"), std::nullopt, QStringLiteral("2.mp4"), true}};
        // Past the end of two items, so the selection is clamped to the last one, index 1.
        gallery.index = 5;
        const QVariantMap many = mediaPreviewRequest(QStringLiteral("ignored"), gallery, QStringLiteral("en"));
        // In a gallery the name comes from the selected item, not from the argument.
        QCOMPARE(many.value("name").toString(), QStringLiteral("2.mp4"));
        QCOMPARE(many.value("video").toBool(), true);
        QCOMPARE(many.value("path").toString(), QStringLiteral("/x/2.mp4"));
        // The selected item is the clamped one; "index" goes as the caller asked.
        QCOMPARE(many.value("index").toInt(), 5);
        QCOMPARE(many.value("items").toList().size(), 2);
        // Bytes that are not there leave the key out instead of sending an empty value.
        QVERIFY(!many.value("items").toList()[0].toMap().contains("bytes"));
    }

    void previewRefusalIsAToast_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("accepted") << int(FakeRunner::Accept) << QStringList();
        QTest::newRow("error reply") << int(FakeRunner::Refuse) << QStringList{QStringLiteral("没有可以打开此文件的应用")};
    }
    void previewRefusalIsAToast()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, toasts);
        runner->mode = FakeRunner::Mode(mode);
        // Held by pointer so that the test can destroy the view's owner while the context lives
        // on.
        auto owner = std::make_unique<QObject>();
        ViewContext ctx(owner.get(), prompts, nullptr);
        runTask(showMediaPreviewWindow(ctx, QStringLiteral("a.png")));
        QCOMPARE(runner->calls.size(), 1);
        QCOMPARE(runner->calls[0].method, QStringLiteral("openMediaPreview"));
        QCOMPARE(runner->calls[0].arguments.toMap().value("name").toString(), QStringLiteral("a.png"));
        QCOMPARE(prompts->toasts, toasts);

        // Once the view is gone a refusal shows nothing.
        owner.reset();
        // In the refusing row the runner still refuses, so the toast list staying as it was shows
        // that the context noticed its owner had gone.
        runTask(showMediaPreviewWindow(ctx, QStringLiteral("a.png")));
        QCOMPARE(prompts->toasts, toasts);
    }

    void previewWithoutRunnerPassesTheFailureOn()
    {
        // A refusal ends as a toast, but a missing handler is passed on to the caller, and no
        // toast may appear beside it.
        runner->mode = FakeRunner::Missing;
        QObject owner;
        ViewContext ctx(&owner, prompts, nullptr);
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, runTask(showMediaPreviewWindow(ctx, QStringLiteral("a.png"))));
        runner.reset(); // no messenger at all
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, runTask(showMediaPreviewWindow(ctx, QStringLiteral("a.png"))));
        QVERIFY(prompts->toasts.isEmpty());
    }

    void photoFileNames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        // The length is given explicitly. Four bytes are enough to be recognised as PNG; with
        // three the check must not read on, and the name falls back to .jpg.
        QTest::newRow("png") << QByteArray("\x89PNG", 4) << QStringLiteral("community-7-31.png");
        QTest::newRow("too short") << QByteArray("\x89PN", 3) << QStringLiteral("community-7-31.jpg");
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0", 4) << QStringLiteral("community-7-31.jpg");
    }
    void photoFileNames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QCOMPARE(communityPhotoFileName(7, 31, bytes), name);
        QCOMPARE(communityImageKey(7, 31, true), QStringLiteral("7-31-preview"));
    }

    void cacheSharesALoadAndKeepsItsBytes()
    {
        auto cache = std::make_shared<CommunityImageCache>();
        Pending source;
        CommunityImageCache::Loader loader = [&source] { return source.next(); };
        // Both calls start before the source has an answer, so the second must join the first
        // load: two results, one request.
        auto a = velmora::test::start(CommunityImageCache::get(cache, 7, 31, true, loader));
        auto b = velmora::test::start(CommunityImageCache::get(cache, 7, 31, true, loader));
        QCOMPARE(source.requests, 1);
        // A load under way is not yet an entry; peek() has nothing until the bytes are there.
        QVERIFY(!cache->peek(7, 31, true));
        source.bytes = QByteArray("img");
        QTRY_VERIFY(a->done && b->done);
        QCOMPARE(*a->value, QByteArray("img"));
        QCOMPARE(*b->value, QByteArray("img"));
        QCOMPARE(*cache->peek(7, 31, true), QByteArray("img"));
        QVERIFY(!cache->peek(7, 31, false)); // the other variant is another image
        // Answered from the held bytes, which the unchanged request count after it confirms.
        QCOMPARE(runTask(CommunityImageCache::get(cache, 7, 31, true, loader)), QByteArray("img"));
        QCOMPARE(source.requests, 1);
    }

    void cacheKeepsItsBytesWithinTheMemoryBudget()
    {
        auto cache = std::make_shared<CommunityImageCache>();
        // Just over a third of the budget: two images fit, while three exceed it by at most 3
        // bytes, so the third image forces exactly one out.
        const qsizetype third = CommunityImageCache::kMemoryBudget / 3 + 1;
        for (qint64 image : {1, 2}) {
            CommunityImageCache::Loader loader = [third]() -> QCoro::Task<QByteArray> {
                co_return QByteArray(third, 'x');
            };
            runTask(CommunityImageCache::get(cache, 7, image, true, loader));
        }
        // The peek is part of the setup and not only a check. Without it image 1 would be the
        // oldest and would be dropped in place of image 2.
        QVERIFY(cache->peek(7, 1, true)); // now the most recently used
        CommunityImageCache::Loader big = [third]() -> QCoro::Task<QByteArray> { co_return QByteArray(third, 'y'); };
        runTask(CommunityImageCache::get(cache, 7, 3, true, big));
        QVERIFY(!cache->peek(7, 2, true));
        QVERIFY(cache->peek(7, 1, true) && cache->peek(7, 3, true));
        // The dropped image's size must be taken off the total again, or the budget would fill up
        // with bytes no longer held.
        QCOMPARE(cache->heldBytes(), 2 * third);
    }

    void heldBytesShowAtOnceWhileTheProviderHasNone_data()
    {
        QTest::addColumn<bool>("providerFails");
        QTest::newRow("loading") << false;
        QTest::newRow("failed") << true;
    }
    void heldBytesShowAtOnceWhileTheProviderHasNone()
    {
        QFETCH(bool, providerFails);
        auto cache = std::make_shared<CommunityImageCache>();
        CommunityImageCache::Loader held = []() -> QCoro::Task<QByteArray> { co_return QByteArray("held"); };
        // Fills the cache before the photo exists, so the bytes can come only from there: the
        // provider is either still open or failed.
        runTask(CommunityImageCache::get(cache, 7, 31, true, held));
        useProviders(cache);
        if (providerFails)
            preview.failure = QStringLiteral("API_NETWORK_FAILED");
        CommunityPhotoState photo(*container);
        photo.setPost(7);
        photo.setImage(31);
        QTRY_COMPARE(photo.face().kind, AsyncFace::Data);
        QCOMPARE(photo.bytes(), QByteArray("held"));
    }

    void facesFollowTheProvider()
    {
        useProviders(nullptr);
        CommunityPhotoState photo(*container);
        photo.setPost(7);
        photo.setImage(31);
        QTRY_COMPARE(preview.requests, 1);
        // With no cache there is nothing to show meanwhile, so the open request is seen as Loading
        // and its failure as Error.
        QCOMPARE(photo.face().kind, AsyncFace::Loading);
        preview.failure = QStringLiteral("API_NETWORK_FAILED");
        QTRY_COMPARE(photo.face().kind, AsyncFace::Error);
        QCOMPARE(photo.face().failure.text(), QStringLiteral("网络连接失败，请检查网络后重试"));
    }

    // A full photo that failed shows the failure; Retry asks for the display variant again.
    void failedFullPhotoRetriesTheDisplayVariant()
    {
        useProviders(nullptr);
        display.failure = QStringLiteral("API_NETWORK_FAILED");
        CommunityPhotoState photo(*container);
        // Set before the post and image, so that the first load already asks for the display
        // variant; the last check expects no preview request at all.
        photo.setPreview(false);
        photo.setPost(7);
        photo.setImage(31);
        QTRY_COMPARE(photo.face().kind, AsyncFace::Error);
        QCOMPARE(display.requests, 1);
        QVERIFY(!photo.failureText().isEmpty());
        // Must be cleared, since a failure that is set wins over bytes.
        display.failure.reset();
        display.bytes = png();
        photo.retry();
        QTRY_COMPARE(photo.face().kind, AsyncFace::Data);
        QCOMPARE(display.requests, 2);
        QCOMPARE(preview.requests, 0);
    }

    // A cell of a photo grid left unused (no image) asks for nothing and shows nothing.
    void noImageAsksForNothing()
    {
        useProviders(nullptr);
        CommunityPhotoState photo(*container);
        photo.setPost(7);
        // An absence cannot be polled for, so the event loop gets 50 ms in which a wrong request
        // would show up.
        QTest::qWait(50);
        QCOMPARE(preview.requests, 0);
        QCOMPARE(photo.face().kind, AsyncFace::Empty);
        photo.setImage(31);
        QTRY_COMPARE(preview.requests, 1);
        // 0 means no image. The request for 31 is still open here; the cell must turn empty
        // without waiting for it and without asking again.
        photo.setImage(0);
        QTRY_COMPARE(photo.face().kind, AsyncFace::Empty);
        QVERIFY(photo.bytes().isEmpty());
        QCOMPARE(preview.requests, 1);
    }

    void openShowsTheFullSizeInThePreviewWindow()
    {
        useProviders(nullptr);
        auto photo = std::make_unique<CommunityPhotoState>(*container);
        photo->setPost(7);
        photo->setImage(31);
        // The cell shows the preview variant, but opening asks for the display variant. The window
        // request may go out only once those bytes are there.
        photo->open();
        QTRY_COMPARE(display.requests, 1);
        display.bytes = png();
        QTRY_COMPARE(runner->calls.size(), 1);
        const QVariantMap request = runner->calls[0].arguments.toMap();
        // The ending follows from the PNG bytes that were loaded.
        QCOMPARE(request.value("name").toString(), QStringLiteral("community-7-31.png"));
        QCOMPARE(request.value("bytes").toByteArray(), png());
        QVERIFY(prompts->toasts.isEmpty());
    }

    void openFailureIsTheCommunityTextAndNothingAfterClosing()
    {
        useProviders(nullptr);
        auto photo = std::make_unique<CommunityPhotoState>(*container);
        photo->setImage(31);
        display.failure = QStringLiteral("ROUTE_MODULE_NOT_INSTALLED");
        // Awaits the whole action, so the toast can be checked straight away; the service's own
        // text is expected here, not the general one about unopenable files.
        runTask(photo->openFullSize());
        QCOMPARE(prompts->toasts,
                 QStringList{QStringLiteral("城市圈服务尚未就绪，请联系平台管理员完成模块安装或更新后重试。")});
        QVERIFY(runner->calls.isEmpty());

        // Removed while the bytes load: no window and no toast.
        display = {};
        // The source was reset after its request had ended, and another image gives another key,
        // so a new load starts and stays open.
        photo->setImage(32);
        auto running = velmora::test::start(photo->openFullSize());
        QTRY_COMPARE(display.requests, 1);
        // Destroys the state while its coroutine waits for bytes. The coroutine must still run to
        // its end, without using the destroyed object.
        photo.reset();
        display.bytes = png();
        QTRY_VERIFY(running->done);
        QVERIFY(runner->calls.isEmpty());
        // The one toast is from the first half of the test.
        QCOMPARE(prompts->toasts.size(), 1);
    }

    void fileAccessNeedsItsThreeFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("complete") << QByteArray("{\"url\":\"https://f/1\",\"size\":3,\"sha256\":\"ab\",\"name\":\"a.pdf\"}") << true;
        // Only url, size and sha256 are strict. A name of the wrong type is tolerated, while a
        // size given as text is refused and not converted.
        QTest::newRow("lenient name") << QByteArray("{\"url\":\"https://f/1\",\"size\":3,\"sha256\":\"ab\",\"name\":5}") << true;
        QTest::newRow("size as text") << QByteArray("{\"url\":\"https://f/1\",\"size\":\"3\",\"sha256\":\"ab\"}") << false;
        QTest::newRow("no digest") << QByteArray("{\"url\":\"https://f/1\",\"size\":3}") << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
    }
    void fileAccessNeedsItsThreeFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        // Each path checks `valid`, so a bad answer that is accepted fails the test just as a good
        // one that is refused does.
        try {
            const ErrandFileAccess a = ErrandFileAccess::fromJson(parseJson(json));
            QVERIFY(valid);
            QCOMPARE(a.size, 3);
        } catch (const ApiException &e) {
            QVERIFY(!valid);
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
            QCOMPARE(e.message(), QStringLiteral("File access is incomplete"));
        }
    }

    void taskFilesAreVerifiedAndKeptPrivately()
    {
        QTemporaryDir dir;
        // Not created here: saveTaskFile() has to make the folder itself, with the permissions
        // checked below.
        const QString folder = dir.filePath(QStringLiteral("zentarq-files"));
        const QByteArray bytes("report body");
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        // The size matches the 11 bytes of "report body", and the 12 comes back as the prefix of
        // the saved file's name.
        const ErrandFileRef file{12, QStringLiteral("verify"), QStringLiteral("file"), QStringLiteral("own.pdf"), 11};

        // Each of the two breaks one thing only, the size (12 for 11 bytes) or the digest, so both
        // checks are shown to work by themselves.
        ErrandFileAccess wrongSize{QStringLiteral("u"), 12, digest, QStringLiteral("a.pdf"), {}};
        ErrandFileAccess wrongDigest{QStringLiteral("u"), 11, QStringLiteral("00"), QStringLiteral("a.pdf"), {}};
        for (const ErrandFileAccess &bad : {wrongSize, wrongDigest}) {
            try {
                runTask(saveTaskFile(bytes, bad, file, folder));
                QFAIL("a corrupt download was kept");
            } catch (const ApiException &e) {
                QCOMPARE(e.code(), QStringLiteral("API_DOWNLOAD_CORRUPT"));
                QCOMPARE(e.message(), QStringLiteral("Checksum"));
            }
        }
        // Verification comes before any writing: after two refusals not even the folder exists.
        QVERIFY(!QFileInfo::exists(folder));

        // The announced name tries to climb out of the folder and holds a colon. The file must
        // still land directly in the folder, under a name without a slash.
        ErrandFileAccess good{QStringLiteral("u"), 11, digest, QStringLiteral("../月报:v2.pdf"), {}};
        const QString path = runTask(saveTaskFile(bytes, good, file, folder));
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), QFileInfo(folder).absoluteFilePath());
        QVERIFY(info.fileName().startsWith(QStringLiteral("12_")));
        QVERIFY(!info.fileName().contains(QLatin1Char('/')));
        // Group and others may not read the copy, and the owner may not execute it. Masking first
        // leaves the remaining bits out of the comparison.
        QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);

        // Without an announced name the file's own name is used.
        ErrandFileAccess unnamed{QStringLiteral("u"), 11, digest, QString(), {}};
        QCOMPARE(QFileInfo(runTask(saveTaskFile(bytes, unnamed, file, folder))).fileName(), QStringLiteral("12_own.pdf"));

        // A program is only shown in its folder, by the same rule as the chat's files.
        QCOMPARE(taskFileOpenTarget(path), path);
        // The real ending hides behind ".pdf" and a trailing dot. It must still count as a
        // program, so the target is the folder and not the file.
        ErrandFileAccess program{QStringLiteral("u"), 11, digest, QStringLiteral("invoice.pdf.exe."), {}};
        const QString kept = runTask(saveTaskFile(bytes, program, file, folder));
        QCOMPARE(taskFileOpenTarget(kept), QFileInfo(kept).absolutePath());
    }

    void taskFileRows()
    {
        TaskFilesModel model;
        // Attached before the first setFiles(), so that it checks the model's signals and indexes
        // through both the filling and the emptying.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFiles({{1, {}, QStringLiteral("image"), QStringLiteral("a.png"), 1536},
                        {2, {}, QStringLiteral("Image"), QStringLiteral("b.png"), 10},
                        {3, {}, QStringLiteral("file"), QStringLiteral("c.pdf"), 3 * 1024 * 1024}});
        QCOMPARE(model.rowCount(), 3);
        // 1536 bytes are 1.5 KB, and the text shows them rounded to a whole number.
        QCOMPARE(model.index(0).data(TaskFilesModel::SizeTextRole).toString(), QStringLiteral("2 KB"));
        QVERIFY(model.index(0).data(TaskFilesModel::IsImageRole).toBool());
        QVERIFY(!model.index(1).data(TaskFilesModel::IsImageRole).toBool()); // the kind is compared exactly
        QCOMPARE(model.index(2).data(TaskFilesModel::NameRole).toString(), QStringLiteral("c.pdf"));
        model.setFiles({});
        QCOMPARE(model.rowCount(), 0);
    }
};

// Generates main(), which runs the private slots as tests with init() and cleanup() around each,
// and around each data row.
QTEST_MAIN(TestUiMedia)
#include "tst_ui_media.moc"
