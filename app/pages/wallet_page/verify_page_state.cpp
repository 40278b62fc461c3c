/*
 * Runs identity verification: it loads the user's status, shows the matching view and, where a
 * form is due, checks and submits a name, an identity number and two photos. Edits and upload
 * callbacks store values and mark their field as touched; the error getters compute messages from
 * those values and stay silent for untouched fields. Submitting touches every field, stops at the
 * first error or sends copies of the values under the busy guard. The answer replaces the status
 * and so changes the view, while a failure becomes a message at a field or at the form.
 */
#include "pages/wallet_page/verify_page_state.h"

#include "core/api/api_error_text.h"
#include "core/format/format.h"
#include "data/errand_repository.h"
#include "l10n/localized_pick.h"
#include "pages/wallet_page/wallet_rules.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/wallet/pay_authorization.h"

#include <QTimer>
#include <algorithm>

namespace velmora {

VerifyPageState::VerifyPageState(QObject *parent) : PageState(parent)
{
    start();
}

VerifyPageState::VerifyPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

VerifyPageState::~VerifyPageState()
{
    // The identity number lives here only while the page is open.
    if (!m_idNumber.isEmpty())
        m_idNumber.fill(QChar(u'0'));
    // Undoes attachUploads, so a field that lives longer than this page no longer holds its
    // callback.
    if (m_frontField)
        m_frontField->setOnChange({});
    if (m_backField)
        m_backField->setOnChange({});
}

void VerifyPageState::start()
{
    connect(this, &PageState::busyChanged, this, &VerifyPageState::changed);
    load();
}

// A known status wins over a load error, so a failed reload keeps the last view. States other than
// approved and pending, rejected included, lead to the notice until the user agrees and to the
// form after that.
VerifyPageState::View VerifyPageState::view() const
{
    if (!m_status)
        return m_loadError ? Failed : Loading;
    if (m_status->state == QLatin1String("approved"))
        return Approved;
    if (m_status->state == QLatin1String("pending"))
        return Pending;
    return m_consent ? Form : Notice;
}

QString VerifyPageState::loadError() const
{
    return m_loadError ? apiErrorText(m_loadError) : QString();
}

QString VerifyPageState::verifiedTitle() const
{
    const QString name = m_status ? m_status->realName : QString();
    return localizedPick(QStringLiteral("已认证：") + name, QStringLiteral("Verified: ") + name);
}

QString VerifyPageState::rejectedText() const
{
    if (!m_status || m_status->state != QLatin1String("rejected"))
        return QString();
    return wallet::rejectedText(m_status->note);
}

QString VerifyPageState::frontLabel() const
{
    return localizedPick("身份证人像面", "ID card, photo side");
}

QString VerifyPageState::backLabel() const
{
    return localizedPick("身份证国徽面", "ID card, emblem side");
}

// Empty until the field is touched, so a fresh form shows no errors. The service's last message
// goes into the same check, and setName clears it once the text changes.
QString VerifyPageState::nameError() const
{
    return m_touched[NameField] ? wallet::realNameError(m_name, m_serverNameError) : QString();
}

QString VerifyPageState::idNumberError() const
{
    return m_touched[IdNumberField] ? wallet::identityNumberError(m_idNumber, m_serverIdError) : QString();
}

QString VerifyPageState::frontError() const
{
    return m_touched[FrontField] ? wallet::photoError(frontLabel(), m_front) : QString();
}

// The back check also receives the front photo, so a change on one side can alter the message of
// the other; setUploads emits changed for both.
QString VerifyPageState::backError() const
{
    return m_touched[BackField] ? wallet::photoError(backLabel(), m_back, &m_front) : QString();
}

void VerifyPageState::setName(const QString &text)
{
    const QString limited = text.left(30);
    // The touched test lets a first edit through even when the text equals the stored one, so an
    // empty name still counts as worked on.
    if (limited == m_name && m_touched[NameField])
        return;
    m_name = limited;
    m_touched[NameField] = true;
    m_serverNameError.clear();
    emit changed();
}

void VerifyPageState::editIdNumber(const QString &text, int caret)
{
    wallet::IdentityEdit edit = wallet::identityNumberInput(text, caret);
    // The text and caret are cut together: 20 characters with the caret at 20 become 18 with the
    // caret at 18, while a caret at 5 stays there.
    if (edit.text.size() > 18) {
        edit.text.truncate(18);
        edit.caret = std::min(edit.caret, 18);
    }
    if (!m_idNumber.isEmpty())
        m_idNumber.fill(QChar(u'0'));
    m_idNumber = edit.text;
    m_idCaret = edit.caret;
    m_touched[IdNumberField] = true;
    m_serverIdError.clear();
    emit changed();
}

// Consent is kept apart from the loaded status, so a reload does not bring the notice back.
void VerifyPageState::agree()
{
    if (m_consent)
        return;
    m_consent = true;
    emit changed();
}

void VerifyPageState::attachUploads(int field, UploadFieldState *uploads)
{
    if (!uploads || (field != FrontField && field != BackField))
        return;
    (field == FrontField ? m_frontField : m_backField) = uploads;
    // The callback sits in the upload field and can fire after this page is gone, so it holds a
    // QPointer and not a bare this.
    QPointer<VerifyPageState> self(this);
    uploads->setOnChange([self, field](const PickedUploads &list) {
        if (self)
            self->setUploads(field, list);
    });
    // The callback reports later changes only; this call takes over what the field already holds.
    setUploads(field, uploads->uploads());
}

// An empty list leaves the touched flag as it was. Removing the only photo therefore keeps the
// flag that adding it set, and the photo check goes on running.
void VerifyPageState::setUploads(int field, const PickedUploads &uploads)
{
    (field == FrontField ? m_front : m_back) = uploads;
    // A list changed by the user counts as worked on; the first hand-over does not.
    if (!uploads.empty())
        m_touched[field] = true;
    emit changed();
}

void VerifyPageState::load()
{
    (void)loadStatus();
}

QCoro::Task<> VerifyPageState::loadStatus()
{
    QPointer<VerifyPageState> self(this);
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    // Clearing the error first turns a failed page back to Loading on a retry; with a status
    // already there, the view does not change.
    m_loadError = nullptr;
    emit changed();
    try {
        auto loading = repository->verifyStatus();
        VerifyStatus status = co_await std::move(loading);
        if (!self || !mounted())
            co_return;
        m_status = std::move(status);
    } catch (...) {
        if (!self || !mounted())
            co_return;
        m_loadError = std::current_exception();
    }
    emit changed();
}

// The number sent is the place in the list below: 0 name, 1 identity number, 2 front, 3 back. The
// page must scroll by the same order. The errors are read when the timer fires, not when the
// scroll is asked for.
void VerifyPageState::scrollToFirstError()
{
    QPointer<VerifyPageState> self(this);
    // After the next frame, once the errors are laid out.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const QString errors[] = {self->nameError(), self->idNumberError(), self->frontError(),
                                  self->backError()};
        for (int i = 0; i < 4; ++i)
            if (!errors[i].isEmpty()) {
                emit self->scrollRequested(i);
                return;
            }
    });
}

