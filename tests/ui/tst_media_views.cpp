// The media views' decisions: zoom and pan, the gallery's pages and turns, the video's tap,
// saving under a safe name, the chat gallery around an opened message, and the preview
// window's "show".
#include "core/api/api_exception.h"
#include "data/local/chat_database.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "support/scripted_ui.h"
#include "support/scripted_video.h"
#include "support/test_support.h"
#include "ui/media_preview.h"
#include "ui/media_preview/desktop_preview.h"
#include "ui/media_preview/media_rules.h"
#include "ui/media_preview/media_views.h"
#include "ui/media_preview/video_view.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <unistd.h>

using namespace velmora;
using namespace velmora::media;
using velmora::test::ScriptedPrompts;
using velmora::test::runTask;

namespace {

// The centre is (400, 300). At scale 2 the picture covers 1600 x 1200, so offsets run from (-800,
// -600) to (0, 0).
const QSizeF kView(800, 600);

// An absolute tolerance, fit for the small scales and view coordinates compared here.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// Odd numbers are images and even ones videos. No attachment is set, so in the gallery such an
// entry gets a general name like "image.jpg"; a test that wants a real name adds the attachment
// itself.
ChatEntry mediaEntry(int n, Delivery delivery = Delivery::delivered, std::optional<QString> path = std::nullopt)
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(n);
    e.roomId = 7;
    e.kind = n % 2 ? QStringLiteral("image") : QStringLiteral("video");
    e.delivery = delivery;
    e.localPath = path;
    return e;
}

// Completes at once with an invalid QVariant, for calls whose answer does not matter.
QCoro::Task<QVariant> noReply()
{
    co_return QVariant();
}

} // namespace

class TestMediaViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doubleTapKeepsThePointAndTheSecondResets_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::newRow("top left") << QPointF(100, 80);
        QTest::newRow("centre") << QPointF(400, 300);
        QTest::newRow("bottom right") << QPointF(790, 590);
    }
    // Keeping a point p in place at scale 2.5 takes an offset of p * (1 - 2.5): for (100, 80) that
    // is (-150, -120), and 100 * 2.5 - 150 is 100 again. The three points reach from near one
    // corner to near the other, where clamping the offset wrongly would show first.
    void doubleTapKeepsThePointAndTheSecondResets()
    {
        QFETCH(QPointF, point);
        const Zoom zoomed = doubleTapZoom(Zoom{}, point, kView);
        QVERIFY(near(zoomed.scale, 2.5));
        QVERIFY(zoomed.zoomed());
        const QPointF shown = zoomed.map(point);
        QVERIFY(near(shown.x(), point.x()) && near(shown.y(), point.y()));
        // The matrix the view uses says the same.
        const QPointF viaMatrix = zoomed.matrix().map(point);
        // The tolerance is wider than in near(), which leaves room for a matrix of lower precision
        // than the doubles of Zoom.
        QVERIFY(std::abs(viaMatrix.x() - point.x()) < 1e-3);
        QCOMPARE(doubleTapZoom(zoomed, point, kView), Zoom{});
        // Without a point: about the centre.
        QCOMPARE(doubleTapZoom(Zoom{}, std::nullopt, kView).map(QPointF(400, 300)), QPointF(400, 300));
    }

    // The scale changes by exp(-pixels / 200), so equal travel there and back cancels out, and the
    // point under the pointer stays where it is.
    void wheelAndPinchLimits()
    {
        const QPointF pointer(200, 150);
        // 200 pixels of wheel travel towards the user zoom in by e, away by 1/e.
        const Zoom in = wheelZoom(Zoom{}, -200, pointer, kView);
        QVERIFY(near(in.scale, std::exp(1.0)));
        const QPointF kept = in.map(pointer);
        QVERIFY(near(kept.x(), pointer.x()) && near(kept.y(), pointer.y()));
        QVERIFY(near(wheelZoom(in, 200, pointer, kView).scale, 1.0));
        // Starts inside the limits and ends inside them: 4 / e is about 1.47, so this checks the
        // factor without the clamp.
        const Zoom deeper = wheelZoom(Zoom{4.0, {}}, 200, QPointF(0, 0), kView);
        QVERIFY(near(deeper.scale, 4.0 * std::exp(-1.0)));
        // Clamped to 1..5.
        QVERIFY(near(wheelZoom(Zoom{}, -5000, pointer, kView).scale, 5.0));
        // Without the clamp this would be exp(-25), nearly nothing; the picture never gets smaller
        // than its unzoomed size.
        QVERIFY(near(wheelZoom(Zoom{}, 5000, pointer, kView).scale, 1.0));
        QVERIFY(near(pinchZoom(Zoom{}, 9, pointer, kView).scale, 5.0));
        // 1.01 is not zoomed yet: the pager takes swipes again.
        QVERIFY(!pinchZoom(Zoom{}, 1.01, pointer, kView).zoomed());
        // With the check above this pins the threshold: a scale counts as zoomed only somewhere
        // above 1.01, not as soon as it leaves 1.
        QVERIFY(pinchZoom(Zoom{}, 1.02, pointer, kView).zoomed());
        // A Qt notch of 120 is 40 pixels, up zooms in; a pixel delta is taken as it is.
        QVERIFY(near(wheelPixels(120, 0), -40));
        // The first argument is the angle delta, the second the pixel delta. A pixel delta other
        // than zero wins over the angle, and both change sign because wheelZoom() takes negative
        // travel as zooming in.
        QVERIFY(near(wheelPixels(120, 7), -7));
    }

    // An unzoomed picture ignores the drag altogether. A zoomed one moves with it until an edge of
    // the picture meets the edge of the view, so no empty strip appears.
    void panStopsAtTheEdgesAndOnlyWhileZoomed()
    {
        QCOMPARE(panZoom(Zoom{}, QPointF(50, 50), kView), Zoom{});
        // Scale 2 about the centre: 400 * 2 - 400 is 400. Either big drag would leave the range
        // and is stopped at its end, while the small one is just added.
        const Zoom twice{2.0, QPointF(-400, -300)};
        QCOMPARE(panZoom(twice, QPointF(1000, 1000), kView).offset, QPointF(0, 0));
        QCOMPARE(panZoom(twice, QPointF(-1000, -1000), kView).offset, QPointF(-800, -600));
        QCOMPARE(panZoom(twice, QPointF(10, -20), kView).offset, QPointF(-390, -320));

        // The model needs the view size before the first tap. Its signal carries the new state and
        // comes once per change: zoomed by the first double tap, reset by the second.
        ZoomModel model;
        model.setViewSize(kView);
        QSignalSpy zoomed(&model, &ZoomModel::zoomedChanged);
        model.doubleTap(400, 300);
        model.doubleTap(400, 300);
        QCOMPARE(zoomed.size(), 2);
        QCOMPARE(zoomed[0][0].toBool(), true);
        QCOMPARE(zoomed[1][0].toBool(), false);
    }

    // "initial" is the index asked for and may lie outside the list; "page" is the one opened,
    // counted from 0, while the title counts from 1.
    void galleryPages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("one item: no title, no arrows") << 1 << 0 << 0 << "" << false << false;
        QTest::newRow("two on the first: next only") << 2 << 0 << 0 << "1 / 2" << false << true;
        QTest::newRow("two on the second: previous only") << 2 << 1 << 1 << "2 / 2" << true << false;
        QTest::newRow("past the end opens the last") << 3 << 9 << 2 << "3 / 3" << true << false;
        QTest::newRow("negative opens the first") << 3 << -4 << 0 << "1 / 3" << false << true;
        QTest::newRow("in the middle") << 3 << 1 << 1 << "2 / 3" << true << true;
    }
    void galleryPages()
    {
        QFETCH(int, count);
        QFETCH(int, initial);
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        GalleryState gallery;
        // Checks the model's own rules while setItems() fills it, and reports a breach as a test
        // failure.
        QAbstractItemModelTester tester(&gallery, QAbstractItemModelTester::FailureReportingMode::QtTest);
        std::vector<PreviewItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back(PreviewItem{QStringLiteral("/m/%1.jpg").arg(i), std::nullopt, QStringLiteral("%1.jpg").arg(i), false});
        gallery.setItems(items, initial);
        QCOMPARE(gallery.page(), page);
        QCOMPARE(gallery.title(), title);
        QCOMPARE(gallery.showPrevious(), previous);
        QCOMPARE(gallery.showNext(), next);
        // Arrow keys at either end lead nowhere.
        QCOMPARE(gallery.stepTarget(-1), page == 0 ? -1 : page - 1);
        // -1 means there is no page that way, at the last page as well as at the first. With one
        // item both directions give -1.
        QCOMPARE(gallery.stepTarget(1), page == count - 1 ? -1 : page + 1);
    }

    // Turns are kept per page and count modulo four; the zoom belongs to the page in view and is
    // dropped when the page changes.
    void turnsPerPageAndZoomResetOnPageChange()
    {
        GalleryState gallery;
        gallery.setItems({PreviewItem{QStringLiteral("/a.jpg"), std::nullopt, "a.jpg", false},
                          PreviewItem{std::nullopt, QByteArray("png"), "b.png", false},
                          PreviewItem{QStringLiteral("/c.mp4"), std::nullopt, "c.mp4", true}},
                         0);
        // Four quarter turns bring the picture back to 0, so the next rotate() leaves page 0 at 1,
        // the value found again after visiting page 1.
        for (int i = 0; i < 4; ++i)
            gallery.rotate();
        QCOMPARE(gallery.currentTurns(), 0);
        gallery.rotate();
        gallery.pageChanged(1);
        QCOMPARE(gallery.currentTurns(), 0);
        gallery.rotate();
        gallery.rotate();
        gallery.setZoomed(true);
        // Going back must clear the zoom, since a gallery still marked as zoomed would describe
        // the page just left.
        gallery.pageChanged(0);
        QVERIFY(!gallery.zoomed());
        QCOMPARE(gallery.currentTurns(), 1);
        QCOMPARE(gallery.turnsOf(1), 2);
        // A video page turns nothing and offers its own save.
        gallery.pageChanged(2);
        QVERIFY(gallery.currentHasVideo() && !gallery.currentHasPicture());
        gallery.rotate();
        QCOMPARE(gallery.turnsOf(2), 0);
        // Only the current page is marked current: a video elsewhere is a placeholder.
        QCOMPARE(gallery.data(gallery.QAbstractListModel::index(2), GalleryState::CurrentRole).toBool(), true);
        QCOMPARE(gallery.data(gallery.QAbstractListModel::index(0), GalleryState::CurrentRole).toBool(), false);
    }

    // The arguments of videoTap() are ready, playing, position and duration. A tap before the
    // player is ready does nothing, even though position and duration are then equal, as they are
    // at the end of a video.
    void videoTapAndStart()
    {
        QCOMPARE(videoTap(false, false, 0, 0), VideoTap::None);
        QCOMPARE(videoTap(true, true, 10, 100), VideoTap::Pause);
        QCOMPARE(videoTap(true, false, 10, 100), VideoTap::Play);
        QCOMPARE(videoTap(true, false, 100, 100), VideoTap::RestartAndPlay);
        // 3,725,400 ms are 3725.4 seconds: one hour, two minutes and five seconds, with the
        // fraction dropped.
        QCOMPARE(videoClock(3'725'400), QStringLiteral("1:02:05"));

        test::ScriptedVideo *player = nullptr;
        // The view owns the player it gets from the factory; the test keeps a plain pointer to
        // steer it, valid only while the view lives.
        VideoViewState::setFactoryForTesting([&player] {
            auto made = std::make_unique<test::ScriptedVideo>();
            player = made.get();
            return made;
        });
        {
            VideoViewState video;
            video.setAutoplay(true);
            video.setPath(QStringLiteral("/v.mp4"));
            // The player is made some time after setPath(), so the pointer is waited for before it
            // is used.
            QTRY_VERIFY(player);
            QVERIFY(!video.initialized());
            // Changing the state is not enough: the view learns of it through emitChange(), so the
            // fields are set first and announced together.
            player->s.initialized = true;
            player->s.durationMs = 5000;
            player->emitChange();
            // Ready: looping off, then autoplay.
            QCOMPARE(player->calls, (QStringList{"open /v.mp4", "no loop", "play"}));
            // At its end a tap starts it again.
            player->s.playing = false;
            // Position equals the duration of 5000 set above, the case in which a tap seeks to 0
            // before playing. The first three calls are the opening ones, hence mid(3) below.
            player->s.positionMs = 5000;
            player->emitChange();
            video.toggle();
            QCOMPARE(player->calls.mid(3), (QStringList{"seek 0", "play"}));
            QVERIFY(!video.failed());
            player->s.error = QStringLiteral("decoder");
            player->emitChange();
            QVERIFY(video.failed());
        }
        // The factory outlives this test and captures a local variable by reference, so it has to
        // be removed before the function returns.
        VideoViewState::setFactoryForTesting(nullptr);
    }

    void saveNamesAndFailures()
    {
        QCOMPARE(suggestedSaveName(QStringLiteral("a<b>c.png")), QStringLiteral("a_b_c.png"));
        QCOMPARE(suggestedSaveName(QStringLiteral("   ")), QStringLiteral("file"));
        const QString longName = QString(150, QLatin1Char('x')) + QString(50, QLatin1Char('y'));
        // Of 200 characters the last 120 stay: 70 x and all 50 y. Cutting at the front keeps the
        // end of a name, where its extension is.
        QCOMPARE(suggestedSaveName(longName), longName.right(120));

        QTemporaryDir dir;
        auto prompts = std::make_shared<ScriptedPrompts>();
        QObject owner;
        ViewContext context(&owner, prompts, nullptr);

        // Dismissed: nothing saved.
        prompts->chooseFiles(QStringList());
        // Dismissing the chooser gives false, not an exception; the cleaned name has still reached
        // the chooser as its suggestion.
        QVERIFY(!runTask(saveBytesAs(context, "x", QStringLiteral("a<b>.png"))));
        QCOMPARE(prompts->fileChoosers.back().suggestedName, QStringLiteral("a_b_.png"));
        QCOMPARE(prompts->fileChoosers.back().mode, FileChooserRequest::Mode::Save);

        const QString target = dir.filePath("saved.png");
        prompts->chooseFiles({target});
        QVERIFY(runTask(saveBytesAs(context, "bytes", QStringLiteral("saved.png"))));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("bytes"));

        // A folder that cannot be written (read-only; a file where the folder should be, which
        // holds for root as well): an error, never "saved".
        const QString locked = dir.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QStringList unwritable{dir.filePath("plain") + "/x.png"};
        // Root may write in spite of the folder's permissions, so that path would not fail there.
        // The path below a plain file fails for every user.
        if (::geteuid() != 0)
            unwritable << locked + "/x.png";
        for (const QString &path : unwritable) {
            prompts->chooseFiles({path});
            try {
                runTask(saveBytesAs(context, "bytes", QStringLiteral("x.png")));
                QFAIL(qPrintable("a failed write was reported as saved: " + path));
            } catch (const ApiException &e) {
                QCOMPARE(e.code(), QStringLiteral("FILE_SAVE_FAILED"));
            }
            // The failed write must not leave an empty or partial file behind.
            QVERIFY(!QFile::exists(path));
        }
        // Gives the owner write access back before the temporary folder is removed at the end of
        // the test.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A file that cannot be read is the caller's error.
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(saveFileAs(context, dir.filePath("missing.mp4"), "v.mp4")));
        QVERIFY(!globalRectOf(nullptr));
    }

    // The gallery holds the recent media that are delivered and have a usable local file, in their
    // order, plus the opened message whatever its delivery state.
    void chatGalleryAroundTheOpenedMessage()
    {
        const auto everyFile = [](const QString &) { return true; };
        // Entries 1..80 are the recent media; the opened one is still sending.
        QList<ChatEntry> recent;
        for (int n = 1; n <= 80; ++n)
            recent << mediaEntry(n, Delivery::delivered, QStringLiteral("/acct/%1").arg(n));
        recent[4].delivery = Delivery::sending;  // 5: not delivered, not opened
        recent[9].delivery = Delivery::sending;  // 10: opened while sending
        recent[20].localPath.reset();            // 21: no local file
        // Only this copy gets an attachment name. Finding "ten.mp4" in the gallery shows that the
        // opened entry is used, not its older twin in the list.
        ChatEntry opened = recent[9];
        opened.attachment = Attachment{};
        opened.attachment->name = QStringLiteral("ten.mp4");
        const auto gallery = chatMediaGallery(recent, opened, QStringLiteral("/acct/10"), true, everyFile);
        QVERIFY(gallery);
        // 80 entries less number 5 (sending) and number 21 (no file).
        QCOMPARE(int(gallery->items.size()), 78);
        // Entry 10 would be at 9 counting from 0; leaving out entry 5 before it moves it to 8.
        // Entry 21 comes later and does not matter.
        QCOMPARE(gallery->index, 8);
        QCOMPARE(gallery->items[size_t(gallery->index)].name, QStringLiteral("ten.mp4"));
        QCOMPARE(gallery->items[0].name, QStringLiteral("image.jpg"));
        QCOMPARE(gallery->items[1].name, QStringLiteral("video.mp4"));
        QVERIFY(gallery->items[1].video);

        // Files the account does not hold are left out.
        const auto onlyOdd = [](const QString &path) { return path.back().digitValue() % 2 == 1; };
        // Of the 40 odd entries 5 and 21 are out already, which leaves 38. The opened one makes
        // 39, although its path ends in 0 and the filter refuses it.
        QCOMPARE(int(chatMediaGallery(recent, opened, "/acct/10", true, onlyOdd)->items.size()), 39);

        // A message older than the 80 recent ones opens alone.
        QVERIFY(!chatMediaGallery(recent, mediaEntry(200), "/acct/200", false, everyFile));
        // A gallery of just the opened message is sent without "index" and "items".
        const auto alone = chatMediaGallery({recent[9]}, opened, "/acct/10", true, everyFile);
        PreviewOptions options;
        options.gallery = alone->items;
        options.index = alone->index;
        options.path = QStringLiteral("/acct/10");
        const QVariantMap request = mediaPreviewRequest(QStringLiteral("ten.mp4"), options, QStringLiteral("en"));
        QVERIFY(!request.contains("index") && !request.contains("items"));
        QCOMPARE(request.value("video").toBool(), true);
    }

    void previewShowBuildsAFreshView()
    {
        // Not a map: refused; malformed items are skipped.
        QVERIFY(!previewViewOf(QVariant(QStringLiteral("x"))));
        // A list of items makes it a gallery even with "video" false. The bare 3 is no map and is
        // dropped, which leaves two items of three.
        const auto gallery = previewViewOf(QVariantMap{
            {"name", "b.jpg"}, {"video", false}, {"language", "en"}, {"index", 7},
            {"items", QVariantList{QVariantMap{{"name", "a.jpg"}, {"path", "/a.jpg"}}, QVariant(3),
                                   QVariantMap{{"name", 12}, {"bytes", QByteArray("png")}, {"video", "yes"}}}}});
        QVERIFY(gallery);
        QCOMPARE(gallery->kind, PreviewView::Gallery);
        QCOMPARE(int(gallery->items.size()), 2);
        // A number as name is read as text, while "yes" is not taken as true for "video".
        QCOMPARE(gallery->items[1].name, QStringLiteral("12"));
        QVERIFY(!gallery->items[1].video);
        QCOMPARE(previewViewOf(QVariantMap{{"name", "v.mp4"}, {"video", true}})->kind, PreviewView::Video);

        // The engine's end: "ready" once its handler is in, then each "show" is a new view.
        ChannelMessenger messenger;
        QStringList sent;
        // Both ends share one messenger. The runner's handler is set before start(), so that the
        // "ready" sent from there finds a receiver.
        MethodChannel runnerEnd(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        runnerEnd.setMethodCallHandler([&sent](MethodCall call) {
            sent << call.method;
            return noReply();
        });
        DesktopPreviewState state;
        state.start(&messenger);
        QTRY_COMPARE(sent, QStringList{"ready"});
        runTask(runnerEnd.invokeMethod(QStringLiteral("show"), QVariantMap{{"name", "a.jpg"}, {"language", "zh"}}));
        // Neither "items" nor "video" is given, so the view is a single image. The call has been
        // handled when runTask() returns, and the state can be checked without waiting.
        QCOMPARE(state.kind(), int(DesktopPreviewState::ShowsImage));
        QVERIFY(state.chinese());
        runTask(runnerEnd.invokeMethod(QStringLiteral("show"), QVariantMap{{"name", "a.jpg"}, {"language", "en"}}));
        // The same name is shown twice and still counts as two views.
        QCOMPARE(state.generation(), 2);
        QVERIFY(!state.chinese());
        // A method the window does not know comes back to the caller as an exception rather than
        // being swallowed.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, runTask(runnerEnd.invokeMethod(QStringLiteral("other"))));
        state.close();
        QTRY_COMPARE(sent, (QStringList{"ready", "close"}));
    }
};

QTEST_MAIN(TestMediaViews)
#include "tst_media_views.moc"
