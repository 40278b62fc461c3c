/*
 * Keeps a screen-share sender on a target encoding through repeated passes. Each pass finds the
 * size of the captured picture, works out bitrate, frame rate and downscale per layer, and writes
 * them only when they differ from the last write. apply() sets the target and starts a pass; a
 * timer starts further ones until the target is cleared or stop() is called. Passes queue on
 * m_chain and run one at a time, so the measured size, scales and signature carry over without
 * overlap. Measuring from statistics depends on the scales an earlier pass wrote.
 */
#include "calls/share_tuner.h"

#include "calls/calls_logging.h"
#include "core/json/json.h"
#include "core/time/clock.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace velmora {

namespace {

// Floor for one layer: 600,000 bit/s over three layers would leave the smallest 600,000 / 16 =
// 37,500, which is raised to this.
constexpr int kMinLayerBitrate = 150'000;
constexpr std::chrono::milliseconds kUnknownSizePoll{1000};
constexpr std::chrono::milliseconds kKnownSizePoll{5000};


// Orders layers from the smallest picture to the largest. An unknown or missing rid ranks last,
// and the last layer gets the full target.
int ridRank(const QString &rid)
{
    if (rid == QLatin1String("q"))
        return 0;
    if (rid == QLatin1String("h"))
        return 1;
    if (rid == QLatin1String("f"))
        return 2;
    return 3;
}

double longestSide(QSizeF size)
{
    return std::max(size.width(), size.height());
}

} // namespace

// Auto and any value outside the enumeration reach the return after the switch. Its numbers repeat
// the member defaults of ShareEncoding, so change both together.
SharePreset sharePreset(ShareQuality quality)
{
    switch (quality) {
    case ShareQuality::High:
        return {2560, 15, 4'000'000, false};
    case ShareQuality::Smooth:
        return {1280, 30, 2'500'000, true};
    case ShareQuality::Saver:
        return {1280, 5, 600'000, false};
    case ShareQuality::Auto:
        break;
    }
    return {1920, 15, 2'500'000, false};
}

// Saver sends 5 frames a second but is still grabbed at 15.
int shareCaptureFrameRate(ShareQuality quality)
{
    return sharePreset(quality).frameRate < 16 ? 15 : 30;
}

ShareEncoding ShareEncoding::of(ShareQuality quality, bool active)
{
    const SharePreset p = sharePreset(quality);
    return ShareEncoding{p.maxSide, p.frameRate, p.maxBitrate, p.preferFramerate, active};
}

// Finds the downscale that brings the longest side to targetSide or slightly below, with both
// sides even after truncation. A picture that already fits keeps 1.0, whatever its parity.
double evenScale(QSizeF size, double targetSide)
{
    const double longest = longestSide(size);
    if (longest <= targetSide)
        return 1.0;
    // 1920x1080 for 1280 gives 1.5 and 1280x720 at once; 1920x1090 for 960 gives 960x545, so the
    // odd height moves the search on to 959.
    for (int i = 0; i <= 30; ++i) {
        const double t = targetSide - i;
        if (t <= 0)
            break;
        const double r = longest / t;
        const auto w = static_cast<long long>(size.width() / r);
        const auto h = static_cast<long long>(size.height() / r);
        if (w % 2 == 0 && h % 2 == 0)
            return r;
    }
    // No even pair within 30 pixels: the exact ratio is used and a side may be odd.
    return longest / targetSide;
}

// Edits the list in place so that zero values read from the sender are not handed back to it as
// settings. An entry that is not an object becomes an empty one, which lets the caller write
// fields by key.
void normalizeEncodings(Json &encodings)
{
    if (!encodings.is_array())
        return;
    for (Json &encoding : encodings) {
        if (!encoding.is_object()) {
            encoding = Json::object();
            continue;
        }
        if (jsonField(encoding, "ssrc") == Json(0))
            encoding.erase("ssrc");
        if (jsonField(encoding, "minBitrate") == Json(0))
            encoding.erase("minBitrate");
        if (jsonField(encoding, "scalabilityMode") == Json(""))
            encoding.erase("scalabilityMode");
        if (const Json &layers = jsonField(encoding, "numTemporalLayers"); layers.is_number() && layers.get<double>() < 1)
            encoding.erase("numTemporalLayers");
    }
}

std::shared_ptr<ShareTuner> ShareTuner::create(SenderGetter sender, Options options)
{
    return std::make_shared<ShareTuner>(Token{}, std::move(sender), std::move(options));
}

// m_clock is chosen from m_options, so m_options must be declared before it. The instance must be
// owned by a shared_ptr, because run() and the passes call shared_from_this().
ShareTuner::ShareTuner(Token, SenderGetter sender, Options options)
    : m_sender(std::move(sender)), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : Clock::system())
{
    // The first pass waits for this result; left unresolved, no pass would ever start.
    m_chain.resolve();
}

