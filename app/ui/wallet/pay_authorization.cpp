/*
 * Takes a payment from the pay sheet to the service and opens the password and verification pages
 * around it. payWithProof drives the loop: it asks for a proof, sends it under the page's busy
 * state and, after a failure, chooses by the error code between another round and giving up. The
 * page can close during any wait, so the loop checks that it is still mounted before starting
 * another round.
 */
#include "ui/wallet/pay_authorization.h"

#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/state/providers.h"
#include "l10n/localized_pick.h"
#include "state/errand.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/page_state.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

namespace {

// An exception_ptr can only be inspected by rethrowing it, and it must not be null. Errors other
// than ApiException give an empty string, which matches none of the codes compared below.
QString errorCode(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (...) {
    }
    return QString();
}

QString errorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message();
    } catch (...) {
    }
    return QString();
}

} // namespace

Json PayProof::toJson() const
{
    return Json{{"pay_password", m_payPassword.toStdString()}};
}

void refreshWallet(ProviderContainer &container)
{
    (void)container.notifier(walletProvider)->refresh();
}

QCoro::Task<bool> openPayPasswordPage(ViewContext context, ProviderContainer &container, PayPasswordMode mode)
{
    std::optional<WalletOverview> overview;
    // A wallet that is already loaded is used as it stands. Otherwise the page has to wait for the
    // load, because it is told whether the verification is approved.
    const AsyncValue<WalletOverview> wallet = container.read(walletProvider);
    if (const WalletOverview *known = wallet.valueOrNull())
        overview = *known;
    if (!overview) {
        try {
            auto loading = container.future(walletProvider);
            overview = co_await std::move(loading);
        } catch (...) {
            if (context.mounted())
                showErrorToast(context, std::current_exception());
            co_return false;
        }
    }
    if (!context.mounted())
        co_return false;
    QVariantMap properties{{QStringLiteral("mode"), int(mode)},
                           {QStringLiteral("verified"), overview->verify.isApproved()}};
    auto pushing = pushNamedPage(context, QStringLiteral("pay-password"), std::move(properties));
    const std::optional<QVariant> answer = co_await std::move(pushing);
    // Only a page that closes with true counts as success; leaving it any other way skips the
    // wallet refresh.
    if (!answer || answer->toBool() != true)
        co_return false;
    // Starts the refresh without waiting for it, so the caller may go on before the new wallet has
    // arrived.
    refreshWallet(container);
    co_return true;
}

