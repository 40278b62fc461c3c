// One screenshot from start to end against a recorded runner: the four overlay calls in
// order, the keys, bad captures, the overlay's close, and what "Done" and "Save" leave behind.
#include "desktop/desktop_fakes.h"
#include "l10n/app_locale.h"
#include "platform/screen_capture.h"
#include "support/test_support.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/screenshots.h"
#include "ui/support/scripted_ui.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace velmora;
using velmora::test::WindowRecorder;

namespace {

const char *kFailed = "截图失败";
const char *kCopied = "截图已复制，可粘贴到聊天或其他应用";

// Four bytes a pixel, so the default 4 by 2 picture carries 32 bytes. `left` is negative, as for a
// screen left of the origin, while the window's position is relative to the picture and is not
// shifted by it.
QVariantMap captureMap(int width = 4, int height = 2)
{
    return {{"left", -4},
            {"top", 0},
            {"width", width},
            {"height", height},
            {"pixels", QByteArray(width * height * 4, '\xff')},
            {"windows", QVariantList{QVariantMap{{"left", 1}, {"top", 0}, {"width", 2}, {"height", 2}}}},
            {"cursor_x", 1},
            {"cursor_y", 1}};
}

// The literals are UTF-8 and hold Chinese text, so they are converted explicitly.
QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

class TestScreenshotFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<test::ScriptedPrompts> prompts;
    std::shared_ptr<test::ScriptedNavigator> navigator;
    std::unique_ptr<WindowRecorder> runner;
    std::unique_ptr<Screenshots> shots;
    // Callbacks waiting for the next frame. Nothing runs them until a test does, so each test
    // decides when the editor counts as drawn.
    std::vector<std::function<void()>> frames;
    bool shown = true;
    // Only its address matters: it stands for the open conversation in screenshotTarget(), and
    // `taken` collects the pictures handed to it.
    QObject conversation;
    QList<QByteArray> taken;

