/*
 * Links or changes a phone number or an e-mail address in one shared flow, with m_mobile choosing
 * the provider, the texts and the operation names. send() has the identity verified for the typed
 * contact and then requests the codes; save() submits those codes with the same proof. A proof
 * belongs to one contact, so editing the contact drops it and disables OK until send() has brought
 * a new one. Construction loads nothing: the status is watched from the first setMobile() on.
 */
#include "pages/account_security_page/secure_contact_page_state.h"

#include "l10n/localized_pick.h"
#include "data/repository.h"
#include "pages/account_security_page/account_security_rules.h"
#include "state/account_security.h"
#include "state/session.h"
#include "ui/prompts.h"
#include "ui/reauthenticate.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

SecureContactPageState::SecureContactPageState(QObject *parent) : PageState(parent)
{
    // sendEnabled() and okEnabled() depend on busy(), so its changes are passed on as changed. No
    // provider is watched yet, as the choice depends on setMobile().
    connect(this, &PageState::busyChanged, this, &SecureContactPageState::changed);
}

SecureContactPageState::SecureContactPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &SecureContactPageState::changed);
}

SecureContactPageState::~SecureContactPageState() = default;

void SecureContactPageState::setMobile(bool mobile)
{
    // m_watching lets the first call through even if the value is the one already held; without
    // it, such a page would never load its status.
    if (m_watching && mobile == m_mobile)
        return;
    m_mobile = mobile;
    watchStatus();
}

void SecureContactPageState::watchStatus()
{
    // The former watch has to go first, or answers for the other kind of contact would still be
    // written to m_status.
    releaseAll();
    m_watching = true;
    // Emptied so that a phone status is not read as an e-mail status, or the other way round,
    // until the new answer comes.
    m_status = Json::object();
    auto show = [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        if (const Json *status = value.valueOrNull())
            m_status = *status;
        Q_EMIT changed();
    };
    if (m_mobile)
        watch(accountMobileProvider, show);
    else
        watch(accountSecurityProvider, show);
}

QString SecureContactPageState::kind() const
{
    // Not display text: it is the purpose of the verification and the name of the operation in
    // change(), and sendCodes() builds "mobile_codes" or "email_codes" from it.
    return m_mobile ? QStringLiteral("mobile") : QStringLiteral("email");
}

QString SecureContactPageState::title() const
{
    return m_mobile ? localizedPick(QStringLiteral("手机号"), QStringLiteral("Phone number"))
                    : localizedPick(QStringLiteral("邮箱"), QStringLiteral("Email"));
}

QString SecureContactPageState::statusText() const
{
    return account_security::contactStatusText(m_mobile, m_status);
}

bool SecureContactPageState::showsSmsNote() const
{
    return account_security::smsUnavailable(m_mobile, m_status);
}

QString SecureContactPageState::intro() const
{
    if (m_mobile)
        return localizedPick(QStringLiteral("先验证现有账号凭据，再验证手机号。换绑需要原手机号验证码，或已绑定的认证器。"
                                   "绑定后仍需在隐私设置中主动开启手机号添加。"),
                    QStringLiteral("Verify your account credentials and phone number. Changing a verified number "
                                   "also requires the old number or your authenticator. Phone discovery remains a "
                                   "separate privacy setting."));
    return localizedPick(QStringLiteral("先验证现有账号凭据，再验证新邮箱。没有认证器时，换绑还须原邮箱验证码。"
                               "旧邮箱无法使用且没有认证器或恢复码时，请通过账号申诉处理。"),
                QStringLiteral("Verify your existing credentials, then the new email. Without an authenticator, "
                               "changing an email also requires a code from the old mailbox. If both are "
                               "unavailable, use account recovery support."));
}

QString SecureContactPageState::contactLabel() const
{
    return m_mobile ? localizedPick(QStringLiteral("新手机号（中国大陆）"), QStringLiteral("New phone number (mainland China)"))
                    : localizedPick(QStringLiteral("新邮箱"), QStringLiteral("New email"));
}

bool SecureContactPageState::showsOldCode() const
{
    // save() asks this too, so the old code is sent exactly when its field applies.
    return account_security::needsOldCode(m_mobile, m_status);
}

QString SecureContactPageState::oldCodeLabel() const
{
    return m_mobile ? localizedPick(QStringLiteral("原手机号验证码"), QStringLiteral("Code from old number"))
                    : localizedPick(QStringLiteral("原邮箱验证码"), QStringLiteral("Code from old mailbox"));
}

QString SecureContactPageState::newCodeLabel() const
{
    return m_mobile ? localizedPick(QStringLiteral("新手机号验证码"), QStringLiteral("Code from new number"))
                    : localizedPick(QStringLiteral("新邮箱验证码"), QStringLiteral("Code from new mailbox"));
}

QString SecureContactPageState::sendLabel() const
{
    return m_mobile ? localizedPick(QStringLiteral("发送短信验证码"), QStringLiteral("Send SMS code"))
                    : localizedPick(QStringLiteral("获取验证码"), QStringLiteral("Send code"));
}

