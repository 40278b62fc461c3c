// The calls' microphone, camera and screen on GStreamer: each source is a pipeline of its own
// ending in an appsink, whose samples go to whichever senders the track is attached to.
#include "call_engine/gst_support.h"

#include "calls/calls_logging.h"
#include "calls/webrtc_call_media.h"

#include "calls/capture_sources.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace velmora {

namespace gst {

// The entry points openMedia and captureScreen and a peer connection's build() run this before
// touching GStreamer. call_once lets the first caller finish gst_init while a second one waits, so
// it can be called again at no cost.
void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Turns a missing plugin into an exception, so chains are assembled without null checks. The
// element carries a floating reference, which the bin it is added to takes over. The text reaches
// mediaUnavailableReason through openMedia's handlers.
GstElement *make(const char *factory, const char *name)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("NotFoundError: no element ") + factory);
    return element;
}

// Links neighbours in list order: {a, b, c} gives a to b and b to c, and a list of one links
// nothing. The elements must already sit in the same bin, because GStreamer refuses to link
// elements without a common parent.
void linkAll(std::initializer_list<GstElement *> elements)
{
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        if (previous && !gst_element_link(previous, element))
            throw std::runtime_error(std::string("NotReadableError: cannot link ") + GST_ELEMENT_NAME(previous) +
                                     " to " + GST_ELEMENT_NAME(element));
        previous = element;
    }
}

// The context object is only an address for queued calls. It moves to the application's thread
// because a relay may be made elsewhere; without an application it stays on the thread that made
// it.
Relay::Relay() : m_context(new QObject)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

Relay::~Relay()
{
    close();
}

// Can be called from a GStreamer thread. The lock keeps close() from dropping the context between
// the check and the call, and after close() the work is silently discarded, so whoever waits for
// it must be told in another way.
void Relay::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

// Uses deleteLater because the context belongs to the application's thread while the last holder
// of the relay may let go on another one. Work queued earlier stands before the deferred delete
// and can still run, so posted work checks its owner itself. A second call finds a null context
// and does nothing.
void Relay::close()
{
    std::lock_guard lock(m_mutex);
    if (m_context) {
        m_context->deleteLater();
        m_context = nullptr;
    }
}

// Polls the bus every 20 ms and suspends in between, so the calling thread's event loop keeps
// running while a device opens. It ends on the pipeline's PLAYING state, on an error message or on
// the timeout; the last two are thrown, after the bus reference is given back.
QCoro::Task<> waitPlaying(GstElement *pipeline, int timeoutMs)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    const auto started = std::chrono::steady_clock::now();
    QString failure;
    bool playing = false;
    while (!playing && failure.isEmpty()) {
        while (GstMessage *message = gst_bus_pop_filtered(
                   bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_STATE_CHANGED))) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gchar *debug = nullptr;
                gst_message_parse_error(message, &error, &debug);
                failure = QString::fromUtf8(error ? error->message : "error") + QLatin1String(": ") +
                          QString::fromUtf8(debug ? debug : "");
                g_clear_error(&error);
                g_free(debug);
            } else if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline)) {
                // Elements inside the pipeline post state changes of their own. Only the
                // pipeline's message counts, since a single element can be playing while the
                // source is still opening.
                GstState next;
                gst_message_parse_state_changed(message, nullptr, &next, nullptr);
                playing = next == GST_STATE_PLAYING;
            }
            gst_message_unref(message);
            if (playing || !failure.isEmpty())
                break;
        }
        if (playing || !failure.isEmpty())
            break;
        // The time is checked only once the bus has been drained, so a PLAYING or error message
        // that is already waiting wins over the timeout.
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(timeoutMs)) {
            failure = QStringLiteral("NotReadableError: the source did not start");
            break;
        }
        co_await Clock::system().sleepFor(std::chrono::milliseconds(20));
    }
    gst_object_unref(bus);
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

// Holds its own reference to the appsrc, so the element outlives its pipeline until detach(). The
// lock is the one push() takes: when this returns, no push is still using the old appsrc.
void SampleSink::attach(GstElement *appsrc)
{
    std::lock_guard lock(m_mutex);
    if (m_appsrc)
        gst_object_unref(m_appsrc);
    m_appsrc = appsrc ? GST_ELEMENT(gst_object_ref(appsrc)) : nullptr;
}

void SampleSink::detach()
{
    attach(nullptr);
}

