#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;
class RealtimeSocket;

// Hands the realtime link over to a native push channel after some time in the background,
// and starts a stopped link again otherwise. The desktop has no native channel, so here it
// only ever restarts the link.
class BackgroundHandoff {
public:
    struct Hooks {
        std::function<std::shared_ptr<RealtimeSocket>()> socket;
        std::function<bool()> busy;
        std::function<QCoro::Task<>()> drain;
        std::function<void(const QString &)> log;
    };

    explicit BackgroundHandoff(Hooks hooks, Clock *clock = nullptr,
                               std::chrono::milliseconds delay = std::chrono::seconds(5));
    ~BackgroundHandoff();
    BackgroundHandoff(const BackgroundHandoff &) = delete;
    BackgroundHandoff &operator=(const BackgroundHandoff &) = delete;

    void update(bool background, bool native);
    void dispose();

private:
    void evaluate();
    QCoro::Task<> attempt();

    Hooks m_hooks;
    Clock *m_clock;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_background = false;
    bool m_native = false;
    bool m_draining = false;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmora
