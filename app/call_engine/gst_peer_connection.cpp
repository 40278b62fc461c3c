// Peer connections on GStreamer's webrtcbin. What webrtcbin 1.22 lacks is built around it:
// - tracks reach persistent sender slots (appsrc and encoder chains), so replacing a track
//   never renegotiates;
// - sender parameters act on the slot's elements: active on a valve, the bitrate on vp8enc,
//   the frame rate on videorate, an even downscale on videoscale and a capsfilter;
// - an ICE restart rebuilds the connection with the same sections in the same order (new
//   username fragment, same mids); the answering side rebuilds when an offer changes it;
// - statistics carry the standard names the probe reads; candidates get their sdpMid from
//   the SDP; a path on which nothing arrives for 5 seconds reports "disconnected".
// Every webrtcbin callback arrives on a GStreamer thread and is handed to the UI thread.
#include "call_engine/gst_support.h"

#include <QRandomGenerator>

#include "calls/calls_logging.h"
#include "calls/peer_connection.h"
#include "calls/webrtc_call_media.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"

#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <map>
#include <stdexcept>

namespace velmora {

namespace {

// The watchdog looks once a second, so this is also the number of quiet looks in a row that it
// takes.
constexpr int kStallSeconds = 5;

// ---- received media --------------------------------------------------------------------------

class RemoteTrack final : public MediaTrack, public VideoFrames {
public:
    // One received stream, filled by take() on a streaming thread and read by the views on theirs.
    // The kind is fixed when the track is made, and onPadAdded compares later streams for the same
    // mid with it.
    explicit RemoteTrack(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool on) override { m_enabled = on; }
    void stop() override { m_stopped = true; }

    // Answers a copy made under the lock, so the size, pixel and count belong to the same moment.
    ReceivedMedia received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    QImage latestFrame() const override
    {
        std::lock_guard lock(m_mutex);
        return m_frame;
    }
    // The first watcher gets 1, and numbers are not reused after unwatchFrames.
    int watchFrames(std::function<void()> onFrame) override
    {
        std::lock_guard lock(m_mutex);
        m_watchers.emplace_back(++m_lastWatch, std::move(onFrame));
        return m_lastWatch;
    }
    void unwatchFrames(int watch) override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_watchers, [watch](const auto &w) { return w.first == watch; });
    }
    // On a streaming thread.
    void take(GstSample *sample)
    {
        // Checked before the buffer is mapped, so a stopped track costs next to nothing while its
        // pipeline goes on delivering.
        if (m_stopped)
            return;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        std::lock_guard lock(m_mutex);
        if (m_kind == QLatin1String("video")) {
            const GstStructure *s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
            int width = 0, height = 0;
            gst_structure_get_int(s, "width", &width);
            gst_structure_get_int(s, "height", &height);
            // Four bytes a pixel leave no padding at the row ends. For 640 x 480 the stride is
            // 2560 and the middle pixel lies at 240 * 2560 + 320 * 4 = 615680. It is read only if
            // all its four bytes are inside the mapped buffer.
            const gsize stride = gsize(width) * 4;
            const gsize at = gsize(height / 2) * stride + gsize(width / 2) * 4;
            if (width > 0 && height > 0 && at + 4 <= map.size) {
                // BGRx in memory.
                const guint8 *p = map.data + at;
                // The bytes lie as blue, green, red and filler, so they are put together in
                // reverse with the alpha forced to opaque: 0x10, 0x20, 0x30 become 0xFF302010.
                m_received.middlePixel = 0xFF000000u | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
                m_received.width = width;
                m_received.height = height;
                ++m_received.count;
                // A copy the views can keep after the buffer goes back (BGRx is RGB32).
                if (!m_watchers.empty() || m_frame.isNull())
                    m_frame = QImage(map.data, width, height, qsizetype(stride), QImage::Format_RGB32).copy();
                // Called with the track's mutex held, and std::mutex does not lock twice on one
                // thread: a watcher that called latestFrame() or unwatchFrames() directly would
                // block. It should schedule the update instead.
                for (const auto &w : m_watchers)
                    w.second();
            }
        } else {
            const auto *samples = reinterpret_cast<const gint16 *>(map.data);
            // A sound buffer counts once if it holds at least one sample that is not zero. Pure
            // silence is not counted, so the count tells that something audible arrived and not
            // merely that data did.
            for (gsize i = 0; i < map.size / 2; ++i) {
                if (samples[i] != 0) {
                    ++m_received.count;
                    break;
                }
            }
        }
        gst_buffer_unmap(buffer, &map);
    }

private:
    QString m_kind;
    bool m_enabled = true;
    // Atomic because stop() sets it without the lock while take() reads it on a streaming thread.
    std::atomic<bool> m_stopped{false};
    // Guards the received values, the frame and the watchers, which are shared between the
    // streaming thread and the readers.
    mutable std::mutex m_mutex;
    ReceivedMedia m_received;
    QImage m_frame;
    std::vector<std::pair<int, std::function<void()>>> m_watchers;
    int m_lastWatch = 0;
};