void SampleSink::push(GstSample *sample)
{
    std::lock_guard lock(m_mutex);
    // The size is noted before the check for an appsrc, so width() and height() are known even
    // while no connection chain is attached. Caps without these fields, such as audio, leave the
    // values as they were.
    if (GstCaps *caps = gst_sample_get_caps(sample)) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &m_width);
        gst_structure_get_int(s, "height", &m_height);
    }
    if (!m_appsrc)
        return;
    // The sender stamps its own times: the source's clock is another pipeline's.
    GstBuffer *buffer = gst_buffer_copy(gst_sample_get_buffer(sample));
    // The copy has its own timestamps but shares the memory, so clearing them does not disturb
    // other sinks given the same sample. With no times set, the sender's appsrc, built with
    // do-timestamp, stamps the buffer on arrival.
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GstSample *restamped = gst_sample_new(buffer, gst_sample_get_caps(sample), nullptr, nullptr);
    gst_buffer_unref(buffer);
    // gst_app_src_push_sample takes no ownership of the sample, so the reference made here is
    // dropped right after it.
    gst_app_src_push_sample(GST_APP_SRC(m_appsrc), restamped);
    gst_sample_unref(restamped);
}

LocalTrack::LocalTrack(QString kind, SourceMaker source) : m_kind(std::move(kind)), m_source(std::move(source)) {}

LocalTrack::~LocalTrack()
{
    teardown();
}

// Pauses a track without stopping its source. Sound is muted in the volume element, so silence
// keeps flowing; for video only the flag changes, and onSample holds the frames back. The flag is
// also read by start(), so a mute set before a restart survives it.
void LocalTrack::setEnabled(bool on)
{
    m_enabled = on;
    if (m_volume)
        g_object_set(m_volume, "mute", on ? FALSE : TRUE, nullptr);
}

// The pipeline is stopped before the lock is taken. Stopping waits for the streaming thread, which
// may itself be waiting for this lock in onSample, so holding it across teardown() could block
// both.
void LocalTrack::stop()
{
    teardown();
    std::lock_guard lock(m_mutex);
    m_sinks.clear();
}

// Going to NULL ends the streaming threads, so onSample no longer runs with this track once the
// state change returns. The volume element belongs to the pipeline, and its pointer must be
// cleared along with it.
void LocalTrack::teardown()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_volume = nullptr;
}

// Builds a new pipeline from the source maker on each call, replacing a running one. The attached
// sinks and watchers are left alone, so senders go on receiving from the new source. It returns
// once the pipeline plays and throws when it cannot be built or started, leaving no pipeline
// behind.
QCoro::Task<> LocalTrack::start()
{
    teardown();
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *sink = nullptr;
    try {
        GstElement *source = m_source();
        gst_bin_add(GST_BIN(pipeline), source);
        sink = make("appsink");
        if (m_kind == QLatin1String("audio")) {
            GstElement *convert = make("audioconvert");
            GstElement *resample = make("audioresample");
            m_volume = make("volume");
            GstElement *caps = make("capsfilter");
            // Microphone sound is brought to 48 kHz stereo whatever the device delivers, so the
            // senders' appsrc sees one format across device changes.
            GstCaps *raw = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 48000, "channels", G_TYPE_INT, 2,
                                               nullptr);
            g_object_set(caps, "caps", raw, nullptr);
            gst_caps_unref(raw);
            gst_bin_add_many(GST_BIN(pipeline), convert, resample, m_volume, caps, sink, nullptr);
            linkAll({source, convert, resample, m_volume, caps, sink});
            g_object_set(m_volume, "mute", m_enabled ? FALSE : TRUE, nullptr);
        } else {
            GstElement *convert = make("videoconvert");
            GstElement *caps = make("capsfilter");
            // takePreview reads the planes by hand and relies on I420 here; another format would
            // need another layout calculation there.
            GstCaps *raw = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
            g_object_set(caps, "caps", raw, nullptr);
            gst_caps_unref(raw);
            gst_bin_add_many(GST_BIN(pipeline), convert, caps, sink, nullptr);
            linkAll({source, convert, caps, sink});
        }
    } catch (...) {
        // m_pipeline is not set yet, so teardown() would not see this pipeline. Dropping it also
        // frees the elements already added, which is why the volume pointer has to go too.
        gst_object_unref(pipeline);
        m_volume = nullptr;
        throw;
    }
    // Samples are handed over as they come, without waiting for the clock. At most two are queued
    // and the oldest is dropped, so a slow consumer loses frames instead of holding up the device.
    g_object_set(sink, "emit-signals", FALSE, "sync", FALSE, "max-buffers", 2, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &LocalTrack::onSample;
    // The callback table is copied by the appsink, but the data is a bare pointer to this track.
    // The pipeline must therefore be stopped before the track goes, as the destructor does.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    m_pipeline = pipeline;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    try {
        co_await waitPlaying(pipeline);
    } catch (...) {
        teardown();
        throw;
    }
}

