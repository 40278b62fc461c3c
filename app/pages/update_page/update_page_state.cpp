/*
 * Connects the shared update state of updateProvider to three screens: the update page, a layer
 * with the banner and the automatic checks, and the About page. Each reads or subscribes in
 * start(), keeps the plain values QML binds to and signals only when those differ, while taps go
 * back as calls on the UpdateController. The page and the layer hold the previous state beside the
 * next one, because installing after permission and showing a banner depend on a change of stage.
 * They also share the count in OpenUpdatePages, through which an open page keeps banners away.
 */
#include "pages/update_page/update_page_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "core/time/clock.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/update_page/update_rules.h"
#include "router/app_routes.h"
#include "state/updates/update_state.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <QTimer>

namespace velmora {

namespace {

QString productName()
{
    return localizedPick("栖木邻里", "Qimu Linli");
}

QString currentVersionText()
{
    return QString::fromLatin1(kCurrentClientVersion);
}

// Asked afresh by each install(), since the page keeps no call state of its own, unlike the layer
// with m_inCall. A phase other than idle counts as a call.
bool callUnderWay(const ScreenState &state)
{
    return state.read(callStateProvider).phase != CallPhase::idle;
}

void openNamed(ViewContext context, const char *name)
{
    (void)pushNamedPage(std::move(context), QString::fromLatin1(name));
}

} // namespace

void openUpdatePage(ViewContext context)
{
    openNamed(std::move(context), "update");
}

OpenUpdatePages &OpenUpdatePages::instance()
{
    static OpenUpdatePages pages;
    return pages;
}

// Takes +1 from a page's start() and -1 from its destructor, so the count balances only while each
// constructor runs start() exactly once. The signal goes out on the way down too; the layer
// ignores a count of 0.
void OpenUpdatePages::add(int delta)
{
    m_count += delta;
    emit countChanged(m_count);
}

// ---- update page ---------------------------------------------------------------------------

UpdatePageState::UpdatePageState(QObject *parent) : PageState(parent)
{
    start();
}

UpdatePageState::UpdatePageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

UpdatePageState::~UpdatePageState()
{
    OpenUpdatePages::instance().add(-1);
}

void UpdatePageState::start()
{
    OpenUpdatePages::instance().add(1);
    auto previous = std::make_shared<UpdateState>(read(updateProvider));
    listen(updateProvider, [this, previous](const UpdateState &next) {
        // The stored state is replaced before the handlers run, so a change they set off is
        // compared with this state and not with an older one.
        const UpdateState before = std::exchange(*previous, next);
        changedState(before, next);
        show(next);
    });
    // The texts are built here in the language in force, so a language change has to build them
    // again from an unchanged state.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this,
            [this] { show(read(updateProvider)); });
    show(*previous);
}

std::shared_ptr<UpdateController> UpdatePageState::controller() const
{
    return notifier(updateProvider);
}

QString UpdatePageState::currentVersion() const
{
    return currentVersionText();
}

// Builds every value into locals first and compares them with the fields, so a notification that
// alters nothing visible does not wake QML. A new displayed value must join both the comparison
// and the assignments, or its changes are lost.
void UpdatePageState::show(const UpdateState &state)
{
    const update::ActionBar bar = update::actionBarOf(state);
    UpdateActionBarValue value;
    value.note = bar.note;
    value.noteIsError = bar.noteIsError;
    value.primary = int(bar.primary);
    value.label = bar.label;
    // -1 stands for an unknown length because the QML property is a plain double; 0 is a real
    // value, a download that has just begun.
    value.fraction = bar.fraction.value_or(-1.0);
    value.valueText = bar.valueText;
    value.second = bar.second;
    // QML gets the enum as a number, so the order of the enumerators in update::Body must agree
    // with the values listed at the body property.
    const int body = int(update::bodyOf(state));
    // Filled in every stage. Without a reason it is the general download text, so it means
    // something only while the body shows a failure.
    QString failure = updateFailureText(state.reason);
    QString title;
    QString meta;
    QString notes;
    if (state.release) {
        title = productName() + QLatin1Char(' ') + state.release->version;
        meta = update::releaseMeta(*state.release);
        notes = state.release->notes.trimmed();
    }
    if (body == m_body && value == m_actionBar && failure == m_failureText && title == m_releaseTitle &&
        meta == m_releaseMeta && notes == m_notes)
        return;
    m_body = body;
    m_actionBar = value;
    m_primary = value.primary;
    m_failureText = failure;
    m_releaseTitle = title;
    m_releaseMeta = meta;
    m_notes = notes;
    emit changed();
}

void UpdatePageState::begin()
{
    const UpdateStage stage = read(updateProvider).stage;
    const auto c = controller();
    if (stage == UpdateStage::Idle || stage == UpdateStage::Latest || stage == UpdateStage::Failed)
        (void)c->check(true);
    else
        (void)c->refresh();
}

