/*
 * Drives the confirmation of one scanned sign-in: open() takes a code, load() fetches its details,
 * decide() sends the user's answer, and face() folds the state into what the page shows. A
 * generation number ties each request to the code and account it was started for; reset() raises
 * it, and answers or errors that return with an older number are dropped. Both requests run
 * through runBusy(), with a handler that keeps the error for face().
 */
#include "pages/qr_login_page/qr_login_page_state.h"

#include "core/api/api_client.h"
#include "state/desktop_login.h"
#include "state/session.h"

#include <QPointer>

namespace velmora {

QrLoginPageState::QrLoginPageState(QObject *parent) : PageState(parent)
{
    start();
}

QrLoginPageState::QrLoginPageState(ProviderContainer &container, QrLoginCode code, QObject *parent)
    : PageState(container, parent)
{
    start();
    open(code.id, code.secret);
}

void QrLoginPageState::start()
{
    // face() depends on busy(), so a change of it has to reach QML as changed() too.
    connect(this, &PageState::busyChanged, this, &QrLoginPageState::changed);
    watch(userIdProvider, [this](const std::optional<qint64> &userId) {
        if (userId == m_userId)
            return;
        m_userId = userId;
        reset();
    });
}

QString QrLoginPageState::host() const
{
    const std::shared_ptr<ApiClient> client = read(apiClientProvider);
    return client ? client->baseUrl().host() : QString();
}

QrLoginFace QrLoginPageState::face() const
{
    return qr_login::face(m_details, m_error, m_pendingDecision, busy());
}

void QrLoginPageState::open(const QString &id, const QString &secret)
{
    if (!QrLoginCode::isId(id) || !QrLoginCode::isSecret(secret))
        return;
    // Goes by the id alone: the same id with another secret keeps the code and details already
    // held.
    if (m_code && m_code->id == id)
        return;
    m_code = QrLoginCode{id, secret};
    reset();
}

void QrLoginPageState::reset()
{
    // Raised before load() copies it, so the new request carries the new number and those under
    // way no longer match.
    ++m_generation;
    m_details.reset();
    m_error = nullptr;
    m_pendingDecision.clear();
    Q_EMIT changed();
    if (m_code)
        load();
}

void QrLoginPageState::load()
{
    if (!m_code)
        return;
    m_error = nullptr;
    Q_EMIT changed();
    const quint64 generation = m_generation;
    BusyErrorHandler onError = [this, generation](std::exception_ptr error) {
        if (generation != m_generation)
            return;
        m_error = std::move(error);
        Q_EMIT changed();
    };
    (void)runBusy([this, generation]() { return inspect(generation); }, QVariant(), std::move(onError));
}

QCoro::Task<> QrLoginPageState::inspect(quint64 generation)
{
    QPointer<QrLoginPageState> self(this);
    const std::shared_ptr<QrLoginRepository> repository = read(qrLoginRepositoryProvider);
    Json answer = co_await repository->inspect(*m_code);
    // The page may be destroyed during the await, so `self` is tested before mounted() or a member
    // is read.
    if (!self || !mounted() || generation != m_generation)
        co_return;
    m_details = std::move(answer);
    Q_EMIT changed();
}

void QrLoginPageState::decide(const QString &decision)
{
    if (!m_code || busy() || (decision != QLatin1String("approve") && decision != QLatin1String("reject")))
        return;
    if (!qr_login::mayDecide(m_pendingDecision, decision))
        return;
    m_error = nullptr;
    // Stays set when the call fails, since only a successful send() and reset() clear it; face()
    // then knows which decision to offer again.
    m_pendingDecision = decision;
    Q_EMIT changed();
    const quint64 generation = m_generation;
    BusyErrorHandler onError = [this, generation](std::exception_ptr error) {
        if (generation != m_generation)
            return;
        m_error = std::move(error);
        Q_EMIT changed();
    };
    (void)runBusy([this, decision, generation]() { return send(decision, generation); }, QVariant(),
                  std::move(onError));
}

QCoro::Task<> QrLoginPageState::send(QString decision, quint64 generation)
{
    QPointer<QrLoginPageState> self(this);
    const std::shared_ptr<QrLoginRepository> repository = read(qrLoginRepositoryProvider);
    Json answer = co_await repository->decide(*m_code, decision);
    if (!self || !mounted() || generation != m_generation)
        co_return;
    m_details = std::move(answer);
    m_pendingDecision.clear();
    Q_EMIT changed();
}

} // namespace velmora
