/*
 * Drives a change of an application's owner from both ends: a panel that follows the transfer and
 * sends its steps, and a page that inspects a scanned code and confirms it. The panel keeps the
 * service's last answer in m_transfer and derives its hint, buttons and QR text from it on each
 * read, so storing an answer and emitting changed is enough to redraw. Refreshes and commands both
 * write that record, and m_commands decides whether a refresh's answer is still current. On the
 * page, a load has to fill m_inspection before confirm does anything.
 */
#include "pages/applications/owner_transfer_state.h"

#include "core/format/format.h"
#include "core/time/clock.h"
#include "data/applications_repository.h"
#include "l10n/localized_pick.h"
#include "pages/applications/applications_rules.h"
#include "pages/applications/team_rules.h"
#include "state/applications.h"
#include "ui/owner_transfer_handoff.h"

#include <QPointer>
#include <chrono>

namespace velmora {

namespace {

constexpr std::chrono::milliseconds kTransferPollInterval{2000};

// Static because callers hold a reference to it. Both branches of their conditionals are then
// const lvalues, so choosing between a loaded record and this one copies nothing.
const Json &emptyRecord()
{
    static const Json empty = Json::object();
    return empty;
}

} // namespace

OwnerTransferPanelState::OwnerTransferPanelState(QObject *parent) : PageState(parent), m_clock(Clock::system())
{
    // Busy is one of the inputs of the view, so its change has to be passed on as changed;
    // otherwise bindings would keep the button state from before the command.
    connect(this, &PageState::busyChanged, this, &OwnerTransferPanelState::changed);
}

OwnerTransferPanelState::OwnerTransferPanelState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock)
{
    connect(this, &PageState::busyChanged, this, &OwnerTransferPanelState::changed);
}

// Defined here because the header only forward-declares ClockTimer, and the unique_ptr in m_poll
// needs the complete type to destroy it.
OwnerTransferPanelState::~OwnerTransferPanelState() = default;

// The first refresh reads m_id at once, so the id has to be set before this call. A second call
// does nothing.
void OwnerTransferPanelState::start()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
}

