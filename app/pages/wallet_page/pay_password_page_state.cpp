/*
 * Leads the user through setting, changing or resetting the pay password, one step at a time. A
 * complete PIN passes from typed() through a short wait to handle(), which checks it for the
 * current step and either moves on with go() or starts a service call. The last step runs
 * submit(), which picks the repository call by mode. Failures of both calls return through the
 * error handlers as a step plus an error text. The typed secrets stay in members between steps,
 * because submit() needs them at the end, and the destructor overwrites them.
 */
#include "pages/wallet_page/pay_password_page_state.h"

#include "core/api/api_error_text.h"
#include "core/format/format.h"
#include "core/time/clock.h"
#include "data/errand_repository.h"
#include "l10n/localized_pick.h"
#include "state/session.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <chrono>

namespace velmora {

namespace {

void wipe(QString &secret)
{
    // The characters are overwritten first because clear() alone would release the buffer with its
    // contents still in it.
    if (!secret.isEmpty())
        secret.fill(QChar(u'0'));
    secret.clear();
}

} // namespace

PayPasswordPageState::PayPasswordPageState(QObject *parent)
    : PageState(parent), m_pin(new PinController(this))
{
    start();
}

PayPasswordPageState::PayPasswordPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_pin(new PinController(this))
{
    start();
}

PayPasswordPageState::~PayPasswordPageState()
{
    // The pending wait goes first, so no PIN is handled while the secrets are being erased.
    m_settle.reset();
    wipe(m_loginPassword);
    wipe(m_idNumber);
    wipe(m_currentPin);
    wipe(m_newPin);
}

// Shared by both constructors. The clock is set before the connections because typed() uses it.
// Busy changes are passed on as changed, so whatever listens to that one signal also follows the
// busy state.
void PayPasswordPageState::start()
{
    m_clock = &Clock::system();
    connect(m_pin, &PinController::changed, this, &PayPasswordPageState::typed);
    connect(this, &PageState::busyChanged, this, &PayPasswordPageState::changed);
}

// Null restores the system clock. The pointer is only borrowed, so a clock passed in must outlive
// the page or be replaced first.
void PayPasswordPageState::setClock(Clock *clock)
{
    m_clock = clock ? clock : &Clock::system();
}

void PayPasswordPageState::setMode(PayPasswordMode mode)
{
    if (mode == m_mode)
        return;
    // A new mode may begin at a different step, so the step is worked out again and a half-typed
    // PIN is dropped. Setting the same mode returned above and leaves the progress alone.
    m_mode = mode;
    m_step = wallet::firstPayStep(mode);
    m_pin->clear();
    emit changed();
}

void PayPasswordPageState::setVerified(bool verified)
{
    if (verified == m_verified)
        return;
    m_verified = verified;
    emit changed();
}

QString PayPasswordPageState::title() const
{
    return wallet::payPasswordTitle(m_mode);
}

QString PayPasswordPageState::prompt() const
{
    return wallet::payStepPrompt(m_mode, m_step, m_verified);
}

QString PayPasswordPageState::note() const
{
    // The rule about weak PINs gives way to an error text while there is one.
    return m_step == Step::Fresh && m_error.isEmpty() ? wallet::weakPayPasswordText() : QString();
}

bool PayPasswordPageState::asksIdentityNumber() const
{
    return wallet::asksIdentityNumber(m_mode, m_verified);
}

void PayPasswordPageState::setPasswordShown(bool shown)
{
    if (shown == m_passwordShown)
        return;
    m_passwordShown = shown;
    emit changed();
}

void PayPasswordPageState::setLoginPassword(const QString &text)
{
    if (text == m_loginPassword)
        return;
    m_loginPassword = text;
    emit changed();
}

void PayPasswordPageState::setIdNumber(const QString &text)
{
    QString kept;
    // Keeps digits and X in either case, up to 18 characters; anything else is dropped without an
    // error.
    for (const QChar c : text)
        if (((c >= u'0' && c <= u'9') || c == u'X' || c == u'x') && kept.size() < 18)
            kept.append(c);
    // Comparing with the raw text matters too. With "12" stored and "12a" typed, the kept value is
    // unchanged, yet changed must be emitted so that the field can go back to "12".
    if (kept == m_idNumber && kept == text)
        return;
    m_idNumber = kept;
    emit changed();
}

// The one way from step to step after the start. It drops the waiting timer and empties the PIN,
// so digits typed for one step cannot be taken as the answer to the next.
void PayPasswordPageState::go(Step step, QString error)
{
    m_settle.reset();
    m_step = step;
    m_error = std::move(error);
    m_pin->clear();
    emit changed();
}

void PayPasswordPageState::identityNext()
{
    // On an error the step and the typed texts stay, so the user can correct them in place.
    if (const auto error = wallet::identityStepError(m_mode, m_verified, m_loginPassword, m_idNumber)) {
        m_error = *error;
        emit changed();
        return;
    }
    emit focusReleased();
    go(Step::Fresh);
}

void PayPasswordPageState::typed()
{
    // An incomplete PIN, or any change during a running call, cancels the wait, so a second
    // request cannot start beside the first.
    if (m_pin->count() != PinController::kLength || busy()) {
        m_settle.reset();
        return;
    }
    // The callback may run after the page is gone, so it holds a guarded pointer and tests it
    // before touching a member.
    QPointer<PayPasswordPageState> self(this);
    m_settle = m_clock->singleShot(std::chrono::milliseconds(kSettleMs), [self] {
        // Only a PIN still complete when the wait ends is taken: a backspace meanwhile sends nothing.
        if (!self || !self->mounted() || self->busy() || self->m_pin->count() != PinController::kLength)
            return;
        self->handle(self->m_pin->text());
    });
}

void PayPasswordPageState::handle(QString pin)
{
    switch (m_step) {
    case Step::Identity:
        // The identity step takes no PIN; it is left through identityNext().
        return;
    case Step::Old: {
        // The PIN is captured by value, because the call outlives this function and go() empties
        // the controller.
        BusyAction action = [this, pin]() { return verifyOld(pin); };
        BusyErrorHandler onError = [this](std::exception_ptr error) { go(Step::Old, apiErrorText(error)); };
        (void)runBusy(std::move(action), QVariant(), std::move(onError));
        return;
    }
    case Step::Fresh:
        if (isWeakPayPassword(pin)) {
            go(Step::Fresh, wallet::weakPayPasswordText());
            return;
        }
        // m_currentPin is filled by verifyOld(), so the comparison has meaning in Change mode
        // only.
        if (m_mode == PayPasswordMode::Change && pin == m_currentPin) {
            go(Step::Fresh,
               localizedPick("新密码不能与原密码相同", "The new password must differ from the current one"));
            return;
        }
        wipe(m_newPin);
        m_newPin = pin;
        go(Step::Again);
        return;
    case Step::Again: {
        // It is unknown which of the two entries was mistyped, so the first is erased as well and
        // the user chooses again.
        if (pin != m_newPin) {
            wipe(m_newPin);
            go(Step::Fresh, localizedPick("两次输入的支付密码不一致", "The two pay passwords differ"));
            return;
        }
        BusyAction action = [this]() { return submit(); };
        BusyErrorHandler onError = [this](std::exception_ptr error) { submitFailed(std::move(error)); };
        (void)runBusy(std::move(action), QVariant(), std::move(onError));
        return;
    }
    }
}

QCoro::Task<> PayPasswordPageState::verifyOld(QString pin)
{
    QPointer<PayPasswordPageState> self(this);
    // Held in the coroutine, the shared pointer keeps the repository alive through the wait even
    // if the page is destroyed. A refused PIN throws out of here to the handler set in handle(),
    // which returns to the old PIN step.
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    auto verifying = repository->verifyPayPassword(pin);
    co_await std::move(verifying);
    if (!self || !mounted())
        co_return;
    // Stored only after the service has accepted it; submit() sends it again with the new PIN.
    m_currentPin = pin;
    go(Step::Fresh);
}

QCoro::Task<> PayPasswordPageState::submit()
{
    QPointer<PayPasswordPageState> self(this);
    // Taken before the wait because the page may be gone afterwards, when container() can no
    // longer be called. The container itself must outlive the request.
    ProviderContainer *owner = &container();
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    // A copy, so the message at the end names the operation that was sent even if the mode changes
    // meanwhile.
    const PayPasswordMode mode = m_mode;
    try {
        switch (mode) {
        case PayPasswordMode::Set: {
            auto sending = repository->setPayPassword(m_loginPassword, m_newPin);
            co_await std::move(sending);
            break;
        }
        case PayPasswordMode::Change: {
            auto sending = repository->changePayPassword(m_currentPin, m_newPin);
            co_await std::move(sending);
            break;
        }
        case PayPasswordMode::Reset: {
            // The field accepts a small x, so the number is put in capitals before sending. It is
            // empty when this reset does not ask for it.
            const QString idNumber = asksIdentityNumber() ? m_idNumber.trimmed().toUpper() : QString();
            auto sending = repository->resetPayPassword(m_loginPassword, idNumber, m_newPin);
            co_await std::move(sending);
            break;
        }
        }
    } catch (...) {
        // A failure that may have reached the service leaves the wallet's flag in doubt.
        if (!isClientError(std::current_exception()))
            refreshWallet(*owner);
        // Rethrown so that the handler given to runBusy gets it and submitFailed() can choose the
        // step.
        throw;
    }
    if (!self || !self->mounted()) {
        // Nobody hears the page's answer now: the wallet learns of the new password itself.
        refreshWallet(*owner);
        co_return;
    }
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(wallet::payPasswordSavedText(mode));
    // Emitted with true only after the service accepted the change; a failure never gets this far.
    emit closeRequested(true);
}

void PayPasswordPageState::submitFailed(std::exception_ptr error)
{
    // Both calls read the same exception in no fixed order, so neither may be given it by move.
    go(wallet::stepAfterSubmitFailure(m_mode, error), apiErrorText(error));
}

} // namespace velmora