ShareTuner::~ShareTuner() = default;

void ShareTuner::log(const QString &line) const
{
    if (m_options.log)
        m_options.log(line);
    else
        qCInfo(lcCalls).noquote() << line;
}

// An empty target pauses the tuning until the next apply(). A pass still waiting in the queue
// reads m_target when its turn comes, so it uses the newest value.
void ShareTuner::apply(std::optional<ShareEncoding> target)
{
    if (m_stopped)
        return;
    m_target = target;
    m_timer.reset();
    if (m_target)
        run();
}

// Final: apply() does nothing afterwards, and a pass that is waiting or measuring sees the flag
// before it writes.
void ShareTuner::stop()
{
    m_stopped = true;
    m_target.reset();
    m_timer.reset();
}

void ShareTuner::run()
{
    // Each pass takes the current tail to wait on and puts its own result in its place. The
    // coroutine gets everything as parameters, which live in its frame; captures would die with
    // the temporary lambda.
    const SharedResult<> previous = m_chain;
    SharedResult<> mine;
    m_chain = mine;
    (void)[](std::shared_ptr<ShareTuner> self, SharedResult<> previous, SharedResult<> mine) -> QCoro::Task<> {
        try {
            co_await previous;
        } catch (...) {
        }
        std::exception_ptr failure;
        try {
            // The guard receives a pass that holds the tuner weakly, so keeping it does not
            // prolong the tuner's life.
            std::weak_ptr<ShareTuner> weak = self;
            auto pass = [weak]() -> QCoro::Task<> {
                if (auto tuner = weak.lock())
                    co_await tuner->step();
            };
            if (self->m_options.guard)
                co_await self->m_options.guard(pass);
            else
                co_await pass();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            self->log(QStringLiteral("Share tuning: ") + callErrorText(failure));
        // Resolved after a failure too, otherwise all later passes would wait forever.
        mine.resolve();
    }(shared_from_this(), previous, mine);
}

QCoro::Task<> ShareTuner::step()
{
    auto self = shared_from_this();
    // Drops a poll armed by the pass before, so queued passes leave one timer between them.
    m_timer.reset();
    std::shared_ptr<RtpSender> sender = m_sender ? m_sender() : nullptr;
    if (m_stopped || !m_target)
        co_return;
    std::exception_ptr failure;
    if (sender) {
        // Signature and scales describe the old sender; clearing them forces a write to the new
        // one. The measured size is kept.
        if (sender != m_lastSender) {
            m_signature.reset();
            m_lastSender = sender;
            m_scales.clear();
        }
        try {
            co_await measureCapture(sender);
            // apply() or stop() may have run during the wait, so the target is read again.
            if (!m_stopped && m_target) {
                const ShareEncoding target = *m_target;
                co_await applyEncodings(sender, target);
            }
        } catch (...) {
            failure = std::current_exception(); // logged by the chain; the timer goes on
        }
    }
    // Also armed without a sender, so the passes go on until one appears.
    if (!m_stopped && m_target) {
        std::weak_ptr<ShareTuner> weak = self;
        m_timer = m_clock.singleShot(m_captured ? kKnownSizePoll : kUnknownSizePoll, [weak] {
            if (auto tuner = weak.lock())
                tuner->run();
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Updates m_captured from the display size or, failing that, from the sent frames; without a
// usable report the old value stays.
QCoro::Task<> ShareTuner::measureCapture(std::shared_ptr<RtpSender> sender)
{
    auto self = shared_from_this();
    const std::optional<QSizeF> display = m_options.displaySize ? m_options.displaySize(*sender)
                                          : sender->sourceSize()   ? std::optional<QSizeF>(*sender->sourceSize())
                                                                   : std::nullopt;
    if (display && display->width() > 0 && display->height() > 0) {
        m_captured = *display;
        co_return;
    }
    const std::vector<StatsReport> reports = co_await sender->stats();
    std::optional<QSizeF> candidate;
    for (const StatsReport &report : reports) {
        if (report.type != QLatin1String("outbound-rtp"))
            continue;
        const Json &w = jsonField(report.values, "frameWidth");
        const Json &h = jsonField(report.values, "frameHeight");
        if (!w.is_number() || !h.is_number() || w.get<double>() <= 0 || h.get<double>() <= 0)
            continue;
        const Json &reasonValue = jsonField(report.values, "qualityLimitationReason");
        const QString reason = reasonValue.is_string() ? jsonText(reasonValue) : QStringLiteral("none");
        // The encoder shrank that frame itself: its size says nothing about the capture.
        if (reason != QLatin1String("none") && m_target && m_target->preferFramerate)
            continue;
        const Json &ridValue = jsonField(report.values, "rid");
        const QString rid = ridValue.is_string() ? jsonText(ridValue) : QString();
        // Undoes our own downscale: a 640x360 frame sent at scale 3 means a 1920x1080 capture. The
        // largest result among the layers wins.
        const double s = m_scales.value(rid, 1.0);
        const QSizeF size(w.get<double>() * s, h.get<double>() * s);
        if (longestSide(size) > kMaxMeasuredSide)
            continue;
        if (!candidate || longestSide(size) > longestSide(*candidate))
            candidate = size;
    }
    if (!candidate)
        co_return;
    // Ignores changes under 3 percent, such as 1920 to 1900, so rounding in the sent sizes does
    // not cause new writes.
    if (m_captured && std::abs(longestSide(*candidate) - longestSide(*m_captured)) < 0.03 * longestSide(*m_captured))
        co_return;
    m_captured = candidate;
}

QCoro::Task<> ShareTuner::applyEncodings(std::shared_ptr<RtpSender> sender, ShareEncoding target)
{
    auto self = shared_from_this();
    Json parameters = sender->parameters();
    if (!parameters.is_object())
        co_return;
    Json &encodings = parameters["encodings"];
    if (!encodings.is_array() || encodings.empty())
        co_return;
    normalizeEncodings(encodings);
    auto ridOf = [](const Json &encoding) {
        const Json &rid = jsonField(encoding, "rid");
        return rid.is_string() ? jsonText(rid) : QString();
    };
    std::vector<std::size_t> order(encodings.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ridRank(ridOf(encodings[a])) < ridRank(ridOf(encodings[b]));
    });
    const std::size_t n = order.size();
    QStringList signature;
    for (std::size_t i = 0; i < n; ++i) {
        Json &encoding = encodings[order[i]];
        // Each step down halves the side and quarters the bitrate: High over three layers gives
        // 640, 1280 and 2560 px at 250,000, 1,000,000 and 4,000,000 bit/s.
        const double factor = std::pow(2.0, double(n - 1 - i));
        encoding["maxFramerate"] = target.frameRate;
        encoding["maxBitrate"] = std::max<long long>(std::llround(target.maxBitrate / (factor * factor)), kMinLayerBitrate);
        // With no size known yet, the sender's own scale stays.
        if (m_captured)
            encoding["scaleResolutionDownBy"] = evenScale(*m_captured, target.maxSide / factor);
        if (m_options.ownsActive)
            encoding["active"] = target.active;
        const Json &scale = jsonField(encoding, "scaleResolutionDownBy");
        const Json &active = jsonField(encoding, "active");
        // One layer without rid, on Auto with a 1920x1080 capture, yields
        // ":true:2500000:15:1.000000|maintain-resolution".
        signature << QStringList{ridOf(encoding), active == Json(false) ? QStringLiteral("false") : QStringLiteral("true"),
                                 QString::number(jsonInt(encoding["maxBitrate"])), QString::number(target.frameRate),
                                 QString::number(scale.is_number() ? scale.get<double>() : 1.0, 'f', 6)}
                         .join(QLatin1Char(':'));
    }
    const QString preference =
        target.preferFramerate ? QStringLiteral("maintain-framerate") : QStringLiteral("maintain-resolution");
    parameters["degradationPreference"] = preference.toStdString();
    signature << preference;
    const QString text = signature.join(QLatin1Char('|'));
    if (m_signature == text)
        co_return;
    std::vector<std::pair<QString, double>> scales;
    // The insert above may have moved the members (an ordered map): read the encodings again.
    for (const Json &encoding : parameters["encodings"]) {
        const Json &scale = jsonField(encoding, "scaleResolutionDownBy");
        scales.emplace_back(ridOf(encoding), scale.is_number() ? scale.get<double>() : 1.0);
    }
    co_await sender->setParameters(std::move(parameters));
    // Recorded only after the write succeeded: if it throws, the next pass tries again and
    // m_scales still holds the last accepted values.
    m_signature = text;
    for (const auto &[rid, scale] : scales)
        m_scales[rid] = scale;
}

} // namespace velmora
