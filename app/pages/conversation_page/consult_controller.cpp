/*
 * Tracks the consult of one room and sends the commands that open or close it. setRoom() copies
 * what is needed from the room, canReply() weighs that copy against the clock, and act() builds a
 * command or reuses the pending one and hands it to send(). Listeners learn of progress through
 * changed().
 */
#include "pages/conversation_page/consult_controller.h"

#include "core/format/format.h"
#include "core/time/clock.h"
#include "data/chat_models.h"
#include "pages/conversation_page/conversation_header.h"

namespace velmora {

ConsultController::ConsultController(Clock &clock, Runner run, ErrorSink toast, QObject *parent)
    : QObject(parent), m_clock(clock), m_run(std::move(run)), m_toast(std::move(toast))
{
}

ConsultController::~ConsultController() = default;

void ConsultController::setRoom(const Room *room)
{
    m_business = room && room->kind == QLatin1String("business");
    m_roomId = room ? room->id : 0;
    m_epoch = room ? room->interactionEpoch : 0;
    m_businessMap = room ? room->business : Json::object();
    // A timer already running is kept, so frequent room updates do not keep pushing the next
    // re-check back.
    if (m_business && !m_recheck) {
        m_recheck = m_clock.periodic(kRecheck, [this] { emit changed(); });
    } else if (!m_business) {
        m_recheck.reset();
    }
}

bool ConsultController::canReply() const
{
    return !m_business || BusinessState::of(m_businessMap).canReply(m_clock.nowSeconds());
}

QCoro::Task<> ConsultController::act(QString action)
{
    if (m_busy)
        co_return;
    if (!m_pending || m_pending->action() != action) {
        Json body = Json::object();
        if (action == QLatin1String("consult")) {
            // Opening a consult names the service; other actions name the room and the epoch last
            // seen by setRoom().
            body["id"] = BusinessState::of(m_businessMap).serviceId;
        } else {
            body["room_id"] = m_roomId;
            body["epoch"] = m_epoch;
        }
        m_pending.emplace(action, std::move(body));
    }
    m_error = nullptr;
    emit changed();
    co_await send(QPointer<ConsultController>(this), *m_pending);
}

// Static, with the command taken by value, because the controller may be destroyed during the
// wait. Nothing of it is touched afterwards until the pointer has been checked.
QCoro::Task<> ConsultController::send(QPointer<ConsultController> self, ApplicationCommand command)
{
    self->m_busy = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await self->m_run(command);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_busy = false;
    if (!failure) {
        self->m_pending.reset();
    } else {
        self->m_error = failure;
        // Rejected by the service: the command is settled. Otherwise its result is unknown
        // and it stays pending so a retry repeats it with the same request key.
        if (isClientError(failure))
            self->m_pending.reset();
        // The wait bar shows the error; with the composer on screen nothing would.
        if (!self->waitBarShown() && self->m_toast)
            self->m_toast(failure);
    }
    emit self->changed();
}

} // namespace velmora
