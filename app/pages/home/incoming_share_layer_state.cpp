/*
 * Turns changes in the pending shares or in the session into checks that collect shared content.
 * start() wires both sources to schedule(), which only requests a check through m_check. The check
 * itself takes the shares when someone is signed in and the engine is ready, and shows a failure
 * in a dialog.
 */
#include "pages/home/incoming_share_layer_state.h"

#include "core/api/api_error_text.h"
#include "kestrio_ui/overlays.h"
#include "l10n/localized_pick.h"
#include "platform/incoming_shares.h"
#include "state/session.h"

#include <QPointer>

namespace velmora {

IncomingShareLayerState::IncomingShareLayerState(QObject *parent)
    // The chat sync engine is not part of the app yet; until it is, no share is asked for.
    : ScreenState(parent), m_engineReady([] { return false; })
{
    start();
}

IncomingShareLayerState::IncomingShareLayerState(ProviderContainer &container, EngineReady engineReady,
                                                 QObject *parent)
    : ScreenState(container, parent), m_engineReady(std::move(engineReady))
{
    start();
}

IncomingShareLayerState::~IncomingShareLayerState() = default;

void IncomingShareLayerState::start()
{
    m_hub = read(incomingSharesProvider);
    connect(m_hub.get(), &PendingRequests::changed, this, &IncomingShareLayerState::schedule);
    listen(sessionProvider, [this](const AsyncValue<SessionState> &) { schedule(); });
    // The first check does not wait for a change, since shares may already be pending when the
    // layer is created.
    schedule();
}

void IncomingShareLayerState::schedule()
{
    m_check.request();
}

QCoro::Task<> IncomingShareLayerState::check()
{
    const AsyncValue<SessionState> session = read(sessionProvider);
    const SessionState *known = session.valueOrNull();
    if (!known || !known->has_value() || !m_engineReady())
        co_return;
    // The layer can be destroyed while take() is suspended: the guarded pointer detects that, and
    // the local copy of m_hub keeps the hub alive until the call ends.
    QPointer<IncomingShareLayerState> self(this);
    std::shared_ptr<IncomingShares> hub = m_hub;
    std::exception_ptr failure;
    try {
        co_await hub->take();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QelOverlays::instance()->showQelDialog(
            {QVariantMap{{QStringLiteral("label"), localizedPick("确定", "OK")}, {QStringLiteral("value"), true}}},
            QString(), apiErrorText(failure));
    }
}

} // namespace velmora
