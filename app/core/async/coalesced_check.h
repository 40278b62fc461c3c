#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

// A check that any number of requests within one turn of the event loop run once: a request
// queues the check for the next turn unless one is queued already; a request while the check
// runs is remembered once and queues it again after the run. Nothing runs after `owner` is
// gone or the CoalescedCheck is destroyed.
//
//   CoalescedCheck m_check{this, [this] { return process(); }};
//   connect(hub, &Hub::changed, this, [this] { m_check.request(); });
class CoalescedCheck {
public:
    using Check = std::function<QCoro::Task<>()>;

    CoalescedCheck(QObject *owner, Check check);
    ~CoalescedCheck();
    CoalescedCheck(const CoalescedCheck &) = delete;
    CoalescedCheck &operator=(const CoalescedCheck &) = delete;

    void request();
    bool scheduled() const;
    bool running() const;

private:
    struct State;
    static void schedule(const std::shared_ptr<State> &state);
    static QCoro::Task<> run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace velmora
