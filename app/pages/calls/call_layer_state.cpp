/*
 * Turns call states, settings and call events into what the overlay shows and what the app does
 * around a call. start subscribes to the providers; every call state goes through applyState,
 * which compares it with the previous one, fires the effects that depend on a change, and then
 * calls sync for the overlay mode and ring for the sound. The decisions themselves come from the
 * call_screen functions, while this class keeps the memory they lack: the last state, the
 * minimised flag, the announced call and the current tone. Side effects go through the Effects
 * functions, each tested before use, so a caller may leave some of them empty.
 */
#include "pages/calls/call_layer_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "desktop/desktop.h"
#include "desktop/mobile_bridges.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "platform/app_assets.h"
#include "state/audio_player.h"
#include "state/directory.h"
#include "state/media_module.h"
#include "state/session.h"
#include "state/settings/settings_controller.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

CallLayerState::Mode modeOf(call_screen::LayerMode mode)
{
    switch (mode) {
    case call_screen::LayerMode::screen:
        return CallLayerState::Screen;
    case call_screen::LayerMode::bubble:
        return CallLayerState::Bubble;
    case call_screen::LayerMode::shareBar:
        return CallLayerState::ShareBar;
    case call_screen::LayerMode::none:
        break;
    }
    return CallLayerState::None;
}

// An incoming call counts as active only once its phase moves on, so ringing alone does not report
// a running call to the background bridge.
bool isActive(CallPhase phase)
{
    return phase != CallPhase::idle && phase != CallPhase::incoming;
}

// The pointers are taken by value so that the coroutine keeps both objects alive across its
// suspensions. Either may be null, and its step is then skipped. The window leaves the bar before
// the screen share is released.
QCoro::Task<> leaveShareBar(std::shared_ptr<Desktop> desktop, std::shared_ptr<AndroidBackground> background)
{
    if (desktop)
        co_await desktop->exitShareBar();
    if (background)
        co_await background->releaseScreenShare();
}

// Plays one tone; a player that cannot play leaves the call silent.
QCoro::Task<> playTone(AudioPlayer *player, QString file)
{
    try {
        co_await player->play(file);
    } catch (...) {
    }
}

} // namespace

CallLayerState::CallLayerState(QObject *parent) : ScreenState(parent)
{
    // The effects are set before start subscribes, because the handlers registered there call
    // them.
    m_effects = systemEffects();
    start();
}

CallLayerState::CallLayerState(ProviderContainer &container, Effects effects, QObject *parent)
    : ScreenState(container, parent), m_effects(std::move(effects))
{
    start();
}

CallLayerState::~CallLayerState()
{
    // The listener captures this, so it is cancelled first, while the members it uses still exist.
    m_events.cancel();
    if (m_player)
        m_player->stop();
}

CallLayerState::Effects CallLayerState::systemEffects()
{
    Effects e;
    e.announce = [this] {
        if (const std::shared_ptr<Desktop> desktop = read(desktopProvider)) {
            desktop->showAndFocus();
            (void)desktop->flash();
        }
    };
    e.shareBar = [this](bool on) {
        // Providers are read when the effect runs, not when it is built, so a desktop that is
        // replaced later is still found.
        const std::shared_ptr<Desktop> desktop = read(desktopProvider);
        if (on) {
            if (desktop)
                (void)desktop->enterShareBar();
            return;
        }
        (void)leaveShareBar(desktop, read(androidBackgroundProvider));
    };
    e.play = [this](QString asset, double volume) {
        // The player is created with the first tone and reused afterwards. A layer that never
        // rings never loads one.
        if (!m_player)
            m_player = loadAudioPlayer(&MediaModule::mediaPlayer);
        m_player->stop();
        m_player->setLooping(true);
        m_player->setVolume(volume);
        (void)playTone(m_player.get(), assetPath(QStringLiteral("assets/") + asset));
    };
    e.stopSound = [this] {
        if (m_player)
            m_player->stop();
    };
    e.toast = [this](QString text) {
        if (Prompts *prompts = ViewContext::of(*this).prompts())
            prompts->toast(text);
    };
    // The notification takes no video flag, so the third argument is left unnamed here.
    e.updateCall = [this](bool active, QString title, bool) {
        if (const std::shared_ptr<AndroidBackground> background = read(androidBackgroundProvider))
            (void)background->updateCallNotification(active, title);
    };
    return e;
}