// The data is a bare pointer to the track; the connection's map of remote tracks keeps it alive.
// The answer is OK even for a stopped track, so the receiving pipeline is not brought to an error.
GstFlowReturn onRemoteSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (sample) {
        static_cast<RemoteTrack *>(data)->take(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

// ---- SDP helpers -------------------------------------------------------------------------------

// The mid of every media section, in order (empty where a section has none).
QStringList sectionMids(const QString &sdp)
{
    // The position in the list is the section's index. A description with an audio section of mid
    // 0 and a video section without one gives "0" and an empty string. Lines before the first
    // section are ignored, and the first mid of a section wins.
    QStringList mids;
    for (const QString &line : sdp.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")))) {
        if (line.startsWith(QLatin1String("m=")))
            mids << QString();
        else if (!mids.isEmpty() && line.startsWith(QLatin1String("a=mid:")) && mids.last().isEmpty())
            mids.last() = line.mid(6).trimmed();
    }
    return mids;
}

// Sections bundled on one transport usually repeat the same fragment, so duplicates are removed;
// what remains can be compared between two offers to see whether the other side restarted ICE.
QStringList ufrags(const QString &sdp)
{
    static const QRegularExpression pattern(QStringLiteral("a=ice-ufrag:(\\S+)"));
    QStringList out;
    auto it = pattern.globalMatch(sdp);
    while (it.hasNext())
        out << it.next().captured(1);
    out.removeDuplicates();
    return out;
}

// The user name and credential go into a URL where ":" and "@" are separators, so "a:b" has to
// become "a%3Ab" or it would be split in the wrong place.
QString percent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// "stun:host:port" → "stun://host:port"; only stun: and turn(s): servers are used.
struct IceConfig {
    // webrtcbin takes one STUN server as a property, so only the first is kept, while TURN servers
    // can be added one after another.
    QString stun;
    QStringList turns;
};

IceConfig iceConfigOf(const Json &configuration)
{
    IceConfig out;
    for (const Json &server : jsonMaps(jsonField(configuration, "iceServers"))) {
        // The standard allows urls to be one string or an array of strings. Anything else in the
        // array is skipped.
        QStringList urls;
        if (const Json &u = jsonField(server, "urls"); u.is_string())
            urls << jsonText(u);
        else if (u.is_array())
            for (const Json &each : u)
                if (each.is_string())
                    urls << jsonText(each);
        const QString user = jsonText(jsonField(server, "username"));
        const QString credential = jsonText(jsonField(server, "credential"));
        for (const QString &url : urls) {
            // Without a scheme before the colon there is nothing to choose a server type by.
            const qsizetype colon = url.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QString scheme = url.left(colon).toLower();
            QString rest = url.mid(colon + 1);
            // Accepts the form with slashes too, so both spellings lead to the same result.
            if (rest.startsWith(QLatin1String("//")))
                rest = rest.mid(2);
            // A host and port only: anything that could change what libnice parses is refused.
            static const QRegularExpression hostPort(
                QStringLiteral("^([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:.]+\\])(:\\d{1,5})?(\\?transport=(udp|tcp))?$"));
            if (!hostPort.match(rest).hasMatch())
                continue;
            if (scheme == QLatin1String("stun") || scheme == QLatin1String("stuns")) {
                // libnice has no STUN over TLS: a stuns: server is asked over UDP like stun:.
                if (out.stun.isEmpty())
                    out.stun = QStringLiteral("stun://") + rest.section(QLatin1Char('?'), 0, 0);
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                out.turns << scheme + QStringLiteral("://") + percent(user) + QLatin1Char(':') + percent(credential) +
                                 QLatin1Char('@') + rest;
            }
        }
    }
    return out;
}

// Gives the state names of the WebRTC standard, which callers compare as text. The line after the
// switch covers a value that this enum does not name.
QString signalingName(GstWebRTCSignalingState state)
{
    switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE:
        return QStringLiteral("stable");
    case GST_WEBRTC_SIGNALING_STATE_CLOSED:
        return QStringLiteral("closed");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER:
        return QStringLiteral("have-local-offer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER:
        return QStringLiteral("have-remote-offer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
        return QStringLiteral("have-local-pranswer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
        return QStringLiteral("have-remote-pranswer");
    }
    return QStringLiteral("stable");
}

// The same for the ICE states. "connected" and "completed" stay separate here; onIceState treats
// both as connected.
QString iceName(GstWebRTCICEConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
        return QStringLiteral("new");
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
        return QStringLiteral("checking");
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
        return QStringLiteral("connected");
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
        return QStringLiteral("completed");
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
        return QStringLiteral("failed");
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
        return QStringLiteral("disconnected");
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
        return QStringLiteral("closed");
    }
    return QStringLiteral("new");
}

// ---- promises ---------------------------------------------------------------------------------

using Reply = std::shared_ptr<GstStructure>;

// Lives on the heap for as long as its promise, which deletes it through the destroy function
// given in promiseFor. It shares the relay, so the relay outlasts a late answer.
struct PromiseWait {
    std::shared_ptr<gst::Relay> relay;
    SharedResult<Reply> result;
};

// GStreamer calls this on its own thread when the promise is answered or given up, so the reply
// may be null. The structure belongs to the promise and is therefore copied before it is passed to
// the UI thread.
void promiseChanged(GstPromise *promise, gpointer data)
{
    auto *wait = static_cast<PromiseWait *>(data);
    const GstStructure *reply = gst_promise_get_reply(promise);
    Reply copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure *s) {
        if (s)
            gst_structure_free(s);
    });
    // Taken out of the wait, because the promise may be freed, and the wait with it, before the
    // posted work runs.
    SharedResult<Reply> result = wait->result;
    // If the relay is already closed this work is dropped and the result stays open; release()
    // fails the open results itself for that reason.
    wait->relay->post([result, copy]() mutable { result.resolve(copy); });
}

GstPromise *promiseFor(const std::shared_ptr<gst::Relay> &relay, const SharedResult<Reply> &result)
{
    return gst_promise_new_with_change_func(&promiseChanged, new PromiseWait{relay, result},
                                            [](gpointer data) { delete static_cast<PromiseWait *>(data); });
}

// A missing reply or one without an error field counts as success, as setting a description
// answers nothing on success. A step that needs a value has to check for it, as describe() does.
void throwOnError(const Reply &reply, const char *step)
{
    if (!reply || !gst_structure_has_field(reply.get(), "error"))
        return;
    GError *error = nullptr;
    gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr);
    const std::string text = std::string(step) + ": " + (error ? error->message : "failed");
    g_clear_error(&error);
    throw std::runtime_error(text);
}

// ---- senders and transceivers ----------------------------------------------------------------------

class SenderSlot final : public RtpSender, public std::enable_shared_from_this<SenderSlot> {
public:
    // The SSRC is drawn once from 1 up to 0xFFFFFFEF, so it is not zero, and it stays the same
    // when a rebuild makes the chain anew. That lets stats() find this sender's reports again.
    SenderSlot(QString kind, int payload)
        : m_kind(std::move(kind)), m_payload(payload), m_ssrc(QRandomGenerator::global()->bounded(1u, 0xFFFFFFF0u))
    {
    }
    ~SenderSlot() override { unbind(); }

    const QString &kind() const { return m_kind; }

    // The connection's reports, of which stats() answers this sender's own.
    using ReportSource = std::function<QCoro::Task<std::vector<StatsReport>>()>;
    void setReportSource(ReportSource source) { m_reports = std::move(source); }
    // Asks for the whole connection's reports and keeps the outbound ones with this slot's SSRC.
    // The slot and a copy of the source are held in the coroutine, because either could be
    // replaced or dropped while it waits. Without a source the list is empty.
    QCoro::Task<std::vector<StatsReport>> stats() override
    {
        auto self = shared_from_this();
        std::vector<StatsReport> out;
        if (!m_reports)
            co_return out;
        const ReportSource reports = m_reports;
        for (StatsReport &r : co_await reports())
            if (r.type == QLatin1String("outbound-rtp") && jsonField(r.values, "ssrc") == Json(m_ssrc))
                out.push_back(std::move(r));
        co_return out;
    }

    // Only moves the slot's sink from one track to another; the chain and the description stay as
    // they are, so no new offer is needed. A null track, or one that is not a LocalTrack, leaves
    // the slot sending nothing. The body does not suspend, so it is finished when the call
    // returns.
    QCoro::Task<> replaceTrack(std::shared_ptr<MediaTrack> track) override
    {
        unbind();
        m_track = std::dynamic_pointer_cast<gst::LocalTrack>(track);
        if (m_track)
            m_track->addSink(m_sink);
        co_return;
    }
    Json parameters() const override { return m_parameters; }
    QCoro::Task<> setParameters(Json parameters) override
    {
        // Kept as well as applied, because a rebuild creates new elements and build() then applies
        // the stored parameters to them.
        m_parameters = std::move(parameters);
        apply();
        co_return;
    }
    // What the track delivers before the slot scales it: the captured size.
    std::optional<QSize> sourceSize() const override
    {
        // The size comes from the sink and is zero until the first video sample has passed, so an
        // empty answer means that it is not known yet.
        if (m_sink->width() <= 0 || m_sink->height() <= 0)
            return std::nullopt;
        return QSize(m_sink->width(), m_sink->height());
    }

