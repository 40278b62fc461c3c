/*
 * Turns pointer events from the bar into a voice recording and exposes its progress to QML. The
 * outcome goes to the handlers if they are set, otherwise to the composer. One changed() signal
 * covers all the display properties, so a change to any of them makes bindings read them all
 * again.
 */
#pragma once

// Hold to talk: pressing the bar starts a recording, sliding more than 72 px up turns the
// release into a cancel, releasing (or 60 s) hands the file and its length on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class AudioRecorder;
class Clock;
class ClockTimer;
class ComposerState;
class VoiceRecorder;

class HoldToTalkController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("pages/conversation_page/composer/composer_state.h")
    Q_PROPERTY(velmora::ComposerState *composer READ composer WRITE setComposer NOTIFY composerChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(double level READ level NOTIFY changed)
    Q_PROPERTY(int seconds READ seconds NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)

public:
    // In the units of the pointer's y; the distance must be exceeded, not just reached.
    static constexpr double kCancelDistance = 72.0;
    static constexpr qint64 kLimitMs = 59'999;

    using RecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;
    using VoiceHandler = std::function<QCoro::Task<>(QString path, int seconds)>;

    explicit HoldToTalkController(QObject *parent = nullptr);
    // The clock is held by reference and must outlive the controller. An empty folder selects the
    // default one.
    HoldToTalkController(Clock &clock, RecorderFactory factory, QString folder, QObject *parent = nullptr);
    // Defined in the .cpp file because the recorder and timer types are incomplete here and
    // unique_ptr needs them complete to delete them.
    ~HoldToTalkController() override;

    ComposerState *composer() const;
    void setComposer(ComposerState *composer);
    // Without a composer: where recordings, starts and toasts go (tests).
    void setHandlers(VoiceHandler onVoice, std::function<void()> onRecordStart, std::function<void(QString)> toast);

    // True from pointer down to pointer up, unless the start fails; it can therefore be true
    // without a recording.
    bool pressed() const { return m_pressed; }
    bool recording() const { return m_recording; }
    bool cancelling() const { return m_cancel; }
    double level() const { return m_level; }
    int seconds() const { return m_seconds; }
    QString label() const;
    QString timeText() const;
    QString hintText() const;

    Q_INVOKABLE void down(double x, double y);
    Q_INVOKABLE void move(double x, double y);
    // Pointer up and pointer cancel alike.
    Q_INVOKABLE void up();

    // The awaitable forms behind down() and up(), for callers that need to know when the work is
    // done.
    QCoro::Task<> downTask(double y);
    QCoro::Task<> finish(bool send);

signals:
    void composerChanged();
    void changed();

private:
    void tick();
    void toast(const QString &text);
    VoiceRecorder &recorder();

    Clock &m_clock;
    RecorderFactory m_factory;
    QString m_folder;
    std::unique_ptr<VoiceRecorder> m_recorder;
    // Not owned; becomes null by itself when the composer is destroyed.
    QPointer<ComposerState> m_composer;
    VoiceHandler m_onVoice;
    std::function<void()> m_onRecordStart;
    std::function<void(QString)> m_toast;
    // Exists only while recording; resetting it stops the ticks.
    std::unique_ptr<ClockTimer> m_ticker;
    bool m_pressed = false;
    bool m_recording = false;
    bool m_cancel = false;
    double m_level = 0;
    int m_seconds = 0;
    // The y of the press, from which move() measures the slide.
    double m_originY = 0;
};

} // namespace velmora
