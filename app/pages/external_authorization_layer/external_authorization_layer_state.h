#pragma once

// Takes the authorization requests of outside applications one at a time once the session is
// known. Any number of announcements within one turn of the event loop lead to one check; one
// during a check leads to exactly one more after it. Nothing arrives on this desktop.

#include "core/async/coalesced_check.h"
#include "core/state/screen_state.h"

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class ExternalAuthorizations;

class ExternalAuthorizationLayerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ExternalAuthorizationLayerState(QObject *parent = nullptr);
    explicit ExternalAuthorizationLayerState(ProviderContainer &container, QObject *parent = nullptr);
    ~ExternalAuthorizationLayerState() override;

    void schedule();
    // Checks run so far that took from the hub.
    int takes() const { return m_takes; }

private:
    void start();
    QCoro::Task<> process();

    std::shared_ptr<ExternalAuthorizations> m_hub;
    CoalescedCheck m_check{this, [this] { return process(); }};
    int m_takes = 0;
};

} // namespace velmora