    // The slot's chain in a (new) connection, linked to webrtcbin's next sink pad.
    void build(GstElement *pipeline, GstElement *webrtc)
    {
        // The connection runs this when a slot is added and again for each slot after a rebuild.
        // It throws when the chain or the pad cannot be linked, and attaches the sink only at the
        // end, so samples do not enter a half-built chain.
        GstElement *src = gst::make("appsrc");
        // Times are stamped on arrival, since SampleSink clears the source's own. Pushing does not
        // block, so a slow encoder cannot hold up the capture thread that feeds several senders.
        g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "block", FALSE,
                     "max-bytes", guint64(8 << 20), nullptr);
        GstElement *last = nullptr;
        std::vector<GstElement *> chain{src};
        if (m_kind == QLatin1String("audio")) {
            GstElement *enc = gst::make("opusenc");
            GstElement *pay = gst::make("rtpopuspay");
            g_object_set(pay, "pt", m_payload, "ssrc", m_ssrc, nullptr);
            chain.insert(chain.end(), {gst::make("audioconvert"), gst::make("audioresample"), enc, pay});
            // Sound has no adjustable elements. The null encoder is what makes apply() return at
            // once.
            m_valve = m_rate = m_scaleCaps = m_encoder = nullptr;
        } else {
            m_valve = gst::make("valve");
            m_rate = gst::make("videorate");
            // The rate element may only leave frames out; without this it would also repeat frames
            // to fill gaps, and each repeat would be encoded again.
            g_object_set(m_rate, "drop-only", TRUE, nullptr);
            m_scaleCaps = gst::make("capsfilter");
            m_encoder = gst::make("vp8enc");
            // Settings for live encoding: the shortest deadline, a key frame after at most 60
            // frames, and a stream that bears lost packets. The bitrate is a starting value, in
            // force until the parameters bring a maxBitrate.
            g_object_set(m_encoder, "deadline", gint64(1), "cpu-used", 8, "keyframe-max-dist", 60, "error-resilient",
                         1, "target-bitrate", 1'500'000, nullptr);
            GstElement *pay = gst::make("rtpvp8pay");
            g_object_set(pay, "pt", m_payload, "ssrc", m_ssrc, nullptr);
            chain.insert(chain.end(), {m_valve, gst::make("videoconvert"), m_rate, gst::make("videoscale"),
                                       m_scaleCaps, m_encoder, pay});
        }
        // All elements enter the pipeline before any is linked, because linking needs a common
        // parent.
        for (GstElement *e : chain)
            gst_bin_add(GST_BIN(pipeline), e);
        for (std::size_t i = 1; i < chain.size(); ++i)
            if (!gst_element_link(chain[i - 1], chain[i]))
                throw std::runtime_error("NotReadableError: sender chain");
        last = chain.back();
        // Requesting a sink pad makes webrtcbin create a transceiver for the next section. The
        // order of these requests therefore decides the order of the sections, and slots must be
        // built in the order of m_transceivers.
        GstPad *sinkPad = gst_element_request_pad_simple(webrtc, "sink_%u");
        GstPad *srcPad = gst_element_get_static_pad(last, "src");
        const bool linked = sinkPad && gst_pad_link(srcPad, sinkPad) == GST_PAD_LINK_OK;
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        if (sinkPad)
            g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
        // Fixes the codec, payload number and SSRC on the transceiver, so the description made
        // later announces what the payloader really sends.
        if (transceiver) {
            GstCaps *caps = m_kind == QLatin1String("audio")
                                ? gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio",
                                                      "encoding-name", G_TYPE_STRING, "OPUS", "payload", G_TYPE_INT,
                                                      m_payload, "clock-rate", G_TYPE_INT, 48000, "ssrc", G_TYPE_UINT,
                                                      m_ssrc, nullptr)
                                : gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video",
                                                      "encoding-name", G_TYPE_STRING, "VP8", "payload", G_TYPE_INT,
                                                      m_payload, "clock-rate", G_TYPE_INT, 90000, "ssrc", G_TYPE_UINT,
                                                      m_ssrc, nullptr);
            g_object_set(transceiver, "codec-preferences", caps, "direction",
                         GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
            gst_caps_unref(caps);
            gst_object_unref(transceiver);
        }
        gst_object_unref(srcPad);
        if (sinkPad)
            gst_object_unref(sinkPad);
        // Thrown only after the pad references are given back, so a failed link leaves none
        // behind.
        if (!linked)
            throw std::runtime_error("NotReadableError: sender pad");
        m_sink->attach(src);
        apply();
    }
    // Drops the borrowed element pointers and the appsrc before the pipeline is freed. The sink
    // itself stays on the track, whose samples go nowhere until the next build().
    void detachChain()
    {
        m_sink->detach();
        m_valve = m_rate = m_scaleCaps = m_encoder = nullptr;
    }

