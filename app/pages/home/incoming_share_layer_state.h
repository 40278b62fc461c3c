#pragma once

// The layer that asks for content shared into the app once a signed-in session and the chat
// sync engine exist. Any number of changes before the next turn of the event loop lead to one
// check; a change during a check leads to exactly one more after it.

#include "core/async/coalesced_check.h"
#include "core/state/screen_state.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class IncomingShares;

class IncomingShareLayerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT

public:
    // Whether the chat sync engine is running.
    using EngineReady = std::function<bool()>;

    explicit IncomingShareLayerState(QObject *parent = nullptr);
    IncomingShareLayerState(ProviderContainer &container, EngineReady engineReady, QObject *parent = nullptr);
    ~IncomingShareLayerState() override;

    void schedule();

private:
    void start();
    QCoro::Task<> check();

    EngineReady m_engineReady;
    std::shared_ptr<IncomingShares> m_hub;
    CoalescedCheck m_check{this, [this] { return check(); }};
};

} // namespace velmora
