/*
 * Acts on whichever call controller the container holds, by timers instead of a user's clicks. A
 * container subscription feeds follow(), which moves the state and event subscriptions to the new
 * controller. Each state then goes to changed(), which compares it with flags kept from earlier
 * states, says a line for a difference and schedules answering, hanging up or sharing through
 * later(). The subscription and timer callbacks hold weak pointers to Impl, so none of them keeps
 * it alive.
 */
#include "call_peer.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/state/stream.h"
#include "state/directory.h"

#include <QObject>
#include <QTimer>
#include <stdexcept>

namespace velmora {

// Must already be owned by a shared_ptr when follow() or later() runs: otherwise weak_from_this()
// is empty and their callbacks do nothing.
struct HeadlessCallPeer::Impl : std::enable_shared_from_this<Impl> {
    ProviderContainer *container = nullptr;
    Options options;
    std::shared_ptr<CallController> controller;
    Subscription stateWatch;
    Subscription eventWatch;
    std::optional<ProviderSubscription> providerWatch;
    // Timers of the current call end with it (a late answer must not reach the next call).
    std::unique_ptr<QObject> callTimers;
    std::optional<std::int64_t> ringing;
    bool connected = false;
    bool sharing = false;
    QStringList events;

    void say(const QString &line) const
    {
        if (options.say)
            options.say(line);
    }

    void follow(std::shared_ptr<CallController> next)
    {
        // The same controller again keeps its subscriptions and the timers of a running call.
        if (next == controller)
            return;
        stateWatch = {};
        eventWatch = {};
        callTimers.reset();
        controller = std::move(next);
        if (!controller)
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        stateWatch = controller->state().changes().listen([weak](const CallState &s) {
            if (auto self = weak.lock())
                self->changed(s);
        });
        eventWatch = controller->events().listen([weak](const CallEvent &e) {
            if (auto self = weak.lock()) {
                self->events << e.code;
                self->say(QStringLiteral("event ") + e.code);
            }
        });
        say(QStringLiteral("ready as %1").arg(controller->user().id));
        // A call that already rings is picked up here without waiting for the next change, and an
        // idle state clears flags left by the previous controller.
        changed(controller->state().value());
    }

    // Runs `step` on the controller after `delay`, unless the call ends first.
    void later(std::chrono::milliseconds delay, std::function<QCoro::Task<>(CallController &)> step,
               const QString &what)
    {
        if (!callTimers)
            callTimers = std::make_unique<QObject>();
        std::weak_ptr<Impl> weak = weak_from_this();
        // callTimers is the timer's context object, so destroying it cancels every step still
        // pending.
        QTimer::singleShot(delay, callTimers.get(), [weak, step, what] {
            auto self = weak.lock();
            if (!self || !self->controller)
                return;
            (void)run(self, self->controller, step, what);
        });
    }

    // Static with parameters by value: the coroutine frame owns Impl, the controller and the step
    // until the step ends, even if the peer goes or follow() changes controllers meanwhile.
    static QCoro::Task<> run(std::shared_ptr<Impl> self, std::shared_ptr<CallController> controller,
                             std::function<QCoro::Task<>(CallController &)> step, QString what)
    {
        try {
            co_await step(*controller);
        } catch (const std::exception &error) {
            // The caller drops the task, so a failed step is reported here or nowhere.
            self->say(what + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        }
    }

    void changed(const CallState &s)
    {
        const std::optional<std::int64_t> id = s.call ? std::optional(s.call->id) : std::nullopt;
        // Idle returns before the sharing check, so a call that ends while sharing says no
        // "stopped sharing".
        if (s.phase == CallPhase::idle) {
            callTimers.reset();
            ringing.reset();
            connected = false;
            sharing = false;
            return;
        }
        if (s.sharing != sharing) {
            sharing = s.sharing;
            say(sharing ? QStringLiteral("sharing") : QStringLiteral("stopped sharing"));
        }
        // States can repeat while a call rings: the first incoming state of call 5 sets ringing to
        // 5 and starts one answer timer, and a second one changes nothing.
        if (s.phase == CallPhase::incoming && id && ringing != id) {
            ringing = id;
            say(QStringLiteral("incoming %1 ").arg(*id) + (s.isVideo() ? QStringLiteral("video") : QStringLiteral("voice")));
            if (options.answerAfter)
                later(*options.answerAfter, [](CallController &c) { return c.accept(); }, QStringLiteral("answer"));
        }
        if (s.phase == CallPhase::connected && !connected) {
            connected = true;
            say(QStringLiteral("connected"));
            if (options.hangUpAfter)
                later(*options.hangUpAfter, [](CallController &c) { return c.end(); }, QStringLiteral("hang up"));
            if (options.shareAfter && !s.sharing)
                later(*options.shareAfter, [](CallController &c) { return c.startScreenShare(QStringLiteral("screen:0")); },
                      QStringLiteral("share"));
        }
        // The next connected state then counts as new: it is announced again and schedules its
        // steps again.
        if (s.phase == CallPhase::reconnecting)
            connected = false;
    }
};

HeadlessCallPeer::HeadlessCallPeer(ProviderContainer &container, Options options) : d(std::make_shared<Impl>())
{
    // Only a pointer is kept, so the container must outlive the peer and any unfinished call().
    d->container = &container;
    d->options = std::move(options);
    std::weak_ptr<Impl> weak = d;
    d->providerWatch = container.listen(
        callControllerProvider,
        [weak](const std::shared_ptr<CallController> &next) {
            if (auto self = weak.lock())
                self->follow(next);
        },
        true);
}

HeadlessCallPeer::~HeadlessCallPeer()
{
    // A running call() shares ownership of Impl, so the watch and the timers are ended here and
    // not left to Impl's destructor.
    d->providerWatch.reset();
    d->callTimers.reset();
}

std::shared_ptr<CallController> HeadlessCallPeer::controller() const
{
    return d->controller;
}

QStringList HeadlessCallPeer::eventCodes() const
{
    return d->events;
}

QCoro::Task<> HeadlessCallPeer::call(std::int64_t roomId, bool video, std::optional<std::int64_t> peerId)
{
    // Keeps Impl alive across the awaits below, even if the peer is destroyed meanwhile.
    std::shared_ptr<Impl> self = d;
    const RoomDirectory directory = co_await self->container->future(directoryProvider);
    std::optional<Room> room;
    QStringList known;
    for (const Room &r : directory.rooms) {
        known << QString::number(r.id);
        if (r.id == roomId)
            room = r;
    }
    // A client without the chat sync has no directory snapshot: the named one-to-one room.
    if (!room && peerId) {
        room = Room{};
        room->id = roomId;
        room->kind = QStringLiteral("single");
        room->peerId = peerId;
    }
    if (!room)
        throw std::runtime_error("the room is not in the directory (rooms: " + known.join(QStringLiteral(", ")).toStdString() +
                                 ")");
    // Checked after the directory wait, because follow() may have set or cleared the controller
    // during it.
    if (!self->controller)
        throw std::runtime_error("no call controller (no link)");
    self->say(QStringLiteral("calling room %1").arg(roomId));
    co_await self->controller->startCall(*room, video);
}

} // namespace velmora
