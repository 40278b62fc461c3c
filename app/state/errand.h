#pragma once

// The state the errand and wallet screens share, kept for the life of the app: the errand
// start data, the errand change signal and the wallet overview.

#include "core/async/shared_result.h"
#include "core/state/providers.h"
#include "data/errand_models.h"

#include <cstdint>
#include <qcoro/qcorotask.h>

namespace velmora {

// The start data of the signed-in user; loads again for another user or on invalidation,
// never on a pulse.
extern const FutureProvider<ErrandBoot> errandBootProvider;

// Moves on with every "errand_changed" event of the running sync engine (then unseen, with
// the event's integer "task_id"), with every task change of this client (`bump`), and
// starts again at version 0 with each engine.
class ErrandPulseController : public Notifier<ErrandPulse> {
public:
    ErrandPulse build(Ref &ref) override;
    // Version + 1, unseen unchanged, no task id.
    void bump();
    // Clears unseen (and the task id); nothing at all when already seen.
    void markSeen();

private:
    void onEvent(const Json &event);
};
extern const NotifierProvider<ErrandPulseController> errandPulseProvider;

// The wallet overview of the signed-in user; loads again for another user and with every
// new pulse version. Of the loads started (builds and refreshes) only the newest sets the
// state, and none started for one user lands after a change of user.
class WalletController : public AsyncNotifier<WalletOverview> {
public:
    QCoro::Task<WalletOverview> build(Ref ref) override;
    // Loads again without a loading state in between; a failure keeps an overview shown
    // and becomes the state only when there was none.
    QCoro::Task<> refresh();

private:
    SharedResult<WalletOverview> startLoad();

    std::uint64_t m_started = 0;
    SharedResult<WalletOverview> m_latest;
};
extern const AsyncNotifierProvider<WalletController> walletProvider;

} // namespace velmora
