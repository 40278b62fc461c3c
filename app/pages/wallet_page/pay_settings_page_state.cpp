#include "pages/wallet_page/pay_settings_page_state.h"

#include "state/errand.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <algorithm>

namespace velmora {

PaySettingsPageState::PaySettingsPageState(QObject *parent) : PageState(parent)
{
    start();
}

PaySettingsPageState::PaySettingsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void PaySettingsPageState::start()
{
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &value) {
        // The rows show once the overview is known, and keep it while it reloads.
        const WalletOverview *overview = value.valueOrNull();
        m_face = overview ? AsyncFace{AsyncFace::Data, {}} : asyncFace(value);
        m_hasPayPassword = overview && overview->hasPayPassword;
        emit changed();
    });
    connect(this, &PageState::busyChanged, this, &PaySettingsPageState::changed);
}

void PaySettingsPageState::open(int mode)
{
    const auto chosen = PayPasswordMode(std::clamp(mode, 0, 2));
    BusyAction action = [this, chosen]() { return openPage(chosen); };
    (void)runBusy(std::move(action));
}

QCoro::Task<> PaySettingsPageState::openPage(PayPasswordMode mode)
{
    // The page reloads the wallet itself after a success; the rows follow the overview.
    ProviderContainer &owner = container();
    auto opening = openPayPasswordPage(ViewContext::of(*this), owner, mode);
    co_await std::move(opening);
}

void PaySettingsPageState::retry()
{
    invalidate(walletProvider);
}

} // namespace velmora
