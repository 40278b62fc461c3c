/*
 * Ties the running app together: settings drive the theme and language, session changes close
 * pages and raise messages, browser links lead to the desktop sign-in, and the window's state
 * reaches the realtime link. Both constructors run start(), which makes the subscriptions and
 * helpers; the destructor stops those helpers that exist. The window comes separately through
 * setWindow and may be null until then. Coroutines that wait for a sign-in step hold a QPointer to
 * this object, since it may be destroyed before they resume.
 */
#include "velmora_app.h"

#include "core/api/api_client.h"
#include "core/config/start_location.h"
#include "core/api/session_renewal.h"
#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "desktop/background_handoff.h"
#include "desktop/desktop_login_provider.h"
#include "platform/browser_login.h"
#include "platform/local_browser_login.h"
#include "app_logging.h"
#include "data/qr_login.h"
#include "state/desktop_login.h"
#include "realtime/chat_sync.h"
#include "state/chat_providers.h"
#include "design/tones.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "platform/system_resume.h"
#include "platform/window_channel.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "notification_navigation.h"
#include "router/router.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "state/settings/settings_qml.h"
#include "ui/page_navigator.h"
#include "ui/screenshots.h"
#include "ui/view_context.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>

namespace velmora {

namespace {

// The caller does not await this, so a failure has to end here.
QCoro::Task<> closeMediaPreview()
{
    try {
        co_await WindowChannel().closeMediaPreview();
    } catch (...) {
        // No preview window to close, or no runner: nothing to do.
    }
}

void scale(QelTextStyle &style, double factor, bool bold)
{
    style.size *= factor;
    // Bold lifts lighter text to 700 and keeps what is heavier: 400 becomes 700, 900 stays 900.
    if (bold)
        style.weight = std::max(style.weight, 700);
}

// The text styles among the component settings scale; colours, sizes and flags stay.
void scaleField(QelTextStyle &style, double factor, bool bold)
{
    scale(style, factor, bold);
}
// Takes the fields of any other type and does nothing. For a QelTextStyle the plain overload above
// is preferred, so the field list can be run through one macro without sorting it by type.
template <typename T> void scaleField(T &, double, bool) {}

} // namespace

// A step outside the limits is clamped, not refused. Within them, step 1 gives 0.875 + 0.125 =
// 1.0, the unscaled size, and step 3 gives 0.875 + 0.375 = 1.25.
double textScaleFactor(int fontStep)
{
    return 0.875 + 0.125 * std::clamp(fontStep, AppSettings::minFontStep, AppSettings::maxFontStep);
}

// Works on its own copy of the theme, so the caller's stays as it was. The theme passed in must be
// unscaled: factors multiply, and 1.25 applied twice would give 1.5625.
QelThemeData scaledTextTheme(QelThemeData theme, double factor, bool bold)
{
    QelTextTheme &t = theme.text;
// The list macro expands to one call per text style, so a style added to the list is scaled
// without a change here.
#define VELMORA_SCALE(name) scale(t.name, factor, bold);
    VELMORA_TEXT_STYLES(VELMORA_SCALE)
#undef VELMORA_SCALE
    QelComponentTheme &c = theme.components;
#define VELMORA_SCALE(kind, name, initial) scaleField(c.name, factor, bold);
    VELMORA_COMPONENT_FIELDS(VELMORA_SCALE)
#undef VELMORA_SCALE
    return theme;
}

VelmoraAppState::VelmoraAppState(QObject *parent) : ScreenState(parent)
{
    start();
}

VelmoraAppState::VelmoraAppState(ProviderContainer &container, QObject *parent) : ScreenState(container, parent)
{
    start();
}

// The helpers' callbacks lead back to this object, so they are stopped before its members are
// destroyed. The null checks matter: startLocalBrowserLogin leaves its member empty when the
// endpoint cannot be made.
VelmoraAppState::~VelmoraAppState()
{
    if (m_browserLogin)
        m_browserLogin->dispose();
    if (m_localBrowserLogin)
        m_localBrowserLogin->close();
    if (m_handoff)
        m_handoff->dispose();
}

void VelmoraAppState::start()
{
    AppSettingsQml::instance().attach(container());
    watch(settingsProvider, [this](const AppSettings &settings) { apply(settings); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        read(apiClientProvider)->setAcceptLanguage(AppLocale::instance().isChinese() ? QStringLiteral("zh-CN")
                                                                                     : QStringLiteral("en-US"));
        Q_EMIT titleChanged();
    });
    // The connection above only reports later changes, so the language in force now is set once by
    // hand.
    read(apiClientProvider)->setAcceptLanguage(AppLocale::instance().isChinese() ? QStringLiteral("zh-CN")
                                                                                 : QStringLiteral("en-US"));
    m_router = read(routerProvider);
    connect(new SystemResume(this), &SystemResume::resumed, this, &VelmoraAppState::systemResumed);
    // On this desktop it only starts a stopped realtime link again when the lifecycle changes.
    m_handoff = std::make_unique<BackgroundHandoff>(BackgroundHandoff::Hooks{
        [this] { return read(realtimeSocketProvider); },
        [this] {
            const std::shared_ptr<CallController> calls = read(callControllerProvider);
            return calls && calls->busy();
        },
        {},
        [this](const QString &line) {
            if (const std::shared_ptr<ChatSync> sync = read(chatSyncProvider))
                sync->log().add(line);
        }});
    // Sign-in links of sibling programs, once the first frame is up.
    m_browserLogin = std::make_unique<BrowserLogin>();
    // Must follow the creation of m_browserLogin, whose address it keeps for checking peers.
    startLocalBrowserLogin();
    QTimer::singleShot(0, this, [this] {
        m_browserLogin->listen([this](const QString &link) { onBrowserLink(link); });
    });
    // Alt+A and the runner's hot key take screenshots from now on.
    const std::shared_ptr<Screenshots> screenshots = read(screenshotsProvider);
    // The callback is kept by a shared object that may outlive this one, hence the QPointer. A
    // missing, hidden or minimised window counts as not shown.
    screenshots->setShown([self = QPointer<VelmoraAppState>(this)] {
        const QQuickWindow *window = self ? self->window() : nullptr;
        return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
    });
    // Notification clicks open their room or the notices for the whole life of the app.
    listen(notificationNavigationProvider, [](const auto &) {}, true);
    listen(sessionProvider, [this](const AsyncValue<SessionState> *previous, const AsyncValue<SessionState> &next) {
        const SessionState *before = previous ? previous->valueOrNull() : nullptr;
        // Only a change away from a signed-in account matters below. The first load, or a sign-in
        // from the signed-out state, ends here.
        if (!before || !before->has_value())
            return;
        const SessionState *after = next.valueOrNull();
        const std::optional<qint64> nextUser =
            after && after->has_value() ? std::optional<qint64>((*after)->user.id) : std::nullopt;
        // An empty nextUser differs from every id, so signing out and switching accounts both get
        // in, while new data for the same account, say 7 to 7, leaves the open pages alone.
        if (nextUser != (*before)->user.id) {
            closeMediaPreview();
            // Pages and dialogs opened over the shell show the old account's data and would
            // stay on top of the sign-in page.
            closeCovers(*read(navigatorProvider));
        }
        // Ended by the service, not by the user signing out.
        if (after && !after->has_value() && notifier(sessionProvider)->expired())
            Q_EMIT snackBar(localizedPick("登录已失效，请重新登录", "You were signed out. Please sign in again."));
    });
    // The demo option --route: opened once, when an account is first signed in.
    if (!startLocation().isEmpty()) {
        watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
            const SessionState *session = value.valueOrNull();
            // The flag is never taken back here, so signing out and in again does not open the
            // page a second time.
            if (m_startOpened || !session || !session->has_value())
                return;
            m_startOpened = true;
            // Put off to the event loop, so the page is pushed after the session's notification
            // has returned.
            QTimer::singleShot(0, this, [this] { openStartLocation(); });
        });
    }
}