QCoro::Task<std::optional<QString>> showPaySheet(ViewContext context, QString title,
                                                 std::optional<QString> amount, bool fullPage)
{
    // The raw pointer stays valid during the wait because the context, a by-value parameter of
    // this coroutine, shares ownership of the prompts.
    Prompts *prompts = context.prompts();
    if (!prompts || !context.mounted())
        co_return std::nullopt;
    PaySheetRequest request{std::move(title), std::move(amount), fullPage};
    auto asking = prompts->paySheet(std::move(request));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<PayProof>> requestPayProof(ViewContext context, ProviderContainer &container,
                                                     QString amount, QString title, PayProofOptions options)
{
    if (!context.mounted())
        co_return std::nullopt;
    auto asking = showPaySheet(context, std::move(title), std::move(amount), options.fullPage);
    const std::optional<QString> result = co_await std::move(asking);
    if (!result)
        co_return std::nullopt;
    // The sheet answers with either the password or the word "forgot". The latter opens the reset
    // page and yields no proof, so payWithProof ends there and the payment must be started again
    // even after a successful reset.
    if (*result == QLatin1String("forgot")) {
        if (context.mounted()) {
            auto resetting = openPayPasswordPage(context, container, PayPasswordMode::Reset);
            co_await std::move(resetting);
        }
        co_return std::nullopt;
    }
    co_return PayProof(*result);
}

QCoro::Task<bool> handlePayPasswordError(ViewContext context, ProviderContainer &container,
                                         std::exception_ptr error)
{
    // When locked, the second button reads OK but still carries the value "retry". The return
    // below therefore also tests the lock: "retry" gives true for PAY_PASSWORD_INVALID and false
    // for PAY_PASSWORD_LOCKED.
    const bool locked = errorCode(error) == QLatin1String("PAY_PASSWORD_LOCKED");
    std::vector<DialogChoice> actions{
        {localizedPick("忘记密码", "Forgot password"), QStringLiteral("forgot"), DialogTone::Normal},
        {locked ? localizedPick("确定", "OK") : localizedPick("重试", "Retry"), QStringLiteral("retry"),
         DialogTone::Primary}};
    auto asking = showAppDialog(context, std::move(actions),
                                localizedPick("支付密码不正确", "Wrong pay password"), errorMessage(error));
    const std::optional<QVariant> chosen = co_await std::move(asking);
    const QString value = chosen ? chosen->toString() : QString();
    if (value == QLatin1String("forgot") && context.mounted()) {
        auto resetting = openPayPasswordPage(context, container, PayPasswordMode::Reset);
        co_await std::move(resetting);
    }
    co_return value == QLatin1String("retry") && !locked;
}

QCoro::Task<bool> payWithProof(PageState &page, Payment payment, PaySend send)
{
    // The page may be destroyed during a wait, so after the first one it is reached only through
    // this pointer. The container and context are taken beforehand for the same reason.
    QPointer<PageState> self(&page);
    ProviderContainer &container = page.container();
    const ViewContext context = ViewContext::of(page);
    PayProofOptions options{true, payment.fullPage};
    for (;;) {
        auto asking = requestPayProof(context, container, payment.amount, payment.title, options);
        const std::optional<PayProof> proof = co_await std::move(asking);
        if (!proof || !self || !self->mounted())
            co_return false;
        std::exception_ptr failure;
        // Every round sends the same request key with a body built from the new proof. Both are
        // captured by value, so the action does not depend on this round's locals.
        BusyAction action = [send, key = payment.requestKey, body = proof->toJson()]() {
            return send(key, body);
        };
        // Only stores the error; the choice is made after the run has ended, where further dialogs
        // can be awaited. The reference is valid because `failure` lives in this coroutine's frame
        // until the round is over.
        BusyErrorHandler onError = [&failure](std::exception_ptr error) { failure = std::move(error); };
        auto running = self->runBusy(std::move(action), QVariant(), std::move(onError));
        const bool sent = co_await std::move(running);
        if (sent)
            co_return true;
        // A run that failed without reporting an error ends quietly, as there is nothing to show.
        if (!self || !self->mounted() || !failure)
            co_return false;
        const QString code = errorCode(failure);
        options.fingerprint = false;
        // Goes straight back to the pay sheet without a dialog; the toast explains why it opens
        // again.
        if (code == QLatin1String("PAY_BIOMETRIC_INVALID")) {
            if (Prompts *prompts = context.prompts())
                prompts->toast(
                    localizedPick("指纹支付已失效，请输入支付密码",
                                  "Fingerprint payment is no longer valid. Enter your pay password."));
            continue;
        }
        // A locked password takes the same path for the dialog's way to the reset page, but the
        // handler then returns false and the payment ends.
        if (code == QLatin1String("PAY_PASSWORD_INVALID") || code == QLatin1String("PAY_PASSWORD_LOCKED")) {
            auto handling = handlePayPasswordError(context, container, failure);
            const bool again = co_await std::move(handling);
            if (again && self && self->mounted())
                continue;
            co_return false;
        }
        // Any other failure is shown once and not retried.
        showErrorToast(context, failure);
        co_return false;
    }
}

QCoro::Task<> openVerifyPage(ViewContext context)
{
    auto pushing = pushNamedPage(std::move(context), QStringLiteral("verify"));
    // The page's answer is dropped; the caller resumes once the page has closed, whatever happened
    // on it.
    co_await std::move(pushing);
}

} // namespace velmora
