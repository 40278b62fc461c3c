/*
 * Carries a notification click to the page it names. Clicks on alerts, the launch target and the
 * Android target all end in openNotificationTarget, which stores the id in
 * notificationTargetProvider. The listener on that provider calls navigate, which waits for a
 * frame; afterFrame then takes the stored id, clears it and moves the router. An opened room stays
 * in m_openedRoom until the directory lists it, so refreshMissing can ask again whenever the link
 * comes back. Waiting callbacks hold weak references, so none of them keeps the navigation alive.
 */
#include "notification_navigation.h"

#include "core/format/format.h"
#include "desktop/desktop.h"
#include "desktop/mobile_bridges.h"
#include "platform/alerts.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/session.h"
#include "ui/page_navigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace velmora {

std::optional<std::int64_t> NotificationTarget::build(Ref &)
{
    return std::nullopt;
}

void NotificationTarget::set(std::int64_t target)
{
    // A refused value leaves an earlier pending target in place: after set(42), set(0) or set(-5)
    // still leaves 42 to be opened.
    if (target > 0 || target == -1)
        setState(target);
}

void NotificationTarget::clear()
{
    setState(std::nullopt);
}

const NotifierProvider<NotificationTarget> notificationTargetProvider{"notificationTargetProvider"};

void openNotificationTarget(ProviderContainer &container, std::int64_t target)
{
    // Without a desktop object the target is still stored; only bringing the window forward is
    // left out.
    if (const std::shared_ptr<Desktop> desktop = container.read(desktopProvider))
        desktop->showAndFocus();
    container.notifier(notificationTargetProvider)->set(target);
}

// ---- frames

FrameScheduler::~FrameScheduler() = default;

struct WindowFrameScheduler::Impl {
    QObject context; // lives on the UI thread: frameSwapped comes from the render thread
    // Turns null by itself when the window is destroyed, which sends afterNextFrame down its timer
    // path.
    QPointer<QQuickWindow> window;
};

WindowFrameScheduler::WindowFrameScheduler() : m_impl(std::make_unique<Impl>()) {}

// Defined here because Impl is complete only in this file. Destroying its context also drops
// callbacks still waiting on a timer or a frame.
WindowFrameScheduler::~WindowFrameScheduler() = default;

void WindowFrameScheduler::setWindow(QQuickWindow *window)
{
    m_impl->window = window;
}

void WindowFrameScheduler::afterNextFrame(std::function<void()> callback)
{
    QQuickWindow *window = m_impl->window;
    if (!window || !window->isVisible()) {
        QTimer::singleShot(0, &m_impl->context, std::move(callback));
        return;
    }
    // The frame signal and the timer share this one function, so whichever comes first takes it.
    // With a frame after 16 ms the callback runs then, and the timer at 1000 ms finds it empty.
    auto once = std::make_shared<std::function<void()>>(std::move(callback));
    auto run = [once] {
        if (!*once)
            return;
        // Emptied before the call, so the second trigger can't run it again even if the callback
        // itself lets further events through.
        const std::function<void()> callback = std::exchange(*once, {});
        callback();
    };
    // The context object moves the call from the render thread to the context's own thread. Both
    // triggers therefore run on one thread and the shared function needs no lock.
    QObject::connect(window, &QQuickWindow::frameSwapped, &m_impl->context, run, Qt::SingleShotConnection);
    QTimer::singleShot(1000, &m_impl->context, run);
    // An idle window swaps no frames, so without this request the callback would wait for the
    // timer. It comes after the connection so that the requested frame can't be missed.
    window->update();
}

const Provider<std::shared_ptr<FrameScheduler>> frameSchedulerProvider{
    "frameSchedulerProvider", [](Ref &) -> std::shared_ptr<FrameScheduler> {
        return std::make_shared<WindowFrameScheduler>();
    }};

// ---- navigation

class NotificationNavigation : public std::enable_shared_from_this<NotificationNavigation> {
public:
    explicit NotificationNavigation(ProviderContainer &container) : m_container(container) {}

    void start(Ref &ref);
    void dispose()
    {
        m_disposed = true;
        m_taps.cancel();
        m_native.cancel();
    }

private:
    void navigate();
    void afterFrame();
    void refreshMissing();
    void takeLaunchTarget();
    static QCoro::Task<> takeNative(std::weak_ptr<NotificationNavigation> weak);
    bool signedIn() const;

    ProviderContainer &m_container;
    bool m_disposed = false;
    // True from navigate until afterFrame starts. Clicks on rooms 5 and 9 within that time cause
    // one navigation, to 9, because the target is read only when the frame arrives.
    bool m_scheduled = false;
    // The room opened last while the directory is not yet known to list it; empty for the notices
    // page.
    std::optional<std::int64_t> m_openedRoom;
    Subscription m_taps;
    Subscription m_native;
};