// The new source replaces the old one even if it then fails to start, so a later start() would try
// the new one.
QCoro::Task<> LocalTrack::restart(SourceMaker source)
{
    m_source = std::move(source);
    co_await start();
}

// Sinks are held weakly: the sender slot owns its sink, and a slot that goes away without
// removeSink simply stops receiving.
void LocalTrack::addSink(const std::shared_ptr<SampleSink> &sink)
{
    std::lock_guard lock(m_mutex);
    m_sinks.push_back(sink);
}

// Also sweeps out sinks whose owners are gone. A sample that onSample is already handing out may
// still reach the sink after this returns, because pushing happens outside the lock.
void LocalTrack::removeSink(const SampleSink *sink)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sinks, [sink](const std::weak_ptr<SampleSink> &held) {
        auto s = held.lock();
        return !s || s.get() == sink;
    });
}

QImage LocalTrack::latestFrame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_frame;
}

// Answers the number that unwatchFrames takes back. Numbers are counted up and not reused, so a
// late unwatch cannot remove somebody else's watcher. While nobody watches, takePreview converts
// nothing and latestFrame() keeps the last picture it had.
int LocalTrack::watchFrames(std::function<void()> onFrame)
{
    std::lock_guard lock(m_frameMutex);
    m_watchers.emplace_back(++m_lastWatch, std::move(onFrame));
    return m_lastWatch;
}

void LocalTrack::unwatchFrames(int watch)
{
    std::lock_guard lock(m_frameMutex);
    std::erase_if(m_watchers, [watch](const auto &w) { return w.first == watch; });
}

