/*
 * Takes a scanned sign-in code through inspection, display and decision, holding at most one
 * request at a time. handleCode() inspects the code and starts a one-second ticker; the ticker
 * drops the request when it lapses and regularly has refresh() ask the service again, until
 * decide() sends the answer. Requests are shared pointers compared by identity, so a late reply
 * for an old one cannot touch its successor. After an await the code checks that the controller
 * still exists before it uses its members.
 */
#include "state/desktop_login.h"

#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "state/session.h"

#include <QPointer>

namespace velmora {

namespace {

const QString kApprove = QStringLiteral("approve");
const QString kReject = QStringLiteral("reject");

// Texts the desktop sign-in errors carry, in Chinese only by design.
ApiException busyError()
{
    return ApiException(QStringLiteral("QR_LOGIN_BUSY"), QStringLiteral("请先处理当前的网页登录请求"));
}

ApiException signedOutError()
{
    return ApiException(QStringLiteral("API_SESSION_CHANGED"), QStringLiteral("请先登录电脑客户端"));
}

ApiException invalidError()
{
    return ApiException(QStringLiteral("QR_LOGIN_INVALID"), QStringLiteral("本次登录请求已失效"));
}

QString stateOf(const Json &details)
{
    const Json &state = jsonField(details, "state");
    return state.is_string() ? QString::fromStdString(state.get<std::string>()) : QString();
}

// Failures after which the request cannot be shown any longer.
bool endsRequest(const ApiException &error)
{
    static const QStringList codes{QStringLiteral("QR_LOGIN_INVALID"), QStringLiteral("QR_LOGIN_SOURCE_INVALID"),
                                   QStringLiteral("API_SESSION_CHANGED")};
    return error.isAuthFailure() || codes.contains(error.code());
}

} // namespace

const Provider<std::shared_ptr<QrLoginRepository>> qrLoginRepositoryProvider{
    "qrLoginRepositoryProvider",
    [](Ref &ref) { return std::make_shared<QrLoginRepository>(ref.watch(apiClientProvider)); }};

// The code is kept as text, so leading zeros count: "004217" is valid, "4217" is not. Only the
// ASCII digits pass, not the digits of other scripts.
std::optional<QString> matchingCode(const Json &details)
{
    const Json &code = jsonField(details, "code");
    if (!code.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(code.get<std::string>());
    if (text.size() != 6)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text;
}

// Spaces are removed from the typed text, so "123 456" matches "123456". If the details hold no
// valid code, nothing matches, not even empty input.
bool matchesCode(const Json &details, const QString &typed)
{
    const std::optional<QString> code = matchingCode(details);
    QString entered = typed;
    entered.remove(QLatin1Char(' '));
    return code && entered == *code;
}

DesktopLoginController::DesktopLoginController(std::shared_ptr<QrLoginRepository> repository, Hooks hooks,
                                               Clock &clock, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_hooks(std::move(hooks)), m_clock(clock)
{
}

DesktopLoginController::~DesktopLoginController()
{
    dispose();
}

// Expiry times are in the service's time, so the local clock is corrected first: 1000 local
// seconds with an offset of 5 give 1005.
qint64 DesktopLoginController::serverNow() const
{
    return m_clock.nowSeconds() + m_hooks.clockOffset();
}

// Holds only in the session generation the request was made in and strictly before its expiry:
// with expires_at 1005 it has lapsed at 1005. A missing or non-integer expiry counts as lapsed.
bool DesktopLoginController::isCurrent(const DesktopLoginRequest &request) const
{
    if (m_disposed || !m_hooks.isSignedIn() || request.generation != m_hooks.sessionGeneration())
        return false;
    const Json &expiresAt = jsonField(request.details, "expires_at");
    return expiresAt.is_number_integer() && serverNow() < expiresAt.get<qint64>();
}

QCoro::Task<> DesktopLoginController::handleCode(QrLoginCode code)
{
    // Scanning the code already on show just brings it forward again. This comes before the busy
    // check, which would otherwise reject it.
    if (m_current && m_current->code.id == code.id) {
        co_await m_hooks.reveal();
        co_return;
    }
    if (m_handling || m_current)
        throw busyError();
    if (m_disposed || !m_hooks.isSignedIn())
        throw signedOutError();
    // Set before the first await, so a second scan during the inspection is turned away as busy
    // although m_current is still empty.
    m_handling = true;
    QPointer<DesktopLoginController> self(this);
    try {
        auto request = std::make_shared<DesktopLoginRequest>();
        request->code = code;
        request->generation = m_hooks.sessionGeneration();
        request->details = co_await m_repository->inspect(code);
        if (!self)
            throw signedOutError();
        // The session may have changed or the request lapsed while the service was answering, so
        // this is checked again before anything is shown.
        if (!isCurrent(*request))
            throw invalidError();
        const QString state = stateOf(request->details);
        // Already approved, so there is nothing left to decide: it ends without an error and
        // without showing a request.
        if (state == QLatin1String("approved")) {
            m_handling = false;
            co_return;
        }
        if (state != QLatin1String("scanned"))
            throw invalidError();
        m_current = request;
        // The ticker holds the request weakly, so it does not keep a dismissed one alive.
        std::weak_ptr<DesktopLoginRequest> weak = request;
        m_ticker = m_clock.periodic(std::chrono::seconds(1), [this, weak] {
            if (RequestPtr shown = weak.lock())
                tick(shown);
        });
        Q_EMIT changed();
        co_await m_hooks.reveal();
        if (self)
            m_handling = false;
    } catch (...) {
        if (self)
            m_handling = false;
        throw;
    }
}

void DesktopLoginController::tick(const RequestPtr &request)
{
    if (m_current != request)
        return;
    if (!isCurrent(*request)) {
        dismiss(request);
        return;
    }
    // Every third tick asks the service, about every three seconds, but not while a decision is
    // being sent. The count runs on across requests, so the first refresh of a new one comes after
    // one to three ticks.
    ++m_ticks;
    if (m_ticks % 3 == 0 && !request->deciding)
        (void)refresh();
}

QCoro::Task<> DesktopLoginController::refresh()
{
    // A local reference keeps the request alive across the await, even if it is dismissed
    // meanwhile.
    const RequestPtr request = m_current;
    if (!request || m_refreshing || request->deciding)
        co_return;
    if (!isCurrent(*request)) {
        dismiss(request);
        co_return;
    }
    m_refreshing = true;
    QPointer<DesktopLoginController> self(this);
    try {
        const Json answer = co_await m_repository->inspect(request->code);
        if (!self)
            co_return;
        const QString state = stateOf(answer);
        // Both "scanned" and "approved" keep the request; another state, or none, removes it.
        if (!isCurrent(*request) || (state != QLatin1String("scanned") && state != QLatin1String("approved")))
            dismiss(request);
    } catch (const ApiException &error) {
        if (!self)
            co_return;
        // A network failure keeps the request for the next refresh; the tick drops it once
        // it has expired.
        if (endsRequest(error))
            dismiss(request);
    } catch (...) {
        if (!self)
            co_return;
    }
    m_refreshing = false;
}

QCoro::Task<> DesktopLoginController::decide(QString decision, QString typedCode)
{
    const RequestPtr request = m_current;
    if (!request || request->deciding || (decision != kApprove && decision != kReject))
        co_return;
    if (!isCurrent(*request)) {
        dismiss(request);
        co_return;
    }
    // After a failed decision only the same one is retried, but rejecting stays possible.
    if (!request->pendingDecision.isEmpty() && request->pendingDecision != decision && decision != kReject)
        co_return;
    // A request is approved only by someone who sees what the requesting side shows.
    if (decision == kApprove && !matchesCode(request->details, typedCode))
        co_return;
    // Stays set after a failure, because the service may have acted on a decision whose answer was
    // lost. After a failed approval, a retry or a rejection is possible; after a failed rejection,
    // only another rejection.
    request->pendingDecision = decision;
    request->deciding = true;
    request->error = nullptr;
    Q_EMIT changed();
    QPointer<DesktopLoginController> self(this);
    try {
        const Json answer = co_await m_repository->decide(request->code, decision);
        if (!self)
            co_return;
        // If the request lapsed during the call, the answer is not judged and the request is
        // simply dismissed.
        if (isCurrent(*request) &&
            stateOf(answer) != (decision == kApprove ? QStringLiteral("approved") : QStringLiteral("rejected")))
            throw invalidError();
        dismiss(request);
    } catch (...) {
        if (!self)
            co_return;
        // The error is stored with the request so that the decision can be tried again; a request
        // no longer on show keeps none.
        if (m_current == request && !m_disposed)
            request->error = std::current_exception();
    }
    request->deciding = false;
    if (!m_disposed && m_current == request)
        Q_EMIT changed();
}

// Does nothing for a request that is no longer the current one, so callers may pass one they held
// across an await.
void DesktopLoginController::dismiss(const RequestPtr &request)
{
    if (m_disposed || m_current != request)
        return;
    m_ticker.reset();
    m_current.reset();
    Q_EMIT changed();
}

// Unlike dismiss(), this emits no signal, and it may run twice because the destructor calls it
// too. The flag makes isCurrent() false, so an inspection still under way cannot put a request on
// show afterwards.
void DesktopLoginController::dispose()
{
    m_disposed = true;
    m_ticker.reset();
    m_current.reset();
}

} // namespace velmora