private:
    // Removes the sink from the old track first; otherwise two tracks would feed the same encoder
    // after a replacement.
    void unbind()
    {
        if (m_track)
            m_track->removeSink(m_sink.get());
        m_track.reset();
    }
    void apply()
    {
        // No encoder means a sound slot or a slot between two connections. The parameters are then
        // only stored.
        if (!m_encoder)
            return;
        // Only the first encoding is used, as the slot has a single encoder. Missing or empty
        // encodings count as an empty object, which sends at full size.
        const Json encoding = jsonField(m_parameters, "encodings").is_array() && !m_parameters["encodings"].empty()
                                  ? m_parameters["encodings"][0]
                                  : Json::object();
        const Json &active = jsonField(encoding, "active");
        // Only an explicit false closes the valve; a missing field means active. The valve stands
        // before the encoder, so an inactive sender does not spend time on encoding.
        g_object_set(m_valve, "drop", active == Json(false) ? TRUE : FALSE, nullptr);
        // Held at 50,000 bits a second or more, so a request for 30,000 still sets 50,000. Without
        // the field the encoder keeps the bitrate it has.
        if (const Json &bitrate = jsonField(encoding, "maxBitrate"); bitrate.is_number())
            g_object_set(m_encoder, "target-bitrate", gint(std::max<std::int64_t>(jsonInt(bitrate), 50'000)), nullptr);
        // The property is a whole number of at least one: 29.97 becomes 29 and 0.5 becomes 1.
        if (const Json &fps = jsonField(encoding, "maxFramerate"); fps.is_number())
            g_object_set(m_rate, "max-rate", gint(std::max(1.0, fps.get<double>())), nullptr);
        const Json &scale = jsonField(encoding, "scaleResolutionDownBy");
        GstCaps *caps = nullptr;
        if (scale.is_number() && scale.get<double>() > 1.0 && m_sink->width() > 0) {
            // I420 needs even sides, so the lowest bit is cleared, with two as the least. A 1280 x
            // 720 source scaled down by 1.5 gives 853 by 480 and is sent as 852 x 480.
            const auto even = [](double v) { return std::max(2, int(v) & ~1); };
            caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, even(m_sink->width() / scale.get<double>()),
                                       "height", G_TYPE_INT, even(m_sink->height() / scale.get<double>()), nullptr);
        } else {
            // Without a factor above one, or before the captured size is known, the filter lets
            // any size through. This also lifts an earlier downscale.
            caps = gst_caps_new_any();
        }
        g_object_set(m_scaleCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }

    QString m_kind;
    int m_payload;
    // Announced in the description (a=ssrc), so that a bundled receiver routes the stream to
    // its own section rather than to the first one.
    guint m_ssrc;
    ReportSource m_reports;
    // Belongs to the slot and not to a connection's chain, so the track's list of sinks need not
    // change when the connection is rebuilt.
    std::shared_ptr<gst::SampleSink> m_sink = std::make_shared<gst::SampleSink>();
    std::shared_ptr<gst::LocalTrack> m_track;
    // One active encoding from the start, so callers can read the parameters, change a field and
    // set them again.
    Json m_parameters = Json{{"encodings", Json::array({Json{{"active", true}}})}};
    // These four are borrowed from the connection's pipeline. They are null for sound and whenever
    // no chain is built.
    GstElement *m_valve = nullptr;
    GstElement *m_rate = nullptr;
    GstElement *m_scaleCaps = nullptr;
    GstElement *m_encoder = nullptr;
};

// Ties one media section to its sender by the section's index, which stays valid across rebuilds.
// A section that the other side added has no slot, so its sender is null.
class GstTransceiver final : public RtpTransceiver {
public:
    GstTransceiver(int mline, std::shared_ptr<SenderSlot> slot) : m_mline(mline), m_slot(std::move(slot)) {}
    std::optional<QString> mid() const override { return m_mid; }
    // Sending on a section the other side made is not supported: webrtcbin routes it wrongly.
    std::shared_ptr<RtpSender> sender() const override { return m_slot; }
    void setDirection(const QString &direction) override { m_direction = direction; }

    int mline() const { return m_mline; }
    void setMid(std::optional<QString> mid) { m_mid = std::move(mid); }
    const std::shared_ptr<SenderSlot> &slot() const { return m_slot; }

private:
    int m_mline;
    std::shared_ptr<SenderSlot> m_slot;
    // Empty until a description that names the section has been applied.
    std::optional<QString> m_mid;
    QString m_direction = QStringLiteral("sendrecv");
};

// ---- the connection -------------------------------------------------------------------------------

class GstPeerConnection final : public PeerConnectionBackend,
                                public std::enable_shared_from_this<GstPeerConnection> {
public:
    // Owns one webrtcbin pipeline and replaces it as a whole when ICE must restart. What has to
    // survive that, namely transceivers, remote tracks, configuration and the remote description,
    // is kept in this object. Nothing is built here; see start().
    GstPeerConnection(Json configuration, MediaEngineOptions options)
        : m_configuration(std::move(configuration)), m_options(std::move(options))
    {
    }
    ~GstPeerConnection() override { release(); }

    // Separate from the constructor because build() calls weak_from_this(), which only works once
    // a shared_ptr owns the object.
    void start() { build(); }

    void setCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }

    std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream>) override
    {
        // The slot joins the connection before the track is bound, so its appsrc is ready when the
        // first sample comes. replaceTrack does not suspend, so the track is bound when this
        // returns.
        auto slot = std::make_shared<SenderSlot>(track->kind(), nextPayload(track->kind()));
        addSlot(slot);
        (void)slot->replaceTrack(std::move(track));
        return slot;
    }
    std::shared_ptr<RtpTransceiver> addVideoTransceiver(const QString &direction) override
    {
        // Makes a video section with no track yet. A camera or screen can be put in later with
        // replaceTrack, without a new offer.
        auto slot = std::make_shared<SenderSlot>(QStringLiteral("video"), nextPayload(QStringLiteral("video")));
        auto transceiver = addSlot(slot);
        transceiver->setDirection(direction);
        return transceiver;
    }
    std::vector<std::shared_ptr<RtpTransceiver>> transceivers() const override
    {
        return {m_transceivers.begin(), m_transceivers.end()};
    }

    // A restart or an earlier rollback is carried out by a new webrtcbin, since this one cannot do
    // either. Open promises of the old connection fail at that point. The local shared pointer
    // keeps the connection alive until the offer is there.
    QCoro::Task<SessionDescription> createOffer(bool iceRestart) override
    {
        auto self = shared_from_this();
        if (iceRestart || m_rolledBack)
            rebuild();
        co_return co_await describe("create-offer", "offer", GST_WEBRTC_SDP_TYPE_OFFER);
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        auto self = shared_from_this();
        co_return co_await describe("create-answer", "answer", GST_WEBRTC_SDP_TYPE_ANSWER);
    }
    QCoro::Task<> setLocalDescription(SessionDescription description) override
    {
        auto self = shared_from_this();
        // No rollback in webrtcbin: the next offer is made on a rebuilt connection instead.
        if (description.type == QLatin1String("rollback")) {
            // webrtcbin still holds the offer; only the flag records that it no longer counts.
            // signalingState() then says "stable", and the next createOffer() rebuilds.
            m_rolledBack = true;
            co_return;
        }
        co_await applyDescription("set-local-description", description);
        // Recorded only after webrtcbin has accepted the description, so a refused one leaves the
        // previous state untouched. Mids are known from this point on.
        m_local = description;
        m_rolledBack = false;
        updateMids(description.sdp);
    }
    QCoro::Task<> setRemoteDescription(SessionDescription description) override
    {
        // The first offer has nothing to be compared with and so causes no rebuild. A later offer
        // with the same fragments is an ordinary renegotiation and keeps the running connection.
        auto self = shared_from_this();
        // An ICE restart of the other side: its offer comes with new username fragments.
        if (description.type == QLatin1String("offer") && m_remote && ufrags(m_remote->sdp) != ufrags(description.sdp))
            rebuild();
        co_await applyDescription("set-remote-description", description);
        m_remote = description;
        const QStringList mids = sectionMids(description.sdp);
        // Sections that this side did not create get a transceiver without a sender. With one
        // transceiver here and three sections in the description, entries 1 and 2 are added, so
        // position and section index go on matching.
        while (m_transceivers.size() < std::size_t(mids.size()))
            m_transceivers.push_back(std::make_shared<GstTransceiver>(int(m_transceivers.size()), nullptr));
        updateMids(description.sdp);
    }
    std::optional<SessionDescription> localDescription() const override { return m_local; }
    std::optional<SessionDescription> remoteDescription() const override { return m_remote; }
    QString signalingState() const override
    {
        // There is no webrtcbin after release(). The rollback flag is looked at before the
        // element, whose own state would still show the withdrawn offer.
        if (!m_webrtc)
            return QStringLiteral("closed");
        if (m_rolledBack)
            return QStringLiteral("stable");
        GstWebRTCSignalingState state = GST_WEBRTC_SIGNALING_STATE_STABLE;
        g_object_get(m_webrtc, "signaling-state", &state, nullptr);
        return signalingName(state);
    }
    // "completed" is reported as "connected" too, since m_connected covers both.
    QString connectionState() const override { return m_connected ? QStringLiteral("connected") : m_iceState; }

    QCoro::Task<> addIceCandidate(QString candidate, std::optional<QString> sdpMid,
                                  std::optional<int> sdpMLineIndex) override
    {
        // The index is preferred, and the mid is looked up in the remote description only when the
        // index is missing. A mid that is not found gives -1 and is refused, as is a candidate
        // after release().
        int mline = sdpMLineIndex.value_or(-1);
        if (mline < 0 && sdpMid && m_remote)
            mline = int(sectionMids(m_remote->sdp).indexOf(*sdpMid));
        if (mline < 0 || !m_webrtc)
            throw std::invalid_argument("candidate of no known section");
        QString line = candidate;
        if (line.startsWith(QLatin1String("a=")))
            line = line.mid(2);
        // An empty candidate only marks the end of the list and is not passed on. A leading "a="
        // has been cut off before, as the line may have been copied straight from SDP.
        if (!line.isEmpty())
            g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), line.toUtf8().constData());
        co_return;
    }

    QCoro::Task<std::vector<StatsReport>> stats() override
    {
        auto self = shared_from_this();
        if (!m_webrtc)
            co_return std::vector<StatsReport>{};
        SharedResult<Reply> result;
        // A null pad asks for the statistics of the whole connection rather than of one stream.
        emitWithPromise("get-stats", result, static_cast<GstPad *>(nullptr));
        const Reply reply = co_await result;
        co_return reportsOf(reply);
    }

    void setConfiguration(Json configuration) override
    {
        // Stored for later rebuilds and also given to the running webrtcbin. Before build() or
        // after release() it is only stored.
        m_configuration = std::move(configuration);
        applyIceServers();
    }
    QCoro::Task<> close() override
    {
        // Stops the media but keeps the elements until release(). The flag is set first because
        // callbacks already queued on the UI thread check it and then stay silent.
        m_closed = true;
        m_watchdog.reset();
        if (m_pipeline)
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        release();
        co_return;
    }