void LocalTrack::takePreview(GstSample *sample)
{
    std::lock_guard lock(m_frameMutex);
    if (m_watchers.empty())
        return;
    const GstStructure *s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0, height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (width < 2 || height < 2 || !buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    // I420 in GStreamer's default layout (rows rounded up to four bytes) after the track's
    // converter; the preview is small, so every second pixel of every second row is enough.
    const auto up4 = [](gsize n) { return (n + 3) & ~gsize(3); };
    // An odd size is rounded up before the chroma planes are halved. For 642 x 481 the luma stride
    // is 644 and the height 482, the chroma stride is 324, U starts at 310408 and V at 388492, so
    // the buffer must hold at least 466576 bytes.
    const gsize evenHeight = (gsize(height) + 1) & ~gsize(1);
    const gsize yStride = up4(gsize(width)), cStride = up4(((gsize(width) + 1) & ~gsize(1)) / 2);
    const gsize uAt = yStride * evenHeight, vAt = uAt + cStride * (evenHeight / 2);
    if (map.size >= vAt + cStride * (evenHeight / 2)) {
        const guint8 *yp = map.data, *up = map.data + uAt, *vp = map.data + vAt;
        // Half the size in each direction leaves one chroma sample for each picture pixel, so U
        // and V are read at x and y while luma is read at 2x and 2y.
        QImage picture(width / 2, height / 2, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            const guint8 *row = yp + gsize(2 * y) * yStride;
            const guint8 *u = up + gsize(y) * cStride, *v = vp + gsize(y) * cStride;
            for (int x = 0; x < picture.width(); ++x) {
                // Limited-range YUV to RGB in fixed point with eight fraction bits; adding 128
                // rounds before the shift. Luma 235 with neutral chroma gives (219 * 298 + 128) >>
                // 8 = 255, and luma 16 gives 0. The bounds catch colours that fall outside the
                // range.
                const int c = (int(row[2 * x]) - 16) * 298, d = int(u[x]) - 128, e = int(v[x]) - 128;
                line[x] = qRgb(qBound(0, (c + 409 * e + 128) >> 8, 255), qBound(0, (c - 100 * d - 208 * e + 128) >> 8, 255),
                               qBound(0, (c + 516 * d + 128) >> 8, 255));
            }
        }
        // The watchers run on the streaming thread with the frame lock held, so they should do no
        // more than schedule an update elsewhere.
        m_frame = picture;
        for (const auto &w : m_watchers)
            w.second();
    }
    gst_buffer_unmap(buffer, &map);
}

// Runs on the pipeline's streaming thread for each new sample. It answers OK even when there is no
// sample to pull, so the stream goes on.
GstFlowReturn LocalTrack::onSample(GstAppSink *appsink, gpointer data)
{
    auto *self = static_cast<LocalTrack *>(data);
    GstSample *sample = gst_app_sink_pull_sample(appsink);
    if (!sample)
        return GST_FLOW_OK;
    // A paused camera sends nothing; a muted microphone sends silence (the volume element).
    if (self->m_kind == QLatin1String("audio") || self->m_enabled) {
        // Strong references are gathered under the lock and used after it is released. The sinks
        // then stay alive during the push, and adding or removing a sink does not wait for it.
        std::vector<std::shared_ptr<SampleSink>> sinks;
        {
            std::lock_guard lock(self->m_mutex);
            for (const auto &held : self->m_sinks)
                if (auto s = held.lock())
                    sinks.push_back(std::move(s));
        }
        for (const auto &sink : sinks)
            sink->push(sample);
        if (self->m_kind == QLatin1String("video"))
            self->takePreview(sample);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace gst

namespace {

// A source bin of one element (or a chain) with a ghost "src" pad.
GstElement *sourceBin(std::initializer_list<GstElement *> chain)
{
    // The elements must be added before they are linked, and the chain must not be empty, since
    // its last element supplies the pad. The ghost pad lets start() link the whole bin like a
    // single element.
    GstElement *bin = gst_bin_new(nullptr);
    for (GstElement *element : chain)
        gst_bin_add(GST_BIN(bin), element);
    gst::linkAll(chain);
    GstPad *pad = gst_element_get_static_pad(*(chain.end() - 1), "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

// Sets the enum property from its text name, so the patterns can stay plain strings in the
// options.
void setPattern(GstElement *videotestsrc, const QString &pattern)
{
    gst_util_set_object_arg(G_OBJECT(videotestsrc), "pattern", pattern.toUtf8().constData());
}

// Fixes the picture size for the scaler before it. A frame rate of zero, the default, leaves the
// rate to the source, which suits cameras that cannot deliver a given one.
GstElement *sizeFilter(int width, int height, int frameRate = 0)
{
    GstElement *caps = gst::make("capsfilter");
    GstCaps *raw = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                       nullptr);
    if (frameRate > 0)
        gst_caps_set_simple(raw, "framerate", GST_TYPE_FRACTION, frameRate, 1, nullptr);
    g_object_set(caps, "caps", raw, nullptr);
    gst_caps_unref(raw);
    return caps;
}

// The cameras GstDeviceMonitor knows, in its order.
std::vector<GstDevice *> cameras()
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    std::vector<GstDevice *> out;
    if (gst_device_monitor_start(monitor)) {
        GList *devices = gst_device_monitor_get_devices(monitor);
        for (GList *l = devices; l; l = l->next)
            out.push_back(GST_DEVICE(l->data));
        // Only the list is freed here. The reference to each device passes to the vector, and the
        // caller gives them back through release(). A monitor that does not start yields an empty
        // vector.
        g_list_free(devices);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return out;
}

void release(std::vector<GstDevice *> &devices)
{
    for (GstDevice *d : devices)
        gst_object_unref(d);
    devices.clear();
}

// The local side of a call: a stream of one microphone track and perhaps a camera track. The
// camera is also kept by its concrete type because switching needs restart(); it is null in a call
// with sound only.
class DeviceLocalMedia final : public LocalMedia {
public:
    DeviceLocalMedia(std::shared_ptr<TrackStream> stream, std::shared_ptr<gst::LocalTrack> camera,
                     MediaEngineOptions options, int cameraIndex)
        : m_stream(std::move(stream)), m_camera(std::move(camera)), m_options(std::move(options)),
          m_cameraIndex(cameraIndex)
    {
    }
    std::shared_ptr<MediaStream> stream() const override { return m_stream; }
    bool hasVideo() const override { return m_camera != nullptr; }
    void setMic(bool on) override
    {
        for (const auto &t : m_stream->tracks())
            if (t->kind() == QLatin1String("audio"))
                t->setEnabled(on);
    }
    void setCamera(bool on) override
    {
        for (const auto &t : m_stream->tracks())
            if (t->kind() == QLatin1String("video"))
                t->setEnabled(on);
    }
    QCoro::Task<> switchCamera() override
    {
        // Does nothing without a camera, with test sources, or once disposal has begun, when a
        // restart would open a device that nobody stops.
        if (!m_camera || m_options.testSources || m_disposing)
            co_return;
        std::vector<GstDevice *> devices = cameras();
        if (devices.size() < 2) {
            release(devices);
            co_return;
        }
        // Steps through the cameras in the monitor's order and wraps round: with three cameras,
        // index 2 leads to 0. The list is read anew each time, and the modulo keeps the index in
        // range if a camera was unplugged meanwhile.
        m_cameraIndex = int((m_cameraIndex + 1) % devices.size());
        // The chosen device gets its own reference first, because release() gives back the ones in
        // the list.
        GstDevice *next = GST_DEVICE(gst_object_ref(devices[std::size_t(m_cameraIndex)]));
        release(devices);
        // The maker takes a copy of the options rather than this object, since the track may call
        // it after this object is gone.
        const MediaEngineOptions options = m_options;
        gst::LocalTrack::SourceMaker source = [next, options] {
            GstElement *element = gst_device_create_element(next, nullptr);
            if (!element)
                throw std::runtime_error("NotReadableError: the camera cannot be opened");
            return sourceBin({element, gst::make("videoconvert"), gst::make("videoscale"),
                              sizeFilter(options.width, options.height)});
        };
        // The source keeps its device for as long as the track may start it again.
        co_await m_camera->restart(std::move(source));
    }
    QCoro::Task<> dispose() override
    {
        // The first call does the work and later ones wait for the same result. The marker is set
        // before any track is stopped, so a call made meanwhile does not stop them twice.
        if (!m_disposing) {
            SharedResult<> done;
            m_disposing = done;
            for (const auto &t : m_stream->tracks()) {
                // A track that fails to stop must not keep the others running, or a device would
                // stay open after the call.
                try {
                    t->stop();
                } catch (...) {
                }
            }
            m_stream->dispose();
            done.resolve();
        }
        // A local copy is awaited, so that the wait does not depend on the member while the
        // coroutine is suspended.
        const SharedResult<> disposing = *m_disposing;
        co_await disposing;
    }

private:
    std::shared_ptr<TrackStream> m_stream;
    std::shared_ptr<gst::LocalTrack> m_camera;
    MediaEngineOptions m_options;
    int m_cameraIndex;
    std::optional<SharedResult<>> m_disposing;
};

} // namespace

// Opens the microphone first, then the camera if asked. Without a microphone there is no call, so
// that failure is thrown as MediaUnavailable; a camera that fails is only logged, and the media
// comes back without video.
QCoro::Task<std::shared_ptr<LocalMedia>> gst::openMedia(MediaEngineOptions options, bool video)
{
    gst::ensureInitialised();
    // Echo cancellation, noise suppression and gain control: webrtcdsp without its echo probe
    // (which must sit in the playback path), so the echo is left to the sound server.
    gst::LocalTrack::SourceMaker mic = [options] {
        // The maker runs at each start and has to create new elements every time, because the
        // earlier ones went with their pipeline.
        if (options.testSources) {
            GstElement *src = gst::make("audiotestsrc");
            g_object_set(src, "is-live", TRUE, "freq", 440.0, "volume", 0.3, nullptr);
            return sourceBin({src});
        }
        GstElement *src = gst::make("pulsesrc");
        GstElement *dsp = gst::make("webrtcdsp");
        g_object_set(dsp, "echo-cancel", FALSE, "noise-suppression", TRUE, "gain-control", TRUE, nullptr);
        return sourceBin({src, gst::make("audioconvert"), gst::make("audioresample"), dsp});
    };
    auto audio = std::make_shared<gst::LocalTrack>(QStringLiteral("audio"), mic);
    try {
        co_await audio->start();
    } catch (const std::exception &e) {
        throw MediaUnavailable(mediaUnavailableReason(QString::fromUtf8(e.what())));
    }
    std::vector<std::shared_ptr<MediaTrack>> tracks{audio};
    std::shared_ptr<gst::LocalTrack> camera;
    int cameraIndex = 0;
    if (video) {
        gst::LocalTrack::SourceMaker source;
        if (options.testSources) {
            source = [options] {
                GstElement *src = gst::make("videotestsrc");
                g_object_set(src, "is-live", TRUE, nullptr);
                setPattern(src, options.videoPattern);
                return sourceBin({src, sizeFilter(options.width, options.height, 30)});
            };
        } else {
            std::vector<GstDevice *> devices = cameras();
            // The first camera matches the starting index 0 given to DeviceLocalMedia, so the
            // first switch moves on to the second one.
            GstDevice *first = devices.empty() ? nullptr : GST_DEVICE(gst_object_ref(devices.front()));
            release(devices);
            if (first) {
                source = [first, options] {
                    GstElement *element = gst_device_create_element(first, nullptr);
                    if (!element)
                        throw std::runtime_error("NotReadableError: the camera cannot be opened");
                    return sourceBin({element, gst::make("videoconvert"), gst::make("videoscale"),
                                      sizeFilter(options.width, options.height)});
                };
            }
        }
        // A camera that is missing or fails leaves a call with sound only.
        if (source) {
            auto track = std::make_shared<gst::LocalTrack>(QStringLiteral("video"), source);
            try {
                co_await track->start();
                // The camera is recorded only after it has started, so hasVideo() and the stream's
                // tracks agree with what really runs.
                camera = track;
                tracks.push_back(track);
            } catch (const std::exception &e) {
                qCInfo(lcCalls).noquote() << "Camera unavailable: " + mediaUnavailableReason(QString::fromUtf8(e.what()));
            }
        }
    }
    auto stream = std::make_shared<TrackStream>(QStringLiteral("local"), std::move(tracks));
    co_return std::make_shared<DeviceLocalMedia>(stream, camera, options, cameraIndex);
}

// Without a source id the whole root window is recorded. Failures are passed on as they are,
// unlike in openMedia, so the caller sees invalid_argument for a bad id and runtime_error for a
// source that did not start.
QCoro::Task<std::shared_ptr<MediaStream>> gst::captureScreen(MediaEngineOptions options, int frameRate,
                                                              std::optional<QString> sourceId)
{
    gst::ensureInitialised();
    // Source ids are read strictly: a kind, a colon and a decimal number, nothing else.
    std::optional<QString> kind;
    std::uint64_t number = 0;
    if (sourceId) {
        CaptureSourceType type = CaptureSourceType::screen;
        if (!parseCaptureSourceId(*sourceId, &type, &number))
            throw std::invalid_argument("unknown capture source");
        kind = type == CaptureSourceType::screen ? QStringLiteral("screen") : QStringLiteral("window");
    }
    QRect area;
    if (kind == QLatin1String("screen")) {
        // Every screen by its own area of the root window, the first one included.
        const QList<QScreen *> screens = applicationScreens();
        // An index past the end is refused, with one exception: when no screens are listed, index
        // 0 passes with an empty area and so records the whole root window.
        if (number >= quint64(screens.size())) {
            if (!screens.isEmpty() || number > 0)
                throw std::invalid_argument("unknown capture source");
        } else {
            const QRect g = screens[qsizetype(number)]->geometry();
            const qreal dpr = screens[qsizetype(number)]->devicePixelRatio();
            area = QRect(QPoint(qRound(g.x() * dpr), qRound(g.y() * dpr)),
                         QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)));
        }
    }
    // The rate becomes the numerator of a caps fraction, so zero or a negative value is raised to
    // one frame a second.
    const int fps = std::max(1, frameRate);
    gst::LocalTrack::SourceMaker source = [options, kind, number, area, fps] {
        GstElement *src;
        const bool testScreen = options.testSources && !options.captureRealScreen;
        if (testScreen) {
            src = gst::make("videotestsrc");
            g_object_set(src, "is-live", TRUE, nullptr);
            setPattern(src, options.screenPattern);
        } else {
            src = gst::make("ximagesrc");
            g_object_set(src, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
            if (kind == QLatin1String("window"))
                g_object_set(src, "xid", gulong(number), nullptr);
            else if (!area.isNull())
                g_object_set(src, "startx", guint(area.left()), "starty", guint(area.top()), "endx",
                             guint(area.right()), "endy", guint(area.bottom()), nullptr);
        }
        // videorate repeats or drops frames to reach the fixed rate in the caps, so the senders
        // get a steady stream.
        GstElement *rate = gst::make("videorate");
        GstElement *caps = gst::make("capsfilter");
        GstCaps *raw = gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
        if (testScreen)
            gst_caps_set_simple(raw, "width", G_TYPE_INT, options.width, "height", G_TYPE_INT, options.height,
                                nullptr);
        g_object_set(caps, "caps", raw, nullptr);
        gst_caps_unref(raw);
        return sourceBin({src, gst::make("videoconvert"), rate, caps});
    };
    auto track = std::make_shared<gst::LocalTrack>(QStringLiteral("video"), source);
    co_await track->start();
    co_return std::make_shared<TrackStream>(QStringLiteral("screen"), std::vector<std::shared_ptr<MediaTrack>>{track});
}

} // namespace velmora