void VerifyPageState::submit()
{
    if (busy())
        return;
    // The service's messages feed the field checks below, so one left from the last attempt could
    // block a form that is otherwise ready to send.
    m_serverNameError.clear();
    m_serverIdError.clear();
    m_submitError.clear();
    for (bool &touched : m_touched)
        touched = true;
    emit changed();
    if (!nameError().isEmpty() || !idNumberError().isEmpty() || !frontError().isEmpty() ||
        !backError().isEmpty()) {
        scrollToFirstError();
        return;
    }
    // The values are captured as copies, so edits during the send do not change what goes out.
    // Reading front() and annexId relies on the photo checks above having refused a list without a
    // finished upload.
    BusyAction action = [this, name = m_name.trimmed(), number = wallet::normalisedIdentityNumber(m_idNumber),
                         front = *m_front.front()->annexId,
                         back = *m_back.front()->annexId]() { return send(name, number, front, back); };
    BusyErrorHandler onError = [this](std::exception_ptr error) { sendFailed(std::move(error)); };
    (void)runBusy(std::move(action), QVariant(), std::move(onError));
}

QCoro::Task<> VerifyPageState::send(QString name, QString number, std::int64_t front, std::int64_t back)
{
    QPointer<VerifyPageState> self(this);
    // Taken before the wait, because the wallet is refreshed through it even when the page has
    // closed in the meantime.
    ProviderContainer *owner = &container();
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    std::optional<VerifyStatus> status;
    try {
        auto sending = repository->submitVerification(std::move(name), std::move(number), front, back);
        status = co_await std::move(sending);
    } catch (...) {
        // The request may have reached the service: the wallet's state is in doubt.
        if (!isClientError(std::current_exception()))
            refreshWallet(*owner);
        // Passed on so that the busy guard hands it to sendFailed, which turns it into a message.
        throw;
    }
    // Comes before the page check: the shared state has to follow the new status even if the user
    // has left. Only m_status needs the page.
    owner->invalidate(errandBootProvider);
    refreshWallet(*owner);
    if (!self || !self->mounted())
        co_return;
    // The new status moves the page on by itself: with the state pending, view() leaves the form.
    m_status = std::move(status);
    emit changed();
}

// Puts the message where the user can act on it. A field error also scrolls to its field; a
// general one stays with the form.
void VerifyPageState::sendFailed(std::exception_ptr error)
{
    const QString text = apiErrorText(error);
    switch (wallet::verifyErrorPlace(error)) {
    case wallet::VerifyErrorPlace::IdentityNumber:
        m_serverIdError = text;
        break;
    case wallet::VerifyErrorPlace::Name:
        m_serverNameError = text;
        break;
    case wallet::VerifyErrorPlace::Submit:
        m_submitError = text;
        break;
    }
    emit changed();
    if (!m_serverIdError.isEmpty() || !m_serverNameError.isEmpty())
        scrollToFirstError();
    // The service may have accepted the request despite the failure, so the status is loaded
    // again; if it now reads pending, the form gives way to that view.
    if (!isClientError(error))
        load();
}

} // namespace velmora