    // The session of the page pushed last, or null while no page was pushed or its `session`
    // property is of another type.
    ScreenshotSession *editor() const
    {
        if (navigator->pushed.empty())
            return nullptr;
        return qobject_cast<ScreenshotSession *>(navigator->pushed.back().properties.value("session").value<QObject *>());
    }
    // Runs a capture up to the open editor, its frame drawn and the overlay shown.
    std::shared_ptr<test::StartedVoid> openEditor()
    {
        auto run = test::start(shots->capture());
        // The lambda gives QTRY_COMPARE a void function to return from, as openEditor() itself
        // returns a value.
        [&] { QTRY_COMPARE(frames.size(), std::size_t(1)); }();
        // The list is emptied before the callback runs, so the callback may queue another one, and
        // the next capture can again wait for exactly one entry.
        std::exchange(frames, {}).front()();
        [&] { QTRY_VERIFY(runner->methods().contains("presentCapture")); }();
        return run;
    }
    // The result must be on the session before the page goes back, because leaving the page is
    // what lets the capture go on. Without a result the capture counts as cancelled.
    void close(std::optional<ShotResult> result)
    {
        if (result)
            editor()->setResult(*result);
        navigator->back();
    }
    // The bytes "png" are no real picture, only a value to recognise later; the raw pixels are 2 *
    // 2 * 4 = 16 bytes.
    static ShotResult picture(bool save)
    {
        return ShotResult{QByteArray("png"), QByteArray(16, '\x7f'), 2, 2, save};
    }

private Q_SLOTS:
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        prompts = std::make_shared<test::ScriptedPrompts>();
        navigator = std::make_shared<test::ScriptedNavigator>();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        runner = std::make_unique<WindowRecorder>();
        // A null answer is enough for these three calls to count as done. A test that needs a
        // failure replaces the entry in `answers`.
        for (const char *method : {"enterCapture", "presentCapture", "exitCapture"})
            runner->answers.insert(method, [](const QVariant &) { return QVariant(); });
        runner->answers.insert("captureScreen", [](const QVariant &) { return QVariant(captureMap()); });
        runner->answers.insert("setClipboardImage", [](const QVariant &) { return QVariant(true); });
        shown = true;
        frames.clear();
        taken.clear();
        Screenshots::Hooks hooks;
        // Read at the moment of the question, so a test may change `shown` after the Screenshots
        // object was made.
        hooks.shown = [this] { return shown; };
        hooks.afterNextFrame = [this](std::function<void()> callback) { frames.push_back(std::move(callback)); };
        hooks.messenger = &runner->messenger;
        // A fixed clock, which makes the suggested file name in save() predictable: 14 March 2026,
        // 09:30:05 becomes 20260314_093005.
        hooks.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5)); };
        shots = std::make_unique<Screenshots>(*container, hooks);
        // screenshotTarget() gives access to state outside this object, and the callback here
        // refers to the test, so cleanup() has to empty it again.
        screenshotTarget() = {&conversation, [this](const QByteArray &png) { taken << png; }};
    }
    void cleanup()
    {
        screenshotTarget() = {};
        // `shots` was given a plain pointer to the runner's messenger, so it goes before the
        // runner.
        shots.reset();
        runner.reset();
        container->dispose();
        container.reset();
    }

    // Copy, enter, present once the editor was drawn, exit once it closed; a cancel shows nothing.
    void overlayCallsInOrder()
    {
        auto run = test::start(shots->capture());
        QTRY_COMPARE(frames.size(), std::size_t(1));
        QCOMPARE(runner->methods(), QStringList({"captureScreen", "enterCapture"}));
        // The overlay is told only where to appear; the pixels are not sent back to the runner.
        QCOMPARE(runner->calls[1].arguments,
                 QVariant(QVariantMap{{"left", -4}, {"top", 0}, {"width", 4}, {"height", 2}}));
        QVERIFY(shots->busy());
        QVERIFY(navigator->pushed.back().transition == PageTransition::Immediate);
        QCOMPARE(navigator->pushed.back().page.toString(), QStringLiteral("qrc:/Velmora/Pages/Screenshot/ScreenshotPage.qml"));
        QCOMPARE(editor()->image().size(), QSize(4, 2));
        // The window keeps its own coordinates although the capture starts at -4.
        QCOMPARE(editor()->windows(), QList<QRectF>{QRectF(1, 0, 2, 2)});
        // Gives the event loop time to send a presentCapture too early; with the frame callback
        // still waiting, there must be none.
        QTest::qWait(20);
        QCOMPARE(runner->methods().size(), 2);
        std::exchange(frames, {}).front()();
        QTRY_COMPARE(runner->methods(), QStringList({"captureScreen", "enterCapture", "presentCapture"}));
        close(std::nullopt);
        QTRY_VERIFY(run->done);
        QCOMPARE(runner->methods(), QStringList({"captureScreen", "enterCapture", "presentCapture", "exitCapture"}));
        QVERIFY(prompts->toasts.isEmpty());
        QVERIFY(!shots->busy());
        QVERIFY(!shots->route());
    }

    // Alt+A twice: one capture. Other combinations are no screenshot key.
    void screenshotKey()
    {
        // A bare QObject that handles no keys, so the shortcut has to be caught without the
        // receiver's help.
        QObject target;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
        QCoreApplication::sendEvent(&target, &press);
        // The second press arrives while the first capture is under way and must not start
        // another.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
        QCoreApplication::sendEvent(&target, &again);
        QTRY_COMPARE(frames.size(), std::size_t(1));
        QCOMPARE(runner->methods().count("captureScreen"), 1);

        // Extra modifiers make it another shortcut, with the keypad flag as the one exception
        // checked below.
        const QList<Qt::KeyboardModifiers> others{Qt::AltModifier | Qt::ShiftModifier,
                                                  Qt::AltModifier | Qt::ControlModifier,
                                                  Qt::AltModifier | Qt::MetaModifier, Qt::NoModifier};
        for (const Qt::KeyboardModifiers mods : others)
            QVERIFY(!isScreenshotKey(Qt::Key_A, mods, false));
        QVERIFY(isScreenshotKey(Qt::Key_A, Qt::AltModifier | Qt::KeypadModifier, false));
        QVERIFY(!isScreenshotKey(Qt::Key_A, Qt::AltModifier, true));
        QVERIFY(!isScreenshotKey(Qt::Key_B, Qt::AltModifier, false));

        std::exchange(frames, {}).front()();
        QTRY_VERIFY(runner->methods().contains("presentCapture"));
        close(std::nullopt);
        QTRY_VERIFY(!shots->busy());
        // The runner's hot key starts one as well.
        MethodChannel runnerEnd(WindowChannel::channelName(), &runner->messenger, ChannelSide::Runner);
        runnerEnd.send(QStringLiteral("screenshotHotkey"));
        QTRY_COMPARE(frames.size(), std::size_t(1));
        // The recorder keeps the calls of the whole test, so the second capture brings the count
        // to 2.
        QCOMPARE(runner->methods().count("captureScreen"), 2);
        std::exchange(frames, {}).front()();
        QTRY_COMPARE(runner->methods().count("presentCapture"), 2);
        close(std::nullopt);
        QTRY_VERIFY(!shots->busy());
    }

    void badCaptures_data()
    {
        QTest::addColumn<QVariant>("answer");
        QVariantMap shortPixels = captureMap();
        // 31 bytes, where a picture of 4 by 2 needs 32.
        shortPixels["pixels"] = QByteArray(4 * 2 * 4 - 1, '\xff');
        QVariantMap noWidth = captureMap();
        noWidth["width"] = 0;
        QVariantMap noLeft = captureMap();
        noLeft.remove("left");
        QVariantMap textPixels = captureMap();
        textPixels["pixels"] = QStringLiteral("ffff");
        QVariantMap fractional = captureMap();
        // A double is refused even when its value is whole; the capture's size must arrive as an
        // integer.
        fractional["height"] = 2.0;
        QTest::newRow("one byte short") << QVariant(shortPixels);
        QTest::newRow("width 0") << QVariant(noWidth);
        QTest::newRow("no left") << QVariant(noLeft);
        QTest::newRow("pixels as text") << QVariant(textPixels);
        QTest::newRow("height not an integer") << QVariant(fractional);
        QTest::newRow("null") << QVariant();
        // "throw" and "missing" are no answers of the runner but marks that badCaptures() turns
        // into an exception and a removed handler.
        QTest::newRow("platform error") << QVariant(QStringLiteral("throw"));
        QTest::newRow("no handler") << QVariant(QStringLiteral("missing"));
    }
    void badCaptures()
    {
        QFETCH(QVariant, answer);
        if (answer == QVariant(QStringLiteral("missing"))) {
            runner->answers.remove("captureScreen");
        } else {
            runner->answers.insert("captureScreen", [answer](const QVariant &) -> QVariant {
                if (answer == QVariant(QStringLiteral("throw")))
                    throw PlatformException(QStringLiteral("CAPTURE"), QStringLiteral("no screen"));
                return answer;
            });
        }
        // Whatever was wrong, the capture ends after its first call: the overlay is never entered,
        // one toast tells of the failure, and a new capture is possible.
        test::runTask(shots->capture());
        QCOMPARE(runner->methods(), QStringList{"captureScreen"});
        QCOMPARE(prompts->toasts, texts({kFailed}));
        QVERIFY(!shots->busy());
    }

    void windowsOfTheCapture()
    {
        QVariantMap map = captureMap(100, 50);
        // Windows are clipped to the 100 by 50 picture. The third runs from 90.5 to 110.5 and from
        // -10 to 20, leaving 9.5 by 20 at (90.5, 0). One with no width, one fully outside, one
        // with a text as width and an entry that is no map are dropped without failing the
        // capture. Fractions are allowed here, unlike in the capture's own size.
        map["windows"] = QVariantList{
            QVariantMap{{"left", 10}, {"top", 10}, {"width", 0}, {"height", 20}},
            QVariantMap{{"left", 200}, {"top", 10}, {"width", 20}, {"height", 20}},
            QVariantMap{{"left", 90.5}, {"top", -10}, {"width", 20}, {"height", 30}},
            QVariantMap{{"left", 1}, {"top", 1}, {"width", "2"}, {"height", 2}},
            QStringLiteral("no window"),
            QVariantMap{{"left", 5LL}, {"top", 5}, {"width", 10}, {"height", 10}},
        };
        map["cursor_x"] = 3.5;
        // A cursor needs both coordinates; with x alone there is none, and the picture is still
        // good.
        map.remove("cursor_y");
        const std::optional<ScreenShot> shot = screenShotFromMap(map);
        QVERIFY(shot);
        QCOMPARE(shot->windows, (QList<QRectF>{QRectF(90.5, 0, 9.5, 20), QRectF(5, 5, 10, 10)}));
        QVERIFY(!shot->cursor);
        // A null list of windows counts as an empty one.
        map["windows"] = QVariant();
        map["cursor_y"] = 7;
        QVERIFY(screenShotFromMap(map)->windows.isEmpty());
        QCOMPARE(*screenShotFromMap(map)->cursor, QPointF(3.5, 7));
    }

    // The overlay could not be made: the failure toast, and nothing to exit.
    void enterFails()
    {
        runner->answers.insert("enterCapture", [](const QVariant &) -> QVariant {
            throw PlatformException(QStringLiteral("CAPTURE_WINDOW"),
                                    QStringLiteral("Could not create the desktop capture overlay"));
        });
        // The overlay was never entered, so exitCapture must not follow, and no editor page is
        // pushed.
        test::runTask(shots->capture());
        QCOMPARE(runner->methods(), QStringList({"captureScreen", "enterCapture"}));
        QCOMPARE(prompts->toasts, texts({kFailed}));
        QVERIFY(navigator->pushed.empty());
        QVERIFY(!shots->busy());
    }

    // The overlay's close request ends the editor without a result; the view goes back.
    void cancelledByTheRunner()
    {
        auto run = openEditor();
        int closes = 0;
        // The session only asks to be closed; going back is the view's part, which the test plays
        // here. Without it the capture would keep waiting for its page.
        connect(editor(), &ScreenshotSession::closeRequested, this, [&] {
            ++closes;
            navigator->back();
        });
        MethodChannel runnerEnd(WindowChannel::channelName(), &runner->messenger, ChannelSide::Runner);
        runnerEnd.send(QStringLiteral("screenshotCancelled"));
        QTRY_VERIFY(run->done);
        QCOMPARE(closes, 1);
        QCOMPARE(runner->methods().last(), QStringLiteral("exitCapture"));
        // The runner asked for the cancel, yet the app still takes the overlay down itself,
        // exactly once.
        QCOMPARE(runner->methods().count("exitCapture"), 1);
        QVERIFY(prompts->toasts.isEmpty());
    }

    void done_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<bool>("conversation");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<int>("takenCount");
        // The picture goes to the conversation only if the app is on screen, a conversation is
        // open and the clipboard took the copy. If either of the first two is missing, the
        // "copied" toast tells the user instead; a refused clipboard gives the failure toast.
        QTest::newRow("shown") << true << true << true << QStringList() << 1;
        QTest::newRow("minimised") << false << true << true << texts({kCopied}) << 0;
        QTest::newRow("no conversation") << true << true << false << texts({kCopied}) << 0;
        QTest::newRow("clipboard refused") << false << false << true << texts({kFailed}) << 0;
    }
    // "Done" copies; on screen the open conversation takes the picture without a toast.
    void done()
    {
        QFETCH(bool, onScreen);
        QFETCH(bool, clipboard);
        QFETCH(bool, conversation);
        QFETCH(QStringList, toasts);
        QFETCH(int, takenCount);
        shown = onScreen;
        // `conversation` is the column's bool here and hides the member of the same name.
        if (!conversation)
            screenshotTarget() = {};
        runner->answers.insert("setClipboardImage", [clipboard](const QVariant &) { return QVariant(clipboard); });
        auto run = openEditor();
        close(picture(false));
        QTRY_VERIFY(run->done);
        // Skips captureScreen, enterCapture and presentCapture, the three calls before the editor
        // closed. The overlay is taken down before the clipboard is touched.
        QCOMPARE(runner->methods().mid(3),
                 QStringList({"exitCapture", "setClipboardImage"}));
        const QVariantMap copied = runner->calls.last().arguments.toMap();
        QCOMPARE(copied.value("png").toByteArray(), QByteArray("png"));
        QCOMPARE(copied.value("width"), QVariant(2));
        QCOMPARE(prompts->toasts, toasts);
        QCOMPARE(taken.size(), takenCount);
        if (takenCount)
            QCOMPARE(taken.first(), QByteArray("png"));
    }

    // "Save" suggests the time-stamped name; "已保存" only once the file is written.
    void save()
    {
        QTemporaryDir dir;
        auto run = openEditor();
        close(picture(true));
        // The chooser opens only after the editor has closed with a result marked for saving.
        QTRY_COMPARE(prompts->fileChoosers.size(), std::size_t(1));
        QCOMPARE(prompts->fileChoosers[0].suggestedName, QStringLiteral("Screenshot_20260314_093005.png"));
        QCOMPARE(prompts->fileChoosers[0].mode, FileChooserRequest::Mode::Save);
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        prompts->chooseFiles(QStringList{path});
        QTRY_VERIFY(run->done);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the session's bytes unchanged; nothing is encoded again on the way.
        QCOMPARE(file.readAll(), QByteArray("png"));
        QCOMPARE(prompts->toasts, texts({"已保存"}));
        QVERIFY(!runner->methods().contains("setClipboardImage"));
        QCOMPARE(runner->methods().count("exitCapture"), 1);

        // Cancelled: nothing shown.
        prompts->toasts.clear();
        run = openEditor();
        close(picture(true));
        // Answered choosers stay in the list, so the second run's chooser makes it two.
        QTRY_COMPARE(prompts->fileChoosers.size(), std::size_t(2));
        // Cancelling the chooser is no failure, so neither the saved nor the failure toast
        // appears.
        prompts->chooseFiles(QStringList());
        QTRY_VERIFY(run->done);
        QVERIFY(prompts->toasts.isEmpty());
    }

    // A place that cannot be written (a read-only folder; for the superuser, a "folder" that
    // is a file): the failure toast, never "已保存".
    void saveFails()
    {
        QTemporaryDir dir;
        QString path;
        // The superuser may write to a read-only folder, so that case needs a path that fails for
        // everyone: one below a plain file.
        if (::geteuid() != 0) {
            // The execute bit stays set, since without it names inside the folder could not be
            // looked up.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
            path = dir.filePath(QStringLiteral("shot.png"));
        } else {
            QFile plain(dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            path = dir.filePath(QStringLiteral("plain/shot.png"));
        }
        auto run = openEditor();
        close(picture(true));
        QTRY_COMPARE(prompts->fileChoosers.size(), std::size_t(1));
        prompts->chooseFiles(QStringList{path});
        QTRY_VERIFY(run->done);
        QCOMPARE(prompts->toasts, texts({kFailed}));
        QVERIFY(!QFile::exists(path));
        // The failure comes after the overlay was taken down, and does not lead to a second exit.
        QCOMPARE(runner->methods().count("exitCapture"), 1);
        // Gives the folder its write permission back before QTemporaryDir removes it at the end of
        // the function.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_MAIN(TestScreenshotFlow)
#include "tst_screenshot_flow.moc"