void VelmoraAppState::openStartLocation()
{
    const QString location = startLocation();
    // "/wallet" is looked up as the page "wallet". If no page has that name, the router gets the
    // location unchanged, with its slash.
    const QString name = location.startsWith(QLatin1Char('/')) ? location.mid(1) : location;
    if (hasNamedPage(name))
        (void)pushNamedPage(ViewContext::of(*this), name);
    else if (m_router)
        m_router->push(location);
}

void VelmoraAppState::onBrowserLink(const QString &link)
{
    // A link that does not parse as a sign-in code for this service is dropped without a message.
    const std::optional<QrLoginCode> code = QrLoginCode::parseLink(link, read(apiClientProvider)->baseUrl());
    if (!code)
        return;
    const AsyncValue<SessionState> value = read(sessionProvider);
    const SessionState *session = value.valueOrNull();
    // Handing over a sign-in needs a signed-in account. The task is not awaited, as handOff
    // reports its own failures.
    if (session && session->has_value()) {
        (void)handOff(*code);
        return;
    }
    Q_EMIT snackBar(localizedPick("请先登录电脑客户端，再在网页重新发起快捷登录",
                                  "Sign in to the desktop app first, then restart quick sign-in in your browser."));
}

QCoro::Task<> VelmoraAppState::handOff(QrLoginCode code)
{
    QPointer<VelmoraAppState> self(this);
    // The shared pointer keeps the controller alive through the await, even if this object goes
    // meanwhile.
    const std::shared_ptr<DesktopLoginController> controller = read(desktopLoginProvider);
    try {
        co_await controller->handleCode(std::move(code));
    } catch (...) {
        if (self && mounted())
            Q_EMIT self->snackBar(QStringLiteral("网页登录请求未能打开，请在网页重试"));
    }
}