void CallLayerState::start()
{
    watch(settingsProvider, [this](const AppSettings &s) {
        // A changed sound setting is only stored. It takes effect at the next ring(), which runs
        // on each call state and when the window returns to the foreground.
        m_sound = s.sound;
        if (s.fontStep != m_fontStep) {
            m_fontStep = s.fontStep;
            emit changed();
        }
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        // Without a signed-in session the id is 0, which callEndText compares with the caller's
        // id.
        m_userId = session && *session ? (*session)->user.id : 0;
    });
    // Each controller's events, from the current one on.
    watch(callControllerProvider, [this](const std::shared_ptr<CallController> &controller) {
        // The old subscription goes first, so a replaced controller can't deliver events any more,
        // even when the new one is null.
        m_events.cancel();
        if (controller)
            m_events = controller->events().listen([this](const CallEvent &event) { onEvent(event); });
    });
    watch(callStateProvider, [this](const CallState &state) { applyState(state); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &CallLayerState::changed);
}

void CallLayerState::applyState(const CallState &next)
{
    // The first state is compared with a default CallState, so a call that is already sharing when
    // the layer starts still triggers the share bar.
    const CallState previous = m_hasState ? m_state : CallState{};
    m_state = next;
    m_hasState = true;
    // Remembering the id limits the announcement to one per call, however many incoming states
    // follow. A call with another id is announced again and opens unminimised.
    if (next.phase == CallPhase::incoming && next.call && next.call->id != m_announced) {
        m_announced = next.call->id;
        m_minimised = false;
        if (m_effects.announce)
            m_effects.announce();
    }
    if (next.phase == CallPhase::idle)
        m_announced.reset();
    if (previous.sharing != next.sharing && m_effects.shareBar)
        m_effects.shareBar(next.sharing);
    sync();
    ring();
    const bool wasActive = isActive(previous.phase);
    const bool active = isActive(next.phase);
    // The bridge hears of a change of activity, or of video switched during an active call. A
    // voice call going from dialing to connected changes neither and is not reported again.
    if (wasActive == active && (!active || previous.isVideo() == next.isVideo()))
        return;
    if (m_effects.updateCall)
        m_effects.updateCall(active, next.call ? roomTitle(next.call->roomId) : QString(), next.isVideo());
}

// Gives an empty title while the directory has no value or when it does not list the room.
QString CallLayerState::roomTitle(std::int64_t roomId) const
{
    const AsyncValue<RoomDirectory> directory = read(directoryProvider);
    if (const RoomDirectory *rooms = directory.valueOrNull())
        for (const Room &room : rooms->rooms)
            if (room.id == roomId)
                return room.title;
    return {};
}

void CallLayerState::sync()
{
    // Clearing the flag here keeps the next call from starting as a bubble.
    if (m_state.phase == CallPhase::idle)
        m_minimised = false;
    const Mode next = modeOf(call_screen::layerModeOf(m_state, m_minimised));
    if (next != m_mode) {
        m_mode = next;
        reportVisible();
    }
    // The bubble's and the header's texts follow every state.
    emit changed();
}

void CallLayerState::setMinimised(bool value)
{
    // The flag is stored in every phase, but layerModeOf decides whether it shows. Set while
    // sharing, it leaves the share bar up and gives the bubble once sharing stops.
    m_minimised = value;
    sync();
}

void CallLayerState::setForeground(bool on)
{
    if (on == m_foreground)
        return;
    m_foreground = on;
    emit foregroundChanged();
    reportVisible();
    if (on)
        ring();
}

void CallLayerState::reportVisible()
{
    // The user is watching only when the full screen is shown and the window is in front. The flag
    // is updated even if there is no controller to tell.
    m_watching = m_mode == Screen && m_foreground;
    if (const std::shared_ptr<CallController> controller = read(callControllerProvider))
        controller->setWatching(m_watching);
}

void CallLayerState::ring()
{
    const call_screen::Ring tone = call_screen::ringOf(m_state.phase, m_sound);
    // Comparing assets keeps a loop from restarting on every state. For example, dialing starts
    // the ringback once, further dialing states return here, and connected yields an empty asset
    // that stops it.
    if (tone.asset == m_asset)
        return;
    m_asset = tone.asset;
    if (tone.asset.isEmpty()) {
        if (m_effects.stopSound)
            m_effects.stopSound();
    } else if (m_effects.play) {
        m_effects.play(tone.asset, tone.volume);
    }
}

void CallLayerState::onEvent(const CallEvent &event)
{
    if (!mounted())
        return;
    const QString text = call_screen::callEndText(event, m_userId, appShowsChinese());
    if (!text.isEmpty() && m_effects.toast)
        m_effects.toast(text);
}

QString CallLayerState::bubbleText() const
{
    return call_screen::bubbleText(m_state, appShowsChinese());
}

double CallLayerState::clockStartedAt() const
{
    // Zero tells the view that there is no clock, which includes reconnecting. The value is a
    // double because that is the number type of QML's JavaScript.
    return m_state.phase == CallPhase::connected && m_state.startedAt ? double(*m_state.startedAt) : 0;
}

} // namespace velmora
