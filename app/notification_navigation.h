#pragma once

// What a click on a desktop notification opens: the pending target (a room id above 0, or -1
// for the notices page) and the navigation that takes it once the app can navigate: after the
// next drawn frame, with the session known, above whatever covered the router's pages.

#include "core/state/providers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace velmora {

class NotificationTarget : public Notifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build(Ref &ref) override;
    // Takes a room id above 0 or -1; any other value is ignored.
    void set(std::int64_t target);
    void clear();
};

extern const NotifierProvider<NotificationTarget> notificationTargetProvider;

// Brings the window forward and makes the target pending.
void openNotificationTarget(ProviderContainer &container, std::int64_t target);

// Runs work once the next frame has been drawn, and asks for that frame.
class FrameScheduler {
public:
    virtual ~FrameScheduler();
    virtual void afterNextFrame(std::function<void()> callback) = 0;
};

// The app window's frames. Without a window, or while it is hidden (it draws nothing then),
// the callback runs on the next turn of the event loop; a shown window that draws no frame
// within a second gets it then.
class WindowFrameScheduler final : public FrameScheduler {
public:
    WindowFrameScheduler();
    ~WindowFrameScheduler() override;
    void setWindow(QQuickWindow *window);
    void afterNextFrame(std::function<void()> callback) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The window's scheduler; tests put their own in its place.
extern const Provider<std::shared_ptr<FrameScheduler>> frameSchedulerProvider;

class NotificationNavigation;
// Built once by the app root and kept for the life of the app: notification clicks, the
// launch target, and the room refresh until the directory lists the opened room.
extern const Provider<std::shared_ptr<NotificationNavigation>> notificationNavigationProvider;

} // namespace velmora
