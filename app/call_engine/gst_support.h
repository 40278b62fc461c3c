#pragma once

// Shared pieces of the GStreamer media engine. Included only by the engine's own sources
// (gst_media.cpp, gst_peer_connection.cpp), which make the module velmora_call_engine:
// GStreamer's headers stay out of everything else.

#include "calls/call_engine.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora::gst {

// The module's entry points (calls/call_engine.h).
QCoro::Task<std::shared_ptr<LocalMedia>> openMedia(MediaEngineOptions options, bool video);
QCoro::Task<std::shared_ptr<MediaStream>> captureScreen(MediaEngineOptions options, int frameRate,
                                                        std::optional<QString> sourceId);
std::shared_ptr<PeerConnectionBackend> newPeerConnection(Json configuration, MediaEngineOptions options);
ReceivedMedia receivedMedia(const MediaTrack &track);

void ensureInitialised();

// A new element of a factory; throws a "NotFoundError" naming it when the plugin is missing.
GstElement *make(const char *factory, const char *name = nullptr);

// Links the elements in order; throws when a link fails.
void linkAll(std::initializer_list<GstElement *> elements);

// Hands work from GStreamer's threads to the UI thread for as long as its owner lives.
class Relay {
public:
    Relay();
    ~Relay();
    void post(std::function<void()> work);
    // Stops every later post; work already handed over is dropped too.
    void close();

private:
    std::mutex m_mutex;
    QObject *m_context;
};

// Waits until a pipeline plays or fails, without blocking the UI thread; throws the error's
// text (which the reason classifier reads).
QCoro::Task<> waitPlaying(GstElement *pipeline, int timeoutMs = 5000);

// Where the samples of a local track go: a sender's appsrc, swapped as the peer is rebuilt.
class SampleSink {
public:
    void attach(GstElement *appsrc);
    void detach();
    void push(GstSample *sample);
    // The size of the last video sample seen (0 before any).
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    std::mutex m_mutex;
    GstElement *m_appsrc = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// A local source (device, capture or test source) ending in an appsink whose samples go to
// every attached sender.
// A video track also gives its pictures to the local preview (only while one watches).
class LocalTrack final : public MediaTrack, public VideoFrames {
public:
    using SourceMaker = std::function<GstElement *()>; // a bin with one always "src" pad

    LocalTrack(QString kind, SourceMaker source);
    ~LocalTrack() override;
    QString kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool on) override;
    void stop() override;

    // Builds and starts the pipeline; throws the platform's error text.
    QCoro::Task<> start();
    // Replaces the source (the next camera) and starts again.
    QCoro::Task<> restart(SourceMaker source);
    void addSink(const std::shared_ptr<SampleSink> &sink);
    void removeSink(const SampleSink *sink);

    QImage latestFrame() const override;
    int watchFrames(std::function<void()> onFrame) override;
    void unwatchFrames(int watch) override;

private:
    static GstFlowReturn onSample(GstAppSink *sink, gpointer self);
    void teardown();
    // On a streaming thread: the preview picture of an I420 sample, when someone watches.
    void takePreview(GstSample *sample);

    QString m_kind;
    SourceMaker m_source;
    GstElement *m_pipeline = nullptr;
    GstElement *m_volume = nullptr;
    std::atomic<bool> m_enabled{true};
    std::mutex m_mutex;
    std::vector<std::weak_ptr<SampleSink>> m_sinks;
    mutable std::mutex m_frameMutex;
    QImage m_frame;
    std::vector<std::pair<int, std::function<void()>>> m_watchers;
    int m_lastWatch = 0;
};

} // namespace velmora::gst
