/*
 * Runs one screenshot as a single coroutine, capture(), from the copied desktop to the clipboard,
 * a conversation or a file. The hot key signal and the Alt+A event filter both start it, and
 * m_busy turns away a second start. A ScreenshotSession carries the picture to the editor page and
 * the result back, and m_route points at it so that a cancel can ask the page to close. The
 * runner's steps must keep their order: capture, enter, present once the page has had its frame,
 * exit. Failures meet in one place, which closes the editor, leaves the overlay if it was entered
 * and shows a toast.
 */
#include "ui/screenshots.h"

#include "core/async/thread_pool.h"
#include "l10n/localized_pick.h"
#include "platform/clipboard_image.h"
#include "router/app_routes.h"
#include "ui/logging.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <coroutine>
#include <cstring>
#include <stdexcept>

namespace velmora {

namespace {

constexpr const char *kFailedZh = "截图失败";
constexpr const char *kFailedEn = "Couldn't take the screenshot";

// The runner's pixels (blue, green, red, alpha) as a picture ready to draw: premultiplied,
// which the capture's opaque pixels already are.
QImage decodeShot(const ScreenShot &shot)
{
    QImage image(shot.width, shot.height, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // Rows are packed at 4 bytes a pixel: at width 1920 a row is 7680 bytes and row 2 starts at
    // byte 15360. The offsets are computed in qsizetype so that a large desktop does not overflow
    // int.
    const qsizetype row = qsizetype(shot.width) * 4;
    const char *source = shot.pixels.constData();
    for (int y = 0; y < shot.height; ++y)
        std::memcpy(image.scanLine(y), source + qsizetype(y) * row, size_t(row));
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Rethrowing is the way to reach the type behind an exception_ptr. The pointer must not be null.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return channelErrorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ScreenshotSession::ScreenshotSession(QImage image, QList<QRectF> windows, std::optional<QPointF> cursor,
                                     QObject *parent)
    : QObject(parent), m_image(std::move(image)), m_windows(std::move(windows)), m_cursor(cursor)
{
}

// Only the picture is dropped; the windows, the cursor and the result stay readable. A second call
// does no harm.
void ScreenshotSession::release()
{
    m_image = QImage();
}

bool isScreenshotKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (key != Qt::Key_A || autoRepeat)
        return false;
    // Only these four modifiers are looked at. Alt+A passes and Alt+Shift+A does not.
    return (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
}

// The parts are zero-padded, so 09:07:03 becomes 090703 and the names sort by time.
QString screenshotFileName(const QDateTime &localTime)
{
    return QStringLiteral("Screenshot_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".png");
}

Screenshots::Screenshots(ProviderContainer &container) : Screenshots(container, Hooks()) {}

Screenshots::Screenshots(ProviderContainer &container, Hooks hooks) : m_container(container), m_hooks(std::move(hooks))
{
    // The hot key first: its read installs the channel's handler, which the cancel relies on.
    ScreenCapture *hotkey = ScreenCapture::onHotkey(messenger());
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    m_hotkey = connect(hotkey, &ScreenCapture::hotkey, this, [this] { (void)capture(); });
    m_cancel = connect(ScreenCapture::onCancel(), &ScreenCapture::cancelled, this, [this] { closeEditor(); });
    // Before focus handling: the application sees every key event first.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_filtering = true;
    }
}

Screenshots::~Screenshots()
{
    dispose();
}

// Can be called twice, as happens when the provider disposes it and the destructor follows. It
// stops new triggers but does not end a capture already under way.
void Screenshots::dispose()
{
    disconnect(m_hotkey);
    disconnect(m_cancel);
    if (m_filtering) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_filtering = false;
    }
}

void Screenshots::setShown(std::function<bool()> shown)
{
    m_hooks.shown = std::move(shown);
}

void Screenshots::setAfterNextFrame(std::function<void(std::function<void()>)> afterNextFrame)
{
    m_hooks.afterNextFrame = std::move(afterNextFrame);
}

// Looked up on each call, so without a hook the current main messenger is used.
ChannelMessenger *Screenshots::messenger() const
{
    return m_hooks.messenger ? m_hooks.messenger : ChannelMessenger::main();
}

bool Screenshots::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isScreenshotKey(key->key(), key->modifiers(), key->isAutoRepeat())) {
            (void)capture();
            // The key press is consumed, so the focused item does not also receive Alt+A.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// This only asks the page to close. The capture goes on by itself once the page's route is popped,
// and without an open editor nothing happens.
void Screenshots::closeEditor()
{
    if (m_route)
        m_route->requestClose();
}

void Screenshots::toast(const char *zh, const char *en)
{
    const std::shared_ptr<Prompts> prompts = m_container.read(promptsProvider);
    if (prompts)
        prompts->toast(localizedPick(zh, en));
}

// Suspends until the scheduled callback resumes it. A custom hook must call its callback exactly
// once: without the call the capture stays suspended and busy, and a finished coroutine must not
// be resumed again.
QCoro::Task<> Screenshots::nextFrame()
{
    struct Awaiter {
        std::function<void(std::function<void()>)> schedule;
        QPointer<QObject> context;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            auto resume = [handle] { handle.resume(); };
            if (schedule)
                schedule(resume);
            else
                QTimer::singleShot(0, QCoreApplication::instance(), resume);
        }
        void await_resume() const noexcept {}
    };
    Awaiter frame{m_hooks.afterNextFrame, this};
    co_await frame;
}

QCoro::Task<> Screenshots::capture()
{
    const std::shared_ptr<Navigator> navigator = m_container.read(navigatorProvider);
    if (!navigator || m_busy)
        co_return;
    // Set before the first suspension, so a second trigger arriving during any later wait is
    // turned away above.
    m_busy = true;
    // The object can be destroyed during any wait, so members are touched only after this pointer
    // has been checked again.
    QPointer<Screenshots> self(this);
    // One messenger is kept for the whole run, so the overlay is left through the same channel it
    // was entered by.
    ChannelMessenger *channels = messenger();
    bool entered = false;
    std::unique_ptr<ScreenshotSession> session;
    std::exception_ptr failure;
    try {
        // Read before the view moves into the overlay. It decides later whether the open
        // conversation may take the picture.
        const bool shown = m_hooks.shown && m_hooks.shown();
        QCoro::Task<std::optional<ScreenShot>> copying = ScreenCapture::captureScreen(channels);
        std::optional<ScreenShot> shot = co_await std::move(copying);
        if (!self)
            co_return;
        if (!shot) {
            toast(kFailedZh, kFailedEn);
            m_route = nullptr;
            m_busy = false;
            co_return;
        }
        // The decoding runs on a worker with its own copy of the shot, as copying and converting a
        // whole desktop would hold up the interface.
        auto decode = [shot] { return decodeShot(*shot); };
        QCoro::Task<QImage> decoding = runOnThreadPool(std::move(decode));
        QImage image = co_await std::move(decoding);
        if (!self)
            co_return;
        if (image.isNull())
            throw std::runtime_error("the capture could not be decoded");
        QCoro::Task<> entering = ScreenCapture::enterCapture(*shot, channels);
        co_await std::move(entering);
        // From here on a failure must also leave the overlay; the block after the catch goes by
        // this flag.
        entered = true;
        if (!self)
            co_return;

        session = std::make_unique<ScreenshotSession>(std::move(image), shot->windows, shot->cursor);
        // The raw pixels are dropped before the editor opens, since the session now has the
        // decoded picture and its own windows and cursor. enterCapture needed the shot, so this
        // cannot come earlier.
        shot.reset();
        // Set before the page is pushed, so a cancel that arrives while it opens already finds the
        // session.
        m_route = session.get();
        const std::optional<PageContent> page = namedPage(QStringLiteral("screenshot"));
        if (!page)
            throw std::runtime_error("the screenshot editor is missing");
        PageRequest request{page->page, page->properties};
        request.properties.insert(QStringLiteral("session"), QVariant::fromValue(static_cast<QObject *>(session.get())));
        request.transition = PageTransition::Immediate;
        // Started now; it completes when the editor's route is popped.
        QCoro::Task<std::optional<QVariant>> editing = navigator->pushPage(std::move(request));
        // The page gets its frame before the overlay is presented, so the user does not see the
        // overlay without the editor.
        co_await nextFrame();
        if (!self)
            co_return;
        QCoro::Task<> presenting = ScreenCapture::presentCapture(channels);
        co_await std::move(presenting);
        (void)co_await std::move(editing);
        if (!self)
            co_return;
        QCoro::Task<> exiting = ScreenCapture::exitCapture(channels);
        co_await std::move(exiting);
        // Cleared before the result is handled: a failed save then ends in the catch without
        // leaving the overlay a second time.
        entered = false;
        if (!self)
            co_return;
        // Empty when the editor closed without "Done" or "Save"; the flow then ends silently. The
        // copy lets the picture be freed before a save dialog that may stay open for long.
        std::optional<ShotResult> result = session->result();
        session->release();
        if (result) {
            QCoro::Task<> handling = handle(std::move(*result), shown);
            co_await std::move(handling);
        }
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the error is kept and the cleanup that
        // has to wait runs below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        closeEditor();
        qCWarning(lcUi).noquote() << QStringLiteral("Screenshot: ") + errorText(failure);
        toast(kFailedZh, kFailedEn);
    }
    if (entered) {
        QCoro::Task<> exiting = ScreenCapture::exitCapture(channels);
        co_await std::move(exiting);
        if (!self)
            co_return;
    }
    m_route = nullptr;
    if (session) {
        session->release();
        // The page may still hold it while it closes.
        session.release()->deleteLater();
    }
    // Cleared last, so a new capture cannot start while this one still holds the session or the
    // overlay.
    m_busy = false;
}

// "Done" copies the picture and then offers it to the open conversation; "Save" opens the save
// dialog.
QCoro::Task<> Screenshots::handle(ShotResult result, bool shown)
{
    QPointer<Screenshots> self(this);
    if (!result.save) {
        QCoro::Task<bool> copying =
            copyImageToClipboard(result.png, result.rgba, result.width, result.height, messenger());
        const bool copied = co_await std::move(copying);
        if (!self)
            co_return;
        const ScreenshotTarget &target = screenshotTarget();
        // A conversation takes the picture only if the main window was on screen at the start. The
        // picture appearing there is the feedback, so no toast follows, whatever the clipboard
        // copy returned.
        if (shown && target.owner && target.take) {
            target.take(result.png);
            co_return;
        }
        if (copied)
            toast("截图已复制，可粘贴到聊天或其他应用", "Screenshot copied. Paste it into a chat or another app");
        else
            toast(kFailedZh, kFailedEn);
        co_return;
    }
    // Read before the dialog opens, so the suggested name does not depend on how long the user
    // takes to choose.
    const QDateTime now = m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
    const ViewContext context = ViewContext::of(m_container, this);
    QCoro::Task<bool> saving = saveBytesAs(context, result.png, screenshotFileName(now));
    // A failed write throws and ends as the failure toast.
    const bool saved = co_await std::move(saving);
    if (self && saved)
        toast("已保存", "Saved");
}

const Provider<std::shared_ptr<Screenshots>> screenshotsProvider{
    "screenshotsProvider", [](Ref &ref) -> std::shared_ptr<Screenshots> {
        // Deletion is deferred because the last reference may go while one of the object's own
        // handlers is still running.
        std::shared_ptr<Screenshots> screenshots(new Screenshots(ref.container()),
                                                 [](Screenshots *s) { s->deleteLater(); });
        // Disposing unhooks the triggers at once, ahead of the deferred deletion. The weak pointer
        // keeps this callback from holding the object alive.
        ref.onDispose([weak = std::weak_ptr<Screenshots>(screenshots)] {
            if (const auto s = weak.lock())
                s->dispose();
        });
        return screenshots;
    },
    Lifetime::KeepAlive};

} // namespace velmora
