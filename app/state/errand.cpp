/*
 * Keeps the errand start data, a change counter and the wallet overview for the signed-in user. An
 * "errand_changed" event or a local bump raises the counter's version, and the wallet watches that
 * version, so either one rebuilds it. Wallet builds and refreshes both start loads through
 * startLoad, which numbers them. After each await the number is compared again, so that an
 * overtaken load cannot publish its result.
 */
#include "state/errand.h"

#include "core/format/format.h"
#include "data/errand_repository.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "state/session.h"

namespace velmora {

namespace {

// Carries the outcome of one load into the shared result. Failures must be caught here, since
// nobody awaits this task and those waiting on the result would otherwise never resume. The frame
// holds the repository for the whole request.
QCoro::Task<> settleWalletLoad(std::shared_ptr<ErrandRepository> repository, SharedResult<WalletOverview> result)
{
    try {
        auto loading = repository->walletOverview();
        result.resolve(co_await std::move(loading));
    } catch (...) {
        result.fail(std::current_exception());
    }
}

} // namespace

const FutureProvider<ErrandBoot> errandBootProvider{
    "errandBootProvider", [](Ref ref) -> QCoro::Task<ErrandBoot> {
        ref.watch(userIdProvider);
        const std::shared_ptr<ErrandRepository> repository = ref.read(errandRepositoryProvider);
        auto loading = repository->bootstrap();
        co_return co_await std::move(loading);
    }};

ErrandPulse ErrandPulseController::build(Ref &ref)
{
    const std::shared_ptr<ChatSync> sync = ref.watch(chatSyncProvider);
    if (!sync)
        return {};
    // A weak pointer, so the event subscription does not keep the controller alive and an event
    // arriving after its end is ignored.
    std::weak_ptr<Notifier<ErrandPulse>> weak = weak_from_this();
    auto subscription = std::make_shared<Subscription>(sync->events().listen([weak](const Json &event) {
        if (auto self = weak.lock())
            static_cast<ErrandPulseController &>(*self).onEvent(event);
    }));
    ref.onDispose([subscription] { subscription->cancel(); });
    return {};
}

void ErrandPulseController::onEvent(const Json &event)
{
    const Json &type = jsonField(event, "type");
    if (!type.is_string() || type.get<std::string>() != "errand_changed")
        return;
    const ErrandPulse now = state();
    // From version 5, an event with task_id 42 gives version 6, unseen, task 42. Starting from the
    // current state keeps the version rising within one engine.
    setState({now.version + 1, true, jsonInteger(jsonField(event, "task_id"))});
}

void ErrandPulseController::bump()
{
    const ErrandPulse now = state();
    setState({now.version + 1, now.unseen, std::nullopt});
}

void ErrandPulseController::markSeen()
{
    const ErrandPulse now = state();
    if (!now.unseen)
        return;
    // The version stays as it is, so marking as seen does not make the wallet load again.
    setState({now.version, false, std::nullopt});
}

const NotifierProvider<ErrandPulseController> errandPulseProvider{"errandPulseProvider"};

SharedResult<WalletOverview> WalletController::startLoad()
{
    SharedResult<WalletOverview> result;
    // The number and the shared result are set before the load starts, because a QCoro task runs
    // at once up to its first suspension. Whoever compares m_started afterwards then finds
    // m_latest belonging to the same load.
    ++m_started;
    m_latest = result;
    (void)settleWalletLoad(ref().read(errandRepositoryProvider), result);
    return result;
}

QCoro::Task<WalletOverview> WalletController::build(Ref ref)
{
    auto self = shared_from_this();
    ref.watch(userIdProvider);
    // Only the version is selected; changes of the unseen flag or the task id alone do not rebuild
    // the wallet.
    ref.watch(errandPulseProvider, [](const ErrandPulse &pulse) { return pulse.version; });
    startLoad();
    // A refresh started meanwhile is newer: its outcome is this build's too.
    for (;;) {
        // If this build waits for load 1 and a refresh starts load 2, the numbers differ once load
        // 1 settles. Its value or failure is dropped and the loop waits for load 2.
        const std::uint64_t generation = m_started;
        const SharedResult<WalletOverview> latest = m_latest;
        std::exception_ptr failure;
        std::optional<WalletOverview> overview;
        try {
            overview = co_await latest;
        } catch (...) {
            failure = std::current_exception();
        }
        if (generation != m_started)
            continue;
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*overview);
    }
}

QCoro::Task<> WalletController::refresh()
{
    auto self = shared_from_this();
    const Ref started = ref();
    // Remembered before the load, so that a result fetched for one user is not shown after a
    // switch to another.
    const std::optional<qint64> user = started.mounted() ? started.read(userIdProvider) : std::nullopt;
    const SharedResult<WalletOverview> result = startLoad();
    const std::uint64_t generation = m_started;
    std::exception_ptr failure;
    std::optional<WalletOverview> overview;
    try {
        overview = co_await result;
    } catch (...) {
        failure = std::current_exception();
    }
    // Asked for again after the await, so the checks use the ref the controller holds now.
    const Ref now = ref();
    // A newer load, or another user, owns the state now.
    if (generation != m_started || !now.mounted() || now.read(userIdProvider) != user)
        co_return;
    if (!failure) {
        setData(std::move(*overview));
        co_return;
    }
    // The failed load is not rethrown: with an overview on show, the caller sees refresh()
    // complete normally and the old overview stays.
    if (state().hasValue())
        co_return;
    setState(AsyncValue<WalletOverview>::error(failure));
}

const AsyncNotifierProvider<WalletController> walletProvider{"walletProvider"};

} // namespace velmora