private:
    // Fixed numbers from the dynamic range: 111 goes with Opus and 96 with VP8 in the slot's caps.
    static int nextPayload(const QString &kind) { return kind == QLatin1String("audio") ? 111 : 96; }

    // A promise whose answer reaches the UI thread; one of a released connection fails.
    GstPromise *promise(const SharedResult<Reply> &result)
    {
        // Settled results are cleared out here, so the list does not grow with every statistics
        // poll. The open ones are kept for release() to fail.
        std::erase_if(m_promises, [](const SharedResult<Reply> &r) { return r.isSettled(); });
        m_promises.push_back(result);
        return promiseFor(m_relay, result);
    }
    // Runs a webrtcbin action that answers through a promise. The element takes its own
    // reference while it works; ours is dropped once the signal returns, or every step and
    // every statistics poll would keep its promise for good.
    template <typename Arg> void emitWithPromise(const char *signal, const SharedResult<Reply> &result, Arg arg)
    {
        GstPromise *p = promise(result);
        g_signal_emit_by_name(m_webrtc, signal, arg, p);
        gst_promise_unref(p);
    }

    // Takes the connection weakly because slots, which hold this function, are themselves held by
    // the connection. While a request runs, the locked pointer keeps the connection alive; if it
    // is gone, the list is empty.
    static QCoro::Task<std::vector<StatsReport>> reportsOfConnection(std::weak_ptr<GstPeerConnection> weak)
    {
        if (auto connection = weak.lock())
            co_return co_await connection->stats();
        co_return std::vector<StatsReport>{};
    }

    std::shared_ptr<GstTransceiver> addSlot(std::shared_ptr<SenderSlot> slot)
    {
        // The index is the size before the new entry is added, and so the section that webrtcbin
        // will give to the pad requested next.
        auto transceiver = std::make_shared<GstTransceiver>(int(m_transceivers.size()), slot);
        m_transceivers.push_back(transceiver);
        std::weak_ptr<GstPeerConnection> weak = weak_from_this();
        slot->setReportSource([weak] { return reportsOfConnection(weak); });
        slot->build(m_pipeline, m_webrtc);
        // The pipeline is already playing, and elements added to it do not follow by themselves.
        // Without this the new chain would stay stopped.
        gst_bin_sync_children_states(GST_BIN(m_pipeline));
        return transceiver;
    }

    // Makes the pipeline anew and puts the existing slots back in their order. The signals are
    // connected before the pipeline starts and before any slot is built, so no early candidate or
    // state change is missed.
    void build()
    {
        gst::ensureInitialised();
        // Each connection gets a new relay, so work for an earlier webrtcbin cannot be posted
        // through this one.
        m_relay = std::make_shared<gst::Relay>();
        m_pipeline = gst_pipeline_new(nullptr);
        m_webrtc = gst::make("webrtcbin");
        // All sections share one transport, so a single ICE path carries the whole call.
        g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
        // Addresses and servers must be in place before candidates are gathered, which starts with
        // the first local description.
        restrictAddresses();
        applyIceServers();
        // Read on GStreamer's threads: the owner, weakly, and the relay to the UI thread.
        m_signalData = std::make_shared<SignalData>(SignalData{weak_from_this(), m_relay});
        // Each handler owns a heap copy of the shared pointer, which GLib deletes through freeData
        // when the handler is disconnected or the element is destroyed.
        auto *data = new std::shared_ptr<SignalData>(m_signalData);
        const auto freeData = [](gpointer p, GClosure *) { delete static_cast<std::shared_ptr<SignalData> *>(p); };
        g_signal_connect_data(m_webrtc, "on-ice-candidate", G_CALLBACK(&GstPeerConnection::onIceCandidate), data,
                              freeData, GConnectFlags(0));
        g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(&GstPeerConnection::onPadAdded),
                              new std::shared_ptr<SignalData>(m_signalData), freeData, GConnectFlags(0));
        g_signal_connect_data(m_webrtc, "notify::ice-connection-state", G_CALLBACK(&GstPeerConnection::onIceState),
                              new std::shared_ptr<SignalData>(m_signalData), freeData, GConnectFlags(0));
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        // Goes through the list from the front, so the senders ask for their pads in the same
        // order as before. Sections without a sender are passed over.
        for (const auto &t : m_transceivers)
            if (t->slot())
                t->slot()->build(m_pipeline, m_webrtc);
        gst_bin_sync_children_states(GST_BIN(m_pipeline));
        startWatchdog();
    }

    // Replaces the connection underneath while the objects the callers hold stay valid. State that
    // belonged to the old webrtcbin is reset; the watchdog and the relay are made new in build().
    void rebuild()
    {
        release();
        m_closed = false;
        m_iceState = QStringLiteral("new");
        m_connected = false;
        m_rolledBack = false;
        m_local.reset();
        // The remote description stays known to the peer until the next one is applied.
        build();
    }

    // Takes the connection apart in a fixed order: timer, open promises, relay, sender chains,
    // pipeline. It is used by dispose(), rebuild() and the destructor, and a second call finds
    // nothing left to do.
    void release()
    {
        m_watchdog.reset();
        m_watching = false;
        // The list is emptied before any result is failed, because a waiting coroutine may
        // continue at once and change the list while it is being walked.
        for (SharedResult<Reply> &pending : std::exchange(m_promises, {}))
            pending.fail(std::make_exception_ptr(std::runtime_error("the connection was rebuilt or closed")));
        // Closed before the pipeline stops, so whatever the streaming threads report while
        // stopping is dropped.
        if (m_relay)
            m_relay->close();
        // The slots still point into this pipeline, so they must let go before it is freed.
        for (const auto &t : m_transceivers)
            if (t->slot())
                t->slot()->detachChain();
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            // Drops the only reference held here; webrtcbin goes with its pipeline, so its pointer
            // is just cleared.
            gst_object_unref(m_pipeline);
        }
        m_pipeline = nullptr;
        m_webrtc = nullptr;
        m_signalData.reset();
    }

    void restrictAddresses()
    {
        // An empty list leaves libnice to find the local addresses itself. Otherwise only the
        // listed ones are used for candidates.
        if (m_options.iceLocalAddresses.isEmpty())
            return;
        GstWebRTCICE *ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        if (!ice)
            return;
        NiceAgent *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            for (const QString &address : m_options.iceLocalAddresses) {
                NiceAddress a;
                nice_address_init(&a);
                // Text that is not an IP address is skipped. Adding at least one address turns off
                // libnice's own search.
                if (nice_address_set_from_string(&a, address.toUtf8().constData()))
                    nice_agent_add_local_address(agent, &a);
            }
            // libnice takes consent checks only when an agent is made, and webrtcbin makes its
            // own without them: a silent peer is then found by the inbound watchdog alone.
            const GParamSpec *consent = g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "consent-freshness");
            // GLib refuses to set a construct-only property on a finished object and prints a
            // warning, so the flags are checked first. A libnice without the property is handled
            // by the null check.
            if (consent && !(consent->flags & G_PARAM_CONSTRUCT_ONLY))
                g_object_set(agent, "consent-freshness", TRUE, nullptr);
            // g_object_get returned new references to both the agent and the ICE object, so each
            // has to be given back.
            g_object_unref(agent);
        }
        gst_object_unref(ice);
    }

    void applyIceServers()
    {
        if (!m_webrtc)
            return;
        // Read from the stored configuration each time, so build() and setConfiguration() lead to
        // the same servers. A null value clears an earlier STUN server.
        const IceConfig config = iceConfigOf(m_configuration);
        g_object_set(m_webrtc, "stun-server", config.stun.isEmpty() ? nullptr : config.stun.toUtf8().constData(),
                     nullptr);
        for (const QString &turn : config.turns) {
            gboolean added = FALSE;
            g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        }
    }

    // Shared by offers and answers: the signal names the action and the field is where the reply
    // holds the result. It only creates the description; setLocalDescription applies it.
    QCoro::Task<SessionDescription> describe(const char *signal, const char *field, GstWebRTCSDPType type)
    {
        auto self = shared_from_this();
        SharedResult<Reply> result;
        emitWithPromise(signal, result, static_cast<GstStructure *>(nullptr));
        const Reply reply = co_await result;
        throwOnError(reply, signal);
        GstWebRTCSessionDescription *description = nullptr;
        if (reply)
            gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        // Covers an empty reply as well as one without the field, both of which pass throwOnError.
        if (!description)
            throw std::runtime_error(std::string(signal) + ": no description");
        // The text is allocated by GStreamer and copied into a QString, so it is freed here,
        // before the description that owns the message.
        gchar *text = gst_sdp_message_as_text(description->sdp);
        SessionDescription out{QString::fromLatin1(field), QString::fromUtf8(text)};
        g_free(text);
        (void)type;
        gst_webrtc_session_description_free(description);
        co_return out;
    }

    // Parses and checks the text before webrtcbin sees it, then waits for the answer. Unreadable
    // SDP and types other than offer and answer throw invalid_argument, while a refusal by
    // webrtcbin throws runtime_error.
    QCoro::Task<> applyDescription(const char *signal, SessionDescription description)
    {
        auto self = shared_from_this();
        if (!m_webrtc)
            throw std::runtime_error("closed");
        GstSDPMessage *message = nullptr;
        gst_sdp_message_new(&message);
        const QByteArray text = description.sdp.toUtf8();
        if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()),
                                         message) != GST_SDP_OK) {
            gst_sdp_message_free(message);
            throw std::invalid_argument("unreadable SDP");
        }
        const GstWebRTCSDPType type =
            description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
        if (description.type != QLatin1String("offer") && description.type != QLatin1String("answer")) {
            gst_sdp_message_free(message);
            throw std::invalid_argument("unknown description type");
        }
        // The description takes over the message here. Before this line a failure has to free the
        // message itself; afterwards freeing the description is enough.
        GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(type, message);
        SharedResult<Reply> result;
        emitWithPromise(signal, result, desc);
        gst_webrtc_session_description_free(desc);
        const Reply reply = co_await result;
        throwOnError(reply, signal);
    }

    void updateMids(const QString &sdp)
    {
        const QStringList mids = sectionMids(sdp);
        // Matches by section index. A section that is missing or has no mid leaves the
        // transceiver's earlier mid in place.
        for (const auto &t : m_transceivers)
            if (t->mline() < mids.size() && !mids[t->mline()].isEmpty())
                t->setMid(mids[t->mline()]);
    }

    std::vector<StatsReport> reportsOf(const Reply &reply) const
    {
        std::vector<StatsReport> out;
        if (!reply)
            return out;
        // The transport report names the chosen pair but may come after it among the fields, so
        // the pair is marked in a second pass.
        QString selected;
        const int n = gst_structure_n_fields(reply.get());
        for (int i = 0; i < n; ++i) {
            const gchar *name = gst_structure_nth_field_name(reply.get(), guint(i));
            const GValue *value = gst_structure_get_value(reply.get(), name);
            // The reply also holds plain fields; only nested structures with a known statistics
            // type become reports.
            if (!GST_VALUE_HOLDS_STRUCTURE(value))
                continue;
            const GstStructure *s = gst_value_get_structure(value);
            GstWebRTCStatsType type;
            if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
                continue;
            StatsReport r;
            r.id = QString::fromUtf8(name);
            // Tries the 64-bit form first and then the 32-bit one, as the counters differ in
            // width. A field that is absent stays absent in the report instead of showing zero.
            const auto readUint = [s](const char *field, Json &into, const char *as) {
                guint64 v64 = 0;
                guint v32 = 0;
                if (gst_structure_get_uint64(s, field, &v64))
                    into[as] = v64;
                else if (gst_structure_get_uint(s, field, &v32))
                    into[as] = v32;
            };
            if (type == GST_WEBRTC_STATS_INBOUND_RTP) {
                r.type = QStringLiteral("inbound-rtp");
                readUint("bytes-received", r.values, "bytesReceived");
                readUint("packets-received", r.values, "packetsReceived");
            } else if (type == GST_WEBRTC_STATS_OUTBOUND_RTP) {
                r.type = QStringLiteral("outbound-rtp");
                readUint("ssrc", r.values, "ssrc");
                readUint("bytes-sent", r.values, "bytesSent");
                readUint("packets-sent", r.values, "packetsSent");
            } else if (type == GST_WEBRTC_STATS_TRANSPORT) {
                r.type = QStringLiteral("transport");
                if (const gchar *pair = gst_structure_get_string(s, "selected-candidate-pair-id")) {
                    // Kept twice: in the report for the readers and here for the second pass.
                    selected = QString::fromUtf8(pair);
                    r.values["selectedCandidatePairId"] = pair;
                }
            } else if (type == GST_WEBRTC_STATS_CANDIDATE_PAIR) {
                r.type = QStringLiteral("candidate-pair");
            } else {
                continue;
            }
            out.push_back(std::move(r));
        }
        // webrtcbin's pairs carry no state or counters: the selected one counts as succeeded.
        for (StatsReport &r : out)
            if (r.type == QLatin1String("candidate-pair") && r.id == selected) {
                r.values["state"] = "succeeded";
                r.values["selected"] = true;
            }
        return out;
    }

    // Reports "disconnected" while nothing arrives for a few seconds, "connected" once it does.
    void startWatchdog()
    {
        // The connection owns the timer, so a strong pointer in its callback would keep both alive
        // for good.
        std::weak_ptr<GstPeerConnection> weak = weak_from_this();
        m_watchdog = Clock::system().periodic(std::chrono::seconds(1), [weak] {
            if (auto self = weak.lock())
                (void)self->watch();
        });
    }

    QCoro::Task<> watch()
    {
        auto self = shared_from_this();
        // Statistics arrive asynchronously and may take longer than a second; the flag keeps a
        // second look from starting meanwhile and counting the same silence twice. Before the
        // connection is up, silence is normal and not counted.
        if (!m_connected || m_closed || m_watching)
            co_return;
        m_watching = true;
        const std::vector<StatsReport> reports = co_await stats();
        m_watching = false;
        // Added up over all inbound streams, so one stream that still arrives is enough to call
        // the path alive.
        double received = 0;
        for (const StatsReport &r : reports)
            if (r.type == QLatin1String("inbound-rtp"))
                received += jsonField(r.values, "packetsReceived").is_number()
                                ? jsonField(r.values, "packetsReceived").get<double>()
                                : 0.0;
        if (received > m_lastReceived) {
            m_lastReceived = received;
            m_quietSeconds = 0;
            // Reported only when the state turns, so a healthy connection does not repeat
            // "connected" every second.
            if (m_stalled) {
                m_stalled = false;
                if (m_callbacks.onIceConnectionState)
                    m_callbacks.onIceConnectionState(QStringLiteral("connected"));
            }
            co_return;
        }
        // Quiet looks one to four change nothing, the fifth reports "disconnected", and from the
        // sixth on m_stalled keeps it from being repeated.
        if (++m_quietSeconds >= kStallSeconds && !m_stalled) {
            m_stalled = true;
            if (m_callbacks.onIceConnectionState)
                m_callbacks.onIceConnectionState(QStringLiteral("disconnected"));
        }
    }

    // What the signal handlers may touch on GStreamer's threads. The owner is weak because the
    // handlers hang on an element that the owner itself holds.
    struct SignalData {
        std::weak_ptr<GstPeerConnection> owner;
        std::shared_ptr<gst::Relay> relay;
    };

    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
    {
        // On a GStreamer thread only the arguments are copied. The connection's members are read
        // in the posted work, on the UI thread.
        const auto &d = *static_cast<std::shared_ptr<SignalData> *>(data);
        const QString line = QString::fromUtf8(candidate);
        std::weak_ptr<GstPeerConnection> owner = d->owner;
        d->relay->post([owner, mline, line] {
            auto self = owner.lock();
            if (!self || self->m_closed || !self->m_callbacks.onIceCandidate)
                return;
            Json c = Json::object();
            c["candidate"] = line.toStdString();
            // webrtcbin gives only the section index, so the mid is looked up in the local
            // description. Without one, or with an index beyond it, sdpMid is null and the
            // receiver has to use the index.
            const QStringList mids = self->m_local ? sectionMids(self->m_local->sdp) : QStringList();
            c["sdpMid"] = int(mline) < mids.size() ? Json(mids[int(mline)].toStdString()) : Json(nullptr);
            c["sdpMLineIndex"] = int(mline);
            self->m_callbacks.onIceCandidate(std::move(c));
        });
    }

    static void onIceState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        const auto &d = *static_cast<std::shared_ptr<SignalData> *>(data);
        GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
        // The state is read at once, on the signalling thread, so each posted change carries the
        // value it was read with.
        g_object_get(webrtc, "ice-connection-state", &state, nullptr);
        const QString name = iceName(state);
        std::weak_ptr<GstPeerConnection> owner = d->owner;
        d->relay->post([owner, name] {
            auto self = owner.lock();
            if (!self || self->m_closed)
                return;
            self->m_iceState = name;
            self->m_connected = name == QLatin1String("connected") || name == QLatin1String("completed");
            // A new connection starts the silence count afresh, so quiet time from before does not
            // shorten the first wait.
            if (self->m_connected) {
                self->m_quietSeconds = 0;
                self->m_stalled = false;
            }
            if (self->m_callbacks.onIceConnectionState)
                self->m_callbacks.onIceConnectionState(name);
            // The coarser callback hears only the results: "completed" arrives as "connected",
            // "failed" and "disconnected" as they are, and "checking" not at all.
            if (self->m_callbacks.onConnectionState && (self->m_connected || name == QLatin1String("failed") ||
                                                        name == QLatin1String("disconnected")))
                self->m_callbacks.onConnectionState(self->m_connected ? QStringLiteral("connected") : name);
        });
    }

    // A received stream: decoded on the streaming thread into a remote track of its mid.
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
    {
        // webrtcbin also adds the sink pads that the senders request, and these carry nothing to
        // receive.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        const auto &d = *static_cast<std::shared_ptr<SignalData> *>(data);
        auto self = d->owner.lock();
        if (!self)
            return;
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        guint mline = 0;
        gchar *midText = nullptr;
        GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
        if (transceiver) {
            g_object_get(transceiver, "mlineindex", &mline, "mid", &midText, "kind", &kind, nullptr);
            gst_object_unref(transceiver);
        }
        GstCaps *caps = gst_pad_get_current_caps(pad);
        QString media;
        if (caps) {
            if (const gchar *m = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"))
                media = QString::fromUtf8(m);
            gst_caps_unref(caps);
        }
        // The stream's caps are the better source for the kind; the transceiver's value is used
        // only without them, and anything but audio then counts as video.
        if (media.isEmpty())
            media = kind == GST_WEBRTC_KIND_AUDIO ? QStringLiteral("audio") : QStringLiteral("video");
        QString mid = QString::fromUtf8(midText ? midText : "");
        g_free(midText);
        // A section without a mid gets its index as the key, so two such sections do not share one
        // track.
        if (mid.isEmpty())
            mid = QString::number(mline);

        // The track object lives as long as the connection (also across rebuilds).
        std::shared_ptr<RemoteTrack> track;
        bool fresh = false;
        {
            // Pads can appear on streaming threads while another is handled, so the map is
            // guarded. The lock covers only the lookup and not the building of elements below.
            std::lock_guard lock(self->m_remoteMutex);
            auto &held = self->m_remoteTracks[mid];
            // After a rebuild the same mid finds its earlier track, which then receives from the
            // new chain. Views that show it need no change, and onTrack is not called again.
            if (!held) {
                held = std::make_shared<RemoteTrack>(media);
                fresh = true;
            }
            track = held;
        }
        if (track->kind() != media) {
            // webrtcbin can hand a stream that starts after the negotiation to the wrong section.
            qCWarning(lcCalls) << "A received stream does not match its section; it is dropped";
            GstElement *bin = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(webrtc)));
            // The pad still needs a consumer: pushing into an unlinked pad returns an error, which
            // could stop the receiving of the other streams too.
            GstElement *drop = gst::make("fakesink");
            g_object_set(drop, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(bin), drop);
            gst_element_sync_state_with_parent(drop);
            GstPad *dropPad = gst_element_get_static_pad(drop, "sink");
            gst_pad_link(pad, dropPad);
            gst_object_unref(dropPad);
            gst_object_unref(bin);
            return;
        }
        // Adds the reference that is given back at the end; the elements go into the pipeline that
        // holds webrtcbin.
        GstElement *bin = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(webrtc)));
        GstElement *depay = gst::make(media == QLatin1String("audio") ? "rtpopusdepay" : "rtpvp8depay");
        GstElement *decoder = gst::make(media == QLatin1String("audio") ? "opusdec" : "vp8dec");
        // The queue gives decoding a thread of its own, so a slow decoder does not hold up
        // webrtcbin's receiving thread.
        GstElement *queue = gst::make("queue");
        std::vector<GstElement *> chain{queue, depay, decoder};
        GstElement *sink = nullptr;
        if (media == QLatin1String("audio") && self->m_options.playSound) {
            // Played sound goes straight to the sound server. No sample then reaches the track, so
            // its received count does not rise in this mode.
            chain.insert(chain.end(), {gst::make("audioconvert"), gst::make("audioresample"), gst::make("pulsesink")});
        } else {
            sink = gst::make("appsink");
            GstElement *convert = gst::make(media == QLatin1String("audio") ? "audioconvert" : "videoconvert");
            GstElement *filter = gst::make("capsfilter");
            GstCaps *raw = media == QLatin1String("audio")
                               ? gst_caps_from_string("audio/x-raw,format=S16LE")
                               : gst_caps_from_string("video/x-raw,format=BGRx");
            g_object_set(filter, "caps", raw, nullptr);
            gst_caps_unref(raw);
            // As for local tracks, at most two samples wait and the oldest gives way, so the
            // display follows the newest frame.
            g_object_set(sink, "sync", FALSE, "emit-signals", FALSE, "max-buffers", 2, "drop", TRUE, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &onRemoteSample;
            // A bare pointer is enough because m_remoteTracks holds the track until the connection
            // is destroyed, and release() stops this pipeline before that.
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, track.get(), nullptr);
            chain.insert(chain.end(), {convert, filter, sink});
        }
        for (GstElement *e : chain)
            gst_bin_add(GST_BIN(bin), e);
        bool ok = true;
        for (std::size_t i = 1; i < chain.size(); ++i)
            ok = ok && gst_element_link(chain[i - 1], chain[i]);
        // Brought to the pipeline's state before the pad is linked below, so the chain accepts
        // data when the first packet arrives.
        for (GstElement *e : chain)
            gst_element_sync_state_with_parent(e);
        GstPad *queuePad = gst_element_get_static_pad(queue, "sink");
        ok = ok && gst_pad_link(pad, queuePad) == GST_PAD_LINK_OK;
        gst_object_unref(queuePad);
        gst_object_unref(bin);
        if (!ok)
            qCWarning(lcCalls) << "Receiving" << media << "failed";
        if (!fresh)
            return;
        std::weak_ptr<GstPeerConnection> owner = d->owner;
        d->relay->post([owner, track, mline] {
            auto self = owner.lock();
            if (!self || self->m_closed)
                return;
            std::shared_ptr<RtpTransceiver> transceiver;
            // The index leads back to the transceiver; if none has been made for this section, the
            // callback gets a null one.
            for (const auto &t : self->m_transceivers)
                if (t->mline() == int(mline))
                    transceiver = t;
            // Added to the stream first, so the stream passed to onTrack already contains the
            // track.
            self->m_remoteStream->addTrack(track);
            if (self->m_callbacks.onTrack)
                self->m_callbacks.onTrack(transceiver, track, {self->m_remoteStream});
        });
    }

    Json m_configuration;
    MediaEngineOptions m_options;
    Callbacks m_callbacks;
    std::shared_ptr<gst::Relay> m_relay;
    // Answers still awaited from webrtcbin, kept so that release() can end their waits.
    std::vector<SharedResult<Reply>> m_promises;
    std::shared_ptr<SignalData> m_signalData;
    // The pipeline is owned here, while m_webrtc is borrowed from it and is null whenever the
    // pipeline is.
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    std::vector<std::shared_ptr<GstTransceiver>> m_transceivers;
    std::optional<SessionDescription> m_local;
    // Kept through a rebuild because the next offer's fragments are compared with it.
    std::optional<SessionDescription> m_remote;
    // True from a rollback until the next local description or rebuild.
    bool m_rolledBack = false;
    bool m_closed = false;
    bool m_connected = false;
    QString m_iceState = QStringLiteral("new");
    // Guards only the map below, which is filled on streaming threads.
    std::mutex m_remoteMutex;
    std::map<QString, std::shared_ptr<RemoteTrack>> m_remoteTracks;
    std::shared_ptr<TrackStream> m_remoteStream = std::make_shared<TrackStream>(QStringLiteral("remote"));
    std::unique_ptr<ClockTimer> m_watchdog;
    bool m_watching = false;
    double m_lastReceived = 0;
    int m_quietSeconds = 0;
    bool m_stalled = false;
};

} // namespace

namespace gst {

std::shared_ptr<PeerConnectionBackend> newPeerConnection(Json configuration, MediaEngineOptions options)
{
    auto connection = std::make_shared<GstPeerConnection>(std::move(configuration), std::move(options));
    connection->start();
    return connection;
}

// Answers what has arrived on a remote track so far. A local track, or one of another engine,
// gives an empty value.
ReceivedMedia receivedMedia(const MediaTrack &track)
{
    if (const auto *remote = dynamic_cast<const RemoteTrack *>(&track))
        return remote->received();
    return {};
}

} // namespace gst

} // namespace velmora