// Handles the road through the install permission. A failure or a return to Available drops the
// pending install, so that a later Ready does not start one nobody is waiting for.
void UpdatePageState::changedState(const UpdateState &previous, const UpdateState &next)
{
    if (next.stage == UpdateStage::Failed || next.stage == UpdateStage::Available)
        m_installWhenReady = false;
    // Needs the step into Ready, not the stage alone. After "Allow installing", Permission to
    // Ready installs once; a further Ready notification finds the flag cleared and the previous
    // stage already Ready.
    if (m_installWhenReady && next.stage == UpdateStage::Ready && previous.stage != UpdateStage::Ready &&
        m_current) {
        m_installWhenReady = false;
        QPointer<UpdatePageState> self(this);
        // After the state's notification has gone round.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->install();
        });
    }
}

// Acts on the button as show() last drew it, not on a fresh read of the stage, so the action
// matches the label the user tapped.
void UpdatePageState::primary()
{
    switch (update::Primary(m_primary)) {
    case update::Primary::Download:
        download();
        return;
    case update::Primary::AllowInstall:
        // Set before the call, so that a stage change arriving during it already finds the flag.
        m_installWhenReady = true;
        (void)controller()->openInstallPermission();
        return;
    case update::Primary::Install:
        install();
        return;
    case update::Primary::DownloadAgain:
        (void)controller()->retry();
        return;
    case update::Primary::Progress:
    case update::Primary::Opening:
        return;
    }
}

// Only a running download has a second action, its cancelling; in other states the tap does
// nothing.
void UpdatePageState::second()
{
    if (update::Primary(m_primary) == update::Primary::Progress)
        (void)controller()->cancel();
}

void UpdatePageState::retryCheck()
{
    (void)controller()->check(true);
}

void UpdatePageState::download()
{
    m_installWhenReady = false;
    (void)controller()->download();
}

void UpdatePageState::install()
{
    if (!mounted())
        return;
    const bool inCall = callUnderWay(*this);
    QPointer<UpdatePageState> self(this);
    ViewContext context = ViewContext::of(*this);
    // The lambda captures nothing on purpose: a coroutine copies its parameters into its frame,
    // while captures would end with the lambda object when install() returns. The shared pointer
    // also keeps the controller alive across the wait.
    auto run = [](std::shared_ptr<UpdateController> controller, bool inCall, QPointer<UpdatePageState> self,
                  ViewContext context) -> QCoro::Task<> {
        const bool started = co_await controller->install(inCall);
        // The page may be gone or unmounted after the wait, so both are checked before its context
        // is used for the toast.
        if (!started && self && self->mounted() && context.prompts())
            context.prompts()->toast(localizedPick("通话结束后再安装", "Install after the call"));
    };
    (void)run(controller(), inCall, self, std::move(context));
}

// ---- update layer --------------------------------------------------------------------------

UpdateLayerState::UpdateLayerState(QObject *parent) : ScreenState(parent)
{
    start();
}

UpdateLayerState::UpdateLayerState(ProviderContainer &container, QObject *parent) : ScreenState(container, parent)
{
    start();
}

UpdateLayerState::~UpdateLayerState() = default;

// Without support it stops before any subscription or timer, so no banner appears and no automatic
// check runs for the life of the layer.
void UpdateLayerState::start()
{
    const auto controller = notifier(updateProvider);
    m_supported = controller->supported();
    if (!m_supported)
        return;
    controller->setActive(m_foreground);
    (void)controller->restore();
    if (m_foreground)
        armAutomatic(firstCheckDelay);
    auto previous = std::make_shared<UpdateState>(read(updateProvider));
    listen(updateProvider, [this, previous](const UpdateState &next) {
        const UpdateState before = std::exchange(*previous, next);
        changedState(before, next);
    });
    watch(callStateProvider, [this](const CallState &call) {
        const bool inCall = call.phase != CallPhase::idle;
        if (inCall == m_inCall)
            return;
        m_inCall = inCall;
        emit inCallChanged();
    });
    connect(&OpenUpdatePages::instance(), &OpenUpdatePages::countChanged, this, [this](int count) {
        if (count <= 0 || m_banner == 0)
            return;
        QPointer<UpdateLayerState> self(this);
        // The count changes inside the constructor of the page, so the banner is taken down in the
        // next pass of the event loop, after that constructor has finished.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->showBanner(0);
        });
    });
}

// Holds one timer at a time: assigning the new one drops the one before. The chain runs first
// check after 8 seconds, then every 6 hours (21,600,000 ms) through automatic().
void UpdateLayerState::armAutomatic(std::chrono::milliseconds after)
{
    Clock *clock = read(updateClockProvider);
    QPointer<UpdateLayerState> self(this);
    m_automaticTimer = clock->singleShot(after, [self] {
        if (self)
            self->automatic();
    });
}

