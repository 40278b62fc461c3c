/*
 * Lends the owner window's items to a temporary window and takes them back. create() notes which
 * window has the focus, then builds the hidden overlay and moves the items; present() shows it.
 * destroy() undoes the move before the overlay is deleted, then restores the focus.
 */
#include "capture_overlay.h"

#include "linux/x11_desktop.h"
#include "screen_capture.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmora::runner {

class OverlayWindow : public QQuickWindow {
public:
    explicit OverlayWindow(std::function<void()> onClose) : m_onClose(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The editor decides when the screenshot ends; closing only tells it.
        event->ignore();
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

CaptureOverlay::CaptureOverlay(QQuickWindow *owner, std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_owner(owner), m_onClose(std::move(onClose))
{
}

CaptureOverlay::~CaptureOverlay()
{
    destroy();
}

QQuickWindow *CaptureOverlay::window() const
{
    return m_window.get();
}

bool CaptureOverlay::create(const QRect &native)
{
    // A second create() would overwrite the saved focus and item list, so it is refused while a
    // window exists.
    if (m_window || !m_owner || native.isEmpty())
        return false;
    m_rect = toLogicalRect(native);
    // Read before the overlay can take the focus. The X11 id also covers windows of other
    // programs, for which focusWindow() is null.
    m_previousNative = x11ActiveWindow();
    m_previous = QGuiApplication::focusWindow();

    // Reads the member at call time instead of copying it, so clearing it in destroy() takes
    // effect here.
    m_window = std::make_unique<OverlayWindow>([this] {
        if (m_onClose)
            m_onClose();
    });
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window->setTitle(QStringLiteral("截图"));
    m_window->setCursor(Qt::CrossCursor);
    m_window->setColor(m_owner->color());
    m_window->setMinimumSize(QSize(1, 1));
    m_window->setMaximumSize(m_rect.size());
    m_window->setGeometry(m_rect);
    // A copy of the list, since each setParentItem() below changes the owner's own children.
    const QList<QQuickItem *> content = m_owner->contentItem()->childItems();
    for (QQuickItem *item : content) {
        item->setParentItem(m_window->contentItem());
        m_items.append(item);
    }
    return true;
}

void CaptureOverlay::present()
{
    if (!m_window)
        return;
    m_window->setGeometry(m_rect);
    if (!m_window->isVisible()) {
        // Revealed with its first frame at this size, so the old picture never flashes.
        m_window->setOpacity(0);
        // The connection ends after one frame, or with the window if that goes first.
        QObject::connect(
            m_window.get(), &QQuickWindow::frameSwapped, m_window.get(),
            [window = m_window.get()] { window->setOpacity(1); }, Qt::SingleShotConnection);
        m_window->show();
    }
    bringToFront();
}

void CaptureOverlay::bringToFront()
{
    if (!m_window || !m_window->isVisible())
        return;
    m_window->raise();
    m_window->requestActivate();
}

void CaptureOverlay::destroy()
{
    if (m_window) {
        m_window->hide();
        if (m_owner) {
            for (const QPointer<QQuickItem> &item : std::as_const(m_items)) {
                // Items deleted meanwhile are null here, and those moved to another parent are
                // left there.
                if (item && item->parentItem() == m_window->contentItem())
                    item->setParentItem(m_owner->contentItem());
            }
        }
        m_items.clear();
        // Only after the items have left, or they would lose their parent item and no longer be
        // drawn.
        m_window.reset();

        // The keyboard goes back where it was, to a window still shown.
        const bool ownerWasActive =
            m_owner && (m_previous == m_owner || (m_previousNative && m_previousNative == m_owner->winId()));
        // If the owner had the focus but is now hidden or minimized, nothing is activated.
        if (ownerWasActive) {
            if (m_owner->isVisible() && !(m_owner->windowStates() & Qt::WindowMinimized))
                m_owner->requestActivate();
        } else if (m_previousNative) {
            x11ActivateWindow(m_previousNative);
        } else if (m_previous && m_previous->isVisible() &&
                   !(m_previous->windowStates() & Qt::WindowMinimized)) {
            m_previous->requestActivate();
        }
    }
    // Cleared even when no window was created, which also releases whatever the callback captured.
    m_onClose = {};
}

} // namespace velmora::runner
