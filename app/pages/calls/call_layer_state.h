#pragma once

// The call layer: one overlay above every page that shows the running call as the full call
// screen, the minimised bubble or, while the user shares, the share bar the window becomes. It
// brings the window forward once per incoming call, plays the ringtone and the ringback,
// tells the controller whether the call screen is watched and turns call events into toasts.

#include "calls/call_state.h"
#include "core/state/screen_state.h"
#include "core/state/stream.h"
#include "pages/calls/call_screen_rules.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class AudioPlayer;
class CallController;

class CallLayerState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(bool video READ video NOTIFY changed)
    Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY changed)
    Q_PROPERTY(double clockStartedAt READ clockStartedAt NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    // The window is shown and not minimised (set by the view).
    Q_PROPERTY(bool foreground READ foreground WRITE setForeground NOTIFY foregroundChanged)
public:
    enum Mode { None, Screen, Bubble, ShareBar };
    Q_ENUM(Mode)

    // What the layer does to the world; tests record these.
    struct Effects {
        std::function<void()> announce;              // show, focus and flash the window
        std::function<void(bool)> shareBar;          // enter (true) or leave the share bar
        std::function<void(QString, double)> play;   // loop the asset at the volume
        std::function<void()> stopSound;
        std::function<void(QString)> toast;
        std::function<void(bool, QString, bool)> updateCall; // the background bridge
    };

    explicit CallLayerState(QObject *parent = nullptr);
    CallLayerState(ProviderContainer &container, Effects effects, QObject *parent = nullptr);
    ~CallLayerState() override;

    Mode mode() const { return m_mode; }
    bool video() const { return m_state.isVideo(); }
    QString bubbleText() const;
    double clockStartedAt() const;
    double textScale() const { return call_screen::callTextScale(m_fontStep); }
    bool foreground() const { return m_foreground; }
    void setForeground(bool on);
    bool minimised() const { return m_minimised; }
    // What was last told to the controller.
    bool watching() const { return m_watching; }

    // The call screen's minimise button (true) and a tap on the bubble (false).
    Q_INVOKABLE void setMinimised(bool value);

    // Tests hand the layer its states and events directly.
    void applyState(const CallState &next);
    void onEvent(const CallEvent &event);

signals:
    void changed();
    void foregroundChanged();

private:
    void start();
    void sync();
    void ring();
    void reportVisible();
    Effects systemEffects();
    QString roomTitle(std::int64_t roomId) const;

    Effects m_effects;
    CallState m_state;
    bool m_hasState = false;
    Mode m_mode = None;
    bool m_minimised = false;
    bool m_foreground = true;
    bool m_watching = false;
    bool m_sound = true;
    int m_fontStep = 1;
    QString m_asset;
    std::optional<std::int64_t> m_announced;
    std::int64_t m_userId = 0;
    Subscription m_events;
    std::unique_ptr<AudioPlayer> m_player;
};

} // namespace velmora
