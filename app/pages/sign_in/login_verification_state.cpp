/*
 * Runs the code-entry step of a sign-in: the page pushes challenge, busy flag and error in through
 * update(), and the getters derive what the card shows from them. Typed input goes the other way,
 * through setCode() or setRecovery() and submit() to the callbacks given to setActions(). Two
 * countdowns run beside this, one for the challenge's end and one for sending a code again. The
 * changed() signal makes QML read the getters anew.
 */
#include "pages/sign_in/login_verification_state.h"

#include "core/time/clock.h"
#include "l10n/localized_pick.h"
#include "pages/sign_in/sign_in_rules.h"
#include "ui/page_state.h"

#include <QPointer>

namespace velmora {

namespace {

QString sentHint(const QString &where)
{
    return localizedPick(QStringLiteral("验证码已发送至 ") + where + QStringLiteral("，请输入 6 位验证码。"),
                         QStringLiteral("A code was sent to ") + where +
                             QStringLiteral(". Enter the 6-digit code."));
}

// The glyph of a method, in its row and in the header while it is the current one.
QString methodGlyph(const QString &method)
{
    if (method == QLatin1String("phone"))
        return QStringLiteral("☎");
    if (method == QLatin1String("email"))
        return QStringLiteral("✉");
    if (method == QLatin1String("sms"))
        return QStringLiteral("✆");
    return QStringLiteral("⛨");
}

} // namespace

// The expiry starts at -1, no countdown, because 0 means the challenge has ended. Both countdowns
// get a callback that emits changed(), so time-based getters are read again.
LoginVerificationState::LoginVerificationState(Clock &clock, std::function<qint64()> serverNow, QObject *parent)
    : QObject(parent), m_serverNow(std::move(serverNow)),
      m_expiry(clock, [this] { Q_EMIT changed(); }, -1), m_resend(clock, [this] { Q_EMIT changed(); })
{
}

LoginVerificationState::~LoginVerificationState() = default;

void LoginVerificationState::setActions(Verify onVerify, SelectMethod onSelectMethod,
                                        std::function<void()> onRestart)
{
    m_onVerify = std::move(onVerify);
    m_onSelectMethod = std::move(onSelectMethod);
    m_onRestart = std::move(onRestart);
}

// Clears only what this object gathered itself. Challenge, busy flag, page error and expiry stay
// until the next update().
void LoginVerificationState::reset()
{
    m_code.clear();
    m_recovery.clear();
    m_localError.clear();
    m_useRecovery = false;
    m_sentMethod.clear();
    m_resend.stop();
    Q_EMIT changed();
}

void LoginVerificationState::update(std::optional<Json> challenge, bool busy, QString error,
                                    std::optional<qint64> attemptsLeft, bool captchaShown)
{
    // Both comparisons need the old members, so they come before the moves below.
    const bool newChallenge = challenge != m_challenge;
    const bool newError = !error.isEmpty() && error != m_error;
    const bool wasBusy = m_busy;
    m_challenge = std::move(challenge);
    m_busy = busy;
    m_error = std::move(error);
    m_attemptsLeft = attemptsLeft;
    m_captchaShown = captchaShown;
    // Runs after m_challenge is replaced, since startExpiry() reads the deadline from it. An equal
    // challenge leaves the running countdown alone.
    if (newChallenge)
        startExpiry();
    if (newError) {
        m_code.clear();
        m_recovery.clear();
        // Without a focus request in recovery mode, the keyboard stays out of the code cells,
        // which are not the input in use there.
        if (!m_useRecovery)
            Q_EMIT focusCode();
    } else if (wasBusy && !busy && !m_error.isEmpty() && !m_useRecovery && !expired()) {
        // A request that ended with the same error text as before is not a new error: the entry
        // stays, and only the focus goes back to the code.
        Q_EMIT focusCode();
    }
    Q_EMIT changed();
}

QString LoginVerificationState::method() const
{
    // No challenge means a plain multi-factor step, which is answered from an authenticator app.
    // With a challenge, an empty result means that no method has been chosen yet.
    if (!m_challenge)
        return QStringLiteral("totp");
    return jsonText(jsonField(*m_challenge, "method"));
}

QString LoginVerificationState::methodIcon() const
{
    return methodGlyph(method());
}

QString LoginVerificationState::hint() const
{
    const QString current = method();
    if (!m_challenge || current == QLatin1String("totp"))
        return localizedPick("打开认证器 App，输入当前显示的 6 位验证码。",
                             "Open your authenticator app and enter the current 6-digit code.");
    if (current.isEmpty())
        return localizedPick("请选择一种验证方式。", "Choose a verification method.");
    const std::vector<sign_in::Method> all = sign_in::challengeMethods(*m_challenge);
    if (current == QLatin1String("phone")) {
        bool totp = false;
        for (const auto &m : all)
            totp = totp || m.first == QLatin1String("totp");
        return totp ? localizedPick(
                          "在已登录的手机上点“允许”，输入手机显示的 6 位验证码；也可直接输入认证器验证码。",
                          "Allow the request on your signed-in phone and enter the 6-digit code it shows; an "
                          "authenticator code also works.")
                    : localizedPick(
                          "在已登录的手机上点“允许”，输入手机显示的 6 位验证码。",
                          "Allow the request on your signed-in phone and enter the 6-digit code it shows.");
    }
    // Any other method had a code sent, and its entry in the challenge tells where to. If the
    // method is not listed, the place stays empty in the text.
    QString where;
    for (const auto &m : all)
        if (m.first == current)
            where = m.second;
    return sentHint(where);
}

QString LoginVerificationState::badgeText() const
{
    // The -1 of an idle countdown is shown as zero. For 95 seconds the result is 01:35.
    const int left = std::max(0, m_expiry.seconds());
    return QStringLiteral("%1:%2").arg(left / 60, 2, 10, QLatin1Char('0')).arg(left % 60, 2, 10, QLatin1Char('0'));
}

bool LoginVerificationState::showMethods() const
{
    // A single method needs no list, unless none is current: then the list is the only way to pick
    // it.
    return m_challenge && (sign_in::challengeMethods(*m_challenge).size() >= 2 || method().isEmpty());
}

QList<ChoiceValue> LoginVerificationState::methods() const
{
    QList<ChoiceValue> rows;
    if (!m_challenge)
        return rows;
    const QString current = method();
    for (const auto &[name, shown] : sign_in::challengeMethods(*m_challenge)) {
        ChoiceValue row;
        row.value = name;
        if (name == QLatin1String("phone")) {
            row.label = localizedPick("已登录的手机", "Signed-in phone");
        } else if (name == QLatin1String("totp")) {
            row.label = localizedPick("认证器 App", "Authenticator app");
        } else if (name == QLatin1String("email")) {
            row.label = localizedPick("邮箱验证码", "Email code");
            row.detail = shown;
        } else if (name == QLatin1String("sms")) {
            row.label = localizedPick("短信验证码", "SMS code");
            row.detail = shown;
        } else {
            row.label = localizedPick("短信验证码", "SMS code");
        }
        row.icon = methodGlyph(name);
        row.selected = name == current;
        rows.append(row);
    }
    return rows;
}

bool LoginVerificationState::expired() const
{
    // Zero seconds count as expired only when the challenge carries a deadline of at least 1; a
    // challenge without one does not expire here.
    return m_challenge && jsonInt(jsonField(*m_challenge, "expires_at")) >= 1 && m_expiry.seconds() == 0;
}

// Recovery codes are offered in a plain multi-factor step, and in a challenge only if the
// authenticator app is among its methods.
bool LoginVerificationState::showRecoveryToggle() const
{
    if (!m_challenge)
        return true;
    for (const auto &m : sign_in::challengeMethods(*m_challenge))
        if (m.first == QLatin1String("totp"))
            return true;
    return false;
}

void LoginVerificationState::setCode(const QString &typed)
{
    // Digits only, as the cells show them, whatever a paste or a key brought.
    QString code;
    // Keeps the first six ASCII digits in order: a pasted "12 34-567" becomes "123456".
    for (const QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && code.size() < 6)
            code.append(c);
    if (code == m_code) {
        // With "12" stored, typing "12a" filters to the same "12". The signal is still needed, or
        // the input would go on showing the letter.
        if (code != typed)
            Q_EMIT changed(); // the cells take the filtered code back
        return;
    }
    m_code = code;
    Q_EMIT changed();
    // Six digits go at once, unless a picture code must be typed first.
    if (!m_captchaShown && !m_busy && m_code.size() == 6 && !m_useRecovery && !expired())
        submit();
}

void LoginVerificationState::setRecovery(const QString &recovery)
{
    if (recovery == m_recovery)
        return;
    m_recovery = recovery;
    Q_EMIT changed();
}

QString LoginVerificationState::errorLine() const
{
    // The local format error hides the page's error until it is cleared. The attempts left are
    // added to whichever is shown, but not to an empty line.
    QString line = !m_localError.isEmpty() ? m_localError : m_error;
    if (line.isEmpty())
        return line;
    if (m_attemptsLeft)
        line += localizedPick(QStringLiteral(" · 还可尝试 %1 次").arg(*m_attemptsLeft),
                              QStringLiteral(" · %1 attempts left").arg(*m_attemptsLeft));
    return line;
}

bool LoginVerificationState::submitEnabled() const
{
    if (m_busy)
        return false;
    // Stays enabled after expiry, whatever is typed, because submit() then restarts the flow
    // instead of verifying.
    if (expired())
        return true;
    return m_useRecovery ? !m_recovery.trimmed().isEmpty() : m_code.size() == 6;
}

void LoginVerificationState::submit()
{
    if (m_busy || !m_onVerify)
        return;
    // Comes before the checks of the entry, so an expired step can be restarted with nothing
    // typed.
    if (expired()) {
        restart();
        return;
    }
    if (m_useRecovery) {
        // A malformed recovery code is stopped here and does not reach the page's verify callback.
        if (!sign_in::isRecoveryCode(m_recovery)) {
            m_localError = localizedPick("恢复码格式不正确", "Invalid recovery code");
            Q_EMIT changed();
            return;
        }
        m_localError.clear();
        Q_EMIT changed();
        m_onVerify(m_recovery.trimmed());
        return;
    }
    if (m_code.size() != 6)
        return;
    // The returned task is dropped on purpose of the signature: QCoro tasks start at once and run
    // on without being awaited. Progress comes back through update().
    m_onVerify(m_code);
}

void LoginVerificationState::select(const QString &method)
{
    if (!m_onSelectMethod || m_busy)
        return;
    doSelect(method);
}

// Takes the method by value, because the coroutine outlives the call and a reference could dangle
// after the wait.
QCoro::Task<> LoginVerificationState::doSelect(QString method)
{
    // The object may be destroyed while the page's request runs, so members are touched after the
    // wait only if this pointer is still set. A refused choice leaves the entry and the countdown
    // as they were.
    QPointer<LoginVerificationState> self(this);
    const bool accepted = co_await m_onSelectMethod(method);
    if (!self || !accepted)
        co_return;
    m_code.clear();
    m_useRecovery = false;
    m_localError.clear();
    const bool resendable = method == QLatin1String("email") || method == QLatin1String("sms");
    m_sentMethod = resendable ? method : QString();
    // Email and SMS wait 60 seconds before another send. Other methods get 0 and an empty
    // m_sentMethod, so resendOffered() is false for them.
    m_resend.start(resendable ? resendSeconds : 0);
    Q_EMIT changed();
}

void LoginVerificationState::toggleRecovery()
{
    if (m_busy)
        return;
    m_useRecovery = !m_useRecovery;
    m_localError.clear();
    Q_EMIT changed();
}

void LoginVerificationState::restart()
{
    if (m_onRestart)
        m_onRestart();
}

void LoginVerificationState::startExpiry()
{
    // Stopped first, so that a challenge without a positive deadline does not inherit the
    // countdown of the one before it.
    m_expiry.stop();
    const qint64 expiry = m_challenge ? jsonInt(jsonField(*m_challenge, "expires_at")) : 0;
    if (expiry <= 0)
        return;
    // Service time, so a skewed local clock neither ends a live challenge nor keeps a dead one.
    const qint64 left = expiry - m_serverNow();
    // A deadline 500 seconds away is capped to 180, and one 5 seconds past starts at 0, which
    // expired() reports at once. The cap is applied in 64 bits, before the cast to int.
    m_expiry.start(left <= 0 ? 0 : static_cast<int>(std::min<qint64>(left, maxExpirySeconds)));
}

} // namespace velmora