void UpdateLayerState::automatic()
{
    m_automaticTimer.reset();
    // Returning before the timer is armed again ends the chain; setForeground(true) starts a new
    // one.
    if (!m_foreground || !mounted())
        return;
    const auto controller = notifier(updateProvider);
    // The timer only gives the occasion and isDue() decides, so coming to the foreground often
    // does not by itself mean a check each time.
    if (controller->isDue())
        (void)controller->check();
    armAutomatic(checkInterval);
}

// The flag and its signal are kept up even without support; the controller and the timers are
// touched only with it. Leaving the foreground stops the chain and hides the banner.
void UpdateLayerState::setForeground(bool foreground)
{
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    emit foregroundChanged();
    if (!m_supported)
        return;
    notifier(updateProvider)->setActive(foreground);
    m_automaticTimer.reset();
    if (foreground) {
        armAutomatic(firstCheckDelay);
    } else {
        m_hideTimer.reset();
        showBanner(0);
    }
}

void UpdateLayerState::changedState(const UpdateState &previous, const UpdateState &next)
{
    const auto controller = notifier(updateProvider);
    // shouldPrompt() is asked only in the Available stage, so the rule can take a true value to
    // mean that a release is waiting to be announced.
    const update::BannerContext context{m_foreground, OpenUpdatePages::instance().count(), m_inCall,
                                        next.stage == UpdateStage::Available && controller->shouldPrompt()};
    // Set before the step is chosen, because bannerTitle() reads it as soon as showBanner()
    // signals.
    m_version = next.release ? next.release->version : QString();
    switch (update::bannerStep(previous, next, context)) {
    case update::BannerStep::Keep:
        return;
    case update::BannerStep::Hide:
        showBanner(0);
        return;
    case update::BannerStep::ShowAvailable:
        // Marked when the banner appears, not when it is closed, so one that simply times out
        // counts as well.
        controller->markDismissed();
        showBanner(1);
        return;
    case update::BannerStep::ShowReady:
        showBanner(2);
        return;
    }
}

// 0 hides, 1 announces a release, 2 a finished download. The hide timer is dropped first in each
// case, so showing the same banner again sends no signal but gives it a full 8 seconds more.
void UpdateLayerState::showBanner(int banner)
{
    m_hideTimer.reset();
    if (!mounted())
        return;
    if (banner != m_banner) {
        m_banner = banner;
        // Not overwritten by 0, so the title and subtitle keep their words while the banner leaves
        // the screen.
        if (banner != 0)
            m_lastBanner = banner;
        emit bannerChanged();
    }
    if (banner != 0) {
        QPointer<UpdateLayerState> self(this);
        m_hideTimer = read(updateClockProvider)->singleShot(bannerTime, [self] {
            if (self)
                self->showBanner(0);
        });
    }
}

QString UpdateLayerState::bannerTitle() const
{
    return update::bannerTitle(m_lastBanner == 2, m_version);
}

QString UpdateLayerState::bannerSubtitle() const
{
    return update::bannerSubtitle(m_lastBanner == 2);
}

void UpdateLayerState::open()
{
    showBanner(0);
    openUpdatePage(ViewContext::of(*this));
}

void UpdateLayerState::close()
{
    showBanner(0);
}

// ---- about page ----------------------------------------------------------------------------

QList<LicenceEntry> shippedComponents()
{
    static const char *const components[][2] = {
        {"Qt 6", "LGPL-3.0-only"},
        {"QCoro", "MIT"},
        {"QtKeychain", "BSD-3-Clause"},
        {"JSON for Modern C++ (nlohmann/json)", "MIT"},
        {"OpenSSL 3", "Apache-2.0"},
        {"libsodium", "ISC"},
        {"SQLite", "Public domain"},
        {"zlib", "Zlib"},
        {"libzip", "BSD-3-Clause"},
        {"Gumbo HTML parser", "Apache-2.0"},
        {"ICU", "Unicode-3.0"},
    };
    QList<LicenceEntry> out;
    for (const auto &c : components) {
        LicenceEntry e;
        e.name = QString::fromUtf8(c[0]);
        e.licence = QString::fromUtf8(c[1]);
        out.append(e);
    }
    return out;
}

AboutPageState::AboutPageState(QObject *parent) : PageState(parent)
{
    start();
}

AboutPageState::AboutPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void AboutPageState::start()
{
    watch(updateProvider, [this](const UpdateState &state) {
        const bool shows = notifier(updateProvider)->supported();
        // The badge needs both support and an available release; an empty text means no badge.
        QString badge = shows && state.available() ? QStringLiteral("New") : QString();
        if (shows == m_showsUpdate && badge == m_badge)
            return;
        m_showsUpdate = shows;
        m_badge = std::move(badge);
        emit changed();
    });
}

QString AboutPageState::versionText() const
{
    return localizedPick("版本 ", "Version ") + currentVersionText();
}

void AboutPageState::openUpdate()
{
    openUpdatePage(ViewContext::of(*this));
}

void AboutPageState::openLicences()
{
    openNamed(ViewContext::of(*this), "licences");
}

} // namespace velmora