void VelmoraAppState::startLocalBrowserLogin()
{
    const QPointer<VelmoraAppState> self(this);
    // A plain pointer, so m_browserLogin has to live for as long as the endpoint may call back.
    const BrowserLogin *channel = m_browserLogin.get();
    try {
        m_localBrowserLogin = std::make_unique<LocalBrowserLogin>(
            webOrigin(read(apiClientProvider)->baseUrl()), [self] { return browserSignedIn(self); },
            [self](QrLoginCode code, std::function<bool()> isActive) {
                return handBrowserCode(self, std::move(code), std::move(isActive));
            },
            [channel](int localPort, int peerPort) { return channel->verifyPeer(localPort, peerPort); },
            read(localBrowserLoginPortProvider));
    } catch (const std::invalid_argument &error) {
        // The member stays empty after this exception. Sign-in links through m_browserLogin do not
        // depend on it and go on working.
        qCInfo(lcApp).noquote() << QStringLiteral("Browser sign-in endpoint off: ") + QString::fromUtf8(error.what());
        return;
    }
    // Without the port (another program holds it) only the runner's sign-in links remain.
    m_localBrowserLogin->start();
}

// Works from the guard alone, so a call after this object has gone answers false. A signed-in
// session is not enough: the client must also give a token that is not empty. Nothing touches self
// after the await.
QCoro::Task<bool> VelmoraAppState::browserSignedIn(QPointer<VelmoraAppState> self)
{
    if (!self || !self->mounted())
        co_return false;
    const AsyncValue<SessionState> value = self->read(sessionProvider);
    const SessionState *session = value.valueOrNull();
    if (!session || !session->has_value())
        co_return false;
    const std::shared_ptr<ApiClient> client = self->read(apiClientProvider);
    const std::optional<QString> token = co_await client->accessToken();
    co_return token && !token->isEmpty();
}

QCoro::Task<> VelmoraAppState::handBrowserCode(QPointer<VelmoraAppState> self, QrLoginCode code,
                                               std::function<bool()> isActive)
{
    // Asked just before the handover, because the browser's request may have ended, or this object
    // gone, since the code came in.
    if (!isActive() || !self || !self->mounted())
        co_return;
    const std::shared_ptr<DesktopLoginController> controller = self->read(desktopLoginProvider);
    // Unlike in handOff nothing is caught here: a failure passes on to whoever awaits this task.
    co_await controller->handleCode(std::move(code));
}