void NotificationNavigation::start(Ref &ref)
{
    // Works only once a shared_ptr owns the object, so this setup can't move into the constructor.
    std::weak_ptr<NotificationNavigation> weak = weak_from_this();
    if (const std::shared_ptr<Alerts> alerts = ref.read(alertsProvider))
        m_taps = alerts->taps().listen([weak](const std::int64_t &target) {
            if (const auto self = weak.lock(); self && !self->m_disposed)
                openNotificationTarget(self->m_container, target);
        });
    // The event's value is ignored: it only tells that a target waits, and takeNative fetches it.
    if (const std::shared_ptr<AndroidBackground> background = ref.read(androidBackgroundProvider))
        m_native = background->nativeTargets().listen([weak](const bool &) { (void)takeNative(weak); });
    ref.listen(notificationTargetProvider, [weak](const std::optional<std::int64_t> &) {
        if (const auto self = weak.lock())
            self->navigate();
    });
    ref.listen(sessionProvider, [weak](const AsyncValue<SessionState> *previous, const AsyncValue<SessionState> &next) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A pending target belongs to the user it arrived for. Going from user 7 to user 8, to
        // signed out or to a state without a value drops it; 7 to 7 keeps it, and so does a
        // session that had no user before. The drop precedes navigate, which then finds nothing to
        // open.
        const SessionState *before = previous ? previous->valueOrNull() : nullptr;
        if (before && before->has_value()) {
            const SessionState *after = next.valueOrNull();
            const bool sameUser = after && after->has_value() && (*after)->user.id == (*before)->user.id;
            if (!sameUser) {
                self->m_openedRoom.reset();
                self->m_container.notifier(notificationTargetProvider)->clear();
            }
        }
        self->navigate();
    });
    ref.listen(linkStatusProvider, [weak](const LinkStatus *previous, const LinkStatus &status) {
        const auto self = weak.lock();
        // Only the change to online counts, so repeated online reports cause no further refresh.
        if (self && status == LinkStatus::online && (!previous || *previous != LinkStatus::online))
            self->refreshMissing();
    });
    // After the build: a click that started the program (or came before anyone listened).
    QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
        if (const auto self = weak.lock(); self && !self->m_disposed)
            self->takeLaunchTarget();
    });
}

void NotificationNavigation::takeLaunchTarget()
{
    if (const std::shared_ptr<Alerts> alerts = m_container.read(alertsProvider))
        if (const std::optional<std::int64_t> target = alerts->takeLaunchTarget())
            openNotificationTarget(m_container, *target);
    (void)takeNative(weak_from_this());
}

QCoro::Task<> NotificationNavigation::takeNative(std::weak_ptr<NotificationNavigation> weak)
{
    // The background object is held through the wait, but the navigation is not: the lock ends
    // with the if below and is taken anew after co_await, since disposal may happen in between.
    std::shared_ptr<AndroidBackground> background;
    if (const auto self = weak.lock(); self && !self->m_disposed)
        background = self->m_container.read(androidBackgroundProvider);
    if (!background)
        co_return;
    const std::optional<std::int64_t> target = co_await background->takeTarget();
    const auto self = weak.lock();
    if (self && !self->m_disposed && target)
        openNotificationTarget(self->m_container, *target);
}

void NotificationNavigation::navigate()
{
    if (m_disposed || m_scheduled || !m_container.read(notificationTargetProvider))
        return;
    m_scheduled = true;
    std::weak_ptr<NotificationNavigation> weak = weak_from_this();
    m_container.read(frameSchedulerProvider)->afterNextFrame([weak] {
        if (const auto self = weak.lock())
            self->afterFrame();
    });
}

void NotificationNavigation::afterFrame()
{
    // Reset before any return; otherwise an early exit would block every later navigation.
    m_scheduled = false;
    if (m_disposed)
        return;
    const std::optional<std::int64_t> target = m_container.read(notificationTargetProvider);
    if (!target)
        return;
    const AsyncValue<SessionState> session = m_container.read(sessionProvider);
    const SessionState *known = session.valueOrNull();
    // Still loading: the next session change navigates again.
    if (!known)
        return;
    // Cleared before the router moves, with the id kept in the local copy. Clearing calls the
    // listener again, but navigate stops at the empty target. A signed-out session uses up the
    // click without opening anything.
    m_container.notifier(notificationTargetProvider)->clear();
    if (!known->has_value())
        return;
    if (const std::shared_ptr<Navigator> navigator = m_container.read(navigatorProvider))
        closeCovers(*navigator);
    if (const std::shared_ptr<Router> router = m_container.read(routerProvider))
        router->go(*target == -1 ? QStringLiteral("/chats/notices") : chatRoutePath(*target));
    m_openedRoom = *target > 0 ? target : std::nullopt;
    refreshMissing();
}

bool NotificationNavigation::signedIn() const
{
    const AsyncValue<SessionState> session = m_container.read(sessionProvider);
    const SessionState *known = session.valueOrNull();
    return known && known->has_value();
}

void NotificationNavigation::refreshMissing()
{
    if (m_disposed || !m_openedRoom || !signedIn())
        return;
    const AsyncValue<RoomDirectory> directory = m_container.read(directoryProvider);
    // A directory without a value is treated like one that lacks the room: both lead to the
    // refresh below.
    if (const RoomDirectory *listed = directory.valueOrNull()) {
        for (const Room &room : listed->rooms) {
            if (room.id == *m_openedRoom) {
                m_openedRoom.reset();
                return;
            }
        }
    }
    // Stays open: checked again each time the link comes back online.
    (void)ignoreRefreshFailure(m_container.notifier(directoryProvider)->refresh());
}

const Provider<std::shared_ptr<NotificationNavigation>> notificationNavigationProvider{
    "notificationNavigationProvider", [](Ref &ref) {
        auto navigation = std::make_shared<NotificationNavigation>(ref.container());
        navigation->start(ref);
        // The captured pointer keeps the navigation alive until the provider is disposed; the
        // other callbacks hold it weakly.
        ref.onDispose([navigation] { navigation->dispose(); });
        return navigation;
    }};

} // namespace velmora
