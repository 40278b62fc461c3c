/*
 * Runs updating as a state machine: check finds a release, download fetches it, install hands it
 * over, and apply turns the platform updater's progress into a stage. Starting a check or
 * download, cancelling and rebuilding each raise m_generation, and a check or download that
 * resumes with an older number leaves the state alone. While the controller is active and the
 * platform reports a running download, a timer calls refresh, which asks for the status and
 * returns through apply. The last check's time and the dismissed version live in the preferences.
 */
#include "state/updates/update_state.h"

#include "core/api/api_client.h"
#include "core/api/format_exception.h"
#include "core/config/app_config.h"
#include "core/minisign/minisign.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/time/clock.h"
#include "state/session.h"
#include "state/updates/windows_updater.h"

namespace velmora {

namespace {

const QString kUpdatesLastCheckKey = QStringLiteral("updates.lastCheck");
const QString kUpdatesDismissedKey = QStringLiteral("updates.dismissed");

// Before start-up has supplied the store there is nothing to remember with.
std::shared_ptr<Preferences> updatePreferences(const Ref &ref)
{
    try {
        return ref.read(preferencesProvider);
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

// Ready and Permission count as busy although nothing is running: an installer is already at hand,
// and a new check or download would replace that stage.
bool isBusyStage(UpdateStage stage)
{
    return stage == UpdateStage::Downloading || stage == UpdateStage::Ready || stage == UpdateStage::Permission ||
           stage == UpdateStage::Installing;
}

UpdateController::~UpdateController() = default;

std::shared_ptr<UpdateController> UpdateController::self()
{
    return std::static_pointer_cast<UpdateController>(shared_from_this());
}

UpdateState UpdateController::build(Ref &ref)
{
    // Watching means a new updater runs build again and starts from a fresh state; the clock is
    // only read.
    m_updater = ref.watch(platformUpdaterProvider);
    m_clock = ref.read(updateClockProvider);
    // Whatever the previous updater was doing no longer lands here.
    ++m_generation;
    m_downloading = 0;
    cancelPoll();
    // The dispose callback holds a weak pointer so that it does not keep the controller alive.
    std::weak_ptr<UpdateController> weak = self();
    ref.onDispose([weak] {
        if (const auto c = weak.lock())
            c->cancelPoll();
    });
    return {};
}

bool UpdateController::supported() const
{
    return m_updater && m_updater->supported();
}

void UpdateController::setStage(UpdateStage stage, std::optional<ClientRelease> release, qint64 received,
                                qint64 total, std::optional<QString> reason)
{
    // The state is replaced as a whole, so a caller that wants to keep the release has to pass it
    // again.
    setState(UpdateState{stage, std::move(release), received, total, std::move(reason)});
}

void UpdateController::cancelPoll()
{
    m_pollTimer.reset();
}

QCoro::Task<> UpdateController::check(bool manual)
{
    // Holds the controller while the coroutine is suspended; the code after co_await still uses
    // its members. The other coroutines do the same.
    const auto keep = self();
    // An automatic check runs only while the controller is active; a manual one does not need
    // that.
    if (!supported() || !(manual || m_active))
        co_return;
    const UpdateState previous = state();
    if (isBusyStage(previous.stage) || previous.stage == UpdateStage::Checking)
        co_return;
    // If this check takes number 5 and cancel raises it to 6, the check resumes, sees 5 against 6
    // and leaves the stage as it is.
    const quint64 generation = ++m_generation;
    if (manual)
        setStage(UpdateStage::Checking, std::nullopt);
    // build may swap m_updater during the wait; the local copy keeps the one being asked alive.
    const std::shared_ptr<PlatformUpdater> updater = m_updater;
    std::optional<ClientRelease> release;
    bool failed = false;
    try {
        release = co_await updater->check();
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        if (generation != m_generation)
            co_return;
        if (manual)
            setStage(UpdateStage::Failed, std::nullopt, 0, 0, QStringLiteral("network"));
        else
            setState(previous); // an automatic check fails silently
        // No time is stored on this path, so isDue still counts from the last check that was
        // answered.
        co_return;
    }
    // The feed answered: remembered even when the answer is no longer wanted.
    if (const auto prefs = updatePreferences(ref()))
        prefs->setInteger(kUpdatesLastCheckKey, m_clock->nowMs());
    if (generation != m_generation)
        co_return;
    // Only a manual check reports Latest. An automatic one that finds nothing returns to the blank
    // state, which also clears an earlier Available or Failed.
    if (release)
        setStage(UpdateStage::Available, std::move(release));
    else if (manual)
        setStage(UpdateStage::Latest, std::nullopt);
    else
        setState(UpdateState{});
}

QCoro::Task<> UpdateController::download()
{
    const auto keep = self();
    const UpdateState current = state();
    if (!current.release || isBusyStage(current.stage))
        co_return;
    const quint64 generation = ++m_generation;
    const ClientRelease release = *current.release;
    setStage(UpdateStage::Downloading, release);
    std::weak_ptr<UpdateController> weak = keep;
    // Progress that arrives after a cancel or a newer start fails the generation test and is
    // ignored.
    PlatformUpdater::ProgressCallback onProgress = [weak, generation, release](const UpdateProgress &p) {
        const auto c = weak.lock();
        if (c && c->m_generation == generation)
            c->setStage(UpdateStage::Downloading, release, p.received, p.total);
    };
    const std::shared_ptr<PlatformUpdater> updater = m_updater;
    // Holds the generation, not a flag, so a download clears only its own mark. If 7 is cancelled
    // (8) and 9 starts, the end of 7 leaves the mark of 9 in place.
    m_downloading = generation;
    std::optional<UpdateProgress> answer;
    QString reason;
    try {
        answer = co_await updater->download(release, std::move(onProgress));
    } catch (const FormatException &) {
        reason = QStringLiteral("untrusted");
    } catch (const MinisignException &) {
        reason = QStringLiteral("verify");
    } catch (const std::exception &e) {
        // An error of another type still counts as a failed verification when its text mentions
        // Minisign.
        reason = QString::fromUtf8(e.what()).contains(QLatin1String("Minisign")) ? QStringLiteral("verify")
                                                                               : QStringLiteral("network");
    }
    // Cleared before the generation test, because a cancelled download returns there and a mark
    // left behind would keep refresh from asking the platform.
    if (m_downloading == generation)
        m_downloading = 0;
    // A cancelled or superseded download ends here without a word.
    if (generation != m_generation)
        co_return;
    if (answer)
        apply(*answer, release);
    else
        setStage(UpdateStage::Failed, release, 0, 0, reason);
}

QCoro::Task<> UpdateController::refresh()
{
    const auto keep = self();
    if (!supported() || !m_active)
        co_return;
    const UpdateState current = state();
    // After a failure there is no progress to ask for, so becoming active again starts a visible
    // new check.
    if (current.stage == UpdateStage::Failed) {
        co_await check(true);
        co_return;
    }
    if (current.stage == UpdateStage::Idle || current.stage == UpdateStage::Available)
        co_return;
    // The platform knows nothing of a download this controller still runs: its answer
    // would end that download's stage while the bytes keep coming.
    if (current.stage == UpdateStage::Downloading && m_downloading != 0)
        co_return;
    const std::shared_ptr<PlatformUpdater> updater = m_updater;
    std::optional<UpdateProgress> status;
    try {
        status = co_await updater->status();
    } catch (const std::exception &) {
        co_return;
    }
    apply(*status, current.release);
}

QCoro::Task<> UpdateController::retry()
{
    const auto keep = self();
    if (state().stage != UpdateStage::Failed)
        co_return;
    co_await check(true);
    // check reports only through the state, so the stage is read again; download then takes the
    // release from that same state.
    if (state().stage == UpdateStage::Available)
        co_await download();
}

QCoro::Task<bool> UpdateController::install(bool inCall)
{
    const auto keep = self();
    // False means only that a call stands in the way. A wrong stage or a failed install still
    // answers true, and the failure shows in the stage.
    if (inCall)
        co_return false;
    const UpdateState current = state();
    if (current.stage != UpdateStage::Ready && current.stage != UpdateStage::Permission)
        co_return true;
    setStage(UpdateStage::Installing, current.release);
    const std::shared_ptr<PlatformUpdater> updater = m_updater;
    std::optional<UpdateProgress> answer;
    try {
        answer = co_await updater->install();
    } catch (const std::exception &) {
    }
    // An exception leaves the answer empty, which ends in Failed with the reason "installer".
    if (answer)
        apply(*answer, current.release);
    else
        setStage(UpdateStage::Failed, current.release, 0, 0, QStringLiteral("installer"));
    co_return true;
}

QCoro::Task<> UpdateController::cancel()
{
    const auto keep = self();
    // Raised before the wait, so a download that ends while the updater is still cancelling can no
    // longer set a stage.
    ++m_generation;
    cancelPoll();
    const std::optional<ClientRelease> release = state().release;
    const std::shared_ptr<PlatformUpdater> updater = m_updater;
    if (updater) {
        try {
            co_await updater->cancel();
        } catch (const std::exception &) {
        }
    }
    // With a release known, the user is back where the download can be started again.
    if (release)
        setStage(UpdateStage::Available, release);
    else
        setState(UpdateState{});
}

QCoro::Task<> UpdateController::restore()
{
    const auto keep = self();
    if (!supported())
        co_return;
    const std::shared_ptr<PlatformUpdater> updater = m_updater;
    std::optional<UpdateProgress> status;
    try {
        status = co_await updater->status();
    } catch (const std::exception &) {
        co_return;
    }
    // The platform's progress does not say which release it belongs to, so the stage is set
    // without one.
    apply(*status);
}

QCoro::Task<> UpdateController::openInstallPermission()
{
    const auto keep = self();
    if (const std::shared_ptr<PlatformUpdater> updater = m_updater)
        co_await updater->openInstallPermission();
}

void UpdateController::setActive(bool active)
{
    if (active == m_active)
        return;
    // Set before refresh is called, since refresh returns at once while inactive.
    m_active = active;
    // The task may be dropped: a QCoro task starts right away and runs on, and refresh holds the
    // controller itself.
    if (active)
        (void)refresh();
    else
        cancelPoll();
}

bool UpdateController::shouldPrompt() const
{
    const UpdateState current = state();
    if (current.stage != UpdateStage::Available || !current.release)
        return false;
    const auto prefs = updatePreferences(ref());
    const std::optional<QString> dismissed = prefs ? prefs->string(kUpdatesDismissedKey) : std::nullopt;
    // With nothing dismissed the empty optional differs from any version, so the prompt shows.
    // Dismissing 2.8.0 silences only 2.8.0; 2.8.1 prompts again.
    return dismissed != current.release->version;
}

void UpdateController::markDismissed()
{
    const UpdateState current = state();
    if (!current.release)
        return;
    if (const auto prefs = updatePreferences(ref()))
        prefs->setString(kUpdatesDismissedKey, current.release->version);
}

bool UpdateController::isDue() const
{
    const auto prefs = updatePreferences(ref());
    // Without a stored time the last check counts as time 0.
    const qint64 last = prefs ? prefs->integer(kUpdatesLastCheckKey).value_or(0) : 0;
    return m_clock->nowMs() - last >= checkIntervalMs;
}

void UpdateController::apply(const UpdateProgress &progress, std::optional<ClientRelease> release)
{
    // Each answer ends the pending poll and only Downloading sets a new one, so at most one timer
    // is waiting.
    cancelPoll();
    switch (progress.phase) {
    case UpdatePhase::Idle:
        // Idle means the platform has nothing in hand. Only a busy stage has to fall back; Latest
        // or Failed stays on show.
        if (!isBusyStage(state().stage))
            return;
        if (release)
            setStage(UpdateStage::Available, std::move(release));
        else
            setState(UpdateState{});
        return;
    case UpdatePhase::Downloading:
        setStage(UpdateStage::Downloading, std::move(release), progress.received, progress.total);
        // While inactive no poll is set; setActive(true) calls refresh, which picks the polling up
        // again.
        if (m_active) {
            std::weak_ptr<UpdateController> weak = self();
            m_pollTimer = m_clock->singleShot(pollInterval, [weak] {
                if (const auto c = weak.lock())
                    (void)c->refresh();
            });
        }
        return;
    case UpdatePhase::Ready:
        // The total is passed as the received count too, so a finished download reads as complete,
        // 500 of 500 for example.
        setStage(UpdateStage::Ready, std::move(release), progress.total, progress.total);
        return;
    case UpdatePhase::Permission:
        setStage(UpdateStage::Permission, std::move(release));
        return;
    case UpdatePhase::Failed:
        setStage(UpdateStage::Failed, std::move(release), 0, 0, progress.message.value_or(QStringLiteral("download")));
        return;
    }
}

const Provider<std::function<void()>> appQuitProvider{"appQuitProvider",
                                                       [](Ref &) { return std::function<void()>(); }};

const Provider<Clock *> updateClockProvider{"updateClockProvider", [](Ref &) { return &Clock::system(); }};

const Provider<std::shared_ptr<PlatformUpdater>> platformUpdaterProvider{
    "platformUpdaterProvider", [](Ref &ref) -> std::shared_ptr<PlatformUpdater> {
        // Watched, so a new client brings a new updater, and through the watch in build a reset
        // controller. Without a client the configured service address is used.
        const std::shared_ptr<ApiClient> client = ref.watch(apiClientProvider);
        const QUrl base = client ? client->baseUrl() : serviceBaseUrl();
        return std::make_shared<WindowsUpdater>(ref.read(appQuitProvider), base, *ref.read(updateClockProvider));
    }};

const NotifierProvider<UpdateController> updateProvider{"updateProvider"};

} // namespace velmora