bool SecureContactPageState::sendEnabled() const
{
    return !busy() && !showsSmsNote();
}

bool SecureContactPageState::okEnabled() const
{
    // Only sendFlow() sets a proof, so OK needs a press of send first. It becomes available once
    // the identity is verified, even if sending the codes then fails.
    return !busy() && m_proof != nullptr;
}

void SecureContactPageState::setContact(const QString &text)
{
    if (text == m_contact)
        return;
    m_contact = text;
    // The proof was made for the former contact. The texts are compared untrimmed, so even an
    // added trailing space drops it.
    m_proof.reset();
    Q_EMIT changed();
}

void SecureContactPageState::setNewCode(const QString &text)
{
    if (text == m_newCode)
        return;
    m_newCode = text;
    Q_EMIT changed();
}

void SecureContactPageState::setOldCode(const QString &text)
{
    if (text == m_oldCode)
        return;
    m_oldCode = text;
    Q_EMIT changed();
}

void SecureContactPageState::retry()
{
    // The providers have different types; casting one to the shared base gives both branches a
    // common type.
    invalidate(m_mobile ? static_cast<const ProviderBase &>(accountMobileProvider) : accountSecurityProvider);
}

void SecureContactPageState::send()
{
    // m_verifying covers the identity check, which runs before busy() is set.
    if (busy() || m_verifying || !sendEnabled())
        return;
    (void)sendFlow();
}

QCoro::Task<> SecureContactPageState::sendFlow()
{
    QPointer<SecureContactPageState> self(this);
    // Fixed before the wait, so the proof is requested for the contact as it was at the press.
    const QString target = m_contact.trimmed();
    // With the same contact and a fresh proof, sending again skips the verification.
    if (m_proof && (m_proof->target() != target || m_proof->isStale()))
        m_proof.reset();
    if (!m_proof) {
        m_verifying = true;
        // Named, not temporaries of the awaited call: GCC 12 destroys those twice.
        ViewContext context = ViewContext::of(*this);
        QString purpose = kind();
        std::shared_ptr<SecurityProof> proof =
            co_await requireSecurityProof(std::move(context), container(), std::move(purpose), target);
        if (!self)
            co_return;
        m_verifying = false;
        // The contact may have changed while the page was covered.
        if (proof && proof->target() == m_contact.trimmed())
            m_proof = std::move(proof);
        // Sent even without a new proof, because the old one may have been dropped above and OK
        // has to follow.
        Q_EMIT changed();
    }
    // Ends here when no proof was given or the contact changed meanwhile: verified for "111" with
    // "222" now in the field, m_proof stays empty and no codes are requested.
    if (!m_proof || !mounted())
        co_return;
    BusyAction action = [this, proof = m_proof]() { return sendCodes(proof); };
    co_await runBusy(std::move(action));
}

QCoro::Task<> SecureContactPageState::sendCodes(std::shared_ptr<SecurityProof> proof)
{
    QPointer<SecureContactPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    // The contact is not passed here, since the proof was requested with it as the target.
    co_await proof->run(*repository, kind() + QStringLiteral("_codes"));
    if (!self || !mounted())
        co_return;
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(m_mobile ? localizedPick(QStringLiteral("短信验证码已发送"), QStringLiteral("SMS code sent"))
                                : localizedPick(QStringLiteral("验证码已发送，请查收邮件"), QStringLiteral("Code sent. Check your email")));
}

void SecureContactPageState::save()
{
    // Also guarantees that the proof captured below is not null.
    if (!okEnabled())
        return;
    // The old code goes as the empty text while its field is hidden.
    const QString oldCode = showsOldCode() ? m_oldCode.trimmed() : QString();
    // Proof and trimmed codes are copied at the press, so edits made during the request do not
    // reach it.
    BusyAction action = [this, proof = m_proof, newCode = m_newCode.trimmed(), oldCode]() {
        return change(proof, newCode, oldCode);
    };
    (void)runBusy(std::move(action));
}

QCoro::Task<> SecureContactPageState::change(std::shared_ptr<SecurityProof> proof, QString newCode, QString oldCode)
{
    QPointer<SecureContactPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    Json body = Json::object();
    // Both keys are present in either case; a hidden old code field gives an empty "old_code". The
    // new contact is again left to the proof.
    body["new_code"] = toJson(newCode);
    body["old_code"] = toJson(oldCode);
    // A failure leaves by exception, so the page stays open with its proof and codes for another
    // try.
    co_await proof->perform(*repository, kind(), std::move(body));
    if (!self || !mounted())
        co_return;
    // Both are refreshed whichever contact changed: the e-mail page reads the first, the phone
    // page the second.
    invalidate(accountSecurityProvider);
    invalidate(accountMobileProvider);
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(m_mobile ? localizedPick(QStringLiteral("手机号已验证绑定"), QStringLiteral("Phone number verified and linked"))
                                : localizedPick(QStringLiteral("邮箱已更新"), QStringLiteral("Email updated")));
    // Dropped after its use, so okEnabled() is false while the page closes.
    m_proof.reset();
    Q_EMIT closeRequested();
}

} // namespace velmora
