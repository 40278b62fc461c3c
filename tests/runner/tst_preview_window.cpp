// The runner's preview window: requests held until the preview engine is ready, a newer one
// replacing an older, and a window of its own engine that shows them and closes on request.
#include "preview_window.h"

#include "app.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/scripted_video.h"
#include "support/test_support.h"
#include "ui/media_preview/desktop_preview.h"
#include "ui/media_preview/media_views.h"
#include "ui/media_preview/video_view.h"
#include "window_channel_handler.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::runner;

namespace {

// Encodes a plain picture in memory, so the tests need no image files. The white block sits in the
// top left corner, 160 by 80 for a 480 by 320 picture, which makes a rotation visible in the
// screenshot.
QByteArray picturePng(QColor colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 3, height / 4), Qt::white); // shows which way is up
    // The painter must be finished with the image before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The smallest request the tests send. Callers turn it into a gallery, a video or a picture with
// bytes by inserting keys, and inserting "video" again replaces the false set here.
QVariantMap selection(const QString &name)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("video"), false}, {QStringLiteral("language"), "zh"}};
}

} // namespace

class TestPreviewWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Covers the holding rule without any window: request() gives back the selection only when it
    // can be delivered now, and ready() gives back the one that was held, if there is one.
    void requestsWaitForReady()
    {
        PreviewRequests requests;
        QVERIFY(!requests.request(selection("a.jpg")));
        QVERIFY(!requests.request(selection("b.jpg")));
        // Only the newer one is delivered, once.
        const auto delivered = requests.ready();
        QVERIFY(delivered);
        QCOMPARE(delivered->value("name").toString(), QStringLiteral("b.jpg"));
        QVERIFY(!requests.pending());
        // Ready: delivered at once.
        QCOMPARE(requests.request(selection("c.jpg"))->value("name").toString(), QStringLiteral("c.jpg"));
        // After close the next request waits for a new "ready".
        requests.closed();
        QVERIFY(!requests.isReady());
        QVERIFY(!requests.request(selection("d.jpg")));
        // Closing also drops a held request: d.jpg was waiting, yet the next ready() has nothing
        // to deliver.
        requests.closed();
        QVERIFY(!requests.ready());
    }

    // Follows one preview window through its life: opened, given a newer request before its engine
    // is ready, showing a gallery, closed from inside and opened again.
    void windowOfItsOwnEngineShowsTheRequest()
    {
        QQuickWindow main;
        main.setGeometry(10, 10, 400, 300);
        main.setColor(QColor(0xf2, 0xf4, 0xf7));
        main.show();
        // The preview asks for the main window through this callback; its frame and screen decide
        // where the preview is placed.
        PreviewWindow preview([&main] { return &main; });
        QVERIFY(preview.open(selection("first.jpg")));
        QQuickWindow *window = preview.window();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("first.jpg"));
        QCOMPARE(window->width(), 800);
        // A second request before "ready" replaces the first.
        QVariantMap gallery = selection("two.jpg");
        // The index counts from 0, so 1 selects two.jpg and the gallery title reads "2 / 3".
        gallery.insert("index", 1);
        gallery.insert("items", QVariantList{
                                    QVariantMap{{"name", "one.jpg"}, {"video", false}, {"bytes", picturePng(Qt::darkRed, 300, 200)}},
                                    QVariantMap{{"name", "two.jpg"}, {"video", false}, {"bytes", picturePng(QColor(40, 120, 200), 480, 320)}},
                                    QVariantMap{{"name", "three.jpg"}, {"video", false}, {"bytes", picturePng(Qt::darkGreen, 300, 200)}}});
        // No events have been processed since the first open, so this request still comes before
        // "ready". It reuses the window and changes its title at once.
        QVERIFY(preview.open(gallery));
        QCOMPARE(preview.window(), window);
        QCOMPARE(window->title(), QStringLiteral("two.jpg"));

        auto *state = window->findChild<DesktopPreviewState *>();
        QVERIFY(state);
        QTRY_VERIFY(preview.isReady());
        QTRY_COMPARE(state->kind(), int(DesktopPreviewState::ShowsGallery));
        // One show has arrived, not two: first.jpg was replaced while it was held and never
        // reached the preview.
        QCOMPARE(state->generation(), 1);
        QCOMPARE(state->gallery()->title(), QStringLiteral("2 / 3"));
        // A quarter turn of the shown picture, for the picture of both windows.
        state->gallery()->rotate();
        (void)QTest::qWaitFor([window] {
            // Waits up to three seconds for one picture to be ready. The result is dropped because
            // this wait only serves the screenshot.
            const auto pictures = window->findChildren<MediaPicture *>();
            return std::any_of(pictures.begin(), pictures.end(), [](MediaPicture *p) { return p->ready(); });
        }, 3000);
        QTest::qWait(300);
        // Where it was placed, give or take the frame the platform draws around it.
        const QRect placed = previewGeometry(main.frameGeometry(), main.screen()->availableGeometry());
        // The tolerance is the frame's own size, so without a frame the margins are 0 and the
        // position must match exactly.
        QVERIFY(qAbs(window->x() - placed.x()) <= window->frameMargins().left());
        QVERIFY(qAbs(window->y() - placed.y()) <= window->frameMargins().top());
        // On X11 grabbing window 0 takes the whole screen with both windows; elsewhere only the
        // preview's own content can be grabbed this way.
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        test::saveScreenshot(x11 ? window->screen()->grabWindow(0).toImage() : window->grabWindow(), "runner",
                             "preview_gallery");

        // "close" from the preview engine releases the window; the next request starts over.
        QSignalSpy closed(&preview, &PreviewWindow::closedWindow);
        state->close();
        QTRY_COMPARE(closed.size(), 1);
        // The preview has let go of its window, so the local window and state pointers must not be
        // used from here on.
        QVERIFY(!preview.window());
        QVERIFY(!preview.isReady());
        QVERIFY(preview.open(selection("again.jpg")));
        QTRY_VERIFY(preview.isReady());
    }

    // A picture asked for while a video plays replaces it, and the player goes with it; Escape
    // then asks the runner to close the window.
    void aShowReplacesAPlayingVideoAndEscapeCloses()
    {
        // The view owns the player and destroys it when the video is replaced, so this pointer is
        // only good until then. The shared flag is copied out because it outlives the player and
        // can still be read afterwards.
        test::ScriptedVideo *player = nullptr;
        std::shared_ptr<bool> released;
        VideoViewState::setFactoryForTesting([&player, &released] {
            auto made = std::make_unique<test::ScriptedVideo>();
            player = made.get();
            released = made->released;
            return made;
        });
        QQuickWindow main;
        main.setGeometry(10, 10, 400, 300);
        PreviewWindow preview([&main] { return &main; });
        QVariantMap video = selection("clip.mp4");
        video.insert("video", true);
        video.insert("path", "/nowhere/clip.mp4");
        QVERIFY(preview.open(video));
        QQuickWindow *window = preview.window();
        auto *state = window->findChild<DesktopPreviewState *>();
        QTRY_COMPARE(state->kind(), int(DesktopPreviewState::ShowsVideo));
        QTRY_VERIFY(player);
        QVERIFY(test::findItem(window, "previewVideo"));
        // The scripted player does nothing by itself: the test sets its state and then announces
        // the change to the view. The expected calls show that looping is turned off before
        // playback starts.
        player->s.initialized = true;
        player->s.durationMs = 4000;
        player->emitChange();
        QCOMPARE(player->calls, (QStringList{"open /nowhere/clip.mp4", "no loop", "play"}));
        QVERIFY(!*released);

        QVariantMap picture = selection("a.png");
        picture.insert("bytes", picturePng(Qt::darkCyan, 64, 48));
        QVERIFY(preview.open(picture));
        QTRY_COMPARE(state->kind(), int(DesktopPreviewState::ShowsImage));
        // The flag is polled because the old player may go slightly after the new kind is set.
        QTRY_VERIFY(*released);
        QVERIFY(!test::findItem(window, "previewVideo"));

        QSignalSpy closed(&preview, &PreviewWindow::closedWindow);
        window->requestActivate();
        // A key press goes to the item with active focus, so Escape sent before there is one would
        // be lost.
        QTRY_VERIFY(window->activeFocusItem());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(closed.size(), 1);
        // The factory is static and holds references to this function's locals, so it has to be
        // cleared before they go out of scope.
        VideoViewState::setFactoryForTesting(nullptr);
    }

    // The player carries its error from the moment it is made, so the view meets a failed video
    // without a real file or decoder.
    void aVideoThatCannotPlayOffersAnotherApp()
    {
        VideoViewState::setFactoryForTesting([] {
            auto made = std::make_unique<test::ScriptedVideo>();
            made->s.error = QStringLiteral("no decoder");
            return made;
        });
        QQuickWindow main;
        PreviewWindow preview([&main] { return &main; });
        QVariantMap video = selection("clip.mp4");
        video.insert("video", true);
        video.insert("path", "/nowhere/clip.mp4");
        QVERIFY(preview.open(video));
        QQuickWindow *window = preview.window();
        auto *state = window->findChild<DesktopPreviewState *>();
        QTRY_COMPARE(state->kind(), int(DesktopPreviewState::ShowsVideo));
        QQuickItem *failed = nullptr;
        // The lookup is repeated on each try because the item may not exist yet; the assignment
        // keeps the one found for the text search below.
        QTRY_VERIFY((failed = test::findItem(window, "videoFailed")) && failed->isVisible());
        QStringList texts;
        // Gathers every non-empty text below the failure item, whatever type holds it, so the
        // check does not depend on the layout. The joined list is printed if a text is missing.
        for (QObject *o : failed->findChildren<QObject *>())
            if (o->metaObject()->indexOfProperty("text") >= 0 && !o->property("text").toString().isEmpty())
                texts << o->property("text").toString();
        QVERIFY2(texts.contains(QStringLiteral("视频无法播放")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("用其他应用打开")), qPrintable(texts.join('|')));
        QVERIFY(!test::findItem(window, "videoLoading")->isVisible());
        VideoViewState::setFactoryForTesting(nullptr);
    }

    // Checks the route from the channel method to the host with a stub in place of the real
    // window, so no preview is created.
    void mainChannelOpensThroughTheHost()
    {
        struct Host final : WindowHost {
            QList<QVariantMap> opened;
            // The answer the stub gives; turning it off plays a host that could not open the
            // preview.
            bool accept = true;
            QQuickWindow *mainWindow() const override { return nullptr; }
            bool hotKeyRegistered() const override { return false; }
            bool enterCapture(const QRect &) override { return false; }
            void presentCapture() override {}
            void exitCapture() override {}
            bool openMediaPreview(const QVariantMap &s) override
            {
                opened << s;
                return accept;
            }
        } host;
        WindowChannelHandler handler(&host, DesktopOpeners{});
        test::runTask(handler.handle(MethodCall{QStringLiteral("openMediaPreview"), selection("a.jpg")}));
        QCOMPARE(host.opened.size(), 1);
        host.accept = false;
        // A refusal by the host must reach the caller as an exception, not as a normal reply.
        QVERIFY_THROWS_EXCEPTION(PlatformException, test::runTask(handler.handle(
                                                        MethodCall{QStringLiteral("openMediaPreview"), selection("a.jpg")})));
    }
};

QTEST_MAIN(TestPreviewWindow)
#include "tst_preview_window.moc"
