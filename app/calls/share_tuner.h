#pragma once

// The screen share's target encoding and the tuner that keeps the screen sender on it: it
// learns the captured size (from the engine, or the sender's outbound statistics) and sets
// per layer the frame rate, the bitrate, an even downscale, the active flag and the
// degradation preference.
//
//   auto tuner = ShareTuner::create([peer] { return peer->screenSender(); }, {.guard = queue});
//   tuner->apply(ShareEncoding::of(ShareQuality::Smooth));
//   tuner->apply(std::nullopt);   // pauses; the sender keeps its last parameters
//   tuner->stop();                // final

#include "calls/peer_connection.h"
#include "calls/share_encoding.h"
#include "core/async/shared_result.h"

#include <QMap>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;

// A downscale of `size` whose longest side is at most about `targetSide` and whose scaled
// sides cut to whole numbers are both even; 1.0 when the size already fits.
double evenScale(QSizeF size, double targetSide);
// Values the platform reads as "set to zero" are left unset: an ssrc or minimum bitrate of 0,
// an empty scalability mode, fewer than one temporal layer.
void normalizeEncodings(Json &encodings);

class ShareTuner : public std::enable_shared_from_this<ShareTuner> {
    struct Token {};

public:
    using SenderGetter = std::function<std::shared_ptr<RtpSender>()>;
    // Runs one tuning step and answers its completion (the peer's serial queue).
    using Guard = std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)>;
    using DisplaySize = std::function<std::optional<QSizeF>(const RtpSender &)>;

    static constexpr double kMaxMeasuredSide = 8192;

    struct Options {
        Guard guard;             // none: the step runs directly
        bool ownsActive = true;  // the conference leaves the active flags alone
        DisplaySize displaySize; // none: the engine's source size of the sender
        Clock *clock = nullptr;  // the system clock when none
        std::function<void(const QString &)> log;
    };

    static std::shared_ptr<ShareTuner> create(SenderGetter sender, Options options);
    ShareTuner(Token, SenderGetter sender, Options options);
    ~ShareTuner();
    ShareTuner(const ShareTuner &) = delete;
    ShareTuner &operator=(const ShareTuner &) = delete;

    // Ignored after stop. A target starts a step at once; none pauses the tuning.
    void apply(std::optional<ShareEncoding> target);
    void stop();

    bool isStopped() const { return m_stopped; }
    const std::optional<ShareEncoding> &target() const { return m_target; }
    const std::optional<QSizeF> &capturedSize() const { return m_captured; }
    // Completes when every step asked so far has run.
    SharedResult<> idle() const { return m_chain; }

    // One pass: measure, write, schedule the next (1 s while the size is unknown, then 5 s).
    QCoro::Task<> step();
    QCoro::Task<> measureCapture(std::shared_ptr<RtpSender> sender);
    QCoro::Task<> applyEncodings(std::shared_ptr<RtpSender> sender, ShareEncoding target);

private:
    void run();
    void log(const QString &line) const;

    SenderGetter m_sender;
    Options m_options;
    Clock &m_clock;
    std::optional<ShareEncoding> m_target;
    std::optional<QSizeF> m_captured;
    std::optional<QString> m_signature;
    std::shared_ptr<RtpSender> m_lastSender;
    QMap<QString, double> m_scales;
    std::unique_ptr<ClockTimer> m_timer;
    SharedResult<> m_chain;
    bool m_stopped = false;
};

} // namespace velmora