// Setting the id does not fetch anything; the next refresh or command picks it up.
void OwnerTransferPanelState::setApplicationId(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void OwnerTransferPanelState::setAccount(const QString &text)
{
    // Returning on equal text keeps a field bound in both directions from notifying itself in a
    // loop.
    if (m_account == text)
        return;
    m_account = text;
    Q_EMIT changed();
}

namespace {

// The one place where record, typed account, busy flag and language become a view. Nothing is
// cached, so getters read in the same state agree with each other.
applications::TransferView viewOf(const std::optional<Json> &transfer, const QString &account, bool busy)
{
    return applications::transferView(transfer ? *transfer : emptyRecord(), account, busy, appShowsChinese());
}

} // namespace

QString OwnerTransferPanelState::hint() const
{
    return viewOf(m_transfer, m_account, busy()).hint;
}

bool OwnerTransferPanelState::showQr() const
{
    return viewOf(m_transfer, m_account, busy()).showQr;
}

// Dereferences m_transfer on the word of showQr alone, so the view must not report a QR code for
// the empty record that stands in before the first answer.
QString OwnerTransferPanelState::qrText() const
{
    return showQr() ? jsonText(jsonField(*m_transfer, "url")) : QString();
}

bool OwnerTransferPanelState::showField() const
{
    return viewOf(m_transfer, m_account, busy()).showField;
}

QString OwnerTransferPanelState::actionLabel() const
{
    return viewOf(m_transfer, m_account, busy()).actionLabel;
}

bool OwnerTransferPanelState::actionVisible() const
{
    return viewOf(m_transfer, m_account, busy()).action != applications::TransferView::Action::None;
}

bool OwnerTransferPanelState::actionOutlined() const
{
    return viewOf(m_transfer, m_account, busy()).actionOutlined;
}

bool OwnerTransferPanelState::actionEnabled() const
{
    return viewOf(m_transfer, m_account, busy()).actionEnabled;
}

bool OwnerTransferPanelState::showCancel() const
{
    return viewOf(m_transfer, m_account, busy()).showCancel;
}

QString OwnerTransferPanelState::errorText() const
{
    return m_error ? applications::applicationsErrorText(m_error) : QString();
}

// Works out the view again at the press, so the command follows the present state rather than the
// label last drawn. Nominate and confirm carry the version of the record they act on; apply
// carries only the id that send adds. The account is trimmed, so " ann " is sent as "ann".
void OwnerTransferPanelState::act()
{
    using Action = applications::TransferView::Action;
    const applications::TransferView view = viewOf(m_transfer, m_account, busy());
    if (!view.actionEnabled)
        return;
    const std::int64_t version = m_transfer ? jsonInt(jsonField(*m_transfer, "version")) : 0;
    switch (view.action) {
    case Action::Apply:
        (void)send(QStringLiteral("transfer_apply"), Json::object());
        break;
    case Action::Nominate:
        (void)send(QStringLiteral("transfer_nominate"),
                   Json{{"version", version}, {"account", m_account.trimmed().toStdString()}});
        break;
    case Action::Confirm:
        (void)send(QStringLiteral("transfer_confirm"), Json{{"version", version}});
        break;
    case Action::None:
        break;
    }
}

// Cancelling needs a record for its version, and showCancel is what vouches for one here.
void OwnerTransferPanelState::cancelTransfer()
{
    if (!showCancel() || busy())
        return;
    (void)send(QStringLiteral("transfer_cancel"), Json{{"version", jsonInt(jsonField(*m_transfer, "version"))}});
}

void OwnerTransferPanelState::refresh()
{
    (void)doRefresh();
}

// Runs one request at a time and notes m_commands before asking. If the count is 4 at the request
// and a command is then sent and answered, it stands at 6, and the refresh's answer is dropped.
QCoro::Task<> OwnerTransferPanelState::doRefresh()
{
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    const QPointer<OwnerTransferPanelState> self(this);
    const quint64 commands = m_commands;
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    try {
        auto getting = repository->get(QStringLiteral("transfer"), Json{{"id", applications::managementIdValue(m_id)}});
        const Json answer = co_await std::move(getting);
        if (!self || !self->mounted())
            co_return;
        // Cleared before the staleness check, because a dropped answer must still let the next
        // refresh through.
        self->m_refreshing = false;
        // Asked before the latest command was sent: its answer is older than the command's.
        if (self->m_commands != commands)
            co_return;
        self->m_transfer = answer;
        self->m_error = nullptr;
        Q_EMIT self->changed();
        self->schedulePolling(jsonText(jsonField(answer, "state")));
    } catch (...) {
        if (!self || !self->mounted())
            co_return;
        self->m_refreshing = false;
        // A stale failure says nothing of the change the latest command left.
        if (self->m_commands != commands)
            co_return;
        // A failure ends the polling but leaves m_transfer, so the error appears with the last
        // known state. A later successful refresh or command starts the timer again if that state
        // is active.
        self->stopPolling();
        self->m_error = std::current_exception();
        Q_EMIT self->changed();
    }
}

// Merges the step's fields onto the id: a nominate goes out with "id", "version" and "account". A
// field named "id" in the body would replace the management id.
QCoro::Task<> OwnerTransferPanelState::send(QString action, Json body)
{
    if (busy())
        co_return;
    m_error = nullptr;
    Q_EMIT changed();
    Json full = Json{{"id", applications::managementIdValue(m_id)}};
    for (auto it = body.begin(); it != body.end(); ++it)
        full[it.key()] = it.value();
    // A new command for every press: a failed step is not kept for a resend.
    const ApplicationCommand command(std::move(action), std::move(full));
    const QPointer<OwnerTransferPanelState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    BusyAction run = [self, command, repository]() -> QCoro::Task<> {
        // Counted at the send, so a refresh already under way is dropped even when it returns
        // before this command does.
        ++self->m_commands;
        auto sending = repository->run(command);
        const Json answer = co_await std::move(sending);
        if (!self || !self->mounted())
            co_return;
        // A refresh asked while the command ran may answer later with the state before it.
        ++self->m_commands;
        self->m_transfer = answer;
        Q_EMIT self->changed();
        self->schedulePolling(jsonText(jsonField(answer, "state")));
    };
    // Only the error changes: the record and the timer stay as they were, and the next accepted
    // refresh clears the message.
    BusyErrorHandler failed = [self](std::exception_ptr error) {
        self->m_error = std::move(error);
        Q_EMIT self->changed();
    };
    auto running = runBusy(std::move(run), QVariant(), std::move(failed));
    co_await std::move(running);
}

void OwnerTransferPanelState::schedulePolling(const QString &state)
{
    if (!applications::isActiveTransfer(state)) {
        stopPolling();
        return;
    }
    // A running timer is kept rather than restarted, so the answers its own ticks bring do not
    // push the next tick back.
    if (m_poll)
        return;
    const QPointer<OwnerTransferPanelState> self(this);
    // A tick that finds a refresh still out ends at once in doRefresh, so slow answers do not pile
    // up requests.
    m_poll = m_clock.periodic(kTransferPollInterval, [self] {
        if (self && self->mounted())
            self->refresh();
    });
    // The polling property is read from m_poll, so creating or dropping the timer has to be
    // announced.
    Q_EMIT changed();
}

void OwnerTransferPanelState::stopPolling()
{
    if (!m_poll)
        return;
    m_poll.reset();
    Q_EMIT changed();
}

OwnerTransferPageState::OwnerTransferPageState(QObject *parent) : PageState(parent)
{
    connect(this, &PageState::busyChanged, this, &OwnerTransferPageState::changed);
}

OwnerTransferPageState::OwnerTransferPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &OwnerTransferPageState::changed);
}