QQuickWindow *VelmoraAppState::window() const
{
    return m_window;
}

void VelmoraAppState::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    m_window = window;
    // Only a scheduler that follows a window is told; with another kind the cast gives null and
    // the step is skipped.
    if (const auto frames = std::dynamic_pointer_cast<WindowFrameScheduler>(read(frameSchedulerProvider)))
        frames->setWindow(window);
    Q_EMIT windowChanged();
}

Router *VelmoraAppState::router() const
{
    return m_router.get();
}

QString VelmoraAppState::title() const
{
    return localizedPick("栖木邻里", "Qimu Linli");
}

void VelmoraAppState::apply(const AppSettings &s)
{
    // A new builder is installed only when the text settings differ from the last ones applied;
    // the remaining settings are passed on each time.
    if (s.fontStep != m_fontStep || s.boldText != m_bold) {
        m_fontStep = s.fontStep;
        m_bold = s.boldText;
        const double factor = textScaleFactor(s.fontStep);
        const bool bold = s.boldText;
        // The builder is kept and called later, so it holds copies of factor and bold instead of a
        // reference to the settings. It starts from a newly built theme on each call, so a change
        // from step 3 to step 2 does not scale text that was scaled before.
        QelTheme::setBuilder(
            [factor, bold](QelBrightness b, const QelAppearance &a) {
                return scaledTextTheme(buildQelTheme(b, a), factor, bold);
            });
    }
    QelTheme &theme = *QelTheme::instance();
    theme.setAppearance(s.appearance());
    theme.setMode(s.themeMode);
    // Off leaves motion to the system, which has no such switch on this desktop.
    theme.setReduceMotion(s.reduceMotion);
    theme.setHapticsEnabled(s.haptics);
    AppLocale::instance().setUserChoice(s.locale);
}

void VelmoraAppState::setForeground(bool foreground)
{
    // Repeated reports of the same state stop here, so the log and the services below see real
    // changes only.
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    m_background = !foreground;
    const std::shared_ptr<ChatSync> sync = read(chatSyncProvider);
    const std::shared_ptr<RealtimeSocket> socket = read(realtimeSocketProvider);
    // Written before the wake below, so the line shows the link's status as it was found.
    logLifecycle(foreground ? "resumed" : "hidden");
    if (SessionRenewal *renewal = sessionRenewalOf(read(apiClientProvider)->sessions()))
        renewal->setForeground(foreground);
    // An engine made later starts in the state the window is in now.
    notifier(appForegroundProvider)->set(foreground);
    if (m_handoff)
        m_handoff->update(!foreground, false);
    // The alerts ask the engine whether a message arrives in the foreground.
    if (sync)
        sync->setForeground(foreground);
    // Only coming to the front wakes the link; going to the background does not touch the socket
    // here.
    if (socket && foreground)
        socket->wake();
    // Emitted last, when the services above already know the new state.
    Q_EMIT foregroundChanged();
}

void VelmoraAppState::systemResumed()
{
    // After a sleep the link is most likely dead though it may still look online.
    logLifecycle(m_foreground ? "resumed" : "hidden");
    // Woken directly, because the foreground flag has not changed during the sleep and
    // setForeground would return early. A hidden window's link is woken too.
    if (const std::shared_ptr<RealtimeSocket> socket = read(realtimeSocketProvider))
        socket->wake();
}

void VelmoraAppState::logLifecycle(const char *state)
{
    // The log belongs to the chat sync, so without one there is nowhere to write.
    const std::shared_ptr<ChatSync> sync = read(chatSyncProvider);
    if (!sync)
        return;
    const std::shared_ptr<RealtimeSocket> socket = read(realtimeSocketProvider);
    // Without a socket a hidden window gives "lifecycle hidden socket=- native=false".
    sync->log().add(QStringLiteral("lifecycle %1 socket=%2 native=false")
                        .arg(QLatin1String(state), socket ? linkStatusName(socket->status()) : QStringLiteral("-")));
}

} // namespace velmora