void OwnerTransferPageState::componentComplete()
{
    // The code moves from the ticket into m_code, where later loads and the confirmation find it
    // without needing the ticket again.
    m_code = takeOwnerTransferCode(m_ticket);
    m_ticket.clear();
    load();
}

void OwnerTransferPageState::start(OwnerTransferCode code)
{
    m_code = std::move(code);
    load();
}

QString OwnerTransferPageState::message() const
{
    return applications::transferPageMessage(m_inspection ? *m_inspection : emptyRecord(), m_confirmed, busy(),
                                             appShowsChinese());
}

QString OwnerTransferPageState::errorText() const
{
    return applications::transferPageError(m_error, appShowsChinese());
}

QString OwnerTransferPageState::buttonLabel() const
{
    return applications::transferPageButton(m_inspection ? *m_inspection : emptyRecord(), m_confirmed,
                                            appShowsChinese());
}

// A client error drops the kept command, so the next confirm builds a new one; after other errors
// the same command is sent again. The test comes before the move, after which the parameter must
// not be read.
void OwnerTransferPageState::setError(std::exception_ptr error)
{
    if (isClientError(error))
        m_pending.reset();
    m_error = std::move(error);
    Q_EMIT changed();
}

void OwnerTransferPageState::load()
{
    (void)doLoad();
}

void OwnerTransferPageState::confirm()
{
    (void)doConfirm();
}

// An earlier inspection stays until a new answer replaces it, so after a failed reload the retry
// button shows only if no load has ever succeeded.
QCoro::Task<> OwnerTransferPageState::doLoad()
{
    m_error = nullptr;
    Q_EMIT changed();
    const QPointer<OwnerTransferPageState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    const std::optional<OwnerTransferCode> code = m_code;
    BusyAction run = [self, repository, code]() -> QCoro::Task<> {
        // A ticket that held no code (a page opened twice) reads as an unreadable code.
        if (!code)
            throw std::runtime_error("no transfer code");
        auto inspecting = repository->run(ApplicationCommand(
            QStringLiteral("transfer_inspect"),
            Json{{"challenge", code->challenge.toStdString()}, {"secret", code->secret.toStdString()}}));
        const Json answer = co_await std::move(inspecting);
        if (!self || !self->mounted())
            co_return;
        self->m_inspection = answer;
        Q_EMIT self->changed();
    };
    BusyErrorHandler failed = [self](std::exception_ptr error) { self->setError(std::move(error)); };
    auto running = runBusy(std::move(run), QVariant(), std::move(failed));
    co_await std::move(running);
}

// Does nothing while busy, once confirmed, or without both an inspection and a code.
QCoro::Task<> OwnerTransferPageState::doConfirm()
{
    if (busy() || m_confirmed || !m_inspection || !m_code)
        co_return;
    // The type is tested first because get<bool> throws on any other type; a "can_confirm" of 1 or
    // "true" therefore counts as no.
    const Json &canConfirm = jsonField(*m_inspection, "can_confirm");
    if (!(canConfirm.is_boolean() && canConfirm.get<bool>()) || !applications::isConfirmableStep(*m_inspection))
        co_return;
    // Kept until settled: a resend after a lost answer repeats the same request.
    if (!m_pending)
        m_pending.emplace(QStringLiteral("transfer_scan"), Json{{"challenge", m_code->challenge.toStdString()},
                                                                {"secret", m_code->secret.toStdString()}});
    m_error = nullptr;
    Q_EMIT changed();
    const QPointer<OwnerTransferPageState> self(this);
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    // A copy, because m_pending may be reset while the request that uses it is still running.
    const ApplicationCommand command = *m_pending;
    BusyAction run = [self, repository, command]() -> QCoro::Task<> {
        auto sending = repository->run(command);
        co_await std::move(sending);
        if (!self)
            co_return;
        // The answer settles the command even if the page has been left, so this comes before the
        // mounted check; only the visible change depends on that check.
        self->m_pending.reset();
        if (!self->mounted())
            co_return;
        self->m_confirmed = true;
        Q_EMIT self->changed();
    };
    BusyErrorHandler failed = [self](std::exception_ptr error) { self->setError(std::move(error)); };
    auto running = runBusy(std::move(run), QVariant(), std::move(failed));
    co_await std::move(running);
}

} // namespace velmora
